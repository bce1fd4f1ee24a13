#!/usr/bin/python3
"""The macro page as an accessibility client meets it: reached by its tab,
a macro opened from the library tree, a new one added and found in the
library file."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402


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


if __name__ == "__main__":
    e2e.main()
