#!/usr/bin/python3
# Reads a graph file that quenda wrote with networkx, as people do, and prints what it
# found as one JSON object: the nodes and edges with their values under common names,
# so that the tests compare every format against the same expectations.
#   read_back.py FORMAT FILE     FORMAT: graphml, gexf, gml or json
import json
import sys

import networkx as nx


def node_values(fmt, d):
    if fmt == "graphml":
        return dict(name=d.get("name", ""), nb=d.get("nbPublications"), vogen=d.get("from VoGEN"),
                    label=d.get("viewLabel", ""), x=d.get("x"), y=d.get("y"),
                    r=d.get("r"), g=d.get("g"), b=d.get("b"))
    if fmt == "gexf":
        viz = d.get("viz", {})
        return dict(name=d.get("name", ""), nb=d.get("nbPublications"), vogen=d.get("from VoGEN"),
                    label=d.get("label", ""), x=viz.get("position", {}).get("x"),
                    y=viz.get("position", {}).get("y"), r=viz.get("color", {}).get("r"),
                    g=viz.get("color", {}).get("g"), b=viz.get("color", {}).get("b"))
    if fmt == "gml":
        graphics = d.get("graphics", {})
        fill = graphics.get("fill", "#000000")
        vogen = d.get("from_VoGEN")
        return dict(name=d.get("name", ""), nb=d.get("nbPublications"),
                    vogen=None if vogen is None else bool(vogen), label=d.get("label", ""),
                    x=graphics.get("x"), y=graphics.get("y"), r=int(fill[1:3], 16),
                    g=int(fill[3:5], 16), b=int(fill[5:7], 16))
    if fmt == "json":
        layout = d.get("viewLayout", [None, None, None])
        color = d.get("viewColor", [None, None, None, None])
        return dict(name=d.get("name", ""), nb=d.get("nbPublications"), vogen=d.get("from VoGEN"),
                    label=d.get("viewLabel", ""), x=layout[0], y=layout[1], r=color[0],
                    g=color[1], b=color[2])
    raise SystemExit("unknown format " + fmt)


def node_id(fmt, n):
    text = str(n)
    return text[1:] if fmt == "graphml" else text


def main():
    fmt, path = sys.argv[1], sys.argv[2]
    if fmt == "graphml":
        G = nx.read_graphml(path)
    elif fmt == "gexf":
        G = nx.read_gexf(path)
    elif fmt == "gml":
        G = nx.read_gml(path, label="id")
    elif fmt == "json":
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        try:
            G = nx.node_link_graph(data, edges="links")  # networkx 3.4 and later
        except TypeError:
            G = nx.node_link_graph(data)  # networkx 2 and 3 before 3.4
    else:
        raise SystemExit("unknown format " + fmt)

    nodes = {node_id(fmt, n): node_values(fmt, d) for n, d in G.nodes(data=True)}
    edges = []
    if G.is_multigraph():
        items = G.edges(keys=True, data=True)
    else:
        items = ((u, v, None, d) for u, v, d in G.edges(data=True))
    for u, v, k, d in items:
        key = d.get("key_")  # the publication key, under one name in every format
        a, b = sorted([int(node_id(fmt, u)), int(node_id(fmt, v))])
        edges.append(dict(source=a, target=b, key=key, year=d.get("year"), type=d.get("type")))
    edges.sort(key=lambda e: (e["source"], e["target"], str(e["key"])))
    json.dump(dict(nodes=nodes, edges=edges, directed=G.is_directed()), sys.stdout, ensure_ascii=False)


main()
