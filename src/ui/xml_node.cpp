/*
 * Reads XML from a file or a string into an XmlNode tree with QXmlStreamReader, keeping tags,
 * attributes in file order, child elements and line numbers, and dropping text and comments.
 * Attribute lookups scan linearly and ignore letter case. ParseAttributeList reads name="value"
 * pairs out of a plain string.
 */
#include "ui/xml_node.h"

#include <QFile>
#include <QXmlStreamReader>
#include <cctype>

#include "ui/attribute.h"

namespace pelmora::ui {

std::string XmlNode::Attr(const std::string& name, const std::string& fallback) const {
  // Returns the first matching attribute in file order.
  for (const auto& [k, v] : attributes) {
    if (EqualsNoCase(k, name)) return v;
  }
  return fallback;
}

bool XmlNode::HasAttr(const std::string& name) const {
  for (const auto& kv : attributes) {
    if (EqualsNoCase(kv.first, name)) return true;
  }
  return false;
}

static bool Read(QXmlStreamReader& reader, XmlNode& root, std::string& error) {
  // Pointers to the elements still open, innermost last. The first start element becomes root, and
  // every later one becomes the last child of the innermost open element.
  std::vector<XmlNode*> stack;
  bool haveRoot = false;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      XmlNode node;
      node.tag = reader.name().toString().toStdString();
      node.line = static_cast<int>(reader.lineNumber());
      for (const auto& a : reader.attributes()) {
        node.attributes.emplace_back(a.name().toString().toStdString(), a.value().toString().toStdString());
      }
      if (stack.empty()) {
        root = std::move(node);
        haveRoot = true;
        stack.push_back(&root);
      } else {
        stack.back()->children.push_back(std::move(node));
        // Points into the parent's children vector. A later push_back may move that vector's
        // elements, but only after this element's end tag has popped it off the stack.
        stack.push_back(&stack.back()->children.back());
      }
    } else if (reader.isEndElement()) {
      if (!stack.empty()) stack.pop_back();
    }
  }
  if (reader.hasError()) {
    // The message names the line where reading stopped.
    error = "line " + std::to_string(reader.lineNumber()) + ": " + reader.errorString().toStdString();
    return false;
  }
  if (!haveRoot) {
    error = "no root element";
    return false;
  }
  return true;
}

bool ParseXmlFile(const std::string& path, XmlNode& root, std::string& error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    error = "cannot open " + path;
    return false;
  }
  QXmlStreamReader reader(&file);
  if (!Read(reader, root, error)) {
    // The file path is put in front of the reader's message.
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool ParseXmlText(const std::string& text, XmlNode& root, std::string& error) {
  QXmlStreamReader reader(QByteArray::fromStdString(text));
  return Read(reader, root, error);
}

std::vector<std::pair<std::string, std::string>> ParseAttributeList(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  // Reads name="value" or name='value' pairs separated by whitespace. For example, a="x" b='y z'
  // gives {a,x} and {b,y z}. The loop stops at a missing '=', an unquoted value or an unclosed
  // quote, and keeps the pairs read before that point.
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t eq = text.find('=', i);
    if (eq == std::string::npos) break;
    std::string name = text.substr(i, eq - i);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    size_t q = eq + 1;
    while (q < text.size() && std::isspace(static_cast<unsigned char>(text[q]))) ++q;
    if (q >= text.size() || (text[q] != '"' && text[q] != '\'')) break;
    // A value ends at the next occurrence of its own quote character, and no escapes are decoded.
    size_t end = text.find(text[q], q + 1);
    if (end == std::string::npos) break;
    out.emplace_back(name, text.substr(q + 1, end - q - 1));
    i = end + 1;
  }
  return out;
}

}  // namespace pelmora::ui
