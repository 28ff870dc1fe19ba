#!/usr/bin/env bash
# The Ansible collection's lane: static checks of the collection (the offline part of
# ansible-test sanity, ansible-doc of every module and role, each module's documented options
# against the options it declares, playbook syntax), a built tarball installed with ansible-galaxy,
# the modules' unit tests, then the playbooks against three test stations in network
# namespaces (ssh and simulated instruments; needs root and ip netns).
#   bash scripts/ansible-test.sh [BUILD_BIN]     (or KESTROVA_BUILD=BUILD_BIN; default build/bin)
# BUILD_BIN holds kestrova-cli, kestrova-sim and kestrova-xsgen. Exit 0 passed, 1 failed,
# 77 when network namespaces are not available here (the static checks and unit tests ran).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bin=$(realpath -m "${1:-${KESTROVA_BUILD:-build/bin}}")
collections=$root/ansible
collection=$collections/ansible_collections/vantrel/kestrova
python=/usr/bin/python3  # Debian's, where ansible-core lives
step() { printf -- '-- %s (at %ds)\n' "$*" "$SECONDS"; }

for program in ansible-playbook ansible-doc ansible-galaxy ansible-test; do
    command -v "$program" >/dev/null ||
        { echo "$program is missing: bash scripts/install-packages.sh ansible-core openssh-server"; exit 1; }
done
for program in kestrova-cli kestrova-sim kestrova-xsgen; do
    [ -x "$bin/$program" ] || { echo "no $program in $bin (build it first)"; exit 1; }
done

work=$(mktemp -d /tmp/kestrova-ansible-lane.XXXXXX)
trap 'rm -rf "$work" "$collection/tests/output"' EXIT
export ANSIBLE_HOME=$work/ansible-home ANSIBLE_LOCAL_TEMP=$work/ansible-local
export ANSIBLE_COLLECTIONS_PATH=$collections ANSIBLE_NOCOLOR=1

step "ansible-test sanity (the tests that need no download)"
# The others install their tools into a virtual environment from the network; the checks
# below stand in for them (ansible-doc, declared options, Python syntax, YAML by parsing).
offline=()
for test in $(cd "$collection" && ansible-test sanity --list-tests 2>/dev/null); do
    case $test in
        ansible-doc | changelog | import | pep8 | pylint | runtime-metadata | validate-modules | yamllint) ;;
        *) offline+=(--test "$test") ;;
    esac
done
(cd "$collection" && HOME=$work ansible-test sanity --python 3.11 "${offline[@]}" 2>&1 |
    grep -v 'locale\|Reviewing previous')

step "ansible-doc of every module and role"
for module in "$collection"/plugins/modules/*.py; do
    name=vantrel.kestrova.$(basename "$module" .py)
    text=$(ansible-doc "$name")
    # Every option the module takes is shown.
    for option in $("$python" -c "import sys, yaml
sys.path.insert(0, '$collections')
import importlib
m = importlib.import_module('ansible_collections.vantrel.kestrova.plugins.modules.' + sys.argv[1])
print(' '.join(yaml.safe_load(m.DOCUMENTATION)['options']))" "$(basename "$module" .py)"); do
        grep -q -- "^[=-] $option" <<<"$text" || { echo "ansible-doc $name does not show $option"; exit 1; }
    done
    echo "ok   ansible-doc $name"
done
ansible-doc -t role vantrel.kestrova.station >/dev/null && echo "ok   ansible-doc -t role vantrel.kestrova.station"

step "Python syntax and declared options"
mapfile -t sources < <(find "$collection" "$collections/tests" -name '*.py' -not -path '*/tests/output/*')
"$python" -m py_compile "${sources[@]}"
PYTHONDONTWRITEBYTECODE=1 "$python" "$collections/tests/declared_options.py" "$collection"
find "$collection" "$collections/tests" -name __pycache__ -prune -exec rm -rf {} +

step "playbook syntax"
printf '[stations]\nstation1\n[local]\nlocalhost ansible_connection=local\n' >"$work/inventory"
for playbook in "$collection/examples/rolling-update.yml" "$collections/tests/playbooks/station.yml"; do
    ansible-playbook -i "$work/inventory" --syntax-check "$playbook" -e firmware_src=x >/dev/null
    echo "ok   syntax of $(basename "$playbook")"
done

step "the collection built and installed from its tarball"
ansible-galaxy collection build "$collection" --output-path "$work/dist" >/dev/null
ansible-galaxy collection install "$work"/dist/vantrel-kestrova-*.tar.gz -p "$work/installed" >/dev/null
ANSIBLE_COLLECTIONS_PATH=$work/installed ansible-doc vantrel.kestrova.firmware_update >/dev/null
echo "ok   $(basename "$work"/dist/*.tar.gz) installs and documents its modules"

step "unit tests of the modules"
mapfile -t unit_tests < <(cd "$collections" &&
    find ansible_collections -path '*/tests/unit/*' -name 'test_*.py' | sed 's/\.py$//; s#/#.#g')
(cd "$collections" && PYTHONDONTWRITEBYTECODE=1 "$python" -m unittest "${unit_tests[@]}")

step "three test stations in network namespaces"
status=0
PYTHONDONTWRITEBYTECODE=1 "$python" "$collections/tests/stations_in_namespaces.py" --bin "$bin" ||
    status=$?
step "done"
exit "$status"
