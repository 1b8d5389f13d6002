#!/usr/bin/python3
"""Time that each co-authorship option of `quenda import` adds to a whole import.

Imports every ML-conference file of the corpus (b-vitamins conferences/*/*.bib: aistats,
colt, iclr, icml, neurips, uai; 168 files, all read by the default tolerant reading) into
one graph, once with no option (and no pair budget) and once for each option, each run a
process of its own, the option sets interleaved round by round; prints the median wall time
of each, what it adds to the plain import, in seconds and in per cent, the graph's size and
the stages of the median run (QUENDA_TIMINGS); with --best, the best time instead. With
--compare, a second quenda runs each set too, interleaved with the first, for a
before/after table from one run.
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


def option_sets(work):
    aliases = os.path.join(work, 'aliases.txt')
    with open(aliases, 'w') as f:
        f.write('# a few variants\nYoshua Bengio\tY. Bengio\nGeoffrey E Hinton\tGeoffrey Hinton\n')
    plain = ['--max-pairs', '0']
    together = ['--links', 'pair', '--identity', 'full', '--max-authors', '25', '--aliases', aliases,
                '--report', os.path.join(work, 'together.md'), '--communities']
    return [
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
        # The options that keep the whole graph, together, as a researcher runs them.
        ('together, without measures', together),
        ('together, with measures', together + ['--measures']),
        # Identity and links alone, one weighted link per pair of full names.
        ('--identity full --links pair', plain + ['--identity', 'full', '--links', 'pair']),
    ]


def run(quenda, files, work, options):
    cmd = [quenda, 'import', *files, '-o', os.path.join(work, 'out.json')] + options
    env = dict(os.environ, QUENDA_TIMINGS='1')
    start = time.perf_counter()
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
    elapsed = time.perf_counter() - start
    if r.returncode not in (0, 3):  # 3: written, some entries read in part
        sys.exit(f'bench_options: {" ".join(options)} failed: {r.stderr[-500:]}')
    lines = r.stderr.splitlines()
    size = next((l.split(': ')[-1].split(';')[0] for l in reversed(lines) if ' nodes, ' in l), '')
    stages = next((l.split('timings: ', 1)[1] for l in reversed(lines) if 'timings: ' in l), '')
    return elapsed, size, stages


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--quenda', default=os.path.join(ROOT, 'build', 'default', 'bin', 'quenda'))
    parser.add_argument('--compare', help='a second quenda (say, the one before a change) to time beside it')
    parser.add_argument('--corpus', default=os.environ.get('QUENDA_CORPUS', CORPUS))
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--only', action='append', default=[],
                        help='time only the sets whose name contains this (repeatable; the plain import always)')
    parser.add_argument('--stages', action='store_true', help='print the stages of each run shown')
    parser.add_argument('--best', action='store_true', help='the best time of the rounds instead of the median')
    args = parser.parse_args()
    files = sorted(glob.glob(os.path.join(args.corpus, 'b-vitamins+bibliography/conferences/*/*.bib')))
    if not files:
        sys.exit('bench_options: no conference files under ' + args.corpus)
    work = tempfile.mkdtemp(prefix='bench-options-')
    sets = [(n, o) for n, o in option_sets(work)
            if n == 'plain import' or not args.only or any(w in n for w in args.only)]
    binaries = [('', args.quenda)] + ([('before ', args.compare)] if args.compare else [])
    runs = {}
    for _ in range(args.rounds):
        for name, options in sets:
            for tag, quenda in binaries:
                runs.setdefault(tag + name, []).append(run(quenda, files, work, options))
    # The run shown for each set: its best, or its median (the lower one of an even count).
    best = {key: sorted(times)[0 if args.best else (len(times) - 1) // 2] for key, times in runs.items()}
    which = 'best' if args.best else 'median'
    print(f'{len(files)} files; {which} of {args.rounds} whole-process runs, wall time')
    for tag, _ in binaries:
        base = best[tag + 'plain import'][0]
        if args.compare:
            print(f'--- {tag or "this "}quenda')
        for name, _ in sets:
            elapsed, size, stages = best[tag + name]
            added = elapsed - base
            print(f'{name:36s} {elapsed:7.2f} s  {added:+6.2f} s  {100 * added / base:+6.1f} %   {size}')
            if args.stages:
                print(f'{"":36s} {stages}')


if __name__ == '__main__':
    main()
