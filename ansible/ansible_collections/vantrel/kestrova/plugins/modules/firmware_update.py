#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: Vantrel Kestrova contributors
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: firmware_update
short_description: Update the firmware of the instruments a test station reaches
description:
  - Checks a firmware file (C(.xs)) against every target with C(kestrova-cli check), then updates
    the targets that do not run the file's C(imagerev) yet with C(kestrova-cli update), at most
    I(parallel) at once, each target in a process of its own.
  - Idempotent. A unit whose running revision already is the file's C(imagerev) is left alone and
    reported with outcome kind C(unchanged); when every target is, the task reports C(changed=false)
    and no update command is sent.
  - In check mode only C(kestrova-cli check) runs; no update command reaches any unit. Targets that
    would be updated are reported with outcome kind C(would_update) and the task as changed.
  - When any target cannot be reached or is refused by the compatibility checks, nothing is updated
    on this host and the task fails. When any update fails, the task fails with that target's outcome
    text as C(msg) (all failing targets when several fail); the other targets are still updated, and
    every target's result is returned.
  - Runs on the test station. With I(src), the file is copied from the controller first (checked
    against I(sha256) there before it is sent) and removed again afterwards.
version_added: "1.0.0"
author:
  - Vantrel Kestrova contributors
options:
  file:
    description:
      - Path of the firmware file on the station.
      - One of I(file) and I(src) is required.
    type: path
  src:
    description:
      - Path of the firmware file on the controller. It is copied to a temporary folder on the
        station, used as I(file) and removed when the task ends.
      - Handled by the action plugin of the same name before the module runs.
    type: path
  sha256:
    description:
      - The SHA-256 published with the firmware (64 hexadecimal digits, either case).
      - The file must have this digest, on the controller before an I(src) is copied and on the station
        before any unit is touched; C(kestrova-cli update) checks it once more.
    type: str
  targets:
    description:
      - VISA resource names or aliases of the units to update, for example
        C(TCPIP0::10.1.2.3::inst0::INSTR), C(GPIB0::5::INSTR) or a USB resource name.
      - Mutually exclusive with I(all_updatable).
    type: list
    elements: str
  all_updatable:
    description:
      - Update every unit that C(kestrova-cli discover) finds and marks updatable (LAN, GPIB listeners,
        USB).
      - Mutually exclusive with I(targets).
    type: bool
    default: false
  discover_timeout:
    description:
      - Seconds that discovery may take with I(all_updatable) (C(kestrova-cli discover --timeout)).
    type: float
    default: 1.0
  allow_older:
    description:
      - Accept a file older than the unit's firmware (the older-version warning is answered OK).
      - Without it, such a unit is refused and the task fails before anything is updated.
    type: bool
    default: false
  parallel:
    description:
      - How many units are checked or updated at once on this station (1 to 256).
    type: int
    default: 8
  reboot:
    description:
      - Let the unit reboot when the update asks. With C(false) the reboot question is answered No
        and the unit is rebooted by hand later.
    type: bool
    default: true
  executable:
    description:
      - The C(kestrova-cli) program on the station. Defaults to the environment variable
        C(KESTROVA_CLI) of the station, else C(kestrova-cli) from C(PATH).
    type: str
notes:
  - Supports check mode.
  - Every update run is appended to the station's update history (see M(vantrel.kestrova.history)).
seealso:
  - module: vantrel.kestrova.instruments
  - module: vantrel.kestrova.history
"""

EXAMPLES = r"""
- name: Update every Vantrel unit the station reaches, with a file copied from the controller
  vantrel.kestrova.firmware_update:
    src: files/vx2040-A.02.00.xs
    sha256: 7428c4df6d8f45d098cfe9d3bdcca25389583200ce0817b88088943ce37a73b3
    all_updatable: true
  register: update

- name: Check two named units against a file on the station, sending no update command
  vantrel.kestrova.firmware_update:
    file: /srv/firmware/vx2040-A.02.00.xs
    targets:
      - TCPIP0::10.1.2.3::inst0::INSTR
      - GPIB0::5::INSTR
  check_mode: true
"""

RETURN = r"""
sha256:
  description: SHA-256 of the firmware file.
  returned: when the file could be read
  type: str
imagerev:
  description: The file's C(imagerev), the revision an updated unit runs.
  returned: when the file was checked
  type: str
file:
  description: The firmware file's path on the station.
  returned: always
  type: str
targets:
  description: One entry per target, in the order of I(targets) (or of discovery).
  returned: always
  type: list
  elements: dict
  contains:
    resource:
      description: The target's VISA resource name or alias.
      type: str
    model:
      description: The unit's model, null when it was not reached.
      type: str
    serial:
      description: The unit's serial number, null when it was not reached.
      type: str
    revision_before:
      description: The revision the checks judged before the update, null when not reached.
      type: str
    revision_after:
      description:
        - After a successful update, the revision the unit reported (tarvik) or else the file's
          C(imagerev); for an unchanged unit its running revision; otherwise null.
      type: str
    outcome:
      description:
        - C(kind) is one of C(succeeded), C(cancelled), C(refused), C(failed), C(interrupted),
          C(unchanged) (already at the file's revision) or C(would_update) (check mode);
          C(text) is kestrova-cli's outcome text.
      type: dict
    seconds:
      description: Seconds the update of this target took, null when it was not run.
      type: float
    sha256:
      description: SHA-256 of the firmware file.
      type: str
    changed:
      description: Whether this unit was changed (or would be, in check mode).
      type: bool
"""

import os
import time

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vantrel.kestrova.plugins.module_utils.kestrova_cli import (
    CliError, discovered_units, fleet_entries, file_refusal, failure_message,
    history_revision_after, plan_target, run_json, target_arguments, targets_text,
    update_result)

SHA256_DIGITS = 64


def module_options():
    return dict(
        file=dict(type="path"),
        src=dict(type="path"),
        sha256=dict(type="str"),
        targets=dict(type="list", elements="str"),
        all_updatable=dict(type="bool", default=False),
        discover_timeout=dict(type="float", default=1.0),
        allow_older=dict(type="bool", default=False),
        parallel=dict(type="int", default=8),
        reboot=dict(type="bool", default=True),
        executable=dict(type="str"),
    )


def discovered_targets(module):
    rc, document, stderr = run_json(
        module, ["discover", "--json", "--timeout", str(module.params["discover_timeout"])],
        "discover")
    return [u["resource"] for u in discovered_units(document) if u["updatable"]], \
        document.get("note")


def revisions_after(module, plans, sha256, since):
    """The revision each updated unit reported, read back from the station's update history
    (the per-target report of `update --json` does not carry it)."""
    # The units are updated by now: a history that cannot be read must not fail the task.
    rc, document, stderr = run_json(
        module, ["history", "--json", "--limit", str(4 * len(plans) + 16)], "history",
        required=False)
    records = document.get("records") or []
    found = {}
    for plan in plans:
        # The history names the target as the single-target run opened it.
        for address in {plan["resource"], plan.get("address") or plan["resource"]}:
            revision = history_revision_after(records, address, sha256, since)
            if revision:
                found[plan["resource"]] = revision
    return found


def main():
    module = AnsibleModule(
        argument_spec=module_options(),
        mutually_exclusive=[("targets", "all_updatable")],
        required_one_of=[("targets", "all_updatable"), ("file", "src")],
        supports_check_mode=True,
    )
    params = module.params
    path = params["file"]
    result = dict(changed=False, file=path, targets=[])
    if not path:
        module.fail_json(msg="src is copied by the action plugin; call the module by its "
                             "collection name (vantrel.kestrova.firmware_update)", **result)
    if not 1 <= params["parallel"] <= 256:
        module.fail_json(msg="parallel must be between 1 and 256", **result)
    expected = (params["sha256"] or "").strip().lower()
    if expected and (len(expected) != SHA256_DIGITS or
                     any(c not in "0123456789abcdef" for c in expected)):
        module.fail_json(msg="sha256 must be 64 hexadecimal digits", **result)

    sha256 = None
    try:
        # The digest helper answers None, not an error, for a file that is not there.
        if os.path.isfile(path):
            sha256 = module.sha256(path)
        reason = "it is not a file" if sha256 is None else ""
    except (IOError, OSError) as error:
        reason = str(error)
    if sha256 is None:
        module.fail_json(msg="The firmware file %s could not be read: %s" % (path, reason),
                         **result)
    result["sha256"] = sha256
    if expected and sha256 != expected:
        module.fail_json(msg="The firmware file %s has the SHA-256 %s, not %s; nothing was sent "
                             "to any unit." % (path, sha256, expected), **result)

    if params["all_updatable"]:
        targets, note = discovered_targets(module)
        if not targets:
            module.warn("No updatable unit was found: %s" % (note or "discovery found none"))
            module.exit_json(**result)
    else:
        targets = params["targets"] or []
    # A unit named twice must not be updated by two processes at once.
    targets = list(dict.fromkeys(t.strip() for t in targets))
    if not targets:
        module.warn("No target was given")
        module.exit_json(**result)
    try:
        for target in targets:
            target_arguments(target)  # the name errors kestrova-cli would give, per target
        target_list = targets_text(targets)
    except CliError as error:
        module.fail_json(msg=str(error), **result)

    common = ["--targets", "-", "--json", "--parallel", str(params["parallel"])]
    if params["allow_older"]:
        common.append("--allow-older")
    rc, checked, stderr = run_json(module, ["check", path] + common, "check", data=target_list)
    refusal = file_refusal(checked, rc)
    if refusal:
        module.fail_json(msg=refusal, rc=rc, stderr=stderr[-4000:], **result)
    entries = fleet_entries(checked)
    plans = [plan_target(t, entries.get(t.strip())) for t in targets]
    imagerev = next((e["report"].get("imagerev") for e in entries.values()
                     if isinstance(e.get("report"), dict) and e["report"].get("imagerev")), None)
    result["imagerev"] = imagerev
    for plan in plans:
        plan["sha256"] = sha256
        plan["seconds"] = None
        plan["revision_after"] = plan["revision_before"] if plan["action"] == "unchanged" else None
        plan["changed"] = plan["action"] == "update"

    def public(plan):
        return dict((k, v) for k, v in plan.items() if k not in ("action", "address"))

    blocked = [p for p in plans if p["action"] == "fail"]
    pending = [p for p in plans if p["action"] == "update"]
    if blocked:
        for plan in plans:
            plan["changed"] = False
        result["targets"] = [public(p) for p in plans]
        module.fail_json(msg=failure_message(result["targets"]), **result)
    if module.check_mode or not pending:
        result["targets"] = [public(p) for p in plans]
        result["changed"] = bool(pending)
        module.exit_json(**result)

    since = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() - 1))
    arguments = ["update", path, "--yes"] + common
    if not params["reboot"]:
        arguments.append("--no-reboot")
    if expected:
        arguments += ["--sha256", expected]
    rc, updated, stderr = run_json(module, arguments, "update",
                                   data=targets_text([p["resource"] for p in pending]))
    refusal = file_refusal(updated, rc)
    if refusal:
        module.fail_json(msg=refusal, rc=rc, stderr=stderr[-4000:], **result)
    update_entries = fleet_entries(updated)
    for plan in pending:
        report = (update_entries.get(plan["resource"].strip()) or {}).get("report") or {}
        plan["address"] = report.get("address")
    after = revisions_after(module, pending, sha256, since)
    results = []
    for plan in plans:
        if plan["action"] == "update":
            done = update_result(plan, update_entries.get(plan["resource"].strip()), imagerev,
                                 after.get(plan["resource"]))
            results.append(public(done))
        else:
            results.append(public(plan))
    result["targets"] = results
    result["changed"] = any(r["changed"] for r in results)
    message = failure_message(results)
    if message:
        module.fail_json(msg=message, **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
