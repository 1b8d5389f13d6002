#!/usr/bin/python3
"""The whole command at scale: `quenda import FILE -o g.graphml` (mode Authors, with layout)
on synthetic bibliographies of growing size, each run under /usr/bin/time -v.

For every size it prints the wall time, the peak resident memory, the graph's size and the
share of each stage (reading, graph, layout, writing) as quenda reports them with
QUENDA_TIMINGS set, and the resident memory after each stage. The bibliographies are made
by make_bib.py and kept in --work, so that a second run (another build, for a
before-and-after figure) reads the same files. --shape dblp makes them of DBLP's shape
(authors that recur, about N / 2 of them and 3.8 co-author pairs per entry; 7M is DBLP's size)
instead of copies of the corpus with authors of their own.
Give --memory-max to limit each import's address space (as ulimit -v does), so that a
size too big for the machine fails alone instead of taking others down with it.
"""
import argparse
import os
import re
import resource
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = {'100k': 100_000, '1M': 1_000_000, '3M': 3_000_000, '7M': 7_000_000, '10M': 10_000_000}


def bibliography(work, corpus, quenda, label, shape):
    path = os.path.join(work, f'synthetic-{label}.bib' if shape == 'copies' else f'synthetic-{shape}-{label}.bib')
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, 'make_bib.py'), '--corpus', corpus, '--shape', shape,
                        '--quenda', quenda, '--entries', str(SIZES[label]), path + '.part'], check=True)
        os.rename(path + '.part', path)
    return path


def run(quenda, bib, out, memory_max, threads):
    command = ['/usr/bin/time', '-v', quenda, 'import', bib, '-o', out]

    def limit():
        if memory_max:
            units = {'K': 1 << 10, 'M': 1 << 20, 'G': 1 << 30}
            size = int(memory_max[:-1]) * units[memory_max[-1].upper()] if memory_max[-1].isalpha() else int(memory_max)
            resource.setrlimit(resource.RLIMIT_AS, (size, size))
    env = dict(os.environ, QUENDA_TIMINGS='1')
    if threads:
        env['QUENDA_LAYOUT_THREADS'] = str(threads)
    done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          errors='replace', preexec_fn=limit)
    err = done.stderr
    figures = {'status': done.returncode}
    m = re.search(r'Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)', err)
    if m:
        figures['seconds'] = int(m.group(1) or 0) * 3600 + int(m.group(2)) * 60 + float(m.group(3))
    m = re.search(r'Maximum resident set size \(kbytes\): (\d+)', err)
    if m:
        figures['peak_mb'] = int(m.group(1)) / 1024
    m = re.search(r': (\d+) nodes?, (\d+) edges?;', err)
    if m:
        figures['nodes'], figures['edges'] = int(m.group(1)), int(m.group(2))
    m = re.search(r'quenda: memory: (.*)', err)
    if m:
        figures['memory'] = m.group(1)
    m = re.search(r'quenda: timings: (.*)', err)
    if m:
        stages = {k: float(v) for k, v in re.findall(r'(\w+) ([\d.]+) s', m.group(1))}
        total = sum(stages.values()) or 1
        figures['stages'] = stages
        figures['shares'] = ' / '.join(f'{k} {100 * v / total:.0f} %' for k, v in stages.items())
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--quenda', required=True, help='the quenda program to measure')
    parser.add_argument('--corpus', required=True, help='folder of .bib files')
    parser.add_argument('--work', required=True, help='folder for the bibliographies and outputs')
    parser.add_argument('--sizes', default='100k,1M', help='comma-separated, of ' + ', '.join(SIZES))
    parser.add_argument('--shape', choices=('copies', 'dblp'), default='copies',
                        help='of the bibliographies (see make_bib.py); dblp: sizes 1M, 3M, 7M, 10M')
    parser.add_argument('--memory-max', help='e.g. 16G: the most address space one import may use')
    parser.add_argument('--threads', type=int, help='threads of the layout (default: the machine\'s cores)')
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    print(f'{"size":>5} {"nodes":>9} {"edges":>10} {"seconds":>8} {"peak MB":>8}  stages')
    for label in args.sizes.split(','):
        if label not in SIZES:
            sys.exit(f'unknown size {label}')
        bib = bibliography(args.work, args.corpus, args.quenda, label, args.shape)
        out = os.path.join(args.work, 'g.graphml')
        f = run(args.quenda, bib, out, args.memory_max, args.threads)
        if os.path.exists(out):
            os.remove(out)
        print(f'{label:>5} {f.get("nodes", "-"):>9} {f.get("edges", "-"):>10} {f.get("seconds", 0):8.1f} '
              f'{f.get("peak_mb", 0):8.0f}  {f.get("shares", "-")}'
              + ('' if f['status'] == 0 else f'  (exit status {f["status"]})'), flush=True)
        if 'stages' in f:
            print('      ' + ', '.join(f'{k} {v:.2f} s' for k, v in f['stages'].items()), flush=True)
        if 'memory' in f:
            print('      resident after: ' + f['memory'], flush=True)


if __name__ == '__main__':
    main()
