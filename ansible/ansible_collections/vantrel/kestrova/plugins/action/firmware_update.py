# -*- coding: utf-8 -*-
# Copyright: Vantrel Kestrova contributors
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""Copies a firmware file from the controller (`src`) to the station for the module, after
checking it against `sha256` on the controller, so a wrong file never travels."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import hashlib
import os

from ansible.errors import AnsibleError
from ansible.module_utils.common.text.converters import to_text
from ansible.plugins.action import ActionBase

CHUNK = 1 << 20


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        for chunk in iter(lambda: stream.read(CHUNK), b""):
            digest.update(chunk)
    return digest.hexdigest()


class ActionModule(ActionBase):

    TRANSFERS_FILES = True

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp
        arguments = dict(self._task.args)
        src = arguments.pop("src", None)
        if src is None:
            result.update(self._execute_module(module_args=arguments, task_vars=task_vars))
            return result
        if arguments.get("file"):
            result.update(failed=True, msg="give either src (on the controller) or file (on the "
                                           "station), not both")
            return result
        try:
            local = self._find_needle("files", src)
        except AnsibleError as error:
            result.update(failed=True, msg=to_text(error))
            return result
        expected = (arguments.get("sha256") or "").strip().lower()
        if expected:
            actual = file_sha256(local)
            if actual != expected:
                result.update(failed=True, changed=False,
                              msg="The firmware file %s has the SHA-256 %s, not %s; it was not "
                                  "copied to the station." % (local, actual, expected))
                return result
        if self._connection._shell.tmpdir is None:
            self._make_tmp_path()
        remote = self._connection._shell.join_path(self._connection._shell.tmpdir,
                                                   os.path.basename(local))
        try:
            self._transfer_file(local, remote)
            self._fixup_perms2((self._connection._shell.tmpdir, remote))
            arguments["file"] = remote
            result.update(self._execute_module(module_args=arguments, task_vars=task_vars))
        finally:
            self._remove_tmp_path(self._connection._shell.tmpdir)
        return result
