/*
 * Registers the fonts named in a JSON list with Qt's application font database. It keeps each
 * registration id and the family names it brought, so RemoveAll undoes exactly what Load added.
 */
#include "app/ex_fonts.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <fstream>
#include <nlohmann/json.hpp>

#include "log/log.h"

namespace pelmora::app {

int ExFonts::Load(const std::string& listPath) {
  std::ifstream in(listPath);
  if (!in) return 0;
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    log::Warning("ExFont.json unreadable: %s", e.what());
    return 0;
  }
  // The list must be an object whose "Font" member is an array; any other shape counts as no fonts
  // at all.
  if (!doc.is_object() || !doc.contains("Font") || !doc["Font"].is_array()) return 0;
  int added = 0;
  for (const auto& font : doc["Font"]) {
    if (!font.is_object()) continue;
    std::string name = font.value("FontName", std::string());
    std::string path = font.value("FontPath", std::string());
    if (!font.contains("FontPath") || !font["FontPath"].is_string() || path.empty()) {
      log::Warning("ExFont.json: font '%s' has no FontPath", name.c_str());
      continue;
    }
    int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    if (id < 0) {
      log::Warning("ExFont.json: cannot register %s (%s)", name.c_str(), path.c_str());
      continue;
    }
    // Only successful registrations are kept, so the returned count and RemoveAll cover the same
    // fonts; one file can bring several families.
    ids_.push_back(id);
    for (const QString& family : QFontDatabase::applicationFontFamilies(id))
      families_.push_back(family.toStdString());
    ++added;
  }
  return added;
}

void ExFonts::RemoveAll() {
  for (int id : ids_) QFontDatabase::removeApplicationFont(id);
  ids_.clear();
  families_.clear();
}

}  // namespace pelmora::app
