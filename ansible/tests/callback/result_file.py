# -*- coding: utf-8 -*-
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""Writes every task result of a run to the JSON file named by KESTROVA_RESULT_FILE, as
{"plays": [{"name", "tasks": [{"name", "hosts": {host: result}}]}]}, so the tests read what
each task returned while the terminal shows Ansible's usual output."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
name: result_file
type: aggregate
short_description: every task result of a run in one JSON file
description:
  - Writes the results to the file named by the environment variable KESTROVA_RESULT_FILE.
requirements:
  - enabled in callbacks_enabled
"""

import json
import os
import time

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "result_file"
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.plays = []

    def v2_playbook_on_play_start(self, play):
        self.plays.append({"name": play.get_name(), "tasks": []})

    def v2_playbook_on_task_start(self, task, is_conditional):
        if not self.plays:
            self.plays.append({"name": "", "tasks": []})
        self.plays[-1]["tasks"].append({"name": task.get_name(), "hosts": {},
                                        "started": time.monotonic()})

    def _record(self, result, **extra):
        if not self.plays or not self.plays[-1]["tasks"]:
            self.v2_playbook_on_task_start(result._task, False)
        values = dict(result._result)
        values.update(extra)
        task = self.plays[-1]["tasks"][-1]
        task["seconds"] = round(time.monotonic() - task["started"], 2)
        self.plays[-1]["tasks"][-1]["hosts"][result._host.get_name()] = values

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_skipped(self, result):
        self._record(result, skipped=True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, unreachable=True)

    def v2_playbook_on_stats(self, stats):
        path = os.environ.get("KESTROVA_RESULT_FILE")
        if path:
            with open(path, "w") as stream:
                json.dump({"plays": self.plays,
                           "stats": dict((host, stats.summarize(host))
                                         for host in sorted(stats.processed))},
                          stream, default=str)
