#!/bin/sh
# Counts the source units a run of zorvek executes: the distinct files under
# src/ that callgrind's fl=, fi= and fe= lines name, a .cpp and its .h
# counting as one unit. Prints each unit with the functions run in it, then
# the totals.
#   tools/count-units.sh [binary [argument...]]
# The binary defaults to build/count/src/zorvek, made for the count with
#   cmake -S . -B build/count -DCMAKE_BUILD_TYPE=Debug \
#     -DCMAKE_CXX_FLAGS="-O0 -fno-inline" -DBUILD_TESTING=OFF
#   cmake --build build/count --target zorvek
# and the arguments to /N1. COM1 is a pseudo-terminal held open for the
# whole run, standard input an idle pipe and the lock directory a private one.
# UNITS_OUT=file keeps callgrind's output there.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/count/src/zorvek}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- /N1
[ -x "$binary" ] || { echo "count-units: no binary at $binary" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "count-units: valgrind is not installed" >&2; exit 2; }

work=$(mktemp -d)
holder=
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The pty's slave stays open on the holder's side, so the run's close never
# leaves the line hung up; what the run writes is read and dropped.
python3 -c '
import os, pty, sys
master, slave = pty.openpty()
with open(sys.argv[1], "w") as f:
    f.write(os.ttyname(slave))
while True:
    try:
        if not os.read(master, 4096):
            break
    except OSError:
        break
' "$work/pty-name" &
holder=$!
for _ in $(seq 100); do [ -s "$work/pty-name" ] && break; sleep 0.05; done
[ -s "$work/pty-name" ] || { echo "count-units: no pseudo-terminal" >&2; exit 2; }
mkdir "$work/locks"

out=${UNITS_OUT:-$work/callgrind.out}
status=0
tail -f /dev/null | ZORVEK_COM1=$(cat "$work/pty-name") ZORVEK_LOCK_DIR="$work/locks" \
  valgrind --tool=callgrind --callgrind-out-file="$out" "$binary" "$@" \
  >"$work/run.out" 2>"$work/run.err" || status=$?
if [ "$status" -ne 0 ]; then
  echo "count-units: the run ended with status $status:" >&2
  grep -v '^==' "$work/run.err" >&2 || true
fi

# Ids "(n) name" are defined on first use, by any of fl= fi= fe= cfl= cfi=
# (and fn= cfn= for functions); a bare "(n)" refers back to one.
awk -v src="$root/src/" '
  function resolve(kind, text,   id, name) {
    if (match(text, /^\([0-9]+\)/)) {
      id = substr(text, 2, RLENGTH - 2)
      name = substr(text, RLENGTH + 1)
      sub(/^ /, "", name)
      if (name != "") names[kind, id] = name
      return names[kind, id]
    }
    return text
  }
  function unit(file) {
    if (index(file, src) != 1) return ""
    file = substr(file, length(src) + 1)
    sub(/\.(cpp|h)$/, "", file)
    return file
  }
  function count(file,   u) {
    u = unit(file)
    if (u != "") units[u] = 1
    return u
  }
  /^fl=/ { current = resolve("file", substr($0, 4)); here = count(current); next }
  /^f[ie]=/ { count(resolve("file", substr($0, 4))); next }
  /^cf[il]=/ { resolve("file", substr($0, 5)); next }
  /^fn=/ {
    fn = resolve("fn", substr($0, 4))
    if (here != "" && !seen[here, fn]++) { functions[here] = functions[here] "\n    " fn; nfn++ }
    next
  }
  /^cfn=/ { resolve("fn", substr($0, 5)); next }
  END {
    n = 0
    for (u in units) list[++n] = u
    for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
    for (i = 1; i <= n; i++) print list[i] functions[list[i]]
    printf "%d units, %d functions under src/\n", n, nfn
  }
' "$out"
exit "$status"
