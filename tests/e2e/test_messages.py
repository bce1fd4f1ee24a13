#!/usr/bin/python3
"""Message windows: without a mouse, Pelmora says so in a dialog whose
button ends the program."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402


class NoDeviceMessageTest(e2e.SessionTestCase):
    # A model that does not exist: the emulated bus stays empty.
    SESSION_ARGS = {"simulate": "none"}

    def test_the_message_is_a_dialog_and_its_button_ends_pelmora(self):
        s = self.s
        # The dialog is named by its title line.
        dialog = s.window(role="dialog")
        self.assertEqual(dialog.name, "No device connected")
        s.find("label", "Plug in a supported mouse. Pelmora finds it as soon as it is connected.", dialog)
        s.assert_covered(dialog, "no-device message")
        s.find("push button", "Close", dialog)

        s.press(s.find("push button", "Exit Pelmora", dialog))
        code = e2e.wait_for(lambda: s.app_proc.poll() is not None and (s.app_proc.returncode,),
                            "pelmora to end")[0]
        self.assertEqual(code, 0, s.log_tail())
        s.app_proc = None


if __name__ == "__main__":
    e2e.main()
