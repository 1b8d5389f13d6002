#!/usr/bin/python3
"""Time that each co-authorship option of `quenda import` adds to a whole import.

Imports every ML-conference file of the corpus (b-vitamins conferences/*/*.bib) into
one graph, once with no option (and no pair budget) and once for each option, each run
a process of its own, the option sets interleaved round by round; prints the best
wall time of each and what it adds to the plain import, in seconds and in per cent.
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(os.path.dirname(ROOT), 'shared', 'corpus')


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--quenda', default=os.path.join(ROOT, 'build', 'default', 'bin', 'quenda'))
    parser.add_argument('--corpus', default=os.environ.get('QUENDA_CORPUS', CORPUS))
    parser.add_argument('--rounds', type=int, default=3)
    args = parser.parse_args()
    files = sorted(glob.glob(os.path.join(args.corpus, 'b-vitamins+bibliography/conferences/*/*.bib')))
    if not files:
        sys.exit('bench_options: no conference files under ' + args.corpus)
    work = tempfile.mkdtemp(prefix='bench-options-')
    # A file that does not read whole makes the import write nothing: such files are left out.
    readable = []
    for f in files:
        r = subprocess.run([args.quenda, 'import', f, '-p', 'Nodes to import=Publications', '-o',
                            os.path.join(work, 'probe.json')], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode == 0:
            readable.append(f)
    print(f'{len(readable)} of {len(files)} files read whole; the others are left out')
    files = readable
    aliases = os.path.join(work, 'aliases.txt')
    with open(aliases, 'w') as f:
        f.write('# a few variants\nYoshua Bengio\tY. Bengio\nGeoffrey E Hinton\tGeoffrey Hinton\n')
    plain = ['--max-pairs', '0']
    sets = [
        ('plain import', plain),
        ('pair budget (50 M)', []),
        ('--links pair', plain + ['--links', 'pair']),
        ('--identity full', plain + ['--identity', 'full']),
        ('--max-authors 25', plain + ['--max-authors', '25']),
        ('--years 2010-2020', plain + ['--years', '2010-2020']),
        ('--aliases', plain + ['--aliases', aliases]),
        ('--report', plain + ['--report', os.path.join(work, 'report.md')]),
        ('--min-publications 2', plain + ['--min-publications', '2']),
        ('--top 5000', plain + ['--top', '5000']),
        ('--largest-component', plain + ['--largest-component']),
        ('--communities', plain + ['--communities']),
        ('--measures', plain + ['--measures']),
        ('all but the filters and measures', ['--links', 'pair', '--identity', 'full', '--max-authors', '25',
                                              '--aliases', aliases, '--report', os.path.join(work, 'r.md'),
                                              '--communities']),
    ]
    best = {name: float('inf') for name, _ in sets}
    nodes = {}
    for _ in range(args.rounds):
        for name, options in sets:
            cmd = [args.quenda, 'import', *files, '-o', os.path.join(work, 'out.json')] + options
            start = time.perf_counter()
            r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            elapsed = time.perf_counter() - start
            if r.returncode != 0:
                sys.exit(f'bench_options: {name} failed: {r.stderr[-500:]}')
            best[name] = min(best[name], elapsed)
            summary = [line for line in r.stderr.splitlines() if ' nodes, ' in line]
            if summary:
                nodes[name] = summary[-1].split(': ', 1)[-1].split(';')[0]
    base = best['plain import']
    print(f'{len(files)} files; best of {args.rounds} whole-process runs, wall time')
    for name, _ in sets:
        added = best[name] - base
        print(f'{name:36s} {best[name]:7.2f} s  {added:+6.2f} s  {100 * added / base:+6.1f} %   {nodes.get(name, "")}')


if __name__ == '__main__':
    main()
