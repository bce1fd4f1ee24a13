#pragma once
// Renders a window (or any widget) to a PNG file, so that its look can be
// reviewed without a display. scale 2 renders at 200 %.

#include <QImage>
#include <string>

class QWidget;

namespace pelmora::ui {

// Shows the widget when it is hidden (offscreen platforms draw it anyway),
// lets pending events run (such as "windowinit") and grabs it.
QImage RenderWidget(QWidget* widget, double scale = 1.0);
// False with a reason when the file cannot be written.
bool SaveScreenshot(QWidget* widget, const std::string& pngPath, std::string& error, double scale = 1.0);

}  // namespace pelmora::ui
