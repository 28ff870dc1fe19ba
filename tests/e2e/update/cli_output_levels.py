"""kestrova-cli's --quiet and --verbose against kestrova-sim: what each verb prints on
standard output and standard error, and the two refusing each other.

Usage: cli_output_levels.py KESTROVA_CLI KESTROVA_SIM SAMPLES_FOLDER
"""
import os
import subprocess
import sys
import unittest

CLI = SIM = SAMPLES = None


class Simulator:
    def __init__(self):
        self.process = subprocess.Popen([SIM, "--hislip", "0", "--reboot-seconds", "0"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("ready "):
            raise RuntimeError("simulator ended before it was ready")
        self.resource = line.split()[1]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdin.close()
        self.process.stdout.close()


def run(*arguments):
    return subprocess.run([CLI, *arguments], capture_output=True, text=True, timeout=120,
                          stdin=subprocess.DEVNULL)


class OutputLevels(unittest.TestCase):
    def setUp(self):
        self.sim = Simulator()
        self.addCleanup(self.sim.stop)
        self.file = os.path.join(SAMPLES, "tarvik-instrument.xs")

    def test_quiet_prints_only_the_outcome(self):
        cases = [
            (("inspect", self.file), 0, "accepted\n"),
            (("check", self.file, "--resource", self.sim.resource), 0, "compatible\n"),
            (("update", self.file, "--resource", self.sim.resource, "--yes", "--no-history"), 0,
             "The firmware update was successful.\n"),
        ]
        for arguments, status, out in cases:
            with self.subTest(arguments[0]):
                done = run(*arguments, "--quiet")
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(done.stdout, out)
                self.assertEqual(done.stderr, "")

    def test_quiet_still_says_errors_and_keeps_the_exit_status(self):
        done = run("identify", "--resource", "TCPIP0::127.0.0.1::1::SOCKET", "--quiet")
        self.assertEqual(done.returncode, 1)
        self.assertIn("refused or unreachable", done.stdout + done.stderr)

    def test_verbose_says_each_step_on_standard_error(self):
        done = run("update", self.file, "--resource", self.sim.resource, "--yes",
                   "--no-history", "--verbose", "--json")
        self.assertEqual(done.returncode, 0, done.stderr)
        # Standard output stays one JSON object.
        self.assertTrue(done.stdout.startswith("{") and done.stdout.rstrip().endswith("}"))
        steps = [line for line in done.stderr.splitlines() if line.startswith("kestrova-cli: ")]
        expected = ["connecting to " + self.sim.resource + " (attempt 1 of",
                    "identified Vantrel Technologies VX2040, serial SIM0001, revision A.01.00",
                    "checks passed", "sending the image",
                    "image sent; verifying", "rebooting the unit",
                    "updated; revision after A.02.00"]
        at = 0
        for line in steps:
            if at < len(expected) and line.startswith("kestrova-cli: " + expected[at]):
                at += 1
        self.assertEqual(at, len(expected), done.stderr)

    def test_verbose_on_identify_and_check(self):
        for arguments in (("identify", "--resource", self.sim.resource),
                          ("check", self.file, "--resource", self.sim.resource)):
            with self.subTest(arguments[0]):
                done = run(*arguments, "--verbose")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn("kestrova-cli: connecting to " + self.sim.resource, done.stderr)
                self.assertNotIn("kestrova-cli: connecting", done.stdout)

    def test_quiet_and_verbose_exclude_each_other_on_every_verb(self):
        for verb in ("inspect", "identify", "check", "update", "history", "discover", "info"):
            with self.subTest(verb):
                needs_file = verb in ("inspect", "check", "update")
                done = run(verb, *([self.file] if needs_file else []), "--quiet", "--verbose")
                self.assertEqual(done.returncode, 64, done.stderr)
                self.assertIn("--quiet excludes --verbose", done.stderr)


if __name__ == "__main__":
    CLI, SIM, SAMPLES = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0], "-v"])
