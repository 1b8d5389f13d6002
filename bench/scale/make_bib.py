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

With --shape dblp the authors recur instead, as in DBLP: N entries have about N / 2 authors
between them (--authors-per-entry), each with a handful of publications, and only entries of
at most --max-authors (6 by default in this shape) authors are taken, so that an entry has
about 2.8 authors and 3.8 co-author pairs. The people are the corpus's names, each varied by
suffixes into as many people as wanted; an entry's authors are drawn, without repeats, from
a window of --community neighbouring people around a random one, so that groups of authors
publish together while nearly every pair of one entry is a pair no other entry has.
"""
import argparse
import concurrent.futures
import os
import random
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
    reads the names too)."""
    out = os.path.join(work, str(abs(hash(path))) + '.json')
    try:
        # No layout: only the reading matters, and a slow layout on a busy machine must not
        # make a file count as unread (the same arguments must give the same file).
        run = subprocess.run([quenda, 'import', path, '-o', out, '--layout', 'none'], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, timeout=300)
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


def balanced(name):
    depth = 0
    for c in name:
        depth += (c == 0x7B) - (c == 0x7D)
        if depth < 0:
            return False
    return depth == 0


def corpus_names(templates):
    """The distinct names of the corpus's author lists, in order of first appearance. The
    lists are split at every " and ", also inside braces ("{Food and Drug Administration}"):
    such halves, whose braces do not balance, are left out, and so are names of more than
    two commas, which the name parser refuses, and social-media handles ("{\\@someone}"),
    on which the reading stops in some of the entries they are put into."""
    seen = {}
    for _, _, parts in templates:
        for p in parts:
            if isinstance(p, list):
                for name in p:
                    if name != b'others' and balanced(name) and name.count(b',') <= 2 and b'@' not in name:
                        seen.setdefault(name, None)
    return list(seen)


def write_dblp(templates, count, out, authors_per_entry, community, seed):
    """Entries whose authors come from one population of about count * authors_per_entry
    people: person p is corpus name p mod L with the suffix of p // L. Every draw comes from
    one seeded generator, in order, so the file depends on the arguments only."""
    templates = [t for t in templates if any(isinstance(p, list) for p in t[2])]
    # Keys that several corpus files share would make repeated keys, which the import
    # leaves out: the later ones get the number of their template.
    seen = set()
    for t, (before, key, parts) in enumerate(templates):
        if key in seen:
            key += b'-t' + str(t).encode()
            templates[t] = (before, key, parts)
        seen.add(key)
    names = corpus_names(templates)
    people = max(1, int(count * authors_per_entry))
    window = min(community, people)
    rng = random.Random(seed)
    n, width = len(templates), len(names)
    for i in range(count):
        copy, (before, key, parts) = divmod(i, n)[0], templates[i % n]
        chunk = [before, key, b'-c', str(copy).encode()]
        for p in parts:
            if isinstance(p, list):
                centre = rng.randrange(people)
                picks = rng.sample(range(window), min(len(p), window))
                persons = ((centre + k) % people for k in picks)
                chunk.append(b' and '.join(varied(names[q % width], letters(q // width)) for q in persons))
            else:
                chunk.append(p)
        chunk.append(b'\n')
        out.write(b''.join(chunk))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--corpus', required=True, help='folder of .bib files')
    parser.add_argument('--entries', type=int, required=True, help='number of entries to write')
    parser.add_argument('--max-authors', type=int, help='longest author list taken (default 50; 6 in shape dblp)')
    parser.add_argument('--shape', choices=('copies', 'dblp'), default='copies',
                        help='copies: each copy has authors of its own; dblp: authors recur across entries')
    parser.add_argument('--authors-per-entry', type=float, default=0.68,
                        help='shape dblp: people per entry (names that differ in given names only are one author '
                        'to quenda, so 0.68 gives about 0.5 authors per entry)')
    parser.add_argument('--community', type=int, default=48,
                        help='shape dblp: how many neighbouring people an entry\'s authors are drawn from')
    parser.add_argument('--seed', type=int, default=1, help='shape dblp: seed of the draws')
    parser.add_argument('--quenda', help='the quenda program, to leave out files it does not read whole')
    parser.add_argument('output', help='the .bib file to write')
    args = parser.parse_args()
    if args.max_authors is None:
        args.max_authors = 6 if args.shape == 'dblp' else 50
    templates = corpus_entries(args.corpus, args.max_authors, args.quenda)
    if not templates:
        sys.exit('no entries in ' + args.corpus)
    with open(args.output, 'wb', buffering=1 << 20) as out:
        if args.shape == 'dblp':
            write_dblp(templates, args.entries, out, args.authors_per_entry, args.community, args.seed)
        else:
            write(templates, args.entries, out)
    print(f'{args.output}: {args.entries} entries from {len(templates)} corpus entries', file=sys.stderr)


if __name__ == '__main__':
    main()
