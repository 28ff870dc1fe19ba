"""The library's own I/O trace (VANTRELVISA_TRACE) as a pyvisa user gets it, against
kestrova-sim: the lines of a session, appending, and a file that cannot be used.

The library reads the variable once per process, so each case runs pyvisa in a child.

Usage: test_pyvisa_trace.py LIBRARY SIMULATOR
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import test_pyvisa_drives_vantrelvisa as drives

LIBRARY = None

# A query, a binary block and a close on one resource; prints the answer.
CLIENT = """
import sys, pyvisa
rm = pyvisa.ResourceManager(sys.argv[1])
inst = rm.open_resource(sys.argv[2])
inst.timeout = 5000
print(inst.query("*IDN?").strip())
inst.write_binary_values("TRAC:DATA ", list(range(300)), datatype="h")
inst.close()
rm.close()
"""

# Answers one query, says so, then waits to be killed: a client that hangs.
HANGING_CLIENT = """
import sys, pyvisa
rm = pyvisa.ResourceManager(sys.argv[1])
inst = rm.open_resource(sys.argv[2])
inst.timeout = 5000
inst.query("*IDN?")
print("answered", flush=True)
sys.stdin.read()
"""

LINE = re.compile(r"^\d\d:\d\d:\d\d\.\d{6} \d+\.\d{3}ms (vi\w+) s(\d+)( \S+)? -> "
                  r"(0x[0-9A-F]{8})( VI_\w+)?( .*)?$")


class LibraryTrace(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = drives.Simulator()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def run_client(self, trace_path, part="hislip"):
        env = dict(os.environ, VANTRELVISA_TRACE=trace_path)
        done = subprocess.run([sys.executable, "-c", CLIENT, LIBRARY, self.sim.resource(part)],
                              env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), drives.IDENTITY)
        return done.stderr

    def test_each_call_is_one_line_with_session_resource_status_and_bytes(self):
        for part in ("hislip", "inst0", "SOCKET"):
            with self.subTest(part):
                path = os.path.join(self.folder.name, part + ".trace")
                self.assertEqual(self.run_client(path, part), "")
                with open(path, encoding="ascii") as trace:
                    lines = trace.read().splitlines()
                self.assertTrue(lines[0].startswith("# libvantrelvisa VISA trace of process "),
                                lines[0])
                calls = [LINE.match(line) for line in lines[1:]]
                self.assertNotIn(None, calls, lines)
                names = [call.group(1) for call in calls]
                self.assertEqual(names[:2], ["viOpenDefaultRM", "viOpen"])
                self.assertEqual(names[-2:], ["viClose", "viClose"])
                resource = self.sim.resource(part)
                opened = calls[1]
                self.assertIn('"%s"' % resource, opened.group(6))
                session = re.search(r"session s(\d+)$", opened.group(6)).group(1)
                text = "\n".join(lines)
                self.assertIn("s%s %s -> 0x00000000 VI_SUCCESS" % (session, resource), text)
                self.assertRegex(text, r'viWrite s%s \S+ -> 0x00000000 VI_SUCCESS \d+ bytes '
                                       r'"\*IDN\?' % session)
                self.assertIn('44 bytes "%s\\n"' % drives.IDENTITY, text)
                # The image-sized argument is kept to its header and size.
                self.assertRegex(text, r'"TRAC:DATA #3600<block of 600 bytes>')
                self.assertLess(max(len(line) for line in lines), 400)

    def test_a_second_process_appends_to_the_same_file(self):
        path = os.path.join(self.folder.name, "shared.trace")
        with open(path, "w", encoding="ascii") as before:
            before.write("kept\n")
        self.run_client(path)
        self.run_client(path)
        with open(path, encoding="ascii") as trace:
            lines = trace.read().splitlines()
        self.assertEqual(lines[0], "kept")
        heads = [line for line in lines if line.startswith("# libvantrelvisa")]
        self.assertEqual(len(heads), 2)
        self.assertEqual(len([line for line in lines if " viOpen " in line]), 2)

    def test_a_process_that_hangs_has_its_lines_written_all_the_same(self):
        path = os.path.join(self.folder.name, "hang.trace")
        env = dict(os.environ, VANTRELVISA_TRACE=path)
        client = subprocess.Popen([sys.executable, "-c", HANGING_CLIENT, LIBRARY,
                                   self.sim.resource("hislip")],
                                  env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True)
        try:
            self.assertEqual(client.stdout.readline(), "answered\n")
            deadline = time.monotonic() + 30
            text = ""
            while time.monotonic() < deadline and "viRead" not in text:
                with open(path, encoding="ascii") as trace:
                    text = trace.read()
                time.sleep(0.05)
            self.assertIn('44 bytes "%s\\n"' % drives.IDENTITY, text)
        finally:
            client.kill()
            client.wait()
            client.stdin.close()
            client.stdout.close()

    def test_a_file_that_cannot_be_used_is_said_once_and_calls_go_on(self):
        victim = os.path.join(self.folder.name, "victim")
        with open(victim, "w", encoding="ascii") as file:
            file.write("untouched\n")
        link = os.path.join(self.folder.name, "link.trace")
        os.symlink(victim, link)
        cases = {
            "symbolic link": (link, "is a symbolic link"),
            "folder": (self.folder.name, "is not a regular file"),
            "missing folder": (os.path.join(self.folder.name, "none", "t.trace"),
                               "cannot open"),
        }
        for name, (path, reason) in cases.items():
            with self.subTest(name):
                said = self.run_client(path)
                self.assertEqual(said.count("libvantrelvisa: no VISA trace"), 1, said)
                self.assertIn(reason, said)
        with open(victim, encoding="ascii") as file:
            self.assertEqual(file.read(), "untouched\n")


if __name__ == "__main__":
    LIBRARY, drives.SIMULATOR = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"])
