# -*- coding: utf-8 -*-
# Copyright: Vantrel Kestrova contributors
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""What the modules share: running kestrova-cli with --json and reading what it prints.

The functions that read the JSON take plain values and return plain values, so they are
tested without a station, a simulator or Ansible's module machinery."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re

# Exit statuses of kestrova-cli that concern the file or the command line, not an instrument.
EXIT_FILE_REJECTED = 2
EXIT_USAGE = 64
EXIT_FILE_NOT_OPENED = 66

# Outcome kinds. The first five are the engine's; the last two are this collection's own.
SUCCEEDED = "succeeded"
CANCELLED = "cancelled"
REFUSED = "refused"
FAILED = "failed"
INTERRUPTED = "interrupted"
UNCHANGED = "unchanged"
WOULD_UPDATE = "would_update"
FAILING_KINDS = (CANCELLED, REFUSED, FAILED, INTERRUPTED)

EXECUTABLE_ENVIRONMENT = "KESTROVA_CLI"

_GPIB = re.compile(r"^GPIB(\d*)::(.+)$", re.IGNORECASE)
_LAN = re.compile(r"^TCPIP(\d*)::(.+)::INSTR$", re.IGNORECASE)


class CliError(Exception):
    """kestrova-cli could not be run, or printed something that is not its JSON."""


def executable_path(module):
    """The kestrova-cli to run: the option, else $KESTROVA_CLI on the station, else PATH."""
    name = module.params.get("executable") or os.environ.get(EXECUTABLE_ENVIRONMENT) or \
        "kestrova-cli"
    if os.path.sep in name:
        return name
    return module.get_bin_path(name, required=True)


def parse_document(stdout, what):
    """The one JSON object kestrova-cli printed, or CliError naming the verb."""
    text = stdout.strip() if stdout else ""
    if not text:
        raise CliError("kestrova-cli %s printed nothing" % what)
    try:
        document = json.loads(text)
    except ValueError as error:
        raise CliError("kestrova-cli %s printed something that is not JSON (%s): %s"
                       % (what, error, text[:200]))
    if not isinstance(document, dict):
        raise CliError("kestrova-cli %s printed JSON that is not an object" % what)
    return document


def run_json(module, arguments, what, data=None, required=True):
    """Runs kestrova-cli with `arguments` (a list, never through a shell); returns (rc,
    document, stderr). A document that cannot be read fails the task with stderr's tail, or
    when not `required` is answered as an empty document with a warning."""
    command = [executable_path(module)] + list(arguments)
    rc, stdout, stderr = module.run_command(command, data=data, binary_data=True,
                                            environ_update={"LC_ALL": "C.UTF-8"})
    try:
        return rc, parse_document(stdout, what), stderr
    except CliError as error:
        if not required:
            module.warn("%s (%s)" % (error, stderr.strip()[-500:]))
            return rc, {}, stderr
        module.fail_json(msg=str(error), rc=rc, stderr=stderr[-4000:], cmd=command)


def target_arguments(resource):
    """kestrova-cli's single-target options for a VISA resource name or alias, read the way
    its --targets lists are: GPIBn::ADDR[::INSTR] is --gpib ADDR --board n (a primary
    address 0 to 30), TCPIPn::REST::INSTR is --lan REST --board n, anything else (a socket or
    USB resource, an alias) --usb NAME. CliError for a name the list would refuse."""
    name = resource.strip()
    if not name or name.startswith("-"):
        raise CliError("not a target: %r" % resource)
    gpib = _GPIB.match(name)
    if gpib:
        board, rest = gpib.group(1) or "0", gpib.group(2)
        if rest.upper().endswith("::INSTR"):
            rest = rest[:-len("::INSTR")]
        if not (rest.isdigit() and len(rest) <= 2 and int(rest) <= 30) or len(board) > 2:
            raise CliError("not a GPIB instrument address: %s" % name)
        return ["--gpib", rest, "--board", board]
    lan = _LAN.match(name)
    if lan:
        board, rest = lan.group(1) or "0", lan.group(2)
        if len(board) > 2 or int(board) > 25:
            raise CliError("not a LAN instrument: %s" % name)
        return ["--lan", rest, "--board", board]
    return ["--usb", name]


def targets_text(targets):
    """A --targets list: one resource a line. A name that would break the list is refused."""
    for target in targets:
        if not target or not target.strip():
            raise CliError("a target is empty")
        if "\n" in target or "\r" in target:
            raise CliError("the target %r holds a line break" % target)
        if target.strip().startswith(("-", "#")):
            raise CliError("the target %r starts with %r" % (target, target.strip()[0]))
    return "".join(target.strip() + "\n" for target in targets)


def fleet_entries(document):
    """Per-target entries of a fleet run's JSON, keyed by target name. A single-target object
    (no `targets`) is taken as one entry under its address."""
    entries = {}
    if "targets" in document and isinstance(document["targets"], list):
        for entry in document["targets"]:
            if isinstance(entry, dict) and isinstance(entry.get("target"), str):
                entries[entry["target"]] = entry
        return entries
    target = document.get("address") or ""
    entries[target] = {"target": target, "exitCode": None, "success": document.get("success"),
                       "result": document.get("result", ""), "report": document}
    return entries


def file_refusal(document, rc):
    """Why a run ended before any instrument was touched (a rejected or unreadable file, a
    usage error), or None. The message boxes' texts say it best; else the exit status."""
    if rc not in (EXIT_FILE_REJECTED, EXIT_FILE_NOT_OPENED, EXIT_USAGE) and \
            not document.get("fileRejected") and not document.get("fileNotOpened"):
        return None
    texts = [d.get("text", "") for d in document.get("dialogs") or [] if isinstance(d, dict)]
    texts = [t for t in texts if t]
    if document.get("result"):
        texts.append(document["result"])
    if texts:
        return " ".join(texts)
    if rc == EXIT_FILE_NOT_OPENED or document.get("fileNotOpened"):
        return "kestrova-cli could not open the firmware file"
    if rc == EXIT_USAGE:
        return "kestrova-cli refused its command line (usage error)"
    return "kestrova-cli rejected the firmware file"


def outcome(entry):
    """{kind, text} of one fleet entry of an update. The engine's typed `outcome` object is
    used when the report carries one; without it the kind follows from success and
    interrupted, never from the wording of the text."""
    report = entry.get("report") if isinstance(entry.get("report"), dict) else {}
    typed = report.get("outcome")
    text = report.get("result") or entry.get("result") or ""
    if isinstance(typed, dict) and typed.get("kind"):
        reason = typed.get("text") or typed.get("reason") or typed.get("result") or text
        return {"kind": str(typed["kind"]), "text": reason}
    if isinstance(typed, str) and typed:
        return {"kind": typed, "text": text}
    if report.get("success") is True or (not report and entry.get("success") is True):
        return {"kind": SUCCEEDED, "text": text}
    if report.get("interrupted"):
        return {"kind": INTERRUPTED, "text": text}
    return {"kind": FAILED, "text": text or "kestrova-cli gave no outcome"}


def unit_identity(check_report):
    """(model, serial, revision) of the unit a check reached, each None when unknown."""
    unit = check_report.get("unit") if isinstance(check_report, dict) else None
    if not isinstance(unit, dict):
        return None, None, None
    revision = check_report.get("unitRevision") or unit.get("revision") or None
    return unit.get("model") or None, unit.get("serial") or None, revision


def plan_target(target, entry):
    """What to do with one target after `kestrova-cli check`: a dict with resource, model,
    serial, revision_before and `action` (`update`, `unchanged` or `fail`) with an outcome."""
    report = entry.get("report") if entry and isinstance(entry.get("report"), dict) else {}
    model, serial, revision = unit_identity(report)
    plan = {"resource": target, "model": model, "serial": serial, "revision_before": revision}
    if not entry:
        plan.update(action="fail", outcome={"kind": FAILED,
                                            "text": "kestrova-cli check reported nothing"})
        return plan
    if not report:
        plan.update(action="fail", outcome={"kind": FAILED,
                                            "text": entry.get("result") or "not checked"})
        return plan
    if not report.get("connected"):
        plan.update(action="fail", outcome={"kind": FAILED, "text": report.get("reason") or
                                            entry.get("result") or "not reachable"})
        return plan
    imagerev = report.get("imagerev")
    same = report.get("fileIs") == "same" if "fileIs" in report else \
        (imagerev is not None and imagerev == revision)
    if same:
        plan.update(action="unchanged", outcome={
            "kind": UNCHANGED, "text": "The unit already runs revision %s." % imagerev})
        return plan
    if not report.get("compatible"):
        # An older file declined: the warning is the reason (the check's own text is empty).
        reason = report.get("reason") or report.get("olderWarning") or \
            "The firmware update is canceled"
        plan.update(action="fail", outcome={"kind": REFUSED, "text": reason})
        return plan
    plan.update(action="update", outcome={
        "kind": WOULD_UPDATE,
        "text": "Revision %s would replace %s." % (imagerev, revision)})
    return plan


def history_revision_after(records, address, sha256, since):
    """The revision a unit reported after an update, from the update history: the last record
    of this target address and file digest that started at or after `since` (ISO 8601 UTC,
    whole seconds). None when no record says."""
    found = None
    for record in records or []:
        if not isinstance(record, dict):
            continue
        target = record.get("target") or {}
        if target.get("address") != address or record.get("sha256") != sha256:
            continue
        if (record.get("startTime") or "") < since:
            continue
        if record.get("revisionAfter"):
            found = record["revisionAfter"]
    return found


def update_result(plan, entry, imagerev, revision_after_from_history):
    """One target's result after `kestrova-cli update`."""
    report = entry.get("report") if entry and isinstance(entry.get("report"), dict) else {}
    result = dict(plan)
    result.pop("action", None)
    result["outcome"] = outcome(entry or {})
    seconds = report.get("seconds")
    result["seconds"] = round(seconds, 3) if isinstance(seconds, (int, float)) else None
    succeeded = result["outcome"]["kind"] == SUCCEEDED
    after = report.get("revisionAfter") or revision_after_from_history
    if succeeded and not after:
        # A unit that reports nothing back (durnel) runs the image it has just verified.
        after = imagerev
    result["revision_after"] = after or None
    # A unit that took part of an image before failing has been changed all the same.
    result["changed"] = succeeded or bool(report.get("bytesSent"))
    return result


def failure_message(results):
    """The task's msg: the outcome text of the one target that failed, or each failing
    target with its text."""
    failing = [r for r in results if r["outcome"]["kind"] in FAILING_KINDS]
    if not failing:
        return None
    if len(failing) == 1:
        return failing[0]["outcome"]["text"]
    return "%d of %d targets failed: %s" % (
        len(failing), len(results),
        "; ".join("%s: %s" % (r["resource"], r["outcome"]["text"]) for r in failing))


UNIT_FIELDS = ("resource", "identified", "manufacturer", "model", "serial", "revision",
               "updatable", "message")


def discovered_units(document):
    """The units of `discover --json`, each with every field (null when not given)."""
    units = []
    for unit in document.get("units") or []:
        if isinstance(unit, dict) and isinstance(unit.get("resource"), str):
            units.append(dict((field, unit.get(field)) for field in UNIT_FIELDS))
    return units


def identified_unit(resource, document):
    """A unit entry like discovery's from `identify --json` of one named resource.
    Updatable means what discovery means by it: a connected Vantrel instrument, which the
    connection step makes sure of."""
    connected = bool(document.get("connected"))
    return {
        "resource": resource,
        "identified": connected,
        "manufacturer": document.get("manufacturer") if connected else None,
        "model": document.get("model") if connected else None,
        "serial": (document.get("serial") or None) if connected else None,
        "revision": document.get("revision") if connected else None,
        "updatable": connected,
        "message": None if connected else (document.get("message") or "not reachable"),
    }
