#!/usr/bin/python3
"""The mouse page as a user meets it: a button set to a media key and to a
key combination, a DPI level with its colour, the polling rate, a lighting
mode with a colour; then Apply, and what landed in the profile file and in
the emulated mouse's memory."""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402

PROFILE = ("res", "DodazAzev", "MouseA", "Config", "MouseConfig.json")
# X key codes of the standard keymap: Control_L, Shift_L, a.
CTRL, SHIFT, KEY_A = 37, 50, 38


class MousePageTest(e2e.SessionTestCase):
    SESSION_ARGS = {"simulate": "gm1"}

    def key_code(self, code, down):
        synth = self.s._atspi.Atspi.KeySynthType
        self.s._atspi.Registry.generateKeyboardEvent(code, None, synth.PRESS if down else synth.RELEASE)

    def wait_gone(self, acc, what):
        """Waits until the control is no longer showing; its pop-up may be gone altogether."""
        def gone():
            try:
                return not self.s.is_showing(acc)
            except Exception:
                return True
        e2e.wait_for(gone, what)

    def choose_in_popup(self, opener, category, item):
        s = self.s
        s.press(s.find("push button", opener, s.main_window))
        s.press(s.find("radio button", category))
        s.press(s.find("list item", item))
        assign = s.find("push button", "Assign")
        s.press(assign)
        self.wait_gone(assign, "the key pop-up to close")

    def pick_colour(self, opener, preset):
        s = self.s
        s.press(s.find("push button", opener, s.main_window))
        s.press(s.find("push button", preset))
        ok = s.find("push button", "OK")
        s.press(ok)
        self.wait_gone(ok, "the colour picker to close")

    def test_edits_through_the_page_reach_the_file_and_the_mouse(self):
        s = self.s
        main = s.main_window

        # Button 4 ("Back") becomes Volume +.
        self.choose_in_popup("Back", "Media", "Volume +")
        s.find("push button", "Volume +", main)

        # Button 5 ("Forward") becomes Ctrl+Shift+A, typed in the pop-up.
        s.press(s.find("push button", "Forward", main))
        s.press(s.find("radio button", "Key combination"))
        field = s.find("check box", "Click to record")
        s.press(field)
        s.wait_state(field, "checked")
        for code in (CTRL, SHIFT, KEY_A):
            self.key_code(code, True)
        for code in (KEY_A, SHIFT, CTRL):
            self.key_code(code, False)
        s.wait_name(field, "Ctrl+Shift+A")
        use = s.find("push button", "Use this combination")
        s.press(use)
        self.wait_gone(use, "the key pop-up to close")
        s.find("push button", "'Ctrl+Shift+A'", main)

        # Performance: DPI level 3 current, its colour, 500 Hz.
        s.press(s.find("radio button", "Performance", main))
        levels = [n for n in s.find_all("radio button", root=main) if re.fullmatch(r"\d+", n.name)]
        self.assertEqual(len(levels), 6, s.describe(main))
        s.press(levels[2])
        s.wait_state(levels[2], "checked")
        self.pick_colour("Colour of DPI level 3", "Preset colour 2")
        rate = s.find("radio button", "500 Hz", main)
        s.press(rate)
        s.wait_state(rate, "checked")

        # Lighting: colour 1 from the presets.
        s.press(s.find("radio button", "Lighting", main))
        self.pick_colour("Lighting colour 1", "Preset colour 3")

        s.find("label", "Changed, not yet written to the mouse.", main)
        s.press(s.find("push button", "Apply to mouse", main))
        s.find("label", "Written to the mouse.", main)

        config = json.loads(s.read_file(*PROFILE))["mouseconfig"]
        self.assertEqual(config["mousekey"]["btn_MouseKey_Click3"][0], 32)
        self.assertEqual(config["mousekey"]["btn_MouseKey_Click4"][0], 100)
        self.assertEqual(config["mouseadv"]["cruseldpi"], 2)
        self.assertEqual(config["mouseadv"]["rateusbvalue"], 2)
        self.assertEqual(config["mouseadv"]["ctrl_MouseAdv_Dpi2"][2], 0xFF0C00FF)
        self.assertEqual(config["mouseled"]["ctrl_MouseLed_Col0"][1], 0xFF24FF00)

        memory = json.loads(s.ctl("dump"))
        self.assertEqual(memory["stamp"], config["mousemain"]["random"])
        self.assertEqual(memory["pollingCode"], 1)
        self.assertEqual(memory["dpi"]["current"], 2)
        self.assertEqual(memory["dpi"]["levels"][2]["colour"], [15, 15, 0])
        self.assertEqual(memory["lighting"]["colours"][0]["colour"], [13, 0, 15])
        keys = memory["profiles"][0]["keys"]
        self.assertEqual(keys[3]["code"], 15)  # consumer control
        per_key = {e["slot"]: e for e in memory["profiles"][0]["perKey"]}
        self.assertEqual(per_key[4]["extra"], 0x00E9)
        combo = [e["code"] for e in per_key[5]["macro"]["events"]]
        self.assertEqual(combo, [224, 225, 4, 224, 225, 4])

    def test_key_selection_window_and_left_button_macro(self):
        s = self.s
        main = s.main_window
        # The session is shared: another test may have left another tab in front.
        s.press(s.find("radio button", "Buttons", main))

        # The hot spot of the wheel button opens the compact key selection
        # window: Fire from its mouse list.
        spot = s.find("push button", "Wheel button", main)
        s.press(spot)
        s.find("combo box", "Choose a function")
        s.press(s.find("list item", "Fire"))
        assign = s.find("push button", "Assign")
        s.press(assign)
        self.wait_gone(assign, "the key selection window to close")
        s.find("push button", "Fire", main)
        # The hot spot is named by its button; what it does is its description.
        e2e.wait_for(lambda: spot.description == "Wheel button: Fire",
                     f"the hot spot to describe its assignment (is {spot.description!r})")

        # Button 2 plays the library's first macro on the mouse itself, lit
        # in lighting colour 4 while it runs.
        library = json.loads(s.read_file("res", "MacroDock", "MacroData", "macroConfig.json"))
        group = library["MacroGrpInfo"][0]
        macro = group["MacroInfo"][0]
        name = lambda units: "".join(map(chr, units))  # noqa: E731
        s.press(s.find("push button", "Right Click", main))
        s.press(s.find("radio button", "Macros"))
        s.press(s.find("list item", name(group["GrpName"])))
        s.press(s.find("list item", name(macro["MacroName"])))
        switch = s.find("check box", "Run on the mouse")
        s.press(switch)
        s.wait_state(switch, "checked")
        colour = s.find("radio button", "Lighting colour 4")
        s.press(colour)
        s.wait_state(colour, "checked")
        assign = s.find("push button", "Assign")
        s.press(assign)
        self.wait_gone(assign, "the key pop-up to close")
        s.find("push button", "C:" + name(macro["MacroName"]), main)

        s.press(s.find("push button", "Apply to mouse", main))
        s.find("label", "Written to the mouse.", main)
        config = json.loads(s.read_file(*PROFILE))["mouseconfig"]
        self.assertEqual(config["mousekey"]["btn_MouseKey_Click2"][0], 8)
        self.assertEqual(config["mousekey"]["btn_MouseKey_Click1"][0], 50)
        self.assertEqual(config["mousekeyLeftMac"]["btn_MouseKey_Click1"]["LeftValEn"][0], 1)
        self.assertEqual(config["mousekeyLeftMac"]["btn_MouseKey_Click1"]["MacCorIndex"][0], 3)
        memory = json.loads(s.ctl("dump"))
        keys = memory["profiles"][0]["keys"]
        held = 1 if macro["macData"].get("rptType") == 2 else 0
        self.assertEqual(keys[1]["code"], 30 + held)
        # Fire is written as the first predefined custom macro: device code
        # 13, one more (14) when that macro repeats while the button is held.
        fire = json.loads(s.read_file("res", "DodazAzev", "CustomMac.json"))["MacroInfo"][0]["macData"]
        held = 1 if fire["rptType"] == 2 else 0
        self.assertEqual(keys[2]["code"], 13 + held)
        per_key = {e["slot"]: e for e in memory["profiles"][0]["perKey"]}
        played = [e["code"] for e in per_key[3]["macro"]["events"]]
        self.assertEqual(played, fire["macVal"][: fire["num"]])


if __name__ == "__main__":
    e2e.main()
