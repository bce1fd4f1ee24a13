// The main window's part of the sound-reactive lighting: it owns the worker
// (the mouse page starts and stops it), shows the spectrum in the page's
// "SpectrumView", gives the worker the selected mouse's LED count, and
// stops it whenever the mouse it drives could be left in sound lighting.

#include <QMetaObject>

#include "app/main_wnd.h"
#include "device/capability.h"
#include "device/device_table.h"
#include "log/log.h"
#include "sound/pulse_level_source.h"
#include "sound/sound_wave.h"
#include "sound/spectrum_view.h"

namespace pelmora::app {

void CQ630MainWnd::CreateSoundWorker() {
  std::unique_ptr<sound::LevelSource> source =
      options_.soundSource ? options_.soundSource() : std::make_unique<sound::PulseLevelSource>();
  sound::SoundWave::Hooks hooks;
  hooks.spectrum = [this](const sound::SpectrumValues& v) {
    // Queued to the UI thread; dropped if the window is gone by then.
    QMetaObject::invokeMethod(
        this, [this, values = std::vector<float>(v.begin(), v.end())]() mutable { ShowSpectrum(std::move(values)); },
        Qt::QueuedConnection);
  };
  sound_ = std::make_unique<sound::SoundWave>(std::move(source), std::move(hooks));
}

void CQ630MainWnd::StopSoundLighting(const char* why) {
  if (!sound_ || !sound_->Running()) return;
  log::Info("sound lighting stops: %s", why);
  sound_->Stop();
}

void CQ630MainWnd::ShowSpectrum(std::vector<float> values) {
  // Without the control on the page the values are dropped.
  if (auto* view = dynamic_cast<sound::CSpectrumViewUI*>(FindControl("SpectrumView"))) view->SetValues(std::move(values));
}

}  // namespace pelmora::app
