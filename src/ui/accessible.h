#pragma once
// Accessibility of skin windows. InstallAccessibility() gives every control
// class and every skin window an accessible interface (role by class, name,
// description, states, actions, value), so screen readers and the AT-SPI
// end-to-end tests see each window without work of its own. Names come from
// the control's text, else its "accname" text id (asked from the text
// source, so it follows the language), else its tooltip. Pure layout
// containers and spacers are left out of the tree; their children take their
// place.
//
// The Announce* calls tell assistive technology about changes the skin layer
// makes itself; they cost nothing while no client listens.

namespace pelmora::ui {

class Control;

// Call once, after the QApplication exists and before windows are shown.
void InstallAccessibility();

void AnnounceNameChanged(Control* control);
void AnnounceCheckedChanged(Control* control);
void AnnounceSelectedChanged(Control* control);
void AnnounceValueChanged(Control* control);

}  // namespace pelmora::ui
