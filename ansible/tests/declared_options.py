#!/usr/bin/python3
"""Each module's documented options against the options it declares to Ansible, and the
station role's declared options against its defaults: names, types, element types, defaults
and choices must agree, so ansible-doc never describes options a module does not take.

Usage: declared_options.py COLLECTION_FOLDER (…/ansible_collections/vantrel/kestrova)"""

import importlib
import os
import sys

import yaml

failures = []


def compare(where, documented, actual):
    if documented != actual:
        failures.append("%s: documented %r, runs with %r" % (where, documented, actual))


def option_facts(declared):
    return {
        "type": declared.get("type", "str"),
        "elements": declared.get("elements"),
        "default": declared.get("default"),
        "choices": declared.get("choices"),
        "required": bool(declared.get("required", False)),
    }


def check_module(collection, name):
    path = os.path.join(collection, "plugins", "modules", name + ".py")
    module = importlib.import_module("ansible_collections.vantrel.kestrova.plugins.modules." +
                                     name)
    documentation = yaml.safe_load(module.DOCUMENTATION)
    for section in ("EXAMPLES", "RETURN"):
        if not getattr(module, section, "").strip():
            failures.append("%s: no %s" % (path, section))
    yaml.safe_load(module.EXAMPLES)
    yaml.safe_load(module.RETURN)
    if documentation.get("module") != name:
        failures.append("%s: documented as module %r" % (path, documentation.get("module")))
    documented = documentation.get("options") or {}
    actual = module.module_options()
    compare(path + " option names", sorted(documented), sorted(actual))
    for option in sorted(set(documented) & set(actual)):
        if not documented[option].get("description"):
            failures.append("%s: option %s has no description" % (path, option))
        compare("%s option %s" % (path, option), option_facts(documented[option]),
                option_facts(actual[option]))


def check_role(collection, role):
    folder = os.path.join(collection, "roles", role)
    with open(os.path.join(folder, "meta", "main.yml")) as f:
        options = yaml.safe_load(f)["argument_specs"]["main"]["options"]
    with open(os.path.join(folder, "defaults", "main.yml")) as f:
        defaults = yaml.safe_load(f)
    compare("role %s variable names" % role, sorted(options), sorted(defaults))
    for name in sorted(set(options) & set(defaults)):
        compare("role %s variable %s default" % (role, name), options[name].get("default"),
                defaults[name])


def main():
    collection = os.path.abspath(sys.argv[1])
    sys.path.insert(0, os.path.abspath(os.path.join(collection, "..", "..", "..")))
    modules = sorted(f[:-3] for f in os.listdir(os.path.join(collection, "plugins", "modules"))
                     if f.endswith(".py") and not f.startswith("_"))
    for name in modules:
        check_module(collection, name)
    for role in sorted(os.listdir(os.path.join(collection, "roles"))):
        check_role(collection, role)
    for failure in failures:
        print("FAIL " + failure)
    print("%s: %d modules, %d roles" % ("failed" if failures else "ok", len(modules),
                                       len(os.listdir(os.path.join(collection, "roles")))))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
