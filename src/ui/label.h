#pragma once
// Static text. Label draws one line (left, vertically centred by default);
// Text wraps its text and starts at the top left.

#include "ui/control.h"

namespace pelmora::ui {

class Label : public Control {
 public:
  using Control::Control;
  std::string GetClass() const override { return "LabelUI"; }
};

class Text : public Label {
 public:
  explicit Text(QWidget* parent = nullptr);
  std::string GetClass() const override { return "TextUI"; }
};

}  // namespace pelmora::ui
