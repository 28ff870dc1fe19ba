#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: Vantrel Kestrova contributors
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: history
short_description: The update history of a test station as facts
description:
  - Reads the station's update history with C(kestrova-cli history) (every update run on the station by
    C(kestrova-cli), one record each, oldest first) and sets the fact C(kestrova_history).
  - Changes nothing.
version_added: "1.0.0"
author:
  - Vantrel Kestrova contributors
options:
  serial:
    description:
      - Only the records of the unit with this serial number.
    type: str
  limit:
    description:
      - Only the last N records (after the I(serial) filter).
    type: int
  executable:
    description:
      - The C(kestrova-cli) program on the station. Defaults to the environment variable
        C(KESTROVA_CLI) of the station, else C(kestrova-cli) from C(PATH).
    type: str
notes:
  - Supports check mode (it only reads).
  - The history belongs to the user the task runs as (C($XDG_STATE_HOME/kestrova/history.jsonl)).
seealso:
  - module: vantrel.kestrova.firmware_update
"""

EXAMPLES = r"""
- name: The last ten updates of one unit
  vantrel.kestrova.history:
    serial: SIM0001
    limit: 10
"""

RETURN = r"""
records:
  description: The records as kestrova-cli stores them (also the fact C(kestrova_history)).
  returned: always
  type: list
  elements: dict
path:
  description: The history file.
  returned: always
  type: str
damaged_lines:
  description: Lines of the file that could not be read and were skipped.
  returned: always
  type: int
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vantrel.kestrova.plugins.module_utils.kestrova_cli import run_json


def module_options():
    return dict(
        serial=dict(type="str"),
        limit=dict(type="int"),
        executable=dict(type="str"),
    )


def main():
    module = AnsibleModule(argument_spec=module_options(), supports_check_mode=True)
    params = module.params
    arguments = ["history", "--json"]
    if params["serial"] is not None:
        arguments += ["--serial", params["serial"]]
    if params["limit"] is not None:
        if params["limit"] < 0:
            module.fail_json(msg="limit must not be negative")
        arguments += ["--limit", str(params["limit"])]
    rc, document, stderr = run_json(module, arguments, "history")
    if rc != 0:
        module.fail_json(msg="kestrova-cli history failed: %s" % stderr.strip()[-2000:], rc=rc)
    records = document.get("records") or []
    module.exit_json(changed=False, records=records, path=document.get("path"),
                     damaged_lines=document.get("damagedLines", 0),
                     ansible_facts=dict(kestrova_history=records))


if __name__ == "__main__":
    main()
