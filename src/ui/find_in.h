#pragma once
// The control of a name inside one part of a window: rows of a list repeat
// their names, so the window's own lookup cannot tell them apart.

#include <QWidget>
#include <string>

#include "ui/control.h"

namespace pelmora::ui {

inline Control* FindIn(QWidget* root, const std::string& name) {
  // Controls carry no meta-object of their own: look at every widget.
  for (QWidget* w : root->findChildren<QWidget*>())
    if (auto* c = dynamic_cast<Control*>(w); c && c->GetName() == name) return c;
  return nullptr;
}

}  // namespace pelmora::ui
