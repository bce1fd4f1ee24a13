#pragma once
// Opening a target named by a setting or a control (the "link_" controls, a
// button's own text) through the desktop: only web and mail addresses
// (http, https, mailto) and files inside the resource tree are opened, so a
// changed settings file cannot make a click run a program or open an
// arbitrary file.

#include <QUrl>
#include <functional>
#include <string>

namespace pelmora::app {

// The URL a target opens, or an empty URL when it is not allowed.
// resourceRoot is the folder files must lie in ("res" of the data root).
QUrl AllowedTarget(const std::string& target, const std::string& resourceRoot = "res");

// Opens an allowed target; false (and a log line) otherwise.
bool OpenTarget(const std::string& target, const std::string& resourceRoot = "res");

// What opens URLs: the desktop by default; tests put a recorder in.
using DesktopOpener = std::function<bool(const QUrl&)>;
void SetDesktopOpener(DesktopOpener opener);
bool OpenUrl(const QUrl& url);

}  // namespace pelmora::app
