#pragma once
// The colour picker's palette ("Pallet"): hue across, white to the pure hue
// in the upper half and the pure hue to black in the lower half. Dragging
// moves the mark; letting go (or Enter after the arrow keys) raises
// "valuechanged" with the colour (0xFFRRGGBB) in wParam.

#include "ui/control.h"

namespace pelmora::app {

class ColourPaletteUI : public ui::Control {
 public:
  explicit ColourPaletteUI(QWidget* parent = nullptr);
  std::string GetClass() const override { return "ColorPaletteUI"; }

  uint32_t GetColour() const;
  // Moves the mark to the nearest place of the colour; raises nothing.
  void SetColour(uint32_t colour);

 protected:
  bool IsInteractive() const override { return true; }
  void PaintStatusImage(QPainter& p) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  static QColor ColourAt(double hue, double y);
  void MoveTo(const QPoint& pos);

  double hue_ = 0;  // 0-1 across
  double y_ = 0.5;  // 0 white, 0.5 pure hue, 1 black
  bool dragging_ = false;
};

}  // namespace pelmora::app
