#!/usr/bin/env bash
# Style checks on what a change touched: clang-format on the changed lines of C and C++
# files, clang-tidy (.clang-tidy's small set) on the changed C++ sources when a configured
# build has compile_commands.json, shellcheck on every script, and HACKING.md's tree of
# folders against the repository.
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

echo "== clang-format on the lines changed since $base"
if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
    echo "no commit $base to compare with: nothing to check"
else
    diff=$(git diff -U0 --no-color "$base" -- '*.cpp' '*.h' '*.c' |
           clang-format-diff -p1 -style=file)
    if [ -n "$diff" ]; then
        printf '%s\n' "$diff"
        echo "clang-format would change the lines above (clang-format-diff -p1 -i applies it)"
        status=1
    fi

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
