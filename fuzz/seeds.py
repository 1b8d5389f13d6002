#!/usr/bin/env python3
"""Seed inputs for the fuzz targets that read one field value rather than a file.

Cuts the field values out of real .bib files (braced or quoted, nesting honoured)
and writes them one per file: author and editor values for the name parser, every
kind of value for the text reader and the UTF-8 converter.
    seeds.py KIND OUT_DIR BIB_FILE...     KIND is names or values
"""
import hashlib
import os
import re
import sys

FIELD = re.compile(rb'([A-Za-z][A-Za-z0-9_-]*)\s*=\s*([{"])')
MAX_SEEDS = 1500
MAX_LEN = 4096


def values(data):
    """Yields (field name, value) for every braced or quoted field value of data."""
    for m in FIELD.finditer(data):
        name, opener = m.group(1).lower(), m.group(2)
        i, depth = m.end(), 0
        start = i
        while i < len(data):
            c = data[i:i + 1]
            if c == b'{':
                depth += 1
            elif c == b'}':
                if depth == 0:
                    if opener == b'{':
                        break
                    i = len(data)  # a stray brace in a quoted value: give up on it
                    break
                depth -= 1
            elif c == b'"' and opener == b'"' and depth == 0:
                break
            i += 1
        if i < len(data):
            yield name, data[start:i]


def main():
    kind, out, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(out, exist_ok=True)
    seen = {}
    for path in sorted(files):
        with open(path, 'rb') as f:
            data = f.read()
        for name, value in values(data):
            if kind == 'names' and name not in (b'author', b'editor'):
                continue
            if not value or len(value) > MAX_LEN:
                continue
            digest = hashlib.sha1(value).hexdigest()
            seen.setdefault(digest, value)
    # A deterministic sample, spread over the whole corpus.
    for digest in sorted(seen)[:MAX_SEEDS]:
        with open(os.path.join(out, digest), 'wb') as f:
            f.write(seen[digest])
    print(f"seeds: {min(len(seen), MAX_SEEDS)} {kind} from {len(files)} files")


if __name__ == '__main__':
    main()
