#pragma once
// A small element tree read from a skin file. Skins are read whole into this
// tree first, so fragments can be kept and built again later.

#include <string>
#include <utility>
#include <vector>

namespace pelmora::ui {

struct XmlNode {
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attributes;  // in file order
  std::vector<XmlNode> children;
  int line = 0;

  // Attribute value by name (letter case ignored), or fallback.
  std::string Attr(const std::string& name, const std::string& fallback = {}) const;
  bool HasAttr(const std::string& name) const;
};

// Reads a file; false with a message naming the line on any XML error.
bool ParseXmlFile(const std::string& path, XmlNode& root, std::string& error);
bool ParseXmlText(const std::string& text, XmlNode& root, std::string& error);

// Parses an attribute list written as text: name="value" name2='value2'.
std::vector<std::pair<std::string, std::string>> ParseAttributeList(const std::string& text);

}  // namespace pelmora::ui
