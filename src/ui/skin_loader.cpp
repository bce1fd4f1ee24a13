/*
 * Reads a skin XML file and builds a window's controls from it. Load checks for a <Window> root,
 * applies its window attributes, registers fonts, per-class default attributes and named
 * fragments, then builds the first other child that yields a control as the root. BuildNode
 * creates each control, attaches it to its parent before applying class defaults and then the
 * element's own attributes, and recurses into containers; Include elements pull in other files up
 * to a fixed depth. Include failures clear a shared ok flag, which turns a successful load into a
 * logged warning rather than a failure.
 */
#include "ui/skin_loader.h"

#include "log/log.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/control_factory.h"
#include "ui/resources.h"
#include "ui/tree_view.h"
#include "ui/window.h"
#include "ui/xml_node.h"

namespace pelmora::ui {

namespace {

// Include depth guard: a file that includes itself must not hang the load.
constexpr int kMaxIncludeDepth = 8;

// Tag names are compared without regard to case.
bool IsTag(const XmlNode& n, const char* tag) { return EqualsNoCase(n.tag, tag); }

// Built-in or registered classes come first; the window's own factory only sees names those do not
// know.
Control* CreateByName(Window& window, const std::string& cls) {
  if (Control* c = CreateBuiltinOrRegistered(cls)) return c;
  return window.CreateControl(cls);
}

// When several textid entries appear, only the last is applied, after every other attribute.
void ApplyAttributes(Control* c, const std::vector<std::pair<std::string, std::string>>& attrs) {
  // A text id is looked up after the plain text, so that the language text
  // wins when the text source has one.
  const std::string* textId = nullptr;
  for (const auto& [k, v] : attrs) {
    if (EqualsNoCase(k, "textid"))
      textId = &v;
    else
      c->SetAttribute(k, v);
  }
  if (textId) c->SetAttribute("textid", *textId);
}

// Tree nodes go through the tree's own add calls so they join the node hierarchy; if that call
// returns false, or the parent is neither a tree nor a node, the child falls back to a plain Add.
void Attach(Control* child, Container* parent) {
  auto* node = dynamic_cast<TreeNode*>(child);
  if (node) {
    if (auto* parentNode = dynamic_cast<TreeNode*>(parent)) {
      if (parentNode->AddChildNode(node)) return;
    } else if (auto* tree = dynamic_cast<TreeView*>(parent)) {
      if (tree->AddNode(node)) return;
    }
  }
  parent->Add(child);
}

Control* BuildNode(Window& window, const XmlNode& node, Container* parent, int depth, bool& ok);

// first receives the first non-null control built; a null first means the caller does not want it.
// Depth passes unchanged, since only includes raise it.
void BuildChildren(Window& window, const XmlNode& node, Container* parent, int depth, bool& ok,
                   Control** first) {
  for (const XmlNode& child : node.children) {
    Control* c = BuildNode(window, child, parent, depth, ok);
    if (c && first && !*first) *first = c;
  }
}

// "source" is resolved like a skin file name; "count" repeats the included content.
Control* BuildInclude(Window& window, const XmlNode& node, Container* parent, int depth, bool& ok) {
  std::string source = node.Attr("source");
  // With a limit of 8, depths 0 to 7 proceed; the next nested include fails, clears ok and builds
  // nothing.
  if (depth >= kMaxIncludeDepth) {
    log::Error("ui: include %s nested too deeply", source.c_str());
    ok = false;
    return nullptr;
  }
  std::string path = ResolveSkinFile(source);
  XmlNode included;
  std::string error;
  if (path.empty() || !ParseXmlFile(path, included, error)) {
    log::Error("ui: include %s: %s", source.c_str(), path.empty() ? "file not found" : error.c_str());
    ok = false;
    return nullptr;
  }
  // A missing, unparsable, zero or negative count becomes 1; count="3" builds the content three
  // times.
  int count = std::max(1, ParseInt(node.Attr("count", "1")).value_or(1));
  Control* first = nullptr;
  for (int i = 0; i < count; ++i) {
    // A Fragment or Window root contributes only its children (the included Window's own
    // attributes are not read); any other root is built as one control.
    if (IsTag(included, "Fragment") || IsTag(included, "Window")) {
      BuildChildren(window, included, parent, depth + 1, ok, &first);
    } else {
      Control* c = BuildNode(window, included, parent, depth + 1, ok);
      if (!first) first = c;
    }
  }
  // The first control of the first repetition, or null when nothing was built.
  return first;
}

// An unknown class only logs a warning and returns null; it does not clear ok.
Control* BuildNode(Window& window, const XmlNode& node, Container* parent, int depth, bool& ok) {
  if (IsTag(node, "Include")) return BuildInclude(window, node, parent, depth, ok);
  Control* c = CreateByName(window, node.tag);
  if (!c) {
    log::Warning("ui: unknown control class %s (line %d), skipped", node.tag.c_str(), node.line);
    return nullptr;
  }
  // Parent first, so that attributes see the window (fonts, option groups).
  if (parent)
    Attach(c, parent);
  else
    window.SetRoot(c);
  // The element's attributes are applied after the class defaults, so they can override them.
  if (const auto* defaults = window.DefaultAttributes(node.tag)) ApplyAttributes(c, *defaults);
  ApplyAttributes(c, node.attributes);

  // Combo children are items, not controls: each child, whatever its tag, gives one item from its
  // name, text and userdata; an unparsable selectedid becomes -1.
  if (auto* combo = dynamic_cast<Combo*>(c)) {
    for (const XmlNode& item : node.children) {
      combo->AddItem({item.Attr("name"), item.Attr("text"), item.Attr("userdata")});
    }
    std::string sel = node.Attr("selectedid");
    if (!sel.empty()) combo->SelectItem(ParseInt(sel).value_or(-1), false);
  } else if (auto* container = dynamic_cast<Container*>(c)) {
    BuildChildren(window, node, container, depth, ok, nullptr);
    // Selected only after all pages exist; a missing, invalid or negative selectedid selects page
    // 0.
    if (auto* tab = dynamic_cast<TabLayout*>(container)) {
      tab->SelectItem(std::max(0, ParseInt(node.Attr("selectedid", "0")).value_or(0)));
    }
  } else if (!node.children.empty()) {
    log::Warning("ui: %s (line %d) cannot hold controls; its children are skipped", node.tag.c_str(),
                 node.line);
  }
  return c;
}

// Each attribute is applied only when it parses; a title already set on the window is kept.
void ReadWindowElement(Window& window, const XmlNode& root) {
  if (auto size = ParseSize(root.Attr("size"))) window.resize(*size);
  if (auto min = ParseSize(root.Attr("mininfo"))) window.setMinimumSize(*min);
  if (auto max = ParseSize(root.Attr("maxinfo"))) window.setMaximumSize(*max);
  if (auto caption = ParseEdges(root.Attr("caption"))) window.SetCaption(*caption);
  if (root.HasAttr("title") && window.GetTitle().empty()) window.SetTitle(root.Attr("title"));
  if (root.HasAttr("acctitle")) window.SetTitleControl(root.Attr("acctitle"));
  if (root.HasAttr("escape")) window.SetEscapeControl(root.Attr("escape"));
  // Auto fill is needed for the Window palette colour to be painted at all.
  if (auto bk = ParseColor(root.Attr("bkcolor"))) {
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, *bk);
    window.setPalette(pal);
    window.setAutoFillBackground(true);
  }
}

// Defaults: "DejaVu Sans", 12 pixels; sizes below 1 become 1.
QFont ReadFont(const XmlNode& node) {
  QFont font(QString::fromStdString(node.Attr("name", "DejaVu Sans")));
  font.setPixelSize(std::max(1, ParseInt(node.Attr("size", "12")).value_or(12)));
  font.setBold(ParseBool(node.Attr("bold")));
  font.setItalic(ParseBool(node.Attr("italic")));
  font.setUnderline(ParseBool(node.Attr("underline")));
  return font;
}

}  // namespace

bool SkinLoader::Load(Window& window, const std::string& skinFile, std::string& error) {
  std::string path = ResolveSkinFile(skinFile);
  if (path.empty()) {
    error = "skin file " + skinFile + " not found below " + ResourcePath();
    return false;
  }
  XmlNode root;
  if (!ParseXmlFile(path, root, error)) return false;
  // Only a <Window> root is accepted, compared without regard to case.
  if (!IsTag(root, "Window")) {
    error = path + ": the root element must be <Window>";
    return false;
  }
  ReadWindowElement(window, root);
  bool ok = true;
  bool haveRoot = false;
  // Font, Default and Fragment children are registered in document order; every other child is a
  // root candidate.
  for (const XmlNode& child : root.children) {
    if (IsTag(child, "Font")) {
      window.AddFont(child.Attr("id", "0"), ReadFont(child), ParseBool(child.Attr("default")));
    } else if (IsTag(child, "Default")) {
      window.AddDefaultAttributes(child.Attr("name"), ParseAttributeList(child.Attr("value")));
    } else if (IsTag(child, "Fragment")) {
      // Fragments are stored unbuilt; BuildFragment builds them later.
      window.AddFragment(child.Attr("name"), child);
    } else if (!haveRoot) {
      // An unknown class returns null, so haveRoot stays false and the next child gets a chance to
      // be the root.
      haveRoot = BuildNode(window, child, nullptr, 0, ok) != nullptr;
    } else {
      log::Warning("ui: %s: a window has one root control; %s (line %d) skipped", path.c_str(),
                   child.tag.c_str(), child.line);
    }
  }
  if (!haveRoot) {
    error = path + ": no root control";
    return false;
  }
  // Include errors still count as a successful load.
  if (!ok) log::Warning("ui: %s loaded with errors (see above)", path.c_str());
  return true;
}

// A null parent yields null. A fragment registered by name is built first; otherwise the name is
// treated as a skin file through a made-up Include element at depth 0.
Control* SkinLoader::BuildFragment(Window& window, const std::string& fragment, Container* parent) {
  if (!parent) return nullptr;
  bool ok = true;
  Control* first = nullptr;
  if (const XmlNode* node = window.FindFragment(fragment)) {
    BuildChildren(window, *node, parent, 0, ok, &first);
    return first;
  }
  XmlNode include;
  include.tag = "Include";
  include.attributes.emplace_back("source", fragment);
  return BuildInclude(window, include, parent, 0, ok);
}

// Builds at depth 0; the ok flag is dropped, so failed includes show only in the log.
Control* SkinLoader::Build(Window& window, const XmlNode& node, Container* parent) {
  bool ok = true;
  return BuildNode(window, node, parent, 0, ok);
}

}  // namespace pelmora::ui
