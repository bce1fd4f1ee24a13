#pragma once
// Where skins and images are looked up: the resource folder ("res" below the
// data root by default). Skin files live in <resource>/skin; image names are
// tried against the resource folder, the skin folder and the current folder.

#include <string>

namespace pelmora::ui {

void SetResourcePath(const std::string& dir);
const std::string& ResourcePath();

// The path of an existing file for a skin or image name, or empty.
std::string ResolveSkinFile(const std::string& name);
std::string ResolveImageFile(const std::string& name);

}  // namespace pelmora::ui
