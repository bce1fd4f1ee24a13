#pragma once
// Look of the drop-down lists and menus: a dark panel with the accent colour
// on the item under the pointer. Skins may override the three colours.

#include <QColor>
#include <QString>

namespace pelmora::ui {

struct PopupColors {
  QColor background{0x1C, 0x1F, 0x26};
  QColor text{0xE6, 0xE8, 0xEE};
  QColor hot{0xE8, 0x36, 0x4F};
  QColor disabledText{0x6B, 0x70, 0x7C};
};

QString PopupStyleSheet(const PopupColors& colors);

}  // namespace pelmora::ui
