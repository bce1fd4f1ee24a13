// The skin reader on arbitrary files: skins live in the user-writable data
// root. A parse either gives a tree or a message naming the line, never
// both; every element of the tree has a tag and a line inside the text.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/xml_node.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckNode(const pelmora::ui::XmlNode& node, int lines) {
  Check(!node.tag.empty() && node.line >= 1 && node.line <= lines);
  for (const auto& [name, value] : node.attributes) {
    Check(!name.empty());
    Check(node.Attr(name, "\x01") != "\x01" && node.HasAttr(name));
  }
  for (const auto& child : node.children) CheckNode(child, lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  pelmora::ui::XmlNode root;
  std::string error;
  const bool ok = pelmora::ui::ParseXmlText(text, root, error);
  Check(ok == error.empty());
  if (ok) {
    int lines = 1;
    for (char c : text) lines += c == '\n' || c == '\r';
    CheckNode(root, lines);
  }
  // Attribute lists written as text ("name='value' ..."), as skins give
  // image attributes.
  for (const auto& [name, value] : pelmora::ui::ParseAttributeList(text)) {
    Check(name.find('=') == std::string::npos);
    Check(value.size() < text.size());
  }
  return 0;
}
