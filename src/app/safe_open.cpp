/*
 * Decides which targets may be given to the desktop. Web and mail addresses pass as parsed; file
 * URLs and strings without a scheme are resolved to canonical paths and must be regular files
 * strictly below the canonical resource root; any other input yields an empty URL. OpenTarget logs
 * and returns false on an empty URL or a failed open. OpenUrl goes through a replaceable
 * function-local opener, falling back to QDesktopServices when that is empty.
 */
#include "app/safe_open.h"

#include <QDesktopServices>
#include <filesystem>

#include "log/log.h"

namespace pelmora::app {
namespace {

DesktopOpener& Opener() {
  static DesktopOpener opener;
  return opener;
}

// Compares whole path components, so "res2/a" is not inside "res". The file also needs at least
// one component past the root: root /d/res and file /d/res/help/a.pdf give true, while the root
// itself gives false.
bool IsInside(const std::filesystem::path& file, const std::filesystem::path& root) {
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f)
    if (f == file.end() || *f != *r) return false;
  return f != file.end();
}

}  // namespace

QUrl AllowedTarget(const std::string& target, const std::string& resourceRoot) {
  if (target.empty()) return {};
  const QString text = QString::fromStdString(target);
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // A web address without a host, such as "http:x", is refused here and then rejected below
  // because its scheme is not empty.
  if (url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty()) return url;
  if (url.isValid() && scheme == "mailto" && !url.path().isEmpty()) return url;

  // Anything else must be an existing file of the resource tree, after
  // links and ".." are resolved.
  std::filesystem::path path;
  if (url.isValid() && scheme == "file")
    path = url.toLocalFile().toStdString();
  else if (scheme.isEmpty())
    path = target;
  else
    return {};
  std::error_code ec;
  const auto file = std::filesystem::canonical(path, ec);
  // canonical fails for a path that does not exist.
  if (ec) return {};
  const auto root = std::filesystem::canonical(resourceRoot, ec);
  // Folders are refused by the regular-file test.
  if (ec || !IsInside(file, root) || !std::filesystem::is_regular_file(file, ec)) return {};
  return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

bool OpenTarget(const std::string& target, const std::string& resourceRoot) {
  const QUrl url = AllowedTarget(target, resourceRoot);
  if (url.isEmpty()) {
    log::Warning("not opened: '%s' is neither a web or mail address nor a file of the resources", target.c_str());
    return false;
  }
  if (!OpenUrl(url)) {
    log::Warning("the desktop could not open '%s'", target.c_str());
    return false;
  }
  return true;
}

void SetDesktopOpener(DesktopOpener opener) { Opener() = std::move(opener); }

bool OpenUrl(const QUrl& url) {
  if (Opener()) return Opener()(url);
  return QDesktopServices::openUrl(url);
}

}  // namespace pelmora::app
