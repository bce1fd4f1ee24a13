#pragma once
// A one-line text field. Raises "textchanged" when the user edits the text,
// "return" on Enter, "setfocus"/"killfocus" as it gains and loses focus.
// Program changes through SetText raise nothing.

#include "ui/control.h"

class QLineEdit;

namespace pelmora::ui {

class Edit : public Control {
 public:
  explicit Edit(QWidget* parent = nullptr);
  std::string GetClass() const override { return "EditUI"; }

  std::string GetText() const override;
  void SetText(const std::string& text) override;
  QLineEdit* LineEdit() const { return edit_; }

 protected:
  bool ApplyAttribute(const std::string& n, std::string_view v) override;
  bool IsInteractive() const override { return true; }
  bool Activate() override;
  void PaintStatusImage(QPainter& p) override;
  void PaintText(QPainter&) override {}
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateStyle();
  QLineEdit* edit_;
};

}  // namespace pelmora::ui
