#!/usr/bin/python3
"""Compares FM^3 with Graphviz's sfdp and igraph's Fruchterman-Reingold on co-author graphs.

Builds the graphs from the corpus (coauthors.py), lays each out with the three layouts
(every run a process of its own, so that its peak memory is its own), and prints time,
peak memory, normalised stress and the coefficient of variation of the edge lengths.
sfdp is slow: its runs go two at a time in the background, or are skipped with --no-sfdp.
--edge-list NAME=FILE adds a graph given as an edge list (quenda_edges.py writes quenda's own).
"""
import argparse
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
CONF = 'b-vitamins+bibliography/conferences'

# name, glob patterns relative to the corpus, largest component only
BVIT = 'b-vitamins+bibliography'
GRAPHS = [
    ('colt-largest', [f'{CONF}/colt/*.bib'], True),
    ('colt', [f'{CONF}/colt/*.bib'], False),
    ('uai', [f'{CONF}/uai/*.bib'], False),
    ('aistats', [f'{CONF}/aistats/*.bib'], False),
    ('icml-largest', [f'{CONF}/icml/*.bib'], True),
    ('ml-largest', [f'{CONF}/*/*.bib'], True),
    ('ml', [f'{CONF}/*/*.bib'], False),
    ('bvit-largest', [f'{BVIT}/*.bib', f'{BVIT}/*/*.bib', f'{BVIT}/*/*/*.bib', f'{BVIT}/*/*/*/*.bib'], True),
]

FR_SCRIPT = r'''
import random, sys, time, igraph
path, out = sys.argv[1], sys.argv[2]
random.seed(int(sys.argv[3]))  # igraph draws from Python's generator
with open(path) as f:
    n = int(f.readline().split()[2])
    edges = [tuple(map(int, line.split())) for line in f]
g = igraph.Graph(n=n, edges=edges)
start = time.perf_counter()
layout = g.layout_fruchterman_reingold()
seconds = time.perf_counter() - start
with open(out, 'w') as o:
    for x, y in layout.coords:
        o.write(f"{x} {y}\n")
print(f"seconds {seconds}")
'''


def timed(cmd, stdout=None):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE if stdout is None else stdout, stderr=subprocess.PIPE)
    out, err = proc.communicate()
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        raise RuntimeError(f'{cmd[0]} failed: {err.decode(errors="replace")[-500:]}')
    return seconds, (out.decode() if out else ''), err.decode(errors='replace')


def peak_kib(err):
    lines = [line for line in err.strip().splitlines() if line.strip().isdigit()]
    return int(lines[-1]) if lines else 0


def write_dot(graph, dot):
    with open(graph) as f, open(dot, 'w') as o:
        n = int(f.readline().split()[2])
        o.write('graph G {\n')
        for v in range(n):
            o.write(f'{v};\n')
        for line in f:
            u, v = line.split()
            o.write(f'{u} -- {v};\n')
        o.write('}\n')
    return n


def run_fm3(args, graph, coords, seed):
    seconds, out, err = timed(['/usr/bin/time', '-f', '%M', args.fm3, graph, coords, '--seed', str(seed),
                               '--quality', args.quality])
    inner = float(out.split()[1])
    return inner, peak_kib(err)


def run_sfdp(args, graph, coords):
    dot = coords + '.dot'
    n = write_dot(graph, dot)
    plain = coords + '.plain'
    with open(plain, 'w') as o:
        seconds, _, err = timed(['/usr/bin/time', '-f', '%M', 'sfdp', '-Tplain', dot], stdout=o)
    pos = {}
    with open(plain) as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] == 'node':
                pos[int(parts[1].strip('"'))] = (parts[2], parts[3])
    with open(coords, 'w') as o:
        for v in range(n):
            x, y = pos.get(v, ('0', '0'))
            o.write(f'{x} {y}\n')
    return seconds, peak_kib(err)


def run_fr(args, graph, coords, seed):
    _, out, err = timed(['/usr/bin/time', '-f', '%M', '/usr/bin/python3', '-c', FR_SCRIPT, graph, coords, str(seed)])
    return float(out.split()[1]), peak_kib(err)


def quality(args, graph, coords):
    _, out, _ = timed([args.quality_tool, graph, coords, '--sources', str(args.sources)])
    parts = out.split()
    return float(parts[1]), float(parts[3])


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument('--fm3', required=True, help='the fm3_bench program')
    ap.add_argument('--quality-tool', required=True, help='the layout_quality program')
    ap.add_argument('--corpus', required=True)
    ap.add_argument('--work', required=True, help='folder for graphs and coordinates')
    ap.add_argument('--graphs', default='colt-largest,colt,uai,aistats,icml-largest,ml-largest,ml,bvit-largest',
                    help='comma-separated names among ' + ','.join(g[0] for g in GRAPHS))
    ap.add_argument('--quality', default='balanced', help='FM^3 quality: fast, balanced or nice')
    ap.add_argument('--no-sfdp', action='store_true')
    ap.add_argument('--no-fr', action='store_true')
    ap.add_argument('--sources', type=int, default=200, help='BFS sources of the stress sample')
    ap.add_argument('--seeds', type=int, default=3, help='runs of FM^3 and Fruchterman-Reingold, seeds 1..N')
    ap.add_argument('--edge-list', action='append', default=[], metavar='NAME=FILE',
                    help='a further graph as an edge list ("# nodes N", then "u v" lines); repeatable')
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    wanted = args.graphs.split(',')
    rows = []
    sfdp_pool = ThreadPoolExecutor(max_workers=2)
    jobs = []
    given = []
    for item in args.edge_list:
        name, _, path = item.partition('=')
        if not name or not os.path.exists(path):
            ap.error(f'--edge-list takes NAME=FILE of an existing file, not {item!r}')
        given.append((name, path))
    for name, patterns, largest in GRAPHS + [(name, path, False) for name, path in given]:
        if name not in wanted and not isinstance(patterns, str):
            continue
        graph = patterns if isinstance(patterns, str) else os.path.join(args.work, name + '.txt')
        if not os.path.exists(graph):
            cmd = ['/usr/bin/python3', os.path.join(HERE, 'coauthors.py'), graph]
            cmd += [os.path.join(args.corpus, p) for p in patterns]
            if largest:
                cmd.append('--largest')
            subprocess.run(cmd, check=True)
        with open(graph) as f:
            n = int(f.readline().split()[2])
        layouts = [('FM^3', run_fm3)]
        if not args.no_fr:
            layouts.append(('FR (igraph)', run_fr))
        # The randomised layouts run once per seed; the table gives means and the stress range.
        for label, runner in layouts:
            runs = []
            for seed in range(1, args.seeds + 1):
                coords = os.path.join(args.work, f'{name}.{label.split()[0].replace("^", "")}.{seed}.xy')
                seconds, peak = runner(args, graph, coords, seed)
                runs.append((seconds, peak) + quality(args, graph, coords))
            seconds = sum(r[0] for r in runs) / len(runs)
            peak = max(r[1] for r in runs)
            stress = sum(r[2] for r in runs) / len(runs)
            cv = sum(r[3] for r in runs) / len(runs)
            spread = f'{min(r[2] for r in runs):.3f}-{max(r[2] for r in runs):.3f}'
            rows.append((name, n, label, seconds, peak, stress, cv, spread))
            print(f'{name:14} {n:7} {label:12} {seconds:9.2f} s {peak / 1024:8.1f} MiB  stress {stress:.3f} '
                  f'({spread})  cv {cv:.3f}', flush=True)
        if not args.no_sfdp:
            coords = os.path.join(args.work, f'{name}.sfdp.xy')
            jobs.append((name, n, graph, coords, sfdp_pool.submit(run_sfdp, args, graph, coords)))
    for name, n, graph, coords, job in jobs:
        seconds, peak = job.result()
        stress, cv = quality(args, graph, coords)
        rows.append((name, n, 'sfdp', seconds, peak, stress, cv, '-'))
        print(f'{name:14} {n:7} {"sfdp":12} {seconds:9.2f} s {peak / 1024:8.1f} MiB  stress {stress:.3f}  cv {cv:.3f}',
              flush=True)

    print('\n| graph | nodes | layout | time (s) | peak (MiB) | stress (mean) | stress (range) | edge-length CV |')
    print('|---|---:|---|---:|---:|---:|---:|---:|')
    for name, n, label, seconds, peak, stress, cv, spread in sorted(rows, key=lambda r: (r[1], r[0], r[2])):
        print(f'| {name} | {n} | {label} | {seconds:.2f} | {peak / 1024:.1f} | {stress:.3f} | {spread} | {cv:.3f} |')


if __name__ == '__main__':
    sys.exit(main())
