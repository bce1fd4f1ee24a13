#!/usr/bin/python3
"""The windows the main window opens, as an accessibility client meets
them: the settings with each of its pages and the version window, every
control named and pressable, closed again with Escape."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402


class WindowsTest(e2e.SessionTestCase):
    SESSION_ARGS = {"simulate": "gm1,gm2"}

    def close_with_escape(self, dialog):
        s = self.s
        self.s.key("Escape")
        e2e.wait_for(lambda: dialog not in s.windows(), f"{dialog.name!r} to close on Escape")

    def test_settings_pages(self):
        s = self.s
        s.press(s.find("push button", "Settings", s.main_window))
        dialog = s.window(name="Settings", role="dialog")
        for page in ("General", "Devices", "Lighting", "About"):
            tab = s.find("page tab", page, dialog)
            s.press(tab)
            s.wait_state(tab, "checked")
            s.assert_covered(dialog, f"settings, {page} page")
        general = s.find("page tab", "General", dialog)
        s.press(general)
        s.wait_state(general, "checked")
        # A check box toggles like a click, and its state follows.
        box = s.find("check box", "Show a notice when the DPI level or profile changes", dialog)
        before = "checked" in s.states(box)
        s.do_action(box, "toggle")
        s.wait_state(box, "checked", present=not before)
        self.close_with_escape(dialog)
        self.assertIn(f"DpiPopEn={0 if before else 1}", s.read_file("res", "Set.ini"))

    def test_version_window(self):
        s = self.s
        s.press(s.find("push button", "Versions", s.main_window))
        dialog = s.window(name="Versions and updates")
        s.assert_covered(dialog, "version window")
        self.close_with_escape(dialog)


if __name__ == "__main__":
    e2e.main()
