/*
 * Keeps the latest spectrum values behind a mutex so another thread can replace them while the UI
 * thread paints, and draws them as a row of image bars. SetValues swaps the whole vector under the
 * lock and queues a repaint. paintEvent draws through PaintPillars, which takes a copy via
 * Values() and scales each bar against the largest finite value. ApplyAttribute stores the numeric
 * and boolean skin attributes and repaints on any name it recognises.
 */
#include "sound/spectrum_view.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "ui/control_factory.h"

namespace pelmora::sound {

namespace {
// Decimal text as the skins write it; anything else reads as 0.
int Number(std::string_view v) { return std::atoi(std::string(v).c_str()); }
}  // namespace

CSpectrumViewUI::CSpectrumViewUI() {
  // A picture for assistive technology, named by the language file.
  SetAttribute("accrole", "image");
  SetAttribute("accname", "spectrum_view");
}

CSpectrumViewUI::~CSpectrumViewUI() = default;

void CSpectrumViewUI::Register() {
  ui::RegisterControl(kClassName, [] { return static_cast<ui::Control*>(new CSpectrumViewUI); });
}

void CSpectrumViewUI::SetValues(std::vector<float> values) {
  {
    std::lock_guard<std::mutex> lock(valuesMutex_);
    // Only a move happens under the lock; the caller's copy, if any, was made before it was taken.
    values_ = std::move(values);
  }
  // Queued to the UI thread; dropped if this control is gone by then.
  QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

std::vector<float> CSpectrumViewUI::Values() const {
  std::lock_guard<std::mutex> lock(valuesMutex_);
  // Returns a copy, so painting works on a snapshot and never holds the lock while drawing.
  return values_;
}

bool CSpectrumViewUI::ApplyAttribute(const std::string& n, std::string_view v) {
  // The base runs first for every name; its result is returned only for names this control
  // ignores. The three image names are not stored here but still count as handled and repaint.
  const bool base = Control::ApplyAttribute(n, v);
  if (n == "shadowimageheight") {
    shadowImageHeight_ = Number(v);
  } else if (n == "pillarimagewidth") {
    pillarImageWidth_ = Number(v);
  } else if (n == "pillarspacing") {
    pillarSpacing_ = Number(v);
  } else if (n == "showhtml") {
    // Only the exact text "true" sets the flag; "True" or "1" reads as false.
    showHtml_ = v == "true";
  } else if (n == "showtext") {
    showText_ = v == "true";
  } else if (n == "font") {
    font_ = Number(v);
  } else if (n != "shadowimage" && n != "pillarimage" && n != "backpillarimage") {
    return base;
  }
  update();
  return true;
}

void CSpectrumViewUI::paintEvent(QPaintEvent* event) {
  if (!event->rect().intersects(rect())) return;
  Control::paintEvent(event);
  QPainter p(this);
  p.setClipRect(event->rect());
  PaintPillars(p);
}

void CSpectrumViewUI::PaintPillars(QPainter& p) {
  const int left = 0, top = 0, right = width(), bottom = height();
  const int barHeight = bottom - top;
  if (!GetAttribute("shadowimage").empty())
    DrawImageAttribute(p, "shadowimage", QRect(left, bottom - shadowImageHeight_, right - left, shadowImageHeight_));

  const std::vector<float> values = Values();
  // Bar i starts at spacing + i * stride; with width 4 and spacing 1 the bars start at x = 1, 6,
  // 11, and so on.
  const int stride = pillarImageWidth_ + pillarSpacing_;
  // Before the first values arrive only the kEmptyBars backgrounds are drawn.
  if (values.empty()) {
    for (int k = 0; k < kEmptyBars; ++k)
      DrawImageAttribute(p, "backpillarimage", QRect(left + pillarSpacing_ + k * stride, top, pillarImageWidth_, barHeight));
    return;
  }
  if (GetAttribute("pillarimage").empty() || GetAttribute("backpillarimage").empty()) return;

  float peak = -std::numeric_limits<float>::infinity();
  for (float v : values)
    if (std::isfinite(v)) peak = std::max(peak, v * 100.0f);
  // Only a positive peak scales the bars: with all values at or below 0
  // every bar stays on the shadow strip.
  if (!(peak > 0.0f)) peak = 1.0f;
  for (size_t i = 0; i < values.size(); ++i) {
    const int x = left + pillarSpacing_ + static_cast<int>(i) * stride;
    DrawImageAttribute(p, "backpillarimage", QRect(x, top, pillarImageWidth_, barHeight));
    const float v = std::isfinite(values[i]) ? values[i] : 0.0f;
    // With values 0.2 and 0.5 the peak is 50, so 0.2 gives 20 / 50 = 0.4; a negative value clamps
    // at -1.
    const float ratio = std::clamp(v * 100.0f / peak, -1.0f, 1.0f);
    const int lit = static_cast<int>(std::trunc(static_cast<float>(barHeight) * ratio));
    // With height 100 and a 10-pixel shadow, ratio 0.4 gives lit 40 and barTop 60. Ratio 0.05
    // gives lit 5, but min(95, 90) lifts barTop to 90, the top of the shadow strip. A negative lit
    // also ends at 90, and max keeps barTop inside the control.
    const int barTop = std::max(top, std::min(bottom - lit, bottom - shadowImageHeight_));
    // The lit image runs from barTop down to the bottom, over the background just drawn.
    DrawImageAttribute(p, "pillarimage", QRect(x, barTop, pillarImageWidth_, bottom - barTop));
  }
}

}  // namespace pelmora::sound
