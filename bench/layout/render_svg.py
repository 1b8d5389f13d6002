#!/usr/bin/python3
"""Draws an edge-list graph with given coordinates as SVG (edges as thin lines, nodes as
dots), for looking at a layout. Usage: render_svg.py GRAPH COORDINATES OUTPUT.svg [--size PX]"""
import argparse


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument('graph')
    ap.add_argument('coords')
    ap.add_argument('output')
    ap.add_argument('--size', type=int, default=2000)
    ap.add_argument('--max-edges', type=int, default=400000, help='draw every k-th edge beyond this many')
    args = ap.parse_args()
    with open(args.graph) as f:
        n = int(f.readline().split()[2])
        edges = sorted({(min(u, v), max(u, v)) for u, v in (map(int, line.split()) for line in f) if u != v})
    if len(edges) > args.max_edges:
        edges = edges[::len(edges) // args.max_edges + 1]
    with open(args.coords) as f:
        pos = [tuple(map(float, f.readline().split())) for _ in range(n)]
    xs, ys = [p[0] for p in pos], [p[1] for p in pos]
    minx, maxx, miny, maxy = min(xs), max(xs), min(ys), max(ys)
    span = max(maxx - minx, maxy - miny) or 1
    scale = (args.size - 20) / span
    W, H = (maxx - minx) * scale + 20, (maxy - miny) * scale + 20
    r = max(0.6, min(3.0, 0.25 * scale * span / max(1, n) ** 0.5))

    def tr(p):
        return (p[0] - minx) * scale + 10, H - ((p[1] - miny) * scale + 10)
    with open(args.output, 'w') as o:
        o.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{W:.0f}" height="{H:.0f}">\n')
        o.write('<rect width="100%" height="100%" fill="white"/>\n<g stroke="#4060a0" stroke-opacity="0.35" stroke-width="0.6">\n')
        for u, v in edges:
            (x1, y1), (x2, y2) = tr(pos[u]), tr(pos[v])
            o.write(f'<line x1="{x1:.1f}" y1="{y1:.1f}" x2="{x2:.1f}" y2="{y2:.1f}"/>\n')
        o.write('</g>\n<g fill="#c03020">\n')
        for p in pos:
            x, y = tr(p)
            o.write(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r:.2f}"/>\n')
        o.write('</g>\n</svg>\n')


if __name__ == '__main__':
    main()
