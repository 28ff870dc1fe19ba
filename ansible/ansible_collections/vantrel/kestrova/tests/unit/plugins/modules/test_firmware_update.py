# -*- coding: utf-8 -*-
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""The firmware_update module run as Ansible runs it (a process reading its arguments from a
file), over a stand-in kestrova-cli that answers each verb from a script and records how it
was called: what is sent to which unit, in check mode and not, and what the task reports."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
COLLECTION = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
COLLECTIONS_ROOT = os.path.abspath(os.path.join(COLLECTION, "..", "..", ".."))
MODULE = os.path.join(COLLECTION, "plugins", "modules", "firmware_update.py")

FAKE_CLI = r'''#!PYTHON
import json, os, sys
calls = os.environ["FAKE_CALLS"]
with open(calls, "a") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "stdin": sys.stdin.read()}) + "\n")
script = json.load(open(os.environ["FAKE_SCRIPT"]))
answer = script[sys.argv[1]]
sys.stdout.write(json.dumps(answer["stdout"]))
sys.exit(answer.get("rc", 0))
'''

A, B = "TCPIP0::10.0.0.1::inst0::INSTR", "TCPIP0::10.0.0.2::inst0::INSTR"
OK = "The firmware update was successful."


def unit(serial, revision):
    return {"manufacturer": "Vantrel Technologies", "model": "VX2040", "serial": serial,
            "revision": revision, "revision2": ""}


def checked(target, serial, revision, file_is, compatible=True, reason=""):
    report = {"compatible": compatible, "connected": True, "reason": reason,
              "unit": unit(serial, revision), "imagerev": "A.02.00", "unitRevision": revision,
              "fileIs": file_is, "olderWarning": None, "dialogs": [],
              "address": target.split("::", 1)[1].rsplit("::", 1)[0]}
    return {"target": target, "exitCode": 0 if compatible else 1, "success": compatible,
            "result": "compatible" if compatible else reason, "report": report}


def updated(target, success=True, result=OK, sent=4096):
    report = {"success": success, "result": result, "bytesSent": sent, "seconds": 0.5,
              "interrupted": False, "interfaceName": "TCPIP0",
              "address": target.split("::", 1)[1].rsplit("::", 1)[0], "dialogs": []}
    return {"target": target, "exitCode": 0 if success else 1, "success": success,
            "result": result, "report": report}


def fleet(*entries):
    return {"targets": list(entries), "totals": {}}


class FirmwareUpdateModule(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestrova-module-")
        self.cli = os.path.join(self.work, "kestrova-cli")
        with open(self.cli, "w") as f:
            f.write(FAKE_CLI.replace("PYTHON", sys.executable))
        os.chmod(self.cli, 0o755)
        self.file = os.path.join(self.work, "fw.xs")
        with open(self.file, "w") as f:
            f.write("firmware\n")
        self.sha256 = hashlib.sha256(b"firmware\n").hexdigest()

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def run_module(self, script, check_mode=False, **arguments):
        """(result, calls): the module's JSON and each call of kestrova-cli."""
        with open(os.path.join(self.work, "script.json"), "w") as f:
            json.dump(script, f)
        calls = os.path.join(self.work, "calls.jsonl")
        if os.path.exists(calls):
            os.remove(calls)
        values = dict(file=self.file, executable=self.cli)
        values.update(arguments)
        values["_ansible_check_mode"] = check_mode
        args = os.path.join(self.work, "args.json")
        with open(args, "w") as f:
            json.dump({"ANSIBLE_MODULE_ARGS": values}, f)
        env = dict(os.environ, PYTHONPATH=COLLECTIONS_ROOT, FAKE_CALLS=calls,
                   FAKE_SCRIPT=os.path.join(self.work, "script.json"))
        process = subprocess.run([sys.executable, MODULE, args], env=env, capture_output=True,
                                 text=True, timeout=60)
        try:
            result = json.loads(process.stdout)
        except ValueError:
            self.fail("the module printed no JSON: %s %s" % (process.stdout, process.stderr))
        recorded = []
        if os.path.exists(calls):
            with open(calls) as f:
                recorded = [json.loads(line) for line in f]
        return result, recorded

    def verbs(self, calls):
        return [c["argv"][0] for c in calls]

    def test_check_mode_and_units_already_at_the_revision_send_no_update(self):
        mixed = {"check": {"stdout": fleet(checked(A, "S1", "A.01.00", "newer"),
                                           checked(B, "S2", "A.02.00", "same"))}}
        same = {"check": {"stdout": fleet(checked(A, "S1", "A.02.00", "same"),
                                          checked(B, "S2", "A.02.00", "same"))}}
        cases = [
            ("check mode", mixed, True, True, ["would_update", "unchanged"]),
            ("every unit at the revision", same, False, False, ["unchanged", "unchanged"]),
            ("every unit at the revision, check mode", same, True, False,
             ["unchanged", "unchanged"]),
        ]
        for name, script, check_mode, changed, kinds in cases:
            with self.subTest(name):
                result, calls = self.run_module(script, check_mode=check_mode, targets=[A, B])
                self.assertFalse(result.get("failed"), result.get("msg"))
                self.assertEqual(self.verbs(calls), ["check"])
                self.assertEqual(result["changed"], changed)
                self.assertEqual([t["outcome"]["kind"] for t in result["targets"]], kinds)
                self.assertEqual([t["revision_after"] for t in result["targets"]],
                                 [None if k == "would_update" else "A.02.00" for k in kinds])

    def test_only_units_that_need_it_are_updated_and_reported_before_and_after(self):
        script = {
            "check": {"stdout": fleet(checked(A, "S1", "A.01.00", "newer"),
                                      checked(B, "S2", "A.02.00", "same"))},
            "update": {"stdout": fleet(updated(A))},
            "history": {"stdout": {"path": "h", "damagedLines": 0, "records": [
                {"target": {"interfaceName": "TCPIP0", "address": "10.0.0.1::inst0"},
                 "sha256": self.sha256, "startTime": "2999-01-01T00:00:00Z",
                 "revisionAfter": "A.02.00-r"}]}},
        }
        result, calls = self.run_module(script, targets=[A, B], sha256=self.sha256.upper(),
                                        reboot=False, allow_older=True, parallel=3)
        self.assertFalse(result.get("failed"), result.get("msg"))
        self.assertEqual(self.verbs(calls), ["check", "update", "history"])
        update = calls[1]
        self.assertEqual(update["stdin"], A + "\n")
        for option in (["--yes"], ["--no-reboot"], ["--allow-older"], ["--sha256", self.sha256],
                       ["--parallel", "3"], ["--targets", "-"], ["--json"]):
            text = " ".join(update["argv"])
            self.assertIn(" ".join(option), text)
        self.assertIn("--allow-older", calls[0]["argv"])
        self.assertTrue(result["changed"])
        first, second = result["targets"]
        self.assertEqual((first["resource"], first["serial"], first["revision_before"],
                          first["revision_after"], first["outcome"], first["seconds"],
                          first["sha256"], first["changed"]),
                         (A, "S1", "A.01.00", "A.02.00-r", {"kind": "succeeded", "text": OK},
                          0.5, self.sha256, True))
        self.assertEqual((second["outcome"]["kind"], second["changed"]), ("unchanged", False))

    def test_a_failing_update_fails_the_task_with_its_outcome_text(self):
        refused = "The unit refused the update: start refused."
        script = {
            "check": {"stdout": fleet(checked(A, "S1", "A.01.00", "newer"),
                                      checked(B, "S2", "A.01.00", "newer"))},
            "update": {"rc": 1, "stdout": fleet(updated(A), updated(B, False, refused, 0))},
            "history": {"stdout": {"records": []}},
        }
        result, calls = self.run_module(script, targets=[A, B])
        self.assertTrue(result["failed"])
        self.assertEqual(result["msg"], refused)
        self.assertEqual([(t["outcome"]["kind"], t["changed"]) for t in result["targets"]],
                         [("succeeded", True), ("failed", False)])
        self.assertTrue(result["changed"])

    def test_nothing_is_updated_when_a_unit_is_refused_or_out_of_reach(self):
        model = "The firmware file does not support model VX9999."
        script = {"check": {"rc": 1, "stdout": fleet(
            checked(A, "S1", "A.01.00", "newer"),
            checked(B, "S2", "A.01.00", "newer", compatible=False, reason=model))}}
        for check_mode in (False, True):
            with self.subTest(check_mode=check_mode):
                result, calls = self.run_module(script, check_mode=check_mode, targets=[A, B])
                self.assertTrue(result["failed"])
                self.assertEqual(result["msg"], model)
                self.assertEqual(self.verbs(calls), ["check"])
                self.assertFalse(result["changed"])

    def test_a_bad_file_or_target_list_stops_before_any_unit_is_touched(self):
        damaged = "The firmware image in the file is damaged at line 3."
        rejected = {"check": {"rc": 2, "stdout": {"targets": [], "fileRejected": True,
                                                  "dialogs": [{"text": damaged}]}}}
        cases = [
            ("digest differs", rejected, dict(targets=[A], sha256="0" * 64), [], "not 0000"),
            ("digest malformed", rejected, dict(targets=[A], sha256="abc"), [], "64 hexadecimal"),
            ("file rejected", rejected, dict(targets=[A]), ["check"], damaged),
            ("file missing", rejected, dict(targets=[A], file="/nonexistent/fw.xs"), [],
             "could not be read"),
            ("bad GPIB name", rejected, dict(targets=["GPIB0::99::INSTR"]), [],
             "not a GPIB instrument address"),
            ("option-like name", rejected, dict(targets=["--bypass"]), [], "not a target"),
            ("parallel", rejected, dict(targets=[A], parallel=0), [], "parallel"),
        ]
        for name, script, arguments, verbs, message in cases:
            with self.subTest(name):
                result, calls = self.run_module(script, **arguments)
                self.assertTrue(result.get("failed"))
                self.assertIn(message, result["msg"])
                self.assertEqual(self.verbs(calls), verbs)

    def test_a_unit_named_twice_is_checked_and_updated_once(self):
        script = {"check": {"stdout": fleet(checked(A, "S1", "A.01.00", "newer"))},
                  "update": {"stdout": fleet(updated(A))},
                  "history": {"stdout": {"records": []}}}
        result, calls = self.run_module(script, targets=[A, " " + A, A])
        self.assertEqual([c["stdin"] for c in calls[:2]], [A + "\n", A + "\n"])
        self.assertEqual([t["resource"] for t in result["targets"]], [A])
        # Without a revision from the unit or the history, the verified file's stands.
        self.assertEqual(result["targets"][0]["revision_after"], "A.02.00")

    def test_an_unreadable_history_does_not_turn_a_done_update_into_a_failure(self):
        script = {"check": {"stdout": fleet(checked(A, "S1", "A.01.00", "newer"))},
                  "update": {"stdout": fleet(updated(A))},
                  "history": {"rc": 0, "stdout": "damaged"}}
        result, calls = self.run_module(script, targets=[A])
        self.assertFalse(result.get("failed"), result.get("msg"))
        self.assertEqual(self.verbs(calls), ["check", "update", "history"])
        self.assertEqual((result["changed"], result["targets"][0]["revision_after"]),
                         (True, "A.02.00"))
        self.assertIn("kestrova-cli history", " ".join(result.get("warnings", [])))

    def test_no_target_is_nothing_to_do(self):
        result, calls = self.run_module({}, targets=[])
        self.assertEqual((result.get("failed"), result["changed"], calls), (None, False, []))

    def test_all_updatable_takes_the_updatable_units_discovery_found(self):
        found = {"units": [
            {"resource": A, "identified": True, "updatable": True, "serial": "S1"},
            {"resource": "TCPIP0::10.0.0.9::inst0::INSTR", "identified": True,
             "updatable": False, "manufacturer": "Other"},
            {"resource": "GPIB0::4::INSTR", "identified": False, "updatable": False}]}
        script = {"discover": {"stdout": found},
                  "check": {"stdout": fleet(checked(A, "S1", "A.02.00", "same"))}}
        result, calls = self.run_module(script, all_updatable=True, discover_timeout=2.5)
        self.assertEqual(self.verbs(calls), ["discover", "check"])
        self.assertIn("2.5", calls[0]["argv"])
        self.assertEqual(calls[1]["stdin"], A + "\n")
        self.assertFalse(result["changed"])

        script = {"discover": {"rc": 1, "stdout": {"units": [], "note": "nothing found"}}}
        result, calls = self.run_module(script, all_updatable=True)
        self.assertEqual(self.verbs(calls), ["discover"])
        self.assertFalse(result.get("failed"))
        self.assertEqual(result["targets"], [])
        self.assertIn("nothing found", " ".join(result.get("warnings", [])))


if __name__ == "__main__":
    unittest.main()
