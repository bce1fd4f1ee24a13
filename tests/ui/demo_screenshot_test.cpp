// The demo skin shipped in res/skin: it loads with every control the demo
// code fills, and renders to ui-demo.png (in the build folder, or in
// $PELMORA_SCREENSHOT_DIR, which scripts/screenshots points at docs/).

#include <cstdlib>
#include <filesystem>

#include "ui_fixture.h"

namespace pelmora::testing {
namespace {

class DemoWindow : public ui::Window {
 public:
  std::string GetWindowClassName() const override { return "DemoWnd"; }
  std::string GetSkinFile() override { return "demo.xml"; }
  void InitWindow() override {
    auto* profiles = Find<ui::List>("list_profiles");
    const char* names[] = {"Competitive", "Everyday", "MMO", "Photo edit"};
    const char* details[] = {"1600 DPI · 1000 Hz", "800 DPI · 500 Hz", "1200 DPI · 1000 Hz",
                             "400 DPI · 250 Hz"};
    for (int i = 0; i < 4; ++i) {
      ui::Control* row = profiles->AddFromFragment("profile_row");
      row->findChild<ui::Label*>("profile_name")->SetText(names[i]);
      row->findChild<ui::Label*>("profile_detail")->SetText(details[i]);
    }
    profiles->SelectItem(0, false);
    Find<ui::Progress>("prog_apply")->SetValue(72);
  }
};

TEST(DemoSkin, LoadsAndRenders) {
  App();
  ui::SetResourcePath(std::string(PELMORA_SOURCE_DIR) + "/res");
  ui::ImageCache::Instance().Clear();
  DemoWindow w;
  ASSERT_TRUE(w.Create(nullptr, "Pelmora")) << w.LoadError();
  for (const char* name : {"btn_min", "btn_close", "btn_Null", "btn_Mac", "btn_set", "opt_dpi0", "opt_dpi4",
                           "slider_bright", "combo_rate", "chk_angle", "list_profiles", "btn_Mouse_Apply",
                           "prog_apply", "edit_profile", "mouse_picture"}) {
    EXPECT_NE(w.FindControl(name), nullptr) << name;
  }
  EXPECT_EQ(w.Find<ui::List>("list_profiles")->GetCount(), 4);
  QImage shot = ui::RenderWidget(&w);
  ASSERT_FALSE(shot.isNull());
  // The window is drawn in the dark theme: its corner is near black.
  QColor corner = shot.pixelColor(2, shot.height() - 3);
  EXPECT_LT(corner.lightness(), 60);
  const char* dir = std::getenv("PELMORA_SCREENSHOT_DIR");
  std::filesystem::path out = dir ? std::filesystem::path(dir) : std::filesystem::current_path();
  std::string error;
  EXPECT_TRUE(ui::SaveScreenshot(&w, (out / "ui-demo.png").string(), error)) << error;
  EXPECT_TRUE(ui::SaveScreenshot(&w, (out / "ui-demo@2x.png").string(), error, 2.0)) << error;
}

}  // namespace
}  // namespace pelmora::testing
