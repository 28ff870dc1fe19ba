#!/usr/bin/env bash
# Style checks: clang-format on every C and C++ file of the repository, clang-tidy
# (.clang-tidy's small set) on the changed C++ sources when a configured build has
# compile_commands.json, shellcheck on every script, and HACKING.md's tree of folders against
# the repository.
#   bash scripts/check-style.sh [BASE]      (BASE: the commit to compare with, default HEAD~1)
# Exits non-zero on the first kind of finding, after printing every finding of that kind.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-${KESTROVA_STYLE_BASE:-HEAD~1}}
build=${KESTROVA_STYLE_BUILD:-build}
status=0

echo "== HACKING.md's tree against the repository"
python3 scripts/check-tree.py || status=1

echo "== shellcheck"
git ls-files -z '*.sh' | xargs -0 shellcheck || status=1

echo "== clang-format on every C and C++ file"
# The whole tree follows .clang-format, so every file is checked (a few seconds), not only
# the lines a change touched.
if ! git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run -Werror; then
    echo "clang-format would change the lines above (clang-format -i FILE applies it)"
    status=1
fi

if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
    echo "no commit $base to compare with: clang-tidy has nothing to check"
else
    echo "== clang-tidy on the C++ sources changed since $base"
    mapfile -t sources < <(git diff --name-only --diff-filter=AM "$base" -- '*.cpp' |
                           grep -v '^tests/windows/\|Windows\.cpp$' || true)
    if [ ! -f "$build/compile_commands.json" ]; then
        echo "no $build/compile_commands.json: configure a build first; clang-tidy skipped"
    elif ((${#sources[@]})); then
        # Only files the build knows (a file of another system's build is not in it). The
        # build's GCC flags may name warnings clang does not have; those are not findings.
        known=()
        for source in "${sources[@]}"; do
            grep -q "\"file\": \"$PWD/$source\"" "$build/compile_commands.json" &&
                known+=("$source")
        done
        ((${#known[@]} == 0)) || clang-tidy -p "$build" --quiet \
            --extra-arg=-Wno-unknown-warning-option "${known[@]}" || status=1
    fi
fi
exit $status
