#!/usr/bin/env bash
# Runs the end-to-end suite with every process it starts under strace, and
# checks each system call made against the service unit's SystemCallFilter=
# as systemd expands it; fails when one would be refused.
#   tools/syscall-filter-check.sh [build-dir]     (default: build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/default}
command -v strace >/dev/null || { echo "syscall-filter-check: strace is not installed" >&2; exit 2; }
[[ -f $build/CMakeCache.txt ]] || cmake --preset default
cmake --build "$build" --target zorvek e2e_tests
unit=$build/packaging/zorvek@.service

work=$(mktemp -d /tmp/zorvek-syscalls-XXXXXX)
trap 'rm -rf "$work"' EXIT
# Some cases run zorvek as nobody, whose tracer writes here too.
chmod 1777 "$work"

# A group's calls, its nested groups' included.
expand() {
  if [[ $1 != @* ]]; then
    echo "$1"
    return
  fi
  local word
  systemd-analyze syscall-filter "$1" | tail -n +2 | awk '$1 !~ /^#/ && NF { print $1 }' |
    while read -r word; do expand "$word"; done
}

# The unit's assignments in order, as systemd merges them: the first one not
# starting with ~ makes an allow-list, later ones add to it, ~ ones take away.
allowed=$work/allowed
: >"$allowed"
mapfile -t filters < <(sed -n 's/^SystemCallFilter=//p' "$unit")
((${#filters[@]})) || { echo "syscall-filter-check: $unit has no SystemCallFilter=" >&2; exit 1; }
[[ ${filters[0]} != "~"* ]] || { echo "syscall-filter-check: $unit's filter is not an allow-list" >&2; exit 1; }
for filter in "${filters[@]}"; do
  if [[ -z $filter ]]; then
    : >"$allowed"
    continue
  fi
  deny=false
  [[ $filter == "~"* ]] && deny=true && filter=${filter#\~}
  for item in $filter; do expand "$item"; done | sort -u >"$work/items"
  if $deny; then
    comm -23 "$allowed" "$work/items" >"$work/next"
  else
    sort -u "$allowed" "$work/items" >"$work/next"
  fi
  mv "$work/next" "$allowed"
done

# The calls are what counts here, not the cases' timing, which strace
# slows: a case that fails under it is named, not fatal.
ZORVEK_E2E_TRACE_DIR=$work ctest --test-dir "$build" -R '^e2e\.' -j6 --timeout 180 >"$work/ctest.log" 2>&1 ||
  { echo "under strace, these cases failed (their calls are still checked):"; grep -E '^\s+[0-9]+ - ' "$work/ctest.log" || true; }

traces=("$work"/run-*)
[[ -e ${traces[0]} ]] || { echo "syscall-filter-check: no run was traced" >&2; exit 1; }
# Only what the unit itself runs counts: the tool and its ExecStart's shell
# and tail. The harness's own helpers (unshare and mount, which take /proc
# away from one case) never run under the unit.
unit_programs="zorvek bash tail"
awk -v programs="$unit_programs" '
  BEGIN { n = split(programs, list, " "); for (i = 1; i <= n; ++i) runs[list[i]] = 1 }
  FNR == 1 { program = "" }
  /^execve\("[^"]+".*= 0$/ {
    path = $0; sub(/^execve\("/, "", path); sub(/".*/, "", path)
    program = path; sub(/.*\//, "", program)
  }
  program in runs && match($0, /^(<\.\.\. )?[a-z_0-9]+(\(| resumed>)/) {
    call = substr($0, RSTART, RLENGTH); sub(/^<\.\.\. /, "", call); sub(/( resumed>|\()$/, "", call)
    print call
  }' "${traces[@]}" | sort -u >"$work/made"
[[ -s $work/made ]] || { echo "syscall-filter-check: no run of $unit_programs was traced" >&2; exit 1; }
# Calls that only some runs make, those that tell a service manager how the
# run goes: the check vouches for them only while the suite still reaches them.
for call in socket sendto getpid; do
  grep -qx "$call" "$work/made" || { echo "syscall-filter-check: no traced run made $call" >&2; exit 1; }
done
programs=$(grep -hoE '^execve\("[^"]+".*= 0$' "${traces[@]}" | sed 's/^execve("//; s/".*$//' | xargs -n1 basename | sort -u | tr '\n' ' ')
refused=$(comm -23 "$work/made" "$allowed")
echo "syscall-filter-check: ${#traces[@]} processes ($programs) traced; $unit_programs made" \
  "$(wc -l <"$work/made") distinct system calls; the unit allows $(wc -l <"$allowed")"
if [[ -n $refused ]]; then
  echo "refused by the unit's filter: $(tr '\n' ' ' <<<"$refused")"
  exit 1
fi
echo "every one is allowed: $(tr '\n' ' ' <"$work/made")"
