/*
 * Finds, seeds and enters the program's data root. EnterDataRoot takes the given folder or
 * DefaultDataRoot and makes it absolute. It has SeedDataRoot copy into root/res each file from the
 * TemplateDir folder that root/res lacks, and only then changes the current directory to the root,
 * so later relative paths resolve inside it. Seeding stops at the first copy failure and reports
 * the reason as text in SeedResult.
 */
#include "platform/data_root.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace pelmora::platform {

std::string DefaultDataRoot() {
  // An empty XDG_DATA_HOME counts as unset; with no HOME either, the root is
  // ".local/share/pelmora" under the current directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/pelmora";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/pelmora";
}

std::string TemplateDir() {
  if (const char* env = std::getenv("PELMORA_RES_TEMPLATE"); env && *env) return env;
  std::error_code ec;
  // The running program's own path: the installed template is looked for relative to its folder,
  // and the build-tree path is used when that folder is absent.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path installed = (exe.parent_path() / PELMORA_RES_FROM_BIN).lexically_normal();
    if (fs::is_directory(installed, ec)) return installed.string();
  }
  return PELMORA_BUILD_RES;
}

SeedResult SeedDataRoot(const std::string& root, const std::string& templateDir) {
  SeedResult result;
  std::error_code ec;
  fs::path target = fs::path(root) / "res";
  fs::create_directories(target, ec);
  if (ec) {
    result.error = "cannot create " + target.string() + ": " + ec.message();
    return result;
  }
  if (!fs::is_directory(templateDir, ec)) {
    result.error = "resource template " + templateDir + " is missing";
    return result;
  }
  for (auto it = fs::recursive_directory_iterator(templateDir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::path rel = fs::relative(it->path(), templateDir, ec);
    if (ec) break;
    fs::path dest = target / rel;
    if (it->is_directory()) {
      fs::create_directories(dest, ec);
      continue;
    }
    // A file already in root/res is never replaced, even when the template's copy differs.
    if (fs::exists(dest, ec)) continue;
    // Copy beside the destination and rename, so an interrupted first start
    // never leaves a half-copied file that later starts would keep.
    fs::path tmp = dest;
    tmp += ".seeding";
    // overwrite_existing lets a ".seeding" file left by an interrupted earlier start be replaced
    // instead of failing the copy.
    fs::copy_file(it->path(), tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(tmp, dest, ec);
    if (ec) {
      result.error = "cannot copy " + rel.string() + ": " + ec.message();
      fs::remove(tmp, ec);
      return result;
    }
    ++result.copied;
  }
  if (ec) {
    result.error = "cannot read the resource template: " + ec.message();
    return result;
  }
  result.ok = true;
  return result;
}

bool EnterDataRoot(const std::optional<std::string>& dataDir, std::string& root, std::string& error) {
  root = dataDir ? *dataDir : DefaultDataRoot();
  std::error_code ec;
  root = fs::absolute(root, ec).lexically_normal().string();
  SeedResult seeded = SeedDataRoot(root, TemplateDir());
  if (!seeded.ok) {
    error = seeded.error;
    return false;
  }
  // Entered only after seeding succeeded, so a failed start leaves the current directory as it
  // was.
  if (::chdir(root.c_str()) != 0) {
    error = "cannot enter " + root;
    return false;
  }
  return true;
}

}  // namespace pelmora::platform
