#pragma once
// Progress shows a value between a minimum and a maximum as a filled part
// ("foreimage" clipped to the value, or "forecolor"). Slider adds a thumb
// the user drags; it raises "valuechanged" (wParam the value) when the user
// lets go. SetValue from the program raises nothing. Without pictures a
// slider can draw a thin track ("trackheight", "trackcolor") filled with
// "forecolor" up to the thumb.

#include "ui/control.h"

namespace pelmora::ui {

class Progress : public Control {
 public:
  explicit Progress(QWidget* parent = nullptr);
  std::string GetClass() const override { return "ProgressUI"; }

  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  void SetMinValue(int v);
  void SetMaxValue(int v);
  int GetValue() const override { return value_; }
  void SetValue(int value) override;
  bool IsHorizontal() const { return horizontal_; }

 protected:
  bool ApplyAttribute(const std::string& n, std::string_view v) override;
  void PaintStatusImage(QPainter& p) override;
  // The part of the control that shows the value.
  QRect ValueRect() const;
  double Fraction() const;

  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  bool horizontal_ = true;
  QColor foreColor_;
};

class Slider : public Progress {
 public:
  explicit Slider(QWidget* parent = nullptr);
  std::string GetClass() const override { return "SliderUI"; }
  int GetChangeStep() const { return step_; }
  // Moves the thumb as the user would and raises "valuechanged" when the
  // value changes (the wheel, the keyboard, assistive technology).
  void MoveTo(int value);
  QRect ThumbRect() const;

 protected:
  bool ApplyAttribute(const std::string& n, std::string_view v) override;
  bool IsInteractive() const override { return true; }
  void PaintStatusImage(QPainter& p) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int ValueAt(const QPoint& pos) const;
  QSize thumbSize_{12, 12};
  int trackHeight_ = 0;  // 0: the fill takes the whole height
  QColor trackColor_;
  int step_ = 1;
  bool dragging_ = false;
};

}  // namespace pelmora::ui
