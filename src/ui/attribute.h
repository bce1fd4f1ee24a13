#pragma once
// Parsing of skin attribute values. Every setting is a string; these helpers
// turn the strings into numbers, colours, rectangles and image specs the same
// way for skins, layout files and program calls.

#include <QColor>
#include <QSize>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::ui {

// Four integers "l,t,r,b" (a rectangle by its edges, or four margins).
struct Edges {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Edges&) const = default;
};

// An image attribute: "file='a.png' source='l,t,r,b' dest='l,t,r,b'
// corner='l,t,r,b' fade='200'" or just a file name.
struct ImageSpec {
  std::string file;
  std::optional<Edges> source;  // part of the picture to draw
  std::optional<Edges> dest;    // where inside the control, default all of it
  std::optional<Edges> corner;  // nine-slice margins, in picture pixels
  int fade = 255;
  bool Empty() const { return file.empty(); }
};

std::string ToLower(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view haystack, std::string_view needle);

// "true" (any letter case) or "1".
bool ParseBool(std::string_view v);
std::optional<int> ParseInt(std::string_view v);
// Integers separated by commas; empty on any bad part.
std::vector<int> ParseIntList(std::string_view v);
std::optional<Edges> ParseEdges(std::string_view v);
std::optional<QSize> ParseSize(std::string_view v);
// "#AARRGGBB", "#RRGGBB", "0xAARRGGBB".
std::optional<QColor> ParseColor(std::string_view v);
ImageSpec ParseImage(std::string_view v);

}  // namespace pelmora::ui
