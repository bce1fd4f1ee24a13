#!/usr/bin/python3
"""The mouse page's sound modes as a user meets them where no audio server
runs (the session's runtime folder is private): the page says that
sound-reactive lighting is not available and stays on the mouse's own
lighting."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402


class MouseSoundTest(e2e.SessionTestCase):
    SESSION_ARGS = {"simulate": "gm1"}

    def test_without_audio_the_sound_modes_say_so(self):
        s = self.s
        main = s.main_window
        s.press(s.find("radio button", "Lighting", main))
        s.press(s.find("push button", "Sound modes", main))
        dialog = s.window(role="dialog")
        s.find("label", "Sound-reactive lighting is not available on this system.", dialog)
        s.assert_covered(dialog, "sound warning")
        s.press(s.find("push button", "OK", dialog))
        # Still the lighting tab: its switch offers the sound modes, the mode list is there.
        s.find("push button", "Sound modes", main)
        s.find("combo box", "MODE", main)


if __name__ == "__main__":
    e2e.main()
