#pragma once
// Builds a window's controls from its skin file (see docs/skins.md for the
// dialect): window attributes, fonts, default attributes per class, named
// fragments, included files and the control tree.

#include <string>

namespace pelmora::ui {

class Container;
class Control;
class Window;
struct XmlNode;

class SkinLoader {
 public:
  // Builds the skin into the window. False with a message when the file is
  // missing or not well-formed XML, or has no control.
  static bool Load(Window& window, const std::string& skinFile, std::string& error);
  // Builds a fragment — a name declared with <Fragment name="..."> or a skin
  // file name — and adds it to parent. Returns the first control built.
  static Control* BuildFragment(Window& window, const std::string& fragment, Container* parent);
  // Builds one element (and its children) into parent; null for an unknown
  // class. Attributes: the window's defaults for the class, then the element's.
  static Control* Build(Window& window, const XmlNode& node, Container* parent);
};

}  // namespace pelmora::ui
