/*
 * Text differs from Label only in its flags: wrapped, top-left.
 */
#include "ui/label.h"

namespace pelmora::ui {

Text::Text(QWidget* parent) : Label(parent) { textFlags_ = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap; }

}  // namespace pelmora::ui
