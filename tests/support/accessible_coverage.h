#pragma once
// Accessible coverage of a window, as the e2e harness counts it over AT-SPI:
// of the showing controls a user acts on, those with a name and, where they
// act, the press action.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <string>
#include <vector>

namespace pelmora::testing {

struct AccessibleCoverage {
  int covered = 0;
  int total = 0;
  std::vector<std::string> missing;  // role number and name of each control not covered
};

inline void MeasureCoverage(QAccessibleInterface* node, AccessibleCoverage& out) {
  if (!node || node->state().invisible) return;
  bool acts = false;
  switch (node->role()) {
    case QAccessible::Button:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::CheckBox:
    case QAccessible::ComboBox:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
      acts = true;
      [[fallthrough]];
    case QAccessible::Slider:
    case QAccessible::EditableText: {
      ++out.total;
      std::string name = node->text(QAccessible::Name).trimmed().toStdString();
      bool press = !acts || (node->actionInterface() &&
                             node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
      if (!name.empty() && press)
        ++out.covered;
      else
        out.missing.push_back(std::to_string(node->role()) + " '" + name + "'");
      break;
    }
    default:
      break;
  }
  for (int i = 0; i < node->childCount(); ++i) MeasureCoverage(node->child(i), out);
}

inline AccessibleCoverage MeasureCoverage(QObject* window) {
  AccessibleCoverage out;
  MeasureCoverage(QAccessible::queryAccessibleInterface(window), out);
  return out;
}

}  // namespace pelmora::testing
