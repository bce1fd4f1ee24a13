#!/usr/bin/python3
"""The main window with the keyboard only: Tab walks the controls in skin
order, Space and Enter press what Tab reached."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402


class KeyboardTest(e2e.SessionTestCase):
    SESSION_ARGS = {"simulate": "gm1,gm2"}

    def tab_to(self, role, name, limit=30):
        """Presses Tab until the named control has the focus; returns the names passed."""
        s = self.s
        passed = []
        for _ in range(limit):
            before = s.focused()
            s.key("Tab")
            e2e.wait_for(lambda: s.focused() is not None and s.focused() != before, "the focus to move on Tab")
            now = s.focused()
            passed.append(f"{now.getRoleName()} {now.name}")
            if now.getRoleName() == role and now.name == name:
                return passed
        self.fail(f"Tab never reached {role} {name!r}; passed {passed}")

    def test_tab_order_space_and_enter(self):
        s = self.s
        main = s.main_window
        s.find("push button", "Switch device", main)
        passed = self.tab_to("push button", "Switch device")
        # Skin order: the title bar before the page.
        order = [p for p in passed if p.endswith(("Devices", "Settings", "Minimise", "Close", "Switch device"))]
        self.assertEqual(order[-5:], ["push button Devices", "push button Settings", "push button Minimise",
                                      "push button Close", "push button Switch device"], passed)
        # Shift+Tab goes back.
        s.key("Tab", shift=True)
        e2e.wait_for(lambda: s.focused() is not None and s.focused().name == "Close", "Shift+Tab to go back")
        s.key("Tab")
        e2e.wait_for(lambda: s.focused() is not None and s.focused().name == "Switch device", "Tab again")

        s.key("space")
        gm2 = s.find("push button", "Pelmora GM2", main)
        self.tab_to("push button", "Pelmora GM2")
        s.key("Return")
        s.wait_state(gm2, "showing", present=False)
        s.find("label", "Pelmora GM2", main)


if __name__ == "__main__":
    e2e.main()
