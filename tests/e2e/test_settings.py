#!/usr/bin/python3
"""The settings window as a user meets it: opened from the gear, its
switches landing in res/Set.ini and the autostart entry, another program's
entry left alone, the language reaching every open window, a linked phone
removed, and the device page switching mice through its progress window."""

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

    def close_settings(self, dialog):
        s = self.s
        close = s.find("push button", "Close", dialog)
        s.press(close)
        s.wait_state(close, "showing", present=False)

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
        self.assertIn("AutomaticallyHideEn=1", s.read_file("res", "Set.ini"))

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
        with open(os.path.join(folder, "pelmora.desktop"), "w", encoding="utf-8") as f:
            f.write(foreign)
        dialog = self.open_settings()
        start = s.find("check box", "Start Pelmora when I log in", dialog)
        s.press(start)
        s.wait_state(start, "checked")
        s.press(start)
        s.wait_state(start, "checked", present=False)
        self.assertEqual(self.autostart_entry(), foreign)
        self.close_settings(dialog)
        os.remove(os.path.join(folder, "pelmora.desktop"))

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
        combo = s.find("combo box", "English", dialog)
        # The drop-down lists the languages; choosing one is a press on it.
        s.press(combo)
        s.press(s.find(None, "简体中文"))
        s.find("check box", "登录时启动 Pelmora", dialog)
        s.find("label", "已连接", s.main_window)
        self.assertIn("Language=0", s.read_file("res", "Set.ini"))
        s.press(s.find("push button", "关闭", dialog))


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
