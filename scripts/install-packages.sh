#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet; apt-get
# runs only when one is missing. Needs root (or sudo) then.
#   bash scripts/install-packages.sh PACKAGE...
set -euo pipefail
# One query for all of them: a run with nothing to install takes a moment.
installed=" $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "$@" 2>/dev/null |
    awk '$1 == "installed" { printf "%s ", $2 }' || true)"
missing=()
for package in "$@"; do
    [[ "$installed" == *" $package "* ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
