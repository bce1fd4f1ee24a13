#!/usr/bin/python3
"""The settings window's device page switches the mouse through its progress
window."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402


class DeviceChangeTest(e2e.SessionTestCase):
    SESSION_ARGS = {"simulate": "gm1,gm2"}

    def test_device_page_switches_the_mouse(self):
        s = self.s
        main = s.main_window
        # Two mice, neither chosen yet: the chooser picks the first.
        s.press(s.find("push button", "Pelmora GM1", main))
        s.find("page tab", "Pelmora GM1", main)
        s.press(s.find("push button", "Settings", main))
        dialog = s.window(role="dialog")
        s.press(s.find(None, "Devices", dialog))
        s.press(s.find("push button", "Pelmora GM2", dialog))
        s.find("page tab", "Pelmora GM2", main)
        e2e.wait_for(lambda: "OKA_GM2En=1" in s.read_file("res", "Set.ini"), "the choice in Set.ini")
        s.press(s.find("push button", "Close", dialog))


if __name__ == "__main__":
    e2e.main()
