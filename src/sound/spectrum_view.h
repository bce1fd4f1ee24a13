#pragma once
// CSpectrumViewUI: the skin control that draws the sound spectrum as a row
// of bars ("pillars") made of images. The sound lighting's spectrum thread
// hands it 54 values every 100 ms; SetValues may be called from any thread
// and asks the UI thread for a repaint. Skins place it by the class name
// "CSpectrumViewUI"; the mouse page finds it by the name "SpectrumView".
//
// Attributes (besides those of every control): "shadowimage" and
// "shadowimageheight" (a strip along the bottom that the bars never go
// below), "pillarimage", "pillarimagewidth", "backpillarimage",
// "pillarSpacing" (gap before each bar); "showhtml", "showtext" and "font"
// are kept for skin compatibility only.

#include <mutex>
#include <string>
#include <vector>

#include "ui/control.h"

namespace pelmora::sound {

class CSpectrumViewUI : public ui::Control {
 public:
  static constexpr const char* kClassName = "CSpectrumViewUI";
  static constexpr int kEmptyBars = 106;  // bar backgrounds shown before the first values

  CSpectrumViewUI();
  ~CSpectrumViewUI() override;

  std::string GetClass() const override { return "SpectrumView"; }

  // Replaces the values as a whole. Thread-safe.
  void SetValues(std::vector<float> values);
  std::vector<float> Values() const;

  int ShadowImageHeight() const { return shadowImageHeight_; }
  int PillarImageWidth() const { return pillarImageWidth_; }
  int PillarSpacing() const { return pillarSpacing_; }
  bool ShowHtml() const { return showHtml_; }
  bool ShowText() const { return showText_; }
  int FontIndex() const { return font_; }

  // Registers the class with the skin loader; call once at start-up.
  static void Register();

 protected:
  bool ApplyAttribute(const std::string& lowerName, std::string_view value) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintPillars(QPainter& p);

  mutable std::mutex valuesMutex_;  // the spectrum thread replaces them during a paint
  std::vector<float> values_;
  int shadowImageHeight_ = 0;
  int pillarImageWidth_ = 0;
  int pillarSpacing_ = 1;
  bool showHtml_ = false;
  bool showText_ = true;
  int font_ = -1;
};

}  // namespace pelmora::sound
