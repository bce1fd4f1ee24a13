#pragma once
// Language text lookup. Controls that carry a text id ask the process-wide
// text source for their text; ReloadText() asks again for every control of
// every window (after a language change or when another window becomes the
// source). An answer of nullopt leaves the control's text as it is.

#include <optional>
#include <string>

namespace pelmora::ui {

class TextSource {
 public:
  virtual ~TextSource() = default;
  virtual std::optional<std::string> QueryControlText(const std::string& textId,
                                                      const std::string& controlClass) = 0;
};

void SetTextSource(TextSource* source);
TextSource* GetTextSource();
// Asks the text source for every control with a text id, in every window.
void ReloadText();

}  // namespace pelmora::ui
