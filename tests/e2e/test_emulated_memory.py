#!/usr/bin/python3
"""Emulated mice remember between programs: what pelmoractl wrote is still
in the mouse after a window session, the window's reports land in its
trace, and --simulate-fresh starts from factory memory without losing the
remembered file."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pelmora_e2e as e2e  # noqa: E402


class EmulatedMemoryTest(e2e.SessionTestCase):
    SESSION_ARGS = {"simulate": "gm1"}

    def dump(self):
        return json.loads(self.s.ctl("dump"))

    def test_memory_outlives_the_window_and_the_trace_shows_its_reports(self):
        s = self.s
        s.stop_app()
        s.ctl("apply")
        written = self.dump()
        self.assertTrue(written["valid"])
        self.assertEqual(os.path.getsize(s.data_path("sim", "gm1.mem")), 4096)

        trace = os.path.join(s.tmp, "trace.txt")
        s.start_app(args=["--trace", trace])
        s.find("label", "Pelmora GM1", s.main_window)
        self.assertEqual(s.stop_app(), 0, s.log_tail())
        with open(trace) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0], "# gm1 sim:1")
        self.assertTrue(any(" get " in line for line in lines[1:]), lines[:5])
        after = self.dump()
        self.assertEqual(after["stamp"], written["stamp"])

        # A fresh start sees factory memory; the remembered file stays.
        s.start_app(args=["--simulate-fresh"])
        self.assertEqual(s.stop_app(), 0, s.log_tail())
        self.assertFalse(json.loads(s.ctl("dump", fresh=True))["valid"])
        self.assertEqual(self.dump()["stamp"], written["stamp"])


if __name__ == "__main__":
    e2e.main()
