#!/usr/bin/env python3
"""Checks that HACKING.md's tree names exactly the repository's folders (git ls-files).

The picture is the first ``` block after "## The tree in one picture": each line starts with
a folder name ending in "/" (several on one line are separated by blanks), indented two
spaces per level. Listed folders must exist; every folder down to the depth the picture
uses under each listed parent must be listed, except data folders (fixtures, corpora,
screenshot sets, sample subfolders)."""
import os
import re
import subprocess
import sys

os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
text = open('HACKING.md', encoding='utf-8').read()
block = text.split('## The tree in one picture', 1)[1].split('```', 2)[1]
listed = set()
stack = []
for line in block.splitlines():
    m = re.match(r'^( *)((?:[\w.-]+/ ?)+)(?:\s|$)', line)
    if not m:
        continue
    level = len(m.group(1)) // 2
    names = m.group(2).split()
    stack = stack[:level]
    for name in names:
        listed.add('/'.join(stack + [name.rstrip('/')]))
    stack.append(names[0].rstrip('/'))

files = subprocess.run(['git', 'ls-files'], capture_output=True, text=True, check=True).stdout.split()
present = set()
for f in files:
    parts = f.split('/')[:-1]
    for i in range(1, len(parts) + 1):
        present.add('/'.join(parts[:i]))

def is_data(folder):
    return bool(re.search(r'(^|/)(fixtures|corpus|screenshots/.+|standin|cmake-consumer|'
                          r'pyvisa-ctypes|sim)(/|$)', folder)) and not folder in listed

missing = sorted(f for f in listed if f not in present)
# A folder must be listed when its parent is listed and the parent lists any child.
parents_with_children = {f.rsplit('/', 1)[0] for f in listed if '/' in f}
unlisted = sorted(f for f in present
                  if '/' in f and f.rsplit('/', 1)[0] in parents_with_children
                  and f not in listed and not is_data(f))
unlisted += sorted(f for f in present if '/' not in f and f not in listed)
for f in missing:
    print(f'HACKING.md names {f}/, which is not in the repository')
for f in unlisted:
    print(f'{f}/ is in the repository but not in HACKING.md\'s tree')
sys.exit(1 if missing or unlisted else 0)
