#!/usr/bin/python3
"""The main window as an accessibility client meets it: roles, names,
actions, and the device chooser operated by its buttons."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402


class MainWindowTest(e2e.SessionTestCase):
    SESSION_ARGS = {"simulate": "gm1,gm2"}

    def test_every_interactive_control_has_role_name_and_action(self):
        s = self.s
        main = s.main_window
        self.assertEqual(main.getRoleName(), "frame")
        self.assertEqual(main.name, "Pelmora")
        nodes = list(s.walk(main))
        self.assertNotIn("filler", {n.getRoleName() for n in nodes}, s.describe(main))
        s.assert_covered(main, "main window")
        # The image-only controls carry their translated names.
        for name in ("Close", "Minimise", "Devices", "Settings"):
            s.find("push button", name, main)
        # The mouse page's tab carries the selected mouse's name and is the
        # checked one; the macro page's tab follows it.
        tabs = s.find_all("page tab", root=main)
        self.assertEqual(len(tabs), 2, s.describe(main))
        self.assertIn("checked", s.states(tabs[0]))
        self.assertRegex(tabs[0].name, r"^Pelmora GM[12]$")
        self.assertEqual(tabs[1].name, "Macros")

    def test_choosing_a_device_in_the_chooser(self):
        s = self.s
        main = s.main_window
        s.press(s.find("push button", "Devices", main))
        chooser_close = s.find("push button", "Close the device chooser", main)
        gm2 = s.find("push button", "Pelmora GM2", main)
        s.assert_covered(main, "main window with the device chooser")
        s.press(gm2)
        # The chooser closes and the page shows the chosen mouse.
        s.wait_state(chooser_close, "showing", present=False)
        s.find("label", "Pelmora GM2", main)
        tab = s.find("page tab", "Pelmora GM2", main)
        self.assertIn("checked", s.states(tab))


if __name__ == "__main__":
    e2e.main()
