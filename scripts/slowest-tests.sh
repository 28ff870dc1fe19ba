#!/usr/bin/env bash
# Prints the slowest tests of a ctest run from its JUnit report (ctest --output-junit), with
# ctest's own timing, so that a test that turns slow is seen when it appears.
#   bash scripts/slowest-tests.sh REPORT.xml [COUNT]     (COUNT default 10)
set -euo pipefail
report=$1
count=${2:-10}
[ -f "$report" ] || { echo "no test report $report"; exit 0; }
echo "-- the $count slowest tests (seconds)"
sed -n 's/^[[:space:]]*<testcase name="\([^"]*\)" classname="[^"]*" time="\([0-9.e+-]*\)".*/\2 \1/p' \
    "$report" |
    sed 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/'"'"'/g; s/&amp;/\&/g' |
    sort -g -r -k1,1 | sed -n "1,${count}p" |
    while read -r seconds name; do printf '%8.2f  %s\n' "$seconds" "$name"; done
