#!/usr/bin/env python3
# Writes a bibliography of N articles that each have five field names no other entry has,
# the worst case of mode Publications, where every field name becomes a node property:
#   own_fields_bib.py N > own.bib
#   quenda import own.bib -p "Nodes to import=Publications" --layout none -o own.json
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
out = sys.stdout
for i in range(n):
    own = "".join(f"  f{i}x{k} = {{value {k} of {i}}},\n" for k in range(5))
    out.write(f"@article{{p{i},\n  author = {{Author{i % 997}, A. and Other{i % 331}, B.}},\n"
              f"  title = {{Title {i}}},\n  year = {{{1990 + i % 30}}},\n{own}}}\n\n")
