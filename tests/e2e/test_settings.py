#!/usr/bin/python3
"""The settings window as a user meets it: opened from the gear, its
switches landing in res/Set.ini and the autostart entry, another program's
entry left alone, the language reaching every open window and a linked phone
removed."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402


class SettingsTest(e2e.SessionTestCase):
    SESSION_ARGS = {"simulate": "gm1"}

    def open_settings(self):
        s = self.s
        s.press(s.find("push button", "Settings", s.main_window))
        return s.window(role="dialog")

    def close_settings(self, dialog, close_name="Close"):
        s = self.s
        s.press(s.find("push button", close_name, dialog))

        def gone():
            try:
                return not any(w.getRoleName() == "dialog" for w in s.windows())
            except Exception:  # the window went while it was looked at
                return False
        e2e.wait_for(gone, "the settings window to close")

    def autostart_entry(self):
        path = os.path.join(self.s.tmp, "config", "autostart", "pelmora.desktop")
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as f:
            return f.read()

    def test_autostart_on_silent_and_off(self):
        s = self.s
        dialog = self.open_settings()
        start = s.find("check box", "Start Pelmora when I log in", dialog)
        hidden = s.find("check box", "Start hidden in the tray", dialog)
        self.assertNotIn("enabled", s.states(hidden))

        s.press(start)
        s.wait_state(start, "checked")
        entry = e2e.wait_for(self.autostart_entry, "the autostart entry")
        self.assertIn("\nX-Pelmora-Autostart=true\n", entry)
        self.assertRegex(entry, r"\nExec=\S*pelmora\n")
        self.assertIn("AutomaticallyOpenEn=1", s.read_file("res", "Set.ini"))

        s.wait_state(hidden, "enabled")
        s.press(hidden)
        e2e.wait_for(lambda: (self.autostart_entry() or "").find(" -silent\n") >= 0, "the silent start")
        # The entry is written before the settings file.
        e2e.wait_for(lambda: "AutomaticallyHideEn=1" in s.read_file("res", "Set.ini"), "the hidden start flag")

        s.press(start)
        e2e.wait_for(lambda: self.autostart_entry() is None, "the entry to go")
        s.wait_state(hidden, "checked", present=False)
        text = s.read_file("res", "Set.ini")
        self.assertIn("AutomaticallyOpenEn=0", text)
        self.assertIn("AutomaticallyHideEn=0", text)
        self.close_settings(dialog)

    def test_another_programs_entry_is_left_alone(self):
        s = self.s
        folder = os.path.join(s.tmp, "config", "autostart")
        os.makedirs(folder, exist_ok=True)
        foreign = "[Desktop Entry]\nType=Application\nExec=/usr/bin/othertool\n"
        path = os.path.join(folder, "pelmora.desktop")
        with open(path, "w", encoding="utf-8") as f:
            f.write(foreign)
        try:
            dialog = self.open_settings()
            start = s.find("check box", "Start Pelmora when I log in", dialog)
            s.press(start)
            s.wait_state(start, "checked")
            s.press(start)
            s.wait_state(start, "checked", present=False)
            self.assertEqual(self.autostart_entry(), foreign)
            self.close_settings(dialog)
        finally:
            os.remove(path)

    def test_linked_phone_is_removed_from_the_file(self):
        s = self.s
        phones = s.data_path("res", "DodazAzev", "MouseA", "phoneInfo.json")
        with open(phones, "w", encoding="utf-8") as f:
            json.dump([{"openId": "o1", "phoneInfo": "Ann's phone"}, {"openId": "o2", "phoneInfo": "Bob's phone"}], f)
        dialog = self.open_settings()
        s.press(s.find(None, "Phones", dialog))
        s.find(None, "Bob's phone", dialog)
        rows = s.find_all("push button", "Remove", dialog)
        self.assertEqual(len(rows), 2, s.describe(dialog))
        s.press(rows[1])
        e2e.wait_for(lambda: json.loads(s.read_file("res", "DodazAzev", "MouseA", "phoneInfo.json")) ==
                     [{"openId": "o1", "phoneInfo": "Ann's phone"}], "Bob's record to leave the file")
        e2e.wait_for(lambda: len(s.find_all("push button", "Remove", dialog)) == 1, "one row left")
        self.close_settings(dialog)

    def test_zz_language_reaches_every_open_window(self):
        s = self.s
        dialog = self.open_settings()
        combo = s.find("combo box", "LANGUAGE", dialog)
        # As a keyboard user: Tab to the language list, then the next one
        # (English, 简体中文) with the arrow key.
        for _ in range(20):
            focused = s.focused()
            if focused is not None and focused.getRoleName() == "combo box":
                break
            s.key("Tab")
            e2e.wait_for(lambda: s.focused() is not None, "a focused control")
        self.assertEqual(s.focused().name, combo.name, s.describe(dialog))
        s.key("Down")
        s.find("check box", "登录时启动 Pelmora", dialog)
        s.find("label", "已连接", s.main_window)
        self.assertIn("Language=0", s.read_file("res", "Set.ini"))
        self.close_settings(dialog, "关闭")


if __name__ == "__main__":
    e2e.main()
