#!/usr/bin/python3
"""The macro page as an accessibility client meets it: reached by its tab,
a macro opened from the library tree, a new one added and found in the
library file."""

import ctypes
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402


def keyboard_held_by_another_client():
    """Whether an X keyboard grab of another client is in place: ours then fails."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                ctypes.c_ulong]
    x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(os.environ["DISPLAY"].encode())
    if not display:
        raise AssertionError("cannot open the test's X display")
    try:
        grab_mode_async, already_grabbed = 1, 1
        status = x.XGrabKeyboard(display, x.XDefaultRootWindow(display), 0, grab_mode_async, grab_mode_async, 0)
        if status == 0:
            x.XUngrabKeyboard(display, 0)
        return status == already_grabbed
    finally:
        x.XCloseDisplay(display)


class MacroPageTest(e2e.SessionTestCase):
    SESSION_ARGS = {"simulate": "gm1"}

    def test_the_page_opens_and_adds_macros(self):
        s = self.s
        s.press(s.find("page tab", "Macros"))
        # Tree nodes are table cells to AT-SPI.
        s.find("table cell", "Copy/Paste")
        s.press(s.find("table cell", "Copy"))
        s.find("label", "4 events")

        s.press(s.find("push button", "New macro"))
        s.find("table cell", "New Macro")
        listing = e2e.wait_for(lambda: "New Macro" in (out := s.ctl("macros", "list")) and out,
                               "the new macro in the library file")
        self.assertIn("New Macro", listing)

    def test_a_recording_holds_the_keyboard_and_its_fields_are_named(self):
        s = self.s
        s.press(s.find("page tab", "Macros"))
        for name in ("Repeat count", "Shortest random delay in ms", "Longest random delay in ms"):
            s.find("text", name)
        s.press(s.find("table cell", "Copy/Paste"))
        s.press(s.find("table cell", "Paste"))
        self.assertFalse(keyboard_held_by_another_client())

        s.press(s.find("push button", "Record"))
        s.find("label", "Recording: every key goes to this macro, desktop shortcuts too; other programs get no "
                        "keys until you click Stop or switch away.")
        e2e.wait_for(keyboard_held_by_another_client, "the keyboard grab of the recording")
        s.key("a")
        s.find("label", "2 events")
        s.press(s.find("push button", "Stop"))
        e2e.wait_for(lambda: not keyboard_held_by_another_client(), "the grab released on Stop")
        s.find("push button", "Record")

    def test_timing_test_reports_the_error_of_each_gap(self):
        s = self.s
        s.press(s.find("page tab", "Macros"))
        s.press(s.find("table cell", "Copy/Paste"))
        s.press(s.find("table cell", "Copy"))
        s.find("label", "4 events")
        s.press(s.find("push button", "Test timing"))
        result = e2e.wait_for(lambda: [n for n in s.find_all("label") if n.name.startswith("3 gaps: largest error ")],
                              "the timing result")
        self.assertRegex(result[0].name, r"^3 gaps: largest error \d+\.\d ms, p99 \d+\.\d ms$")


if __name__ == "__main__":
    e2e.main()
