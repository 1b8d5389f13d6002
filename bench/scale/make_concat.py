#!/usr/bin/python3
"""The mid-size real input of the benchmarks: corpus files concatenated as they are, about 96 MB.

Every .bib file of the corpus is taken in sorted path order (bytewise), and kept when quenda
reads it whole in the exact mode (`quenda import --strict` ends without an error) and when its
entries make at most --max-file-pairs co-author pairs (one per pair of authors of an entry): a
volume of collaboration papers with hundreds of authors each (journals/prl/2004.bib, 10 M pairs)
would make the graph another shape. The kept files are written one after the other, unchanged,
until --megabytes is reached. With the defaults this gives 96 MB, about 130 k authors and 7.6 M
co-author edges. The same corpus and arguments give the same file, byte for byte.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

ENTRY_START = re.compile(rb'(?m)^@')
AUTHOR = re.compile(rb'(?i)[\s,{]author\s*=\s*\{')
AND = re.compile(rb'\s+and\s+')


def braced_end(data, i):
    """One past the brace that closes the one at data[i], or -1."""
    depth = 0
    for j in range(i, len(data)):
        if data[j] == 0x7B:
            depth += 1
        elif data[j] == 0x7D:
            depth -= 1
            if depth == 0:
                return j + 1
    return -1


def pairs_of(data):
    """The co-author pairs of a file's entries, from their braced author fields."""
    starts = [m.start() for m in ENTRY_START.finditer(data)] + [len(data)]
    pairs = 0
    for a, b in zip(starts, starts[1:]):
        m = AUTHOR.search(data, a, b)
        if m is None:
            continue
        end = braced_end(data[:b], m.end() - 1)
        if end < 0:
            continue
        n = len(AND.split(data[m.end():end - 1].strip()))
        pairs += n * (n - 1) // 2
    return pairs


def read_whole(quenda, path, work):
    """Whether quenda reads the file exactly, to its end, without an error."""
    out = os.path.join(work, str(abs(hash(path))) + '.json')
    try:
        run = subprocess.run([quenda, 'import', '--strict', '-q', '--layout', 'none', path, '-o', out],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    except subprocess.TimeoutExpired:
        return False
    return run.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--corpus', required=True, help='folder of .bib files')
    parser.add_argument('--quenda', required=True, help='the quenda program, to leave out files it does not read')
    parser.add_argument('--megabytes', type=float, default=96, help='stop once the output has this many MB')
    parser.add_argument('--max-file-pairs', type=int, default=5_000_000)
    parser.add_argument('output', help='the .bib file to write')
    args = parser.parse_args()
    paths = []
    for root, _, files in os.walk(args.corpus):
        paths.extend(os.path.join(root, f) for f in files if f.endswith('.bib'))
    paths.sort(key=os.fsencode)
    with tempfile.TemporaryDirectory() as work, concurrent.futures.ThreadPoolExecutor(4) as pool:
        whole = list(pool.map(lambda p: read_whole(args.quenda, p, work), paths))
    limit = args.megabytes * 1e6
    written = kept = 0
    with open(args.output, 'wb') as out:
        for path, ok in zip(paths, whole):
            if not ok or written >= limit:
                continue
            data = open(path, 'rb').read()
            if pairs_of(data) > args.max_file_pairs:
                continue
            out.write(data)
            # A file that does not end its last line would join the next file's first.
            if data and not data.endswith(b'\n'):
                out.write(b'\n')
                written += 1
            written += len(data)
            kept += 1
    print(f'{args.output}: {written / 1e6:.1f} MB from {kept} of {len(paths)} corpus files '
          f'({sum(whole)} read whole)', file=sys.stderr)


if __name__ == '__main__':
    main()
