/*
 * Keeps the resource folder in one static string and turns skin and image names into paths of
 * existing regular files, trying candidate folders in a fixed order.
 */
#include "ui/resources.h"

#include <filesystem>

namespace pelmora::ui {

namespace {
// A function-local static, so "res" is in place on first use whatever the order of static
// initialisation.
std::string& Root() {
  static std::string root = "res";
  return root;
}

// The error_code overload turns file-system errors into "no match"; the first existing file wins.
std::string FirstExisting(std::initializer_list<std::filesystem::path> candidates) {
  std::error_code ec;
  for (const auto& p : candidates) {
    if (std::filesystem::is_regular_file(p, ec)) return p.string();
  }
  return {};
}
}  // namespace

void SetResourcePath(const std::string& dir) { Root() = dir; }
const std::string& ResourcePath() { return Root(); }

// Skins prefer <root>/skin; images try <root> first.
std::string ResolveSkinFile(const std::string& name) {
  if (name.empty()) return {};
  std::filesystem::path p(name);
  if (p.is_absolute()) return FirstExisting({p});
  std::filesystem::path root(Root());
  return FirstExisting({root / "skin" / p, root / p, p});
}

std::string ResolveImageFile(const std::string& name) {
  if (name.empty()) return {};
  std::filesystem::path p(name);
  if (p.is_absolute()) return FirstExisting({p});
  std::filesystem::path root(Root());
  return FirstExisting({root / p, root / "skin" / p, p});
}

}  // namespace pelmora::ui
