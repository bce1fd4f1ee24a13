/*
 * Fills a QMenu style sheet with the four popup colours, so drop-down lists and menus share one
 * look.
 */
#include "ui/popup_style.h"

namespace pelmora::ui {

// The %1 to %4 markers take background, text, hot and disabled text in that order; name() writes
// each as #RRGGBB.
QString PopupStyleSheet(const PopupColors& c) {
  return QString(
             "QMenu { background: %1; color: %2; border: 1px solid rgba(255,255,255,30); padding: 4px; }"
             "QMenu::item { padding: 6px 24px 6px 14px; border-radius: 3px; }"
             "QMenu::item:selected { background: %3; color: #FFFFFF; }"
             "QMenu::item:disabled { color: %4; }"
             "QMenu::separator { height: 1px; background: rgba(255,255,255,30); margin: 4px 6px; }"
             "QMenu::indicator { width: 0px; }")
      .arg(c.background.name(), c.text.name(), c.hot.name(), c.disabledText.name());
}

}  // namespace pelmora::ui
