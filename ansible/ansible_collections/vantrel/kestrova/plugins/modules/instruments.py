#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: Vantrel Kestrova contributors
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: instruments
short_description: Facts about the instruments a test station reaches
description:
  - Without I(resources), runs C(kestrova-cli discover) on the station (LAN instruments that answer a
    portmapper broadcast or are announced by DNS-SD, GPIB listeners, USB instruments), which asks every
    one found for its identity, serial number and running revision.
  - With I(resources), asks only the named ones, each with C(kestrova-cli identify).
  - Sets the fact C(kestrova_instruments). Changes nothing.
version_added: "1.0.0"
author:
  - Vantrel Kestrova contributors
options:
  resources:
    description:
      - VISA resource names or aliases to ask, instead of discovering.
    type: list
    elements: str
  timeout:
    description:
      - Seconds that discovery and each unit's answer may take (C(kestrova-cli discover --timeout)).
    type: float
    default: 1.0
  method:
    description:
      - Connection step used with I(resources) (C(kestrova-cli identify --method)).
    type: str
    choices: [tarvik, durnel]
    default: tarvik
  executable:
    description:
      - The C(kestrova-cli) program on the station. Defaults to the environment variable
        C(KESTROVA_CLI) of the station, else C(kestrova-cli) from C(PATH).
    type: str
notes:
  - Supports check mode (it only reads).
seealso:
  - module: vantrel.kestrova.firmware_update
"""

EXAMPLES = r"""
- name: Find every instrument this station reaches
  vantrel.kestrova.instruments:
  register: found

- name: Ask two named units only
  vantrel.kestrova.instruments:
    resources:
      - TCPIP0::10.1.2.3::inst0::INSTR
      - GPIB0::5::INSTR
"""

RETURN = r"""
instruments:
  description: One entry per instrument, also set as the fact C(kestrova_instruments).
  returned: always
  type: list
  elements: dict
  contains:
    resource:
      description: VISA resource name.
      type: str
    identified:
      description: Whether the instrument answered C(*idn?).
      type: bool
    manufacturer:
      description: Manufacturer as the instrument names itself.
      type: str
    model:
      description: Model.
      type: str
    serial:
      description: Serial number; null when asked by name (C(kestrova-cli identify) does not report it).
      type: str
    revision:
      description: Running firmware revision.
      type: str
    updatable:
      description: Whether Kestrova can update it (a Vantrel instrument).
      type: bool
    message:
      description: Why it was not identified.
      type: str
note:
  description: Why a way of searching was not used, or why nothing was found.
  returned: when kestrova-cli gives one
  type: str
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vantrel.kestrova.plugins.module_utils.kestrova_cli import (
    CliError, discovered_units, identified_unit, run_json, target_arguments)


def module_options():
    return dict(
        resources=dict(type="list", elements="str"),
        timeout=dict(type="float", default=1.0),
        method=dict(type="str", choices=["tarvik", "durnel"], default="tarvik"),
        executable=dict(type="str"),
    )


def main():
    module = AnsibleModule(argument_spec=module_options(), supports_check_mode=True)
    params = module.params
    result = dict(changed=False)
    if params["resources"] is None:
        rc, document, stderr = run_json(
            module, ["discover", "--json", "--timeout", str(params["timeout"])], "discover")
        units = discovered_units(document)
        if document.get("note"):
            result["note"] = document["note"]
    else:
        units = []
        for resource in params["resources"]:
            try:
                arguments = target_arguments(resource)
            except CliError as error:
                module.fail_json(msg=str(error))
            rc, document, stderr = run_json(
                module, ["identify"] + arguments + ["--method", params["method"], "--json"],
                "identify")
            units.append(identified_unit(resource, document))
    result["instruments"] = units
    result["ansible_facts"] = dict(kestrova_instruments=units)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
