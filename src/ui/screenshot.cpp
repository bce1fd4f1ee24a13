/*
 * Paints a widget into a transparent image at a chosen pixel ratio and writes it as PNG, reporting
 * failures through the error string.
 */
#include "ui/screenshot.h"

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>

namespace pelmora::ui {

QImage RenderWidget(QWidget* widget, double scale) {
  if (!widget) return {};
  if (!widget->isVisible()) widget->show();
  // A second pass also runs events posted while the first pass ran.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  // Pixel size is the widget size times scale, e.g. 200x100 at 2 gives 400x200; the pixel ratio
  // keeps painting in logical coordinates.
  QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  widget->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  painter.end();
  return image;
}

bool SaveScreenshot(QWidget* widget, const std::string& pngPath, std::string& error, double scale) {
  QImage image = RenderWidget(widget, scale);
  if (image.isNull()) {
    error = "nothing to render";
    return false;
  }
  if (!image.save(QString::fromStdString(pngPath), "PNG")) {
    error = "cannot write " + pngPath;
    return false;
  }
  return true;
}

}  // namespace pelmora::ui
