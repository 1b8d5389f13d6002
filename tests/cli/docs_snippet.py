#!/usr/bin/python3
# Runs the networkx snippet of docs/quenda.md ("Reading the files back with networkx") as
# it stands, in the folder that holds graph.graphml, graph.gexf, graph.gml and graph.json,
# and prints, for each graph the snippet reads, its edge count and its edges' publication
# keys as one JSON list, with networkx's version first.
#   docs_snippet.py DOC FOLDER
import json
import os
import re
import sys

import networkx as nx

doc = open(sys.argv[1], encoding="utf-8").read()
block = re.search(r"```python\n(import json, networkx as nx\n.*?)```", doc, re.S).group(1)
graphs = []


class Recording(dict):
    """The snippet's names; every graph it assigns to G is kept."""

    def __setitem__(self, name, value):
        if name == "G":
            graphs.append(value)
        dict.__setitem__(self, name, value)


os.chdir(sys.argv[2])
exec(block, {}, Recording())
print(json.dumps([nx.__version__] + [[G.number_of_edges(), sorted(str(d.get("key_")) for _, _, d in G.edges(data=True))]
                                     for G in graphs]))
