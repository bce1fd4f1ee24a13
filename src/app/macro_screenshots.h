#pragma once
// Pictures of the macro page and its pop-ups for --screenshot-of: "macro"
// (the page with a macro open), "macro-record" (a recording under way),
// "macro-edit" (the event editor over the page), "macro-xy", "macro-delay"
// "macro-pwd" (the password window) and "macro-timing" (a timing test's result).

#include <QImage>
#include <optional>
#include <string>

namespace pelmora::app {

class CQ630MainWnd;

bool IsMacroScreenshot(const std::string& what);
// The picture, or nullopt when it cannot be made.
std::optional<QImage> MacroScreenshot(CQ630MainWnd& wnd, const std::string& what, double scale);

}  // namespace pelmora::app
