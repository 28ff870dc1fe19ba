"""The conformance table of docs/visa-conformance.md against the built library.

Every vi* symbol libvantrelvisa exports needs a row; every row that says "yes" for some
interface must name an exported symbol; every cell says "yes", "n/o" or a status name.

Usage: check_conformance_table.py NM LIBRARY TABLE
"""
import re
import subprocess
import sys

INTERFACES = 6
# Rows of operations allowed to be missing from the library until their feature lands;
# every operation of the table is exported now.
PENDING = set()
CELL = re.compile(r"^(yes|n/o|VI_(ERROR|WARN|SUCCESS)_[A-Z0-9_]+)$")


def exported(nm, library):
    listing = subprocess.run([nm, "-D", "--defined-only", library], check=True,
                             capture_output=True, text=True).stdout
    names = set()
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2].startswith("vi"):
            names.add(fields[2].split("@")[0])
    return names


def table_rows(path):
    rows = {}
    problems = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            match = re.match(r"^\| `(vi\w+)` \|(.*)\|\s*$", line)
            if not match:
                continue
            name, rest = match.group(1), match.group(2)
            cells = [cell.strip() for cell in rest.split("|")][:INTERFACES]
            if name in rows:
                problems.append(f"{name}: two rows")
            if len(cells) != INTERFACES or not all(CELL.match(cell) for cell in cells):
                problems.append(f"{name}: cells must be yes, n/o or a status: {cells}")
            rows[name] = cells
    return rows, problems


def main():
    nm, library, path = sys.argv[1:4]
    symbols = exported(nm, library)
    rows, problems = table_rows(path)
    if len(symbols) < 50 or len(rows) < 50:
        problems.append(f"too little to compare: {len(symbols)} symbols, {len(rows)} rows")
    for name in sorted(symbols - rows.keys()):
        problems.append(f"{name}: exported but has no row")
    for name, cells in sorted(rows.items()):
        if "yes" in cells and name not in symbols and name not in PENDING:
            problems.append(f"{name}: the table says it works but the library does not export it")
    for name in sorted(PENDING & symbols):
        print(f"{name}: exported now; take it out of PENDING")
    for problem in problems:
        print(problem)
    print(f"{len(symbols)} exported, {len(rows)} rows, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
