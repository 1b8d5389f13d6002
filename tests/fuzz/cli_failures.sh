#!/usr/bin/env bash
# Hostile conditions for quenda: every failure must say what failed and where
# (file, line and column for a parse error), exit non-zero, and leave no output
# or temporary file half-written. Run by ctest with the quenda to check.
#   cli_failures.sh QUENDA
set -uo pipefail
quenda=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quenda-cli-failures.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# expect_failure NAME PATTERN ARGS...: quenda must exit non-zero and print PATTERN.
expect_failure() {
  local name=$1 pattern=$2; shift 2
  "$quenda" "$@" >out.txt 2>err.txt
  local status=$?
  [ "$status" -ne 0 ] || fail "$name: exit 0"
  grep -qF -- "$pattern" err.txt || fail "$name: no '$pattern' in: $(cat err.txt)"
}

pubs=(-p "Nodes to import=Publications")
printf '@article{a,\n  author = {Ann Smith and Bob Jones},\n  title = {T},\n  year = 2020\n}\n' >good.bib
printf '@article{a,\n  author = {Ann Smith},\n  title  {T}\n}\n' >bad.bib
printf '@article{a,\n  author = {Smith, Jr, John, III},\n  title = {T}\n}\n' >names.bib

# A syntax error under the exact reading: the file, its line and its column.
expect_failure "syntax error" "bad.bib: BibTeX file parsing error at char 10 of line 3" import --strict bad.bib -o bad.json "${pubs[@]}"
# A name list that does not split, under the exact reading.
expect_failure "name list" "more than 2 comas in name" import --strict names.bib -o names.json
# The default reading goes on past both: exit 3 with the error's place, and
# exit 0 with a warning naming the entry whose names do not split.
"$quenda" import bad.bib -o bad.json "${pubs[@]}" >out.txt 2>err.txt
status=$?
[ "$status" -eq 3 ] || fail "tolerant syntax error: exit $status rather than 3"
grep -qF "bad.bib:3:10: " err.txt || fail "tolerant syntax error: no place in: $(cat err.txt)"
"$quenda" import names.bib -o names.json >out.txt 2>err.txt || fail "tolerant name list: exit $?"
grep -qF "publication 'a' are not read: more than 2 comas in name" err.txt ||
  fail "tolerant name list: no warning in: $(cat err.txt)"
rm -f bad.json names.json
# An input that does not exist.
expect_failure "missing input" "missing.bib" import missing.bib -o missing.json "${pubs[@]}"
[ ! -e missing.json ] || fail "missing input: an output was written"
# An output folder that does not exist, and one that is a regular file.
expect_failure "missing folder" "no/such/folder/out.json" import good.bib -o no/such/folder/out.json "${pubs[@]}"
[ ! -e no ] || fail "missing folder: something was created"
expect_failure "file as folder" "good.bib/out.json" import good.bib -o good.bib/out.json "${pubs[@]}"
# An output that cannot replace what is there (a folder): it stays as it was.
mkdir taken.json
touch taken.json/keep
expect_failure "output is a folder" "taken.json" import good.bib -o taken.json "${pubs[@]}"
[ -f taken.json/keep ] || fail "output is a folder: its content is gone"
# An existing output survives a failed import into it untouched.
echo previous >kept.json
"$quenda" import missing.bib -o kept.json "${pubs[@]}" >/dev/null 2>&1
[ "$(cat kept.json)" = previous ] || fail "failed import: the existing output was changed"

# Nothing half-written: no temporary file is left beside the outputs.
leftovers=$(find . -mindepth 1 -maxdepth 1 ! -name '*.bib' ! -name '*.txt' ! -name taken.json ! -name kept.json \
  ! -name bad.json ! -name names.json)
[ -z "$leftovers" ] || fail "files left behind: $leftovers"

# And the good file imports, for contrast.
"$quenda" import good.bib -o good.json "${pubs[@]}" >/dev/null 2>err.txt || fail "good file: $(cat err.txt)"
[ -s good.json ] || fail "good file: no output"

[ "$failures" -eq 0 ] && echo "cli failures: all cases behave" || exit 1
