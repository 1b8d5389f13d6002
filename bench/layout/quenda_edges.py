#!/usr/bin/python3
"""Writes quenda's own co-author graph of .bib files as an edge list for fm3_bench.

Runs `quenda import FILES -o graph.json --layout none` (mode Authors, the default
options) and writes "# nodes N" and one line "u v" per edge, the nodes numbered in
the order of the JSON file: the graph the command lays out, parallel edges included.
Usage: quenda_edges.py QUENDA OUTPUT FILE.bib [FILE.bib ...]
"""
import json
import os
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    quenda, output, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory() as work:
        graph = os.path.join(work, 'graph.json')
        subprocess.run([quenda, 'import', *files, '-o', graph, '--layout', 'none', '-q'], check=True)
        with open(graph) as f:
            data = json.load(f)
    index = {node['id']: i for i, node in enumerate(data['nodes'])}
    with open(output, 'w') as o:
        o.write(f'# nodes {len(index)}\n')
        for link in data['links']:
            o.write(f'{index[link["source"]]} {index[link["target"]]}\n')
    print(f'{output}: {len(index)} nodes, {len(data["links"])} edges')
    return 0


if __name__ == '__main__':
    sys.exit(main())
