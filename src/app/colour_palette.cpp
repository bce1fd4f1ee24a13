/*
 * Draws a hue-by-shade palette and maps the mouse or the arrow keys to a point (hue_, y_) in the
 * unit square. The colour is always recomputed from that point by ColourAt, while SetColour goes
 * the other way and places the point for a given RGB. A left-button drag moves the point, and the
 * value is announced on release inside the widget. Each arrow key moves the point and announces it
 * at once.
 */
#include "app/colour_palette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace pelmora::app {

ColourPaletteUI::ColourPaletteUI(QWidget* parent) : ui::Control(parent) { setFocusPolicy(Qt::StrongFocus); }

QColor ColourPaletteUI::ColourAt(double hue, double y) {
  // y 0.25 gives saturation 0.5 at full value; y 0.75 gives full saturation at value 0.5.
  if (y <= 0.5) return QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(y * 2), 1.0f);
  return QColor::fromHsvF(static_cast<float>(hue), 1.0f, static_cast<float>(1.0 - (y - 0.5) * 2));
}

uint32_t ColourPaletteUI::GetColour() const {
  // Hue is capped at 0.999 before conversion, and the result always carries alpha 0xFF.
  return ColourAt(std::min(hue_, 0.999), y_).rgb() | 0xFF000000u;
}

void ColourPaletteUI::SetColour(uint32_t colour) {
  const QColor c = QColor::fromRgb(colour | 0xFF000000u);
  float h = 0, s = 0, v = 0;
  c.getHsvF(&h, &s, &v);
  // Qt reports hue -1 for greys, which is taken as 0.
  hue_ = h < 0 ? 0 : h;
  // The half of the palette that holds the colour: pale ones above, dark below.
  y_ = v >= 0.999f ? s / 2.0 : 0.5 + (1.0 - v) / 2.0;
  update();
}

void ColourPaletteUI::PaintStatusImage(QPainter& p) {
  const QRect r = rect().adjusted(0, 0, -1, -1);
  if (r.width() <= 0 || r.height() <= 0) return;
  QImage image(r.size(), QImage::Format_RGB32);
  for (int x = 0; x < image.width(); ++x) {
    const double hue = std::min(0.999, static_cast<double>(x) / image.width());
    for (int y = 0; y < image.height(); ++y)
      image.setPixel(x, y, ColourAt(hue, static_cast<double>(y) / (image.height() - 1)).rgb());
  }
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(r), 10, 10);
  p.setClipPath(clip);
  p.drawImage(r.topLeft(), image);
  p.setClipping(false);
  // Scaled to the drawn rect from the stored point, so the mark follows MoveTo and SetColour
  // alike.
  const QPointF mark(r.left() + hue_ * r.width(), r.top() + y_ * r.height());
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 0, 0, 160), 4));
  p.drawEllipse(mark, 8, 8);
  p.setPen(QPen(Qt::white, 2));
  p.drawEllipse(mark, 8, 8);
}

void ColourPaletteUI::MoveTo(const QPoint& pos) {
  // Positions outside the widget during a drag are clamped, so the mark stays on the palette's
  // edge.
  hue_ = std::clamp(static_cast<double>(pos.x()) / std::max(1, width() - 1), 0.0, 1.0);
  y_ = std::clamp(static_cast<double>(pos.y()) / std::max(1, height() - 1), 0.0, 1.0);
  update();
}

void ColourPaletteUI::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) return;
  dragging_ = true;
  MoveTo(event->position().toPoint());
}

void ColourPaletteUI::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) MoveTo(event->position().toPoint());
}

void ColourPaletteUI::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  // Releasing outside the widget ends the drag without announcing a colour.
  if (rect().contains(event->position().toPoint())) SendNotify(ui::notify::kValueChanged, GetColour());
}

void ColourPaletteUI::keyPressEvent(QKeyEvent* event) {
  // One step is 1/72 of the range, so crossing the full hue takes 72 presses.
  constexpr double kStep = 1.0 / 72;
  switch (event->key()) {
    case Qt::Key_Left:
      hue_ = std::max(0.0, hue_ - kStep);
      break;
    case Qt::Key_Right:
      hue_ = std::min(1.0, hue_ + kStep);
      break;
    case Qt::Key_Up:
      y_ = std::max(0.0, y_ - kStep);
      break;
    case Qt::Key_Down:
      y_ = std::min(1.0, y_ + kStep);
      break;
    default:
      // Other keys go to the base class and raise no notification.
      ui::Control::keyPressEvent(event);
      return;
  }
  update();
  SendNotify(ui::notify::kValueChanged, GetColour());
}

}  // namespace pelmora::app
