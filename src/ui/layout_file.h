#pragma once
// Layout files: JSON files that name one container and place controls in it,
// cutting each control's state images out of three whole-container pictures
// (normal, hover, pressed). One skin thus serves every mouse model.
//
//   { "Containerinfo": { "containname": "...", "width": 0, "height": 0,
//                        "bkimage": "...", "normalimage": "...",
//                        "overimage": "...", "downimage": "..." },
//     "Controlinfo": [ { "ctrlname": "...", "visible": "true",
//                        "mouseEnable": "false", "pos": [x, y, w, h] } ] }
//
// Loading never throws: a missing file is reported through the caller's
// handler, errors in the container part go to standard error, errors in one
// control record to standard output (that record keeps what it had read).

#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "ui/attribute.h"

namespace pelmora::ui {

class Window;
class CContainerAttributes;

// Markers for the parts of a record the file leaves out.
inline constexpr const char* kVisNoChange = "VisNoChange";
inline constexpr const char* kNoEnable = "NoEnable";
inline constexpr const char* kPosNotExist = "PosNotExist";
// Texts of the failure reports.
inline constexpr const char* kJsonOpenFailedText = "无法打开json文件";
inline constexpr const char* kContainerNotFoundText = "背景图片设置异常 未找到控件";

class CControlAttributes {
 public:
  // Reads one element of "Controlinfo"; throws the JSON library's error on a
  // missing name or a value of the wrong type, keeping what was read before.
  virtual void Parse(const nlohmann::json& element);
  virtual ~CControlAttributes();
  virtual std::string GetName() const { return name_; }
  // Left, top, right, bottom; all zero when the record has no "pos".
  virtual Edges GetRect() const { return rect_; }
  // The "visible" text, or kVisNoChange.
  virtual std::string GetVisible() const { return visible_; }
  // The "mouseEnable" text, or kNoEnable.
  virtual std::string GetMouseEnable() const { return mouseEnable_; }
  // Apply to the named control of window, choosing the images by its class.
  // False when the window has no such control.
  virtual bool ApplyByClass(Window& window, const CContainerAttributes& container) = 0;
  // Apply with the option set of images whatever the class.
  virtual bool ApplyAsOption(Window& window, const CContainerAttributes& container) = 0;

  bool HasPos() const { return hasPos_; }
  // "l,t,r,b" as given to the "pos" attribute, or kPosNotExist.
  std::string GetPosText() const;

 protected:
  std::string name_;
  std::string visible_ = kVisNoChange;
  std::string mouseEnable_ = kNoEnable;
  Edges rect_;
  bool hasPos_ = false;
};

class COptionAttributes : public CControlAttributes {
 public:
  bool ApplyByClass(Window& window, const CContainerAttributes& container) override;
  bool ApplyAsOption(Window& window, const CContainerAttributes& container) override;

 private:
  bool Apply(Window& window, const CContainerAttributes& container, bool asOption);
};

class CContainerAttributes {
 public:
  enum class LoadResult { kOk, kOpenFailed, kParseError };

  std::string containerName;
  int width = 0;
  int height = 0;
  std::string bkImage;
  std::string normalImage;
  std::string hoverImage;
  std::string pressedImage;
  std::vector<std::unique_ptr<CControlAttributes>> controls;

  // Reads a layout file. onOpenFailure (may be empty) is called with the
  // path when the file cannot be opened; the object then stays empty.
  LoadResult Load(const std::string& path, const std::function<void(const std::string&)>& onOpenFailure);
  // Reads a layout from a stream as Load reads the file; `name` names it in
  // the error lines.
  LoadResult Read(std::istream& in, const std::string& name);
  // Sets the container's background, then applies every record (by class,
  // or as options). Returns the number of records whose control was found.
  int Apply(Window& window, bool asOption = false) const;
};

// The plain message box of a missing layout file: kJsonOpenFailedText, an
// empty caption and an OK button.
void ShowJsonOpenFailedBox(const std::string& path);

}  // namespace pelmora::ui
