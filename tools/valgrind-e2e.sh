#!/usr/bin/env bash
# Runs the end-to-end suite's main cases with zorvek under valgrind, memory
# errors and leaks both counted; fails when any run reports one.
#   tools/valgrind-e2e.sh [build-dir [ctest options...]]   (default: build/default)
# e.g. tools/valgrind-e2e.sh build/default --repeat until-fail:5
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/default}
shift $(($# > 0 ? 1 : 0))
command -v valgrind >/dev/null || { echo "valgrind-e2e: valgrind is not installed" >&2; exit 2; }
[[ -f $build/CMakeCache.txt ]] || cmake --preset default
cmake --build "$build" --target zorvek e2e_tests

work=$(mktemp -d /tmp/zorvek-valgrind-XXXXXX)
trap 'rm -rf "$work"' EXIT
# Some cases run zorvek as nobody, which must reach the wrapper, the binary
# and the suppressions and write its log, wherever the build tree is (a
# clone under a 0700 home directory is out of its reach).
chmod 1777 "$work"
mkdir -m 755 "$work/bin"
binary=$work/bin/zorvek
suppressions=$work/bin/valgrind-e2e.supp
cp "$build/src/zorvek" "$binary"
cp tools/valgrind-e2e.supp "$suppressions"
chmod 755 "$binary"
chmod 644 "$suppressions"

# The suite starts whatever ZORVEK_E2E_BINARY names. Errors also show in the
# exit status, but a case that expects status 1 cannot tell, so every log
# is read afterwards too.
# The log goes to a descriptor opened here, high enough that a standard
# stream the case closed stays closed: valgrind opens a --log-file at the
# lowest free one, which a run with standard input closed would then read.
# Appended to: a busy machine soon deals out a pid again, and a later run
# must not wipe an earlier one's errors.
cat >"$work/zorvek" <<WRAPPER
#!/bin/sh
exec valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \\
  --suppressions="$suppressions" --log-fd=9 "$binary" "\$@" 9>>"$work/run.\$\$.log"
WRAPPER
chmod +x "$work/zorvek"

# Left out: cases whose outcome rests on where in a second the port opens
# (the first line timed against the start, no line before an early end, a
# local-time change planned a few seconds after the start),
# which valgrind's second or so of start-up moves; the stalled write and
# the stop during one, timed against the write's 2 s bound from the second
# after the open, which valgrind's slower start may let pass; the killed run, whose
# valgrind cannot write its summary; the fatal signals sent from
# outside, some of which valgrind drops (with or without a handler); the
# file-size limit, which valgrind's own log meets first; the descriptor
# limit, which valgrind's own files meet first; job control,
# since a process under valgrind does not stop on SIGTSTP or the others; the run
# without /proc, where valgrind itself cannot start; the data limits,
# which valgrind's own start-up meets first; the stalled first line,
# timed against the start; and the zone's file that stalls: valgrind runs
# one thread at a time, and with the zone's thread held in its stat no line
# comes after the stall under it (its lock is not let go through that call).
excluded=(
  '^e2e\.TimeLines\.'
  '^e2e\.Changes/LocalTimeChange\.'
  '^e2e\.Speeds/'
  '^e2e\.Signals/StopSignals\..*/TermBeforeTheFirstLine( |$)'
  '^e2e\.FarEnd\.NotReadingIs24WithinTheWritesBoundAndNothingPartial$'
  '^e2e\.FarEnd\.StopSignalDuringAStalledWriteEndsIn24WithinTheBound$'
  '^e2e\.DeviceErrors\.AKilledRunDoesNotKeepTheNextUserOut$'
  '^e2e\.Signals/FatalSignals\.'
  '^e2e\.DeviceSwap\.WithoutProcThePortIsRefusedUnopened$'
  '^e2e\.FileSizeLimit\.'
  '^e2e\.DeviceErrors\.TooFewDescriptorsAreToldAsALimitNotAsAMissingAdapter$'
  '^e2e\.JobControl\.'
  '^e2e\.FatalErrors\.NoStorageAtAnyStepIsError7$'
  '^e2e\.FatalErrors\.WordsWithoutStorageForThemAreError7$'
  '^e2e\.SharedLine\.AStallPastASecondLosesNoSecond$'
  '^e2e\.Signals/StoppedByHand\.'
  '^e2e\.Writes/StoppedByAWriteFromTheBackground\.'
  '^e2e\.MachineZone\.AZoneFileThatStallsNeverHoldsTheRun$'
)
excluded=$(IFS='|'; echo "${excluded[*]}")

status=0
ZORVEK_E2E_BINARY="$work/zorvek" ctest --test-dir "$build" -R '^e2e\.' -E "$excluded" -j8 --timeout 120 \
  --output-on-failure "$@" || status=1

runs=$(cat "$work"/run.*.log 2>/dev/null | grep -c 'ERROR SUMMARY' || true)
bad=$(grep -lE 'ERROR SUMMARY: [1-9]' "$work"/run.*.log 2>/dev/null || true)
if [[ -n $bad ]]; then
  for log in $bad; do
    echo "== $log"
    cat "$log"
  done
  status=1
fi
echo "valgrind-e2e: $runs runs under valgrind, $(wc -w <<<"$bad") with errors"
exit "$status"
