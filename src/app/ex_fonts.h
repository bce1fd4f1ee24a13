#pragma once
// Extra fonts listed in res/Language/ExFont.json
//   { "Font": [ { "FontName": "...", "FontPath": "..." } ] }
// registered with the application for as long as it runs. A missing or
// unreadable list is skipped; a font that cannot be registered is logged
// and left out.

#include <string>
#include <vector>

namespace pelmora::app {

class ExFonts {
 public:
  // Registers the fonts of the list; returns how many were registered.
  int Load(const std::string& listPath);
  // Removes every font Load registered.
  void RemoveAll();
  const std::vector<std::string>& Families() const { return families_; }

 private:
  std::vector<int> ids_;
  std::vector<std::string> families_;
};

}  // namespace pelmora::app
