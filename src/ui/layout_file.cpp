/*
 * Reads JSON layout files into one container record plus per-control records, then applies them by
 * name to a Window's controls. Load and Read reset the object, then parse the container part and
 * each Controlinfo element; a control record that throws is kept with whatever it read before the
 * error. Apply sets the container background, then each COptionAttributes finds its control and
 * sets its position, visibility and mouse flag. It also cuts the control's state images as source
 * rectangles of the container's normal, hover and pressed pictures. Numbers are checked to fit an
 * int before they are converted.
 */
#include "ui/layout_file.h"

#include <QMessageBox>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ui/control.h"
#include "ui/image_cache.h"
#include "ui/window.h"

namespace pelmora::ui {

namespace {

// A number as an int. A fraction is cut as the JSON library does; a value
// outside int is refused, as the library's own conversion of it would be
// undefined.
int IntOf(const nlohmann::json& value) {
  // Floats use an exclusive upper bound because the fraction is cut: 2147483647.9 becomes INT_MAX
  // and fits. Unsigned values are checked on their own, since large ones would not fit int64_t.
  // Non-numbers pass here, so get<int>() raises its own type error.
  const bool fits =
      value.is_number_float()      ? value.get<double>() >= INT_MIN && value.get<double>() < INT_MAX + 1.0
      : value.is_number_unsigned() ? value.get<uint64_t>() <= INT_MAX
      : value.is_number_integer()  ? value.get<int64_t>() >= INT_MIN && value.get<int64_t>() <= INT_MAX
                                   : true;
  if (!fits) throw std::out_of_range("layout number " + value.dump() + " does not fit an int");
  return value.get<int>();
}

// x + w for an edge; refused when the sum does not fit an int.
int Edge(int x, int w) {
  // The sum is formed in 64 bits: x 2147483600 with w 100 gives 2147483700, which is above INT_MAX
  // and refused.
  const int64_t edge = int64_t{x} + w;
  if (edge < INT_MIN || edge > INT_MAX)
    throw std::out_of_range("layout pos " + std::to_string(x) + " + " + std::to_string(w) +
                            " does not fit an int");
  return static_cast<int>(edge);
}

}  // namespace

CControlAttributes::~CControlAttributes() = default;

void CControlAttributes::Parse(const nlohmann::json& element) {
  // A missing ctrlname throws before anything else is read, so the record keeps all its defaults.
  name_ = element.at("ctrlname").get<std::string>();
  if (element.contains("visible")) visible_ = element.at("visible").get<std::string>();
  if (element.contains("mouseEnable")) mouseEnable_ = element.at("mouseEnable").get<std::string>();
  if (element.contains("pos")) {
    const auto& pos = element.at("pos");
    int x = IntOf(pos.at(0));
    int y = IntOf(pos.at(1));
    int w = IntOf(pos.at(2));
    int h = IntOf(pos.at(3));
    // pos [10,20,30,40] is stored as the edges 10,20,40,60. Nothing is assigned until all four
    // numbers have converted, so a bad pos leaves rect_ and hasPos_ untouched.
    rect_ = Edges{x, y, Edge(x, w), Edge(y, h)};
    hasPos_ = true;
  }
}

std::string CControlAttributes::GetPosText() const {
  if (!hasPos_) return kPosNotExist;
  char buf[64];
  // The text holds right and bottom, not width and height, e.g. "10,20,40,60".
  std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", rect_.left, rect_.top, rect_.right, rect_.bottom);
  return buf;
}

namespace {

// Replaces one state image with the part of a container picture under the
// control, dropping the old picture from the cache first so that a changed
// file on disk is read again.
void SetCutImage(Control& control, const char* attribute, const std::string& picture, const Edges& r) {
  // Evicting the old picture also covers the case where it names the same file as the new one, so
  // that file is read from disk on next use.
  std::string old = ParseImage(control.GetAttribute(attribute)).file;
  if (!old.empty()) ImageCache::Instance().Remove(old);
  char source[64];
  std::snprintf(source, sizeof source, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
  // The control's rectangle in container coordinates becomes the source rectangle within the
  // container-sized picture.
  control.SetAttribute(attribute, "file='" + picture + "' source='" + source + "'");
}

}  // namespace

bool COptionAttributes::ApplyByClass(Window& window, const CContainerAttributes& container) {
  return Apply(window, container, false);
}

bool COptionAttributes::ApplyAsOption(Window& window, const CContainerAttributes& container) {
  return Apply(window, container, true);
}

bool COptionAttributes::Apply(Window& window, const CContainerAttributes& c, bool asOption) {
  Control* control = window.FindControl(GetName());
  if (!control) return false;
  if (HasPos()) {
    control->SetAttribute("pos", GetPosText());
    // Images are cut only when the record has a pos and the container names a normal picture.
    if (!c.normalImage.empty()) {
      Edges r = GetRect();
      std::string cls = control->GetClass();
      bool button = cls == "ButtonUI";
      bool label = cls == "LabelUI" || cls == "TextUI";
      bool edit = cls == "EditUI";
      // By class, labels get only a background. Edits get normal and hot images. Every other
      // class, and any control applied as an option, gets normal, hot and pushed images, plus the
      // selected image unless it is a button applied by class.
      if (!asOption && label) {
        SetCutImage(*control, "bkimage", c.normalImage, r);
      } else if (!asOption && edit) {
        SetCutImage(*control, "normalimage", c.normalImage, r);
        SetCutImage(*control, "hotimage", c.hoverImage, r);
      } else {
        SetCutImage(*control, "normalimage", c.normalImage, r);
        SetCutImage(*control, "hotimage", c.hoverImage, r);
        SetCutImage(*control, "pushedimage", c.pressedImage, r);
        if (asOption || !button) SetCutImage(*control, "Selectedimage", c.pressedImage, r);
      }
    }
  }
  if (GetVisible() != kVisNoChange) control->SetAttribute("visible", GetVisible());
  if (GetMouseEnable() != kNoEnable) {
    // Any mouseEnable text other than a case-insensitive "false" turns the mouse on.
    control->SetAttribute("mouse", EqualsNoCase(GetMouseEnable(), "false") ? "false" : "true");
  }
  return true;
}

CContainerAttributes::LoadResult CContainerAttributes::Load(
    const std::string& path, const std::function<void(const std::string&)>& onOpenFailure) {
  // A reload starts from nothing, so a failed load leaves no stale records.
  *this = CContainerAttributes();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // The handler is optional; without one, the failure shows only in the result.
    if (onOpenFailure) onOpenFailure(path);
    return LoadResult::kOpenFailed;
  }
  return Read(in, path);
}

CContainerAttributes::LoadResult CContainerAttributes::Read(std::istream& in, const std::string& name) {
  *this = CContainerAttributes();
  try {
    // Malformed JSON or a missing required key lands in the outer catch as kParseError. Fields and
    // records read before the error stay set.
    nlohmann::json doc = nlohmann::json::parse(in);
    const auto& info = doc.at("Containerinfo");
    containerName = info.at("containname").get<std::string>();
    width = IntOf(info.at("width"));
    height = IntOf(info.at("height"));
    // bkimage is required; the three state pictures are optional.
    bkImage = info.at("bkimage").get<std::string>();
    if (info.contains("normalimage")) normalImage = info.at("normalimage").get<std::string>();
    if (info.contains("overimage")) hoverImage = info.at("overimage").get<std::string>();
    if (info.contains("downimage")) pressedImage = info.at("downimage").get<std::string>();
    for (const auto& element : doc.at("Controlinfo")) {
      auto record = std::make_unique<COptionAttributes>();
      try {
        record->Parse(element);
      } catch (const std::exception& e) {
        // The failing record is still pushed below, so Apply tries it with what it parsed.
        std::fprintf(stdout, "%s\n", e.what());
        std::fflush(stdout);
      }
      controls.push_back(std::move(record));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return LoadResult::kParseError;
  }
  return LoadResult::kOk;
}

int CContainerAttributes::Apply(Window& window, bool asOption) const {
  // A missing container is only reported; the records are still applied.
  if (Control* container = window.FindControl(containerName)) {
    if (!bkImage.empty()) container->SetAttribute("bkimage", bkImage);
  } else {
    std::fprintf(stderr, "%s\n", kContainerNotFoundText);
  }
  int found = 0;
  for (const auto& record : controls) {
    bool ok = asOption ? record->ApplyAsOption(window, *this) : record->ApplyByClass(window, *this);
    if (ok) ++found;
  }
  return found;
}

void ShowJsonOpenFailedBox(const std::string&) {
  // The path is not shown; the box carries only the fixed text.
  QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromUtf8(kJsonOpenFailedText), QMessageBox::Ok);
  box.exec();
}

}  // namespace pelmora::ui
