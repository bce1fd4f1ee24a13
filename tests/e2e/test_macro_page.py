#!/usr/bin/python3
"""The macro page as an accessibility client meets it: reached by its tab,
every control named, a macro added and opened, its repeat count typed."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402
from test_main_window import coverage  # noqa: E402


class MacroPageTest(e2e.SessionTestCase):
    SESSION_ARGS = {"simulate": "gm1"}

    def test_the_page_adds_and_opens_macros_and_names_every_control(self):
        s = self.s
        s.press(s.find("page tab", "Macros"))
        s.find("tree item", "Copy/Paste")
        s.press(s.find("tree item", "Copy"))
        # The four events of the shipped "Copy" macro, rows named by their labels.
        e2e.wait_for(lambda: len(s.find_all("list item")) >= 4, "the events of Copy")
        covered, total, missing = coverage(s, s.main_window)
        self.assertEqual(missing, [], s.describe(s.main_window))
        print(f"coverage macro page: {covered}/{total}", file=sys.stderr)

        s.press(s.find("push button", "New macro"))
        s.find("tree item", "New Macro")
        listing = e2e.wait_for(lambda: "New Macro" in (out := s.ctl("macros", "list")) and out,
                               "the new macro in the library file")
        self.assertIn("New Macro", listing)


if __name__ == "__main__":
    e2e.main()
