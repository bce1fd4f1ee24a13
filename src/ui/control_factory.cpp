/*
 * Maps lower-cased skin element names to control constructors. The built-ins sit in a fixed table
 * of function pointers, and a separate table of std::function holds custom classes, seeded with
 * two entries. A lookup tries the built-ins first, so registering a built-in name does not change
 * what gets created. Both tables are function-local statics, built on first use.
 */
#include "ui/control_factory.h"

#include <map>

#include "ui/anim_layout.h"
#include "ui/attribute.h"
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/edit.h"
#include "ui/label.h"
#include "ui/list.h"
#include "ui/slider.h"
#include "ui/tree_view.h"

namespace pelmora::ui {

namespace {
// Being a function-local static, the registry exists when first called, even from another file's
// static initialisation.
std::map<std::string, ControlFactory>& Registry() {
  static std::map<std::string, ControlFactory> registry = {
      {"verticallayoutex", [] { return static_cast<Control*>(new VerticalLayoutEx); }},
      {"animlayout", [] { return static_cast<Control*>(new AnimLayout); }},
  };
  return registry;
}

template <typename T>
Control* Make() {
  return new T;
}

const std::map<std::string, Control* (*)()>& Builtins() {
  static const std::map<std::string, Control* (*)()> builtins = {
      {"control", &Make<Control>},
      {"container", &Make<Container>},
      {"verticallayout", &Make<VerticalLayout>},
      {"horizontallayout", &Make<HorizontalLayout>},
      {"tablayout", &Make<TabLayout>},
      {"button", &Make<Button>},
      {"option", &Make<Option>},
      {"checkbox", &Make<CheckBox>},
      {"label", &Make<Label>},
      {"text", &Make<Text>},
      {"edit", &Make<Edit>},
      {"slider", &Make<Slider>},
      {"progress", &Make<Progress>},
      {"combo", &Make<Combo>},
      {"list", &Make<List>},
      {"listlabelelement", &Make<ListLabelElement>},
      {"listcontainerelement", &Make<ListContainerElement>},
      {"treeview", &Make<TreeView>},
      {"treenode", &Make<TreeNode>},
  };
  return builtins;
}
}  // namespace

void RegisterControl(const std::string& className, ControlFactory factory) {
  // The key is lowered, so a name registered in any case is found by any case.
  Registry()[ToLower(className)] = std::move(factory);
}

Control* CreateBuiltinOrRegistered(const std::string& className) {
  std::string key = ToLower(className);
  auto b = Builtins().find(key);
  if (b != Builtins().end()) return b->second();
  auto r = Registry().find(key);
  // An empty factory yields null instead of throwing bad_function_call.
  if (r != Registry().end() && r->second) return r->second();
  return nullptr;
}

}  // namespace pelmora::ui
