#!/usr/bin/python3
"""A mouse pulled out in the middle of an apply: the progress window says
"mouse unplugged" (not a protocol error) and keeps saying it until the user
closes it; then the page tells the same."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402


class ApplyFailureTest(e2e.SessionTestCase):
    # The emulated mouse leaves the bus after 150 more reports: early in a
    # whole write, which is what a fresh data root makes.
    SESSION_ARGS = {"simulate": "gm1", "args": ["--simulate-fault", "unplug-after=150"]}

    def test_an_unplug_mid_apply_stays_in_the_progress_window_until_closed(self):
        s = self.s
        main = s.main_window
        s.press(s.find("push button", "Apply to mouse", main))
        progress = s.window(name="Writing to the mouse failed")
        s.find("label", "mouse unplugged", progress)
        # Still there a while later: the reason does not flash past.
        time.sleep(0.5)
        self.assertTrue(s.is_showing(progress))
        s.press(s.find("push button", "Close", progress))
        def gone():
            try:
                return not s.is_showing(progress)
            except Exception:  # the window object itself is gone
                return True
        e2e.wait_for(gone, "the progress window to close")
        s.find("label", "Writing to the mouse failed: mouse unplugged", main)


if __name__ == "__main__":
    e2e.main()
