#pragma once
// Buttons and options. A Button raises "click"; an Option also keeps a
// selected state and, in a group (same "group" name in one window), is the
// only selected one of it; a CheckBox is an option outside any group.

#include "ui/control.h"

namespace pelmora::ui {

class Button : public Control {
 public:
  explicit Button(QWidget* parent = nullptr);
  std::string GetClass() const override { return "ButtonUI"; }

 protected:
  bool IsInteractive() const override { return true; }
  bool Activate() override;
  void PaintStatusImage(QPainter& p) override;
  // The image of the current state (normal, hot, pushed, ...).
  virtual void PaintStateImage(QPainter& p);
};

class Option : public Button {
 public:
  using Button::Button;
  std::string GetClass() const override { return "OptionUI"; }

  std::string GetGroup() const { return group_; }
  void SetGroup(const std::string& group);
  bool IsSelected() const override { return selected_; }
  // Selecting a grouped option deselects the others of its group; the newly
  // selected option raises "selectchanged" (an ungrouped one on every change).
  void Selected(bool selected, bool notify = true) override;

 protected:
  bool ApplyAttribute(const std::string& n, std::string_view v) override;
  bool Activate() override;
  void PaintStateImage(QPainter& p) override;

 private:
  std::string group_;
  bool selected_ = false;
};

class CheckBox : public Option {
 public:
  using Option::Option;
  std::string GetClass() const override { return "CheckBoxUI"; }
  bool IsChecked() const { return IsSelected(); }
  void SetCheck(bool check, bool notify = true) { Selected(check, notify); }

 protected:
  void PaintStateImage(QPainter& p) override;
  void PaintText(QPainter& p) override;
};

}  // namespace pelmora::ui
