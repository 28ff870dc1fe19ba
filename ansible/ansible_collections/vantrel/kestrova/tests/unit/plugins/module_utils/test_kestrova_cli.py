# -*- coding: utf-8 -*-
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""How the modules read kestrova-cli's JSON: fleet reports, check reports, outcomes and the
history, from documents shaped as kestrova-cli prints them."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import unittest

from ansible_collections.vantrel.kestrova.plugins.module_utils import kestrova_cli as cli

SHA = "7428c4df6d8f45d098cfe9d3bdcca25389583200ce0817b88088943ce37a73b3"
UNIT = {"manufacturer": "Vantrel Technologies", "model": "VX2040", "revision": "A.01.00",
        "revision2": "", "serial": "SIM0001"}


def check_report(**values):
    report = {"compatible": True, "connected": True, "reason": "", "unit": dict(UNIT),
              "imagerev": "A.02.00", "unitRevision": "A.01.00", "fileIs": "newer",
              "olderWarning": None, "dialogs": []}
    report.update(values)
    return {"target": "T", "exitCode": 0 if report["compatible"] else 1,
            "success": report["compatible"], "result": "compatible", "report": report}


class TargetArguments(unittest.TestCase):
    def test_resource_names_become_the_options_a_target_list_gives(self):
        cases = [
            ("GPIB0::5::INSTR", ["--gpib", "5", "--board", "0"]),
            ("gpib2::30::instr", ["--gpib", "30", "--board", "2"]),
            ("GPIB::7", ["--gpib", "7", "--board", "0"]),
            ("TCPIP0::10.1.2.3::inst0::INSTR", ["--lan", "10.1.2.3::inst0", "--board", "0"]),
            ("TCPIP1::host::hislip0,4880::INSTR", ["--lan", "host::hislip0,4880", "--board", "1"]),
            ("TCPIP0::10.1.2.3::5025::SOCKET", ["--usb", "TCPIP0::10.1.2.3::5025::SOCKET"]),
            ("USB0::0x1234::0x5678::SN1::INSTR", ["--usb", "USB0::0x1234::0x5678::SN1::INSTR"]),
            ("  bench-dmm  ", ["--usb", "bench-dmm"]),
        ]
        for name, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(cli.target_arguments(name), expected)

    def test_names_kestrova_cli_would_refuse_are_refused_here(self):
        for name in ("GPIB0::31::INSTR", "GPIB0::5::3::INSTR", "GPIB0::x::INSTR",
                     "GPIB123::5::INSTR", "TCPIP26::host::INSTR", "--yes", "", "   "):
            with self.subTest(name=name):
                self.assertRaises(cli.CliError, cli.target_arguments, name)

    def test_a_target_list_cannot_be_smuggled_through_a_name(self):
        self.assertEqual(cli.targets_text([" a ", "b"]), "a\nb\n")
        for targets in (["a\nb"], ["a\rb"], ["#a"], ["-x"], [""]):
            with self.subTest(targets=targets):
                self.assertRaises(cli.CliError, cli.targets_text, targets)


class Documents(unittest.TestCase):
    def test_what_is_not_one_json_object_is_an_error_naming_the_verb(self):
        for stdout in ("", "  \n", "not json", "[1, 2]", '{"a": 1'):
            with self.subTest(stdout=stdout):
                with self.assertRaisesRegex(cli.CliError, "kestrova-cli check"):
                    cli.parse_document(stdout, "check")
        self.assertEqual(cli.parse_document('{"a": 1}\n', "check"), {"a": 1})

    def test_fleet_entries_by_target_and_a_single_run_as_one_entry(self):
        fleet = {"targets": [{"target": "A", "report": {"x": 1}}, {"target": "B", "report": None},
                             "junk", {"no": "target"}], "totals": {}}
        self.assertEqual(sorted(cli.fleet_entries(fleet)), ["A", "B"])
        single = cli.fleet_entries({"address": "10.1.2.3::inst0", "success": True,
                                    "result": "The firmware update was successful."})
        self.assertEqual(list(single), ["10.1.2.3::inst0"])
        self.assertEqual(single["10.1.2.3::inst0"]["report"]["success"], True)

    def test_a_run_that_ended_on_the_file_or_command_line_is_a_refusal(self):
        rejected = {"targets": [], "fileRejected": True, "dialogs": [
            {"caption": "Error", "text": "The firmware image in the file is damaged."}]}
        cases = [
            (rejected, 2, "The firmware image in the file is damaged."),
            ({"targets": [], "fileNotOpened": True, "dialogs": []}, 66,
             "kestrova-cli could not open the firmware file"),
            ({"result": "The firmware update was not started: the SHA-256 differs."}, 2,
             "The firmware update was not started: the SHA-256 differs."),
            ({}, 64, "kestrova-cli refused its command line (usage error)"),
            ({"targets": [], "totals": {}}, 1, None),
            ({"targets": [], "totals": {}}, 0, None),
        ]
        for document, rc, expected in cases:
            with self.subTest(rc=rc, document=document):
                self.assertEqual(cli.file_refusal(document, rc), expected)


class Outcomes(unittest.TestCase):
    def test_the_typed_outcome_is_preferred_and_its_absence_handled(self):
        ok = "The firmware update was successful."
        cases = [
            ({"report": {"success": True, "result": ok}}, ("succeeded", ok)),
            ({"report": {"success": False, "result": "The firmware update is canceled",
                         "interrupted": True}},
             ("interrupted", "The firmware update is canceled")),
            ({"report": {"success": False, "result": "refused: start"}},
             ("failed", "refused: start")),
            ({"report": {"success": False, "result": "x",
                         "outcome": {"kind": "refused", "text": "The unit refused."}}},
             ("refused", "The unit refused.")),
            ({"report": {"success": True, "result": ok,
                         "outcome": {"kind": "succeeded", "reason": ""}}}, ("succeeded", ok)),
            ({"report": {"success": False, "result": "y", "outcome": "cancelled"}},
             ("cancelled", "y")),
            # A child that never printed a report (killed, never started).
            ({"report": None, "success": False,
              "result": "kestrova-cli ended by signal 9 (Killed)"},
             ("failed", "kestrova-cli ended by signal 9 (Killed)")),
            ({"report": None, "success": False, "result": ""},
             ("failed", "kestrova-cli gave no outcome")),
        ]
        for entry, (kind, text) in cases:
            with self.subTest(entry=entry):
                self.assertEqual(cli.outcome(entry), {"kind": kind, "text": text})


class Plans(unittest.TestCase):
    def plan(self, entry):
        return cli.plan_target("T", entry)

    def test_a_newer_file_is_an_update_a_same_one_is_left_alone(self):
        update = self.plan(check_report())
        self.assertEqual((update["action"], update["outcome"]["kind"], update["serial"],
                          update["revision_before"]),
                         ("update", "would_update", "SIM0001", "A.01.00"))
        same = self.plan(check_report(fileIs="same", unitRevision="A.02.00"))
        self.assertEqual((same["action"], same["outcome"]["kind"]), ("unchanged", "unchanged"))
        # Without fileIs, the revisions themselves decide.
        entry = check_report(unitRevision="A.02.00")
        del entry["report"]["fileIs"]
        self.assertEqual(self.plan(entry)["action"], "unchanged")

    def test_unreachable_refused_and_declined_units_fail_with_their_reason(self):
        older = ("The firmware file version A.00.09 is of an earlier version than the unit's "
                 "version of A.01.00.  Press Cancel to abort the upgrade and Ok to continue.")
        cases = [
            (check_report(connected=False, compatible=False, unit=None, fileIs=None,
                          reason="VI_ERROR_TMO: Timeout expired before operation completed."),
             "failed", "VI_ERROR_TMO: Timeout expired before operation completed."),
            (check_report(compatible=False,
                          reason="The firmware file does not support model VX9999."),
             "refused", "The firmware file does not support model VX9999."),
            (check_report(compatible=False, fileIs="older", olderWarning=older),
             "refused", older),
            ({"target": "T", "exitCode": 137, "success": False, "report": None,
              "result": "kestrova-cli ended by signal 9 (Killed)"},
             "failed", "kestrova-cli ended by signal 9 (Killed)"),
            (None, "failed", "kestrova-cli check reported nothing"),
        ]
        for entry, kind, text in cases:
            with self.subTest(text=text):
                plan = self.plan(entry)
                self.assertEqual((plan["action"], plan["outcome"]), ("fail", {"kind": kind,
                                                                              "text": text}))

    def test_a_unit_not_reached_has_no_identity(self):
        plan = self.plan(check_report(connected=False, compatible=False, unit=None))
        self.assertEqual((plan["model"], plan["serial"], plan["revision_before"]),
                         (None, None, None))


class UpdateResults(unittest.TestCase):
    plan = {"resource": "T", "model": "VX2040", "serial": "SIM0001",
            "revision_before": "A.01.00", "action": "update", "sha256": SHA}

    def entry(self, **report):
        values = {"success": True, "result": "The firmware update was successful.",
                  "bytesSent": 20264, "seconds": 0.3, "interrupted": False}
        values.update(report)
        return {"target": "T", "report": values}

    def test_revision_after_prefers_the_report_then_the_history_then_the_file(self):
        cases = [
            (self.entry(revisionAfter="A.02.01"), "A.02.00", "A.02.01"),
            (self.entry(), "A.02.02", "A.02.02"),
            (self.entry(), None, "A.02.00"),
            (self.entry(success=False, result="failed", bytesSent=0), None, None),
        ]
        for entry, from_history, expected in cases:
            with self.subTest(expected=expected):
                result = cli.update_result(self.plan, entry, "A.02.00", from_history)
                self.assertEqual(result["revision_after"], expected)
                self.assertNotIn("action", result)

    def test_a_unit_that_took_part_of_an_image_counts_as_changed(self):
        cases = [
            (self.entry(), True),
            (self.entry(success=False, result="refused", bytesSent=0), False),
            (self.entry(success=False, result="dropped", bytesSent=8192), True),
            (None, False),
        ]
        for entry, changed in cases:
            with self.subTest(entry=entry):
                self.assertEqual(cli.update_result(self.plan, entry, "A.02.00", None)["changed"],
                                 changed)

    def test_the_message_is_the_outcome_text_of_the_failing_targets(self):
        def result(resource, kind, text):
            return {"resource": resource, "outcome": {"kind": kind, "text": text}}
        ok = result("A", "succeeded", "The firmware update was successful.")
        same = result("B", "unchanged", "The unit already runs revision A.02.00.")
        bad = result("C", "failed", "The unit refused the update.")
        worse = result("D", "interrupted", "The firmware update was interrupted.")
        self.assertIsNone(cli.failure_message([ok, same]))
        self.assertEqual(cli.failure_message([ok, bad, same]), "The unit refused the update.")
        self.assertEqual(cli.failure_message([bad, ok, worse]),
                         "2 of 3 targets failed: C: The unit refused the update.; "
                         "D: The firmware update was interrupted.")


class History(unittest.TestCase):
    def record(self, address, sha256, start, after, **extra):
        values = {"target": {"interfaceName": "TCPIP0", "address": address}, "sha256": sha256,
                  "startTime": start, "revisionAfter": after}
        values.update(extra)
        return values

    def test_the_revision_after_comes_from_this_runs_record_of_this_unit_and_file(self):
        records = [
            self.record("10.0.0.1::inst0", SHA, "2026-12-13T15:00:00Z", "A.01.50"),  # earlier
            self.record("10.0.0.2::inst0", SHA, "2026-12-13T16:00:01Z", "A.09.00"),  # other unit
            self.record("10.0.0.1::inst0", "0" * 64, "2026-12-13T16:00:01Z", "B.00.00"),
            "damaged",
            self.record("10.0.0.1::inst0", SHA, "2026-12-13T16:00:02Z", "A.02.00"),
            # A later record of the same run that says nothing about the revision.
            self.record("10.0.0.1::inst0", SHA, "2026-12-13T16:00:02Z", None),
        ]
        self.assertEqual(cli.history_revision_after(records, "10.0.0.1::inst0", SHA,
                                                    "2026-12-13T16:00:00Z"), "A.02.00")
        self.assertIsNone(cli.history_revision_after(records, "10.0.0.1::inst0", SHA,
                                                     "2026-12-13T17:00:00Z"))
        self.assertIsNone(cli.history_revision_after(None, "x", SHA, ""))


class Units(unittest.TestCase):
    def test_discovered_units_have_every_field(self):
        document = {"units": [
            {"resource": "TCPIP0::10.0.0.1::inst0::INSTR", "identified": True,
             "manufacturer": "Vantrel Technologies", "model": "VX2040", "serial": "SIM0001",
             "revision": "A.01.00", "updatable": True},
            {"resource": "GPIB0::9::INSTR", "identified": False, "updatable": False,
             "message": "VI_ERROR_TMO"},
            {"no": "resource"}, 7],
            "note": "mDNS was not searched"}
        units = cli.discovered_units(document)
        self.assertEqual([u["resource"] for u in units],
                         ["TCPIP0::10.0.0.1::inst0::INSTR", "GPIB0::9::INSTR"])
        self.assertEqual(sorted(units[1]), sorted(cli.UNIT_FIELDS))
        self.assertIsNone(units[1]["serial"])
        self.assertEqual(cli.discovered_units({}), [])

    def test_an_identified_unit_is_like_a_discovered_one(self):
        connected = cli.identified_unit("GPIB0::5::INSTR", {
            "connected": True, "message": "", "manufacturer": "Vantrel Technologies",
            "model": "VX2040", "revision": "A.01.00", "revision2": ""})
        self.assertEqual((connected["identified"], connected["updatable"], connected["serial"],
                          connected["message"]), (True, True, None, None))
        self.assertEqual(sorted(connected), sorted(cli.UNIT_FIELDS))
        lost = cli.identified_unit("GPIB0::6::INSTR", {
            "connected": False, "message": "VI_ERROR_NLISTENERS", "model": "stale"})
        self.assertEqual((lost["identified"], lost["updatable"], lost["model"], lost["message"]),
                         (False, False, None, "VI_ERROR_NLISTENERS"))


if __name__ == "__main__":
    unittest.main()
