#!/usr/bin/python3
"""Co-author graphs for the layout benchmark, pulled out of .bib files.

A deliberately small reader: it finds every author field, takes its braced or quoted
value, splits it at " and " and links every pair of authors of one entry (a loop for a
single author, parallel edges for repeated pairs). Good enough for a benchmark graph.
Writes an edge list: a first line "# nodes N", then one "u v" line per edge.
"""
import argparse
import glob
import re
import sys

AUTHOR = re.compile(rb'(?i)[\s,{]author\s*=\s*')


def field_value(data, i):
    """The value starting at data[i] (a brace or a quote), or None."""
    if i >= len(data):
        return None
    if data[i:i + 1] == b'{':
        depth, j = 0, i
        while j < len(data):
            c = data[j:j + 1]
            if c == b'{':
                depth += 1
            elif c == b'}':
                depth -= 1
                if depth == 0:
                    return data[i + 1:j]
            j += 1
        return None
    if data[i:i + 1] == b'"':
        j = data.find(b'"', i + 1)
        return data[i + 1:j] if j > 0 else None
    return None


def authors_of(path):
    data = open(path, 'rb').read()
    for m in AUTHOR.finditer(data):
        value = field_value(data, m.end())
        if value is None:
            continue
        text = re.sub(rb'\s+', b' ', value.replace(b'{', b'').replace(b'}', b'')).strip()
        names = [n.strip() for n in re.split(rb'\s+and\s+', text) if n.strip()]
        if names:
            yield names


def build(paths):
    index, edges = {}, []
    for path in paths:
        for names in authors_of(path):
            ids = [index.setdefault(n, len(index)) for n in names]
            if len(ids) > 200:  # collaboration papers would swamp the graph with cliques
                continue
            if len(ids) == 1:
                edges.append((ids[0], ids[0]))
            for a in range(len(ids)):
                for b in range(a + 1, len(ids)):
                    edges.append((ids[a], ids[b]))
    return len(index), edges


def largest_component(n, edges):
    parent = list(range(n))

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x
    for u, v in edges:
        a, b = find(u), find(v)
        if a != b:
            parent[max(a, b)] = min(a, b)
    sizes = {}
    for v in range(n):
        r = find(v)
        sizes[r] = sizes.get(r, 0) + 1
    best = max(sizes, key=lambda r: (sizes[r], -r))
    keep = {}
    for v in range(n):
        if find(v) == best:
            keep[v] = len(keep)
    return len(keep), [(keep[u], keep[v]) for u, v in edges if u in keep]


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument('output')
    ap.add_argument('patterns', nargs='+', help='glob patterns of .bib files')
    ap.add_argument('--largest', action='store_true', help='keep only the largest component')
    args = ap.parse_args()
    paths = sorted(p for pat in args.patterns for p in glob.glob(pat))
    if not paths:
        sys.exit('no .bib file matches')
    n, edges = build(paths)
    if args.largest:
        n, edges = largest_component(n, edges)
    with open(args.output, 'w') as out:
        out.write(f'# nodes {n}\n')
        for u, v in edges:
            out.write(f'{u} {v}\n')
    print(f'{args.output}: {n} nodes, {len(edges)} edges', file=sys.stderr)


if __name__ == '__main__':
    main()
