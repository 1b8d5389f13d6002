#!/usr/bin/python3
"""Synthetic bibliographies of any size, made from the real entries of the corpus.

The entries of the corpus are taken in a fixed order (sorted paths, file order) and written
again and again until the wanted count is reached. Copy c of an entry gets the key
"KEY-cC" and every author's last name a suffix of letters of its own, so that each copy
forms its own authors and its own communities, as a bigger bibliography of the same kind
would. Entries with more than --max-authors authors (collaboration papers with thousands)
are left out: they would make a graph of another shape. Files that quenda does not read whole
(the corpus has real syntax errors, and an error ends the exact reading) are left out when
--quenda names the program. The same arguments give the same file, byte for byte.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

ENTRY_START = re.compile(rb'(?m)^@')
HEAD = re.compile(rb'@\s*([A-Za-z]+)\s*\{\s*([^,\s{}]+)\s*,')
AUTHOR = re.compile(rb'(?i)([\s,{])author\s*=\s*')
AND = re.compile(rb'\s+and\s+')
SKIPPED_TYPES = {b'string', b'comment', b'preamble'}


def braced(data, i):
    """The end (one past the closing brace) of the braced value at data[i], or -1."""
    depth = 0
    for j in range(i, len(data)):
        c = data[j]
        if c == 0x7B:
            depth += 1
        elif c == 0x7D:
            depth -= 1
            if depth == 0:
                return j + 1
    return -1


def template(entry, max_authors):
    """Splits one entry into (text before key, key, text, [(names, text after)]) or None."""
    head = HEAD.match(entry)
    if head is None or head.group(1).lower() in SKIPPED_TYPES:
        return None
    key = head.group(2)
    before = entry[:head.start(2)]
    rest = entry[head.end(2):]
    m = AUTHOR.search(rest)
    if m is None:
        return (before, key, [rest])
    start = m.end()
    if start >= len(rest) or rest[start] != 0x7B:
        return None  # quoted or macro author values: too rare to bother
    end = braced(rest, start)
    if end < 0:
        return None
    names = AND.split(rest[start + 1:end - 1].strip())
    if len(names) > max_authors:
        return None
    return (before, key, [rest[:start + 1], names, rest[end - 1:]])


def letters(n):
    """A suffix of lower-case letters for copy n: q, qb, qc, ... (never empty, never a digit)."""
    out = b''
    while True:
        out = bytes([0x61 + n % 26]) + out
        n //= 26
        if n == 0:
            return b'q' + out


def varied(name, suffix):
    if name == b'others':
        return name
    comma = name.find(b',')
    if comma >= 0:
        return name[:comma] + suffix + name[comma:]
    return name + suffix


def read_whole(quenda, path, work):
    """Whether quenda reads the file to its end without an error, in mode Authors (which
    reads the names too). Files of huge collaborations take long and are not wanted."""
    out = os.path.join(work, str(abs(hash(path))) + '.json')
    try:
        run = subprocess.run([quenda, 'import', path, '-o', out], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, timeout=20)
    except subprocess.TimeoutExpired:
        return False
    return run.returncode == 0


def corpus_entries(corpus, max_authors, quenda):
    paths = []
    for root, _, files in os.walk(corpus):
        paths.extend(os.path.join(root, f) for f in files if f.endswith('.bib'))
    paths.sort()
    if quenda:
        with tempfile.TemporaryDirectory() as work, concurrent.futures.ThreadPoolExecutor(4) as pool:
            whole = list(pool.map(lambda p: read_whole(quenda, p, work), paths))
        print(f'{sum(whole)} of {len(paths)} corpus files read whole', file=sys.stderr)
        paths = [p for p, ok in zip(paths, whole) if ok]
    templates = []
    for path in paths:
        data = open(path, 'rb').read()
        starts = [m.start() for m in ENTRY_START.finditer(data)] + [len(data)]
        for a, b in zip(starts, starts[1:]):
            t = template(data[a:b].rstrip() + b'\n', max_authors)
            if t is not None:
                templates.append(t)
    return templates


def write(templates, count, out):
    n = len(templates)
    for i in range(count):
        copy, (before, key, parts) = divmod(i, n)[0], templates[i % n]
        suffix = letters(copy)
        chunk = [before, key, b'-c', str(copy).encode()]
        for p in parts:
            if isinstance(p, list):
                chunk.append(b' and '.join(varied(name, suffix) for name in p))
            else:
                chunk.append(p)
        chunk.append(b'\n')
        out.write(b''.join(chunk))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--corpus', required=True, help='folder of .bib files')
    parser.add_argument('--entries', type=int, required=True, help='number of entries to write')
    parser.add_argument('--max-authors', type=int, default=50)
    parser.add_argument('--quenda', help='the quenda program, to leave out files it does not read whole')
    parser.add_argument('output', help='the .bib file to write')
    args = parser.parse_args()
    templates = corpus_entries(args.corpus, args.max_authors, args.quenda)
    if not templates:
        sys.exit('no entries in ' + args.corpus)
    with open(args.output, 'wb', buffering=1 << 20) as out:
        write(templates, args.entries, out)
    print(f'{args.output}: {args.entries} entries from {len(templates)} corpus entries', file=sys.stderr)


if __name__ == '__main__':
    main()
