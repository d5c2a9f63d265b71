#!/usr/bin/env bash
# Runs the package under a real systemd: boots a Debian 12 container with
# systemd-nspawn, installs the package in it, uses it, checks on a pty that
# the example bridge makes what the units promise, and purges it. The host's
# own packages are never touched. Prints each check and its result, and what
# it could not check and why; fails on any failed check, and when the
# machine lacks what it needs (it never passes by skipping).
#   tools/systemd-container-test.sh PACKAGE.deb [WORK_DIR]   (as root)
# WORK_DIR (default build/systemd-container) keeps the container's root file
# system as a tarball between runs; each run unpacks a fresh copy of it.
# ZORVEK_E2E_TESTS may name a built e2e_tests, whose service unit cases then
# run inside against the installed unit and binary.
set -euo pipefail
trap 'echo "systemd-container-test: stopped at line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/.."
started=$EPOCHREALTIME

deb=${1:?usage: tools/systemd-container-test.sh PACKAGE.deb [WORK_DIR]}
work=${2:-build/systemd-container}
suite=bookworm
includes=systemd,systemd-sysv,dbus,socat,python3,procps,util-linux,libpam-systemd,man-db

cannot_run() {
  echo "systemd-container-test: cannot run: $*" >&2
  exit 1
}
((EUID == 0)) || cannot_run "needs root (systemd-nspawn boots the container)"
for tool in mmdebstrap systemd-nspawn nsenter; do
  command -v "$tool" >/dev/null || cannot_run "$tool is not installed (apt-get install mmdebstrap systemd-container util-linux)"
done
[[ -r $deb ]] || cannot_run "no package at $deb"

passed=0
failed=0
unchecked=()
section() { printf '== %s\n' "$*"; }
pass() {
  printf 'ok    %s\n' "$*"
  passed=$((passed + 1))
}
fail() {
  printf 'FAIL  %s\n' "$*"
  failed=$((failed + 1))
}
# Reports a check: the command's success passes it.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
seconds_since() { awk -v from="$1" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.2f", to - from }'; }
# Polls COMMAND until it succeeds, for at most SECONDS.
wait_until() {
  local bound=$1 deadline
  shift
  deadline=$(awk -v now="$EPOCHREALTIME" -v b="$bound" 'BEGIN { printf "%d", now + b }')
  until "$@"; do
    ((${EPOCHREALTIME%.*} < deadline)) || return 1
    sleep 0.1
  done
}

# The container's root, made once for this suite, package list and the
# host's apt sources.
mkdir -p "$work"
work=$(realpath "$work")
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -s $file ]] && sources+=("$file")
done
((${#sources[@]})) || cannot_run "the host has no apt sources"
key=$( (echo "$suite $includes" && cat "${sources[@]}") | sha256sum | cut -c1-16)
tarball=$work/$suite-$key.tar
section "the container's root file system"
if [[ -s $tarball ]]; then
  echo "kept from an earlier run: $tarball"
else
  began=$EPOCHREALTIME
  rm -f "$work"/"$suite"-*.tar
  mmdebstrap --quiet --format=tar --variant=minbase --include="$includes" "$suite" "$tarball.part" "${sources[@]}"
  mv "$tarball.part" "$tarball"
  echo "made with mmdebstrap from ${sources[*]} in $(seconds_since "$began") s: $tarball"
fi
root=$work/root
rm -rf "$root"
mkdir "$root"
tar --numeric-owner -xpf "$tarball" -C "$root"
cp "$deb" "$root/var/tmp/zorvek.deb"
e2e_tests=${ZORVEK_E2E_TESTS:-}
[[ -z $e2e_tests ]] || cp "$e2e_tests" "$root/var/tmp/e2e_tests"

name=zorvek-test-$$
console=$work/console.log
nspawn=
init=
parent_cgroup=none
nspawn_ended() { ! kill -0 "$nspawn" 2>/dev/null; }
init_ended() { ! init_lives; }
init_lives() { [[ -e /proc/$init && $(awk '{ print $3 }' "/proc/$init/stat" 2>/dev/null) != Z ]]; }
stop_container() {
  if [[ -n $nspawn ]] && kill -0 "$nspawn" 2>/dev/null; then
    # nspawn asks the container's systemd to power off.
    kill -TERM "$nspawn"
    wait_until 60 nspawn_ended || kill -KILL "$nspawn"
  fi
  [[ -z $nspawn ]] || wait "$nspawn" 2>/dev/null || true
  # A killed nspawn leaves its container running.
  if [[ -n $init ]] && init_lives; then
    kill -KILL "$init"
    wait_until 10 init_ended || echo "left behind: the container's init, process $init" >&2
  fi
  # nspawn leaves its two cgroups beside its own in every hierarchy.
  if [[ $parent_cgroup != none ]]; then
    local mount group
    while read -r mount; do
      for group in payload supervisor; do
        [[ -d $mount$parent_cgroup/$group ]] || continue
        find "$mount$parent_cgroup/$group" -depth -type d -exec rmdir {} + 2>/dev/null || true
        [[ ! -d $mount$parent_cgroup/$group ]] || echo "left behind: the cgroup $mount$parent_cgroup/$group" >&2
      done
    done < <(findmnt -rn -t cgroup,cgroup2 -o TARGET)
  fi
  rm -rf "/run/systemd/nspawn/propagate/$name" "$root"
}
trap stop_container EXIT

section "boot"
began=$EPOCHREALTIME
SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=1 systemd-nspawn -D "$root" -M "$name" -b --register=no --keep-unit \
  --console=read-only --private-network --capability=CAP_BPF,CAP_NET_ADMIN --system-call-filter=bpf \
  </dev/null >"$console" 2>&1 &
nspawn=$!
# nspawn's child becomes the container's systemd by exec.
container_init() { init=$(pgrep -P "$nspawn" -x systemd) && [[ -n $init ]]; }
wait_until 30 container_init || { tail -20 "$console"; cannot_run "the container's init did not start"; }
parent_cgroup=$(sed -n 's/^0:://p' "/proc/$nspawn/cgroup")
parent_cgroup=${parent_cgroup%/*}

# A command inside the container, with its own bound.
inside() { nsenter -t "$init" -a env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 timeout 60 "$@"; }
prop() { inside systemctl show -P "$2" "$1"; }
absent() { ! inside test -e "$1"; }
# The manager's socket comes first; then it tells when the boot is done.
wait_until 30 inside test -S /run/systemd/private || true
state=$(inside systemctl is-system-running --wait || true)
if [[ $state == running || $state == degraded ]]; then
  pass "systemd $(inside systemctl --version | head -1 | cut -d' ' -f2) booted in $(seconds_since "$began") s: $state"
else
  tail -20 "$console"
  cannot_run "the container did not boot: $state"
fi
[[ $state == running ]] || inside systemctl --failed --no-legend
# At this level the manager logs every main process's exit status.
inside systemd-analyze log-level debug

section "the package"
if inside apt-get install -y -q /var/tmp/zorvek.deb >"$work/install.log" 2>&1; then
  pass "installed: $(inside dpkg-query -W -f='${Package} ${Version}' zorvek)"
else
  cat "$work/install.log"
  cannot_run "the package did not install"
fi

section "the package in use"
help=$(inside zorvek '/?')
check "zorvek '/?': ${help%%$'\n'*}" grep -q '^ZORVEK V1.0 ' <<<"$help"
for page in zorvek zorvek-monitor; do
  text=$(inside env MANPAGER=cat man "$page" 2>/dev/null)
  check "man $page: $(grep -m1 -E "^ *$page +- " <<<"$text" | tr -s " ")" grep -qE "^ *$page +- " <<<"$text"
done
inside sh -c 'cd /tmp && zorvek-monitor -- /N2' >"$work/monitor-quick.log" 2>&1 || true
sed 's/^/    /' "$work/monitor-quick.log"
check "zorvek-monitor -- /N2: every line right" \
  grep -q 'wrong seconds: 0, skipped seconds: 0, doubled seconds: 0' "$work/monitor-quick.log"
adapter=zorvek@$(inside systemd-escape --path /dev/ttyUSB0).service
verify() {
  local verified
  verified=$(inside systemd-analyze verify "$1" 2>&1) || true
  check "systemd-analyze verify $1: ${verified:-no finding}" test -z "$verified"
}
verify "$adapter"
# An instance, not the template: the template's %f is /i, which drops
# DeviceAllow= and so measures another unit.
exposure=$(inside systemd-analyze security --offline=true "$adapter" 2>/dev/null |
  sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
check "systemd-analyze security --offline=true $adapter: exposure $exposure (1.0 at most)" \
  awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 1.0) }'
if [[ -n $e2e_tests ]]; then
  if inside env ZORVEK_E2E_UNIT=/lib/systemd/system/zorvek@.service ZORVEK_E2E_BINARY=/usr/bin/zorvek \
    /var/tmp/e2e_tests --gtest_filter='ServiceUnit.*' >"$work/service-unit.log" 2>&1; then
    pass "the service unit's end-to-end cases, against the installed unit: $(grep -E '^\[  PASSED  \]' "$work/service-unit.log")"
  else
    cat "$work/service-unit.log"
    fail "the service unit's end-to-end cases, against the installed unit"
  fi
else
  unchecked+=("the service unit's end-to-end cases: ZORVEK_E2E_TESTS names no e2e_tests")
fi

section "a real adapter's instance keeps its device"
check "$adapter: from $(prop "$adapter" FragmentPath), BindsTo=$(prop "$adapter" BindsTo)" \
  test "$(prop "$adapter" FragmentPath) $(prop "$adapter" BindsTo)" = \
  "/lib/systemd/system/zorvek@.service $(inside systemd-escape --path --suffix=device /dev/ttyUSB0)"

# The example bridge, its far end a second pty, ttyFAR, where the
# calculator would be; the tool's end, ttyCALC, belongs to the group dialout.
section "the example bridge, installed as its comment says"
inside cp /usr/share/doc/zorvek/examples/zorvek-bridge@.service /etc/systemd/system/
line=zorvek-bridge@$(inside systemd-escape --path /dev/ttyCALC).service
unit=zorvek-pty@$(inside systemd-escape --path /dev/ttyCALC).service
# A bridge of the instance NAME whose ExecStart is given: socat's, or none.
bridge_dropin() {
  inside mkdir -p "/etc/systemd/system/zorvek-bridge@$1.service.d"
  inside sh -c "cat >/etc/systemd/system/zorvek-bridge@$1.service.d/test.conf"
}
printf '%s\n' '[Service]' 'Environment=BRIDGE_FAR_END=pty,raw,echo=0,link=/dev/ttyFAR' | bridge_dropin dev-ttyCALC
inside systemctl daemon-reload
verify "$unit"
start_pair() {
  inside systemctl start "$line" && wait_until 10 inside test -c /dev/ttyCALC -a -c /dev/ttyFAR
}
check "$line makes /dev/ttyCALC and /dev/ttyFAR" start_pair
found=$(inside stty -F /dev/ttyCALC -g)
echo "the tool's end as found: $found"

section "the adapter's unit on a pty"
pty_adapter=zorvek@$(inside systemd-escape --path /dev/ttyCALC).service
device=$(inside systemd-escape --path --suffix=device /dev/ttyCALC)
# Without udev in the container the device unit cannot start, and the start
# fails at once; on a host it would wait for a device that never comes.
if refusal=$(inside systemctl start "$pty_adapter" 2>&1); then
  fail "$pty_adapter started, though $device is not there"
else
  check "$pty_adapter does not start, its $device not there: ${refusal%%$'\n'*}" grep -q dependency <<<"$refusal"
fi
inside systemctl reset-failed "$pty_adapter" 2>/dev/null || true
check "$unit is bound to its bridge: BindsTo=$(prop "$unit" BindsTo), After= has $line" \
  test "$(prop "$unit" BindsTo)" = "$line" -a -n "$(prop "$unit" After | grep -w "$line")"

section "start"
began=$EPOCHREALTIME
if inside systemctl start "$unit"; then
  took=$(seconds_since "$began")
  pid=$(prop "$unit" MainPID)
  active=$(prop "$unit" ActiveState)
  check "systemctl start returned after READY, in $took s: $active, main process $pid" test "$active" = active
else
  fail "systemctl start $unit: $(prop "$unit" StatusText)"
  pid=
fi

section "the status, each second"
status_sent() { status=$(prop "$unit" StatusText) && [[ $status =~ ^([0-9]+)\ sent,\ last\ [\ 0-9.]+,\ clock ]]; }
if wait_until 5 status_sent; then
  first=$status
  changed() { status_sent && [[ $status != "$first" ]]; }
  if wait_until 3 changed; then
    pass "Status: \"$first\", then \"$status\""
  else
    fail "Status: stayed \"$first\""
  fi
else
  fail "Status: \"$status\", not a count of lines"
fi
inside systemctl status --no-pager "$unit" | grep 'Status:' || true

section "the lines on the wire, judged by zorvek-monitor against the clock"
inside zorvek-monitor --device /dev/ttyFAR --baud 9600 --lines 5 >"$work/monitor.log" 2>&1 || true
sed 's/^/    /' "$work/monitor.log"
check "5 lines, every one right" \
  grep -qzE 'summary: 5 lines.*wrong seconds: 0, skipped seconds: 0, doubled seconds: 0' "$work/monitor.log"

section "the sandbox, as /proc shows the main process"
if [[ -n $pid ]]; then
  proc_status=$(inside cat "/proc/$pid/status")
  field() { awk -v f="$1:" '$1 == f { $1 = ""; sub(/^ /, ""); print }' <<<"$proc_status"; }
  check "seccomp filter: Seccomp $(field Seccomp)" test "$(field Seccomp)" = 2
  check "no new privileges: NoNewPrivs $(field NoNewPrivs)" test "$(field NoNewPrivs)" = 1
  caps=$(field CapEff)/$(field CapPrm)/$(field CapBnd)/$(field CapAmb)
  check "no capabilities: effective/permitted/bounding/ambient $caps" \
    test "$caps" = 0000000000000000/0000000000000000/0000000000000000/0000000000000000
  dialout=$(inside getent group dialout | cut -d: -f3)
  check "a user of its own ($(field Uid | cut -f1)) in the dialout group ($dialout): Groups $(field Groups)" \
    grep -qw "$dialout" <<<"$(field Groups)"
  sched=$(inside chrt -p "$pid" | sed 's/.*: //' | paste -sd' ')
  check "real-time priority: $sched" test "$sched" = "SCHED_FIFO 1"
  # A process moved into the unit's cgroup meets its device policy: the pty
  # (every pty is allowed) opens, /dev/net/tun does not.
  cgroup_mount=$(findmnt -rn -t cgroup2 -o TARGET | head -1)
  unit_cgroup=$cgroup_mount$parent_cgroup/payload$(prop "$unit" ControlGroup)
  opens=$(bash -c "echo \$\$ >'$unit_cgroup/cgroup.procs' && exec nsenter -t $init -a sh -c \
    '(exec 3<>/dev/ttyCALC) 2>/dev/null && echo pty; (exec 4<>/dev/net/tun) 2>/dev/null && echo tun; true'" | paste -sd' ')
  check "DevicePolicy=closed: in the unit's cgroup the pty opens and /dev/net/tun does not ($opens)" test "$opens" = pty
fi

section "the lock file"
lock_text() { inside cat "/run/lock/LCK..$1" 2>/dev/null; }
if [[ -n $pid ]]; then
  check "/run/lock/LCK..ttyCALC names the main process: \"$(lock_text ttyCALC | tr -d '\n')\"" \
    test "$(lock_text ttyCALC)" = "$(printf '%10d' "$pid")"
  pts=$(inside readlink -f /dev/ttyCALC)
  check "and the device's own name, $pts: LCK..${pts##*/}" test "$(lock_text "${pts##*/}")" = "$(printf '%10d' "$pid")"
fi

# What one run of the unit logged, the manager's lines about it included,
# and how its main process ended: an instance that ends well is unloaded at
# once, and its exit status with it.
run_id() { prop "$unit" InvocationID; }
run_log() { inside journalctl -q -o cat _SYSTEMD_INVOCATION_ID="$1" + INVOCATION_ID="$1"; }
logged_exit() {
  exit_line=$(run_log "$1" | sed -n 's/.*Main process exited, \([^ ]* [^ ]*\).*/\1/p' | tail -1)
  [[ -n $exit_line ]]
}
ending() {
  exit_line=
  wait_until 5 logged_exit "$1" || true
  echo "${exit_line:-no exit logged}"
}
section "the watchdog, the main process frozen with SIGSTOP"
if [[ -n $pid ]]; then
  run=$(run_id)
  inside kill -STOP "$pid"
  began=$EPOCHREALTIME
  restarting() { [[ $(prop "$unit" SubState) == auto-restart ]]; }
  if wait_until 30 restarting; then
    took=$(seconds_since "$began")
    check "killed after $took s (WatchdogSec=$(prop "$unit" WatchdogUSec)), result $(prop "$unit" Result): $(ending "$run")" \
      test "$(prop "$unit" Result)" = watchdog
    check "the pty's settings are as found" test "$(inside stty -F /dev/ttyCALC -g)" = "$found"
    check "no lock file is left" absent /run/lock/LCK..ttyCALC
  else
    fail "no watchdog kill within 30 s: $(prop "$unit" ActiveState) $(prop "$unit" SubState)"
  fi
  restarted() { [[ $(prop "$unit" ActiveState) == active && $(prop "$unit" MainPID) != "$pid" ]]; }
  if wait_until 20 restarted; then
    pass "restarted after $(seconds_since "$began") s: main process $(prop "$unit" MainPID), restarts $(prop "$unit" NRestarts)"
  else
    fail "not restarted: $(prop "$unit" ActiveState) $(prop "$unit" SubState)"
  fi
fi

section "stop"
run=$(run_id)
began=$EPOCHREALTIME
inside systemctl stop "$unit"
took=$(seconds_since "$began")
exit_text=$(ending "$run")
check "stopped in $took s: $exit_text" test "$exit_text" = "code=exited, status=0/SUCCESS"
check "the pty's settings are as found" test "$(inside stty -F /dev/ttyCALC -g)" = "$found"
check "no lock file is left" absent /run/lock/LCK..ttyCALC

# A start that must fail at once, the cause in its status.
refused_start() {
  local what=$1 instance=$2 cause=$3 took status
  began=$EPOCHREALTIME
  if inside systemctl start "$instance" 2>/dev/null; then
    fail "$what: the start succeeded"
  else
    took=$(seconds_since "$began")
    status=$(prop "$instance" StatusText)
    check "$what: failed in $took s, Status: \"$status\"" grep -qF -- "$cause" <<<"$status"
  fi
  inside systemctl stop "$instance"
  inside systemctl reset-failed "$instance" 2>/dev/null || true
}
section "starts refused at once"
# A bridge that is up but has made no pty.
printf '%s\n' '[Service]' 'Type=oneshot' 'RemainAfterExit=yes' 'ExecStart=' 'ExecStart=/bin/true' | bridge_dropin dev-ttyNONE
inside systemctl daemon-reload
refused_start "a missing device" "zorvek-pty@$(inside systemd-escape --path /dev/ttyNONE).service" "does not exist"

inside systemd-run -q --collect --unit=calc-holder sleep 600
holder=$(prop calc-holder.service MainPID)
inside sh -c "printf '%10d\n' $holder >/run/lock/LCK..ttyCALC"
refused_start "a lock file of a live process" "$unit" "process $holder (sleep) holds its lock file"
inside rm -f /run/lock/LCK..ttyCALC
inside systemctl stop calc-holder

inside systemd-run -q --collect --unit=calc-holder flock /dev/ttyCALC sleep 600
flocked() { ! inside flock -n /dev/ttyCALC true; }
wait_until 10 flocked || fail "flock did not take /dev/ttyCALC"
refused_start "a process that holds the device's lock" "$unit" "holds its lock"
inside systemctl stop calc-holder

# A bridge that makes its pty for root alone.
printf '%s\n' '[Service]' 'ExecStart=' 'ExecStart=/usr/bin/socat pty,raw,echo=0,link=%f pty,raw,echo=0' |
  bridge_dropin dev-ttyNOPERM
inside systemctl daemon-reload
noperm=$(inside systemd-escape --path /dev/ttyNOPERM)
inside systemctl start "zorvek-bridge@$noperm.service"
wait_until 10 inside test -c /dev/ttyNOPERM || fail "no /dev/ttyNOPERM"
echo "the tool's end of the second pair: $(inside stat -L -c '%A %U:%G' /dev/ttyNOPERM)"
refused_start "a device the dialout group may not open" "zorvek-pty@$noperm.service" "permission denied"
inside systemctl stop "zorvek-bridge@$noperm.service"

section "a counted drop-in (the README's form, /N3)"
dropin=/etc/systemd/system/$unit.d
inside mkdir -p "$dropin"
inside sh -c "printf '%s\n' '[Service]' 'ExecStart=' \"ExecStart=/bin/bash -c 'exec /usr/bin/zorvek /B9600 /N3 < <(exec tail -f /dev/null)'\" >$dropin/count.conf"
inside systemctl daemon-reload
began=$EPOCHREALTIME
inside systemctl start "$unit"
run=$(run_id)
# Ended, and either left so or waiting for its restart.
ended() { [[ $(prop "$unit" ActiveState) =~ ^(inactive|failed)$ || $(prop "$unit" SubState) == auto-restart ]]; }
if wait_until 15 ended; then
  took=$(seconds_since "$began")
  exit_text=$(ending "$run")
  state="$(prop "$unit" ActiveState) $(prop "$unit" SubState)"
  check "ended after $took s: $exit_text; $state, no restart waiting" \
    test "$exit_text $state" = "code=exited, status=0/SUCCESS inactive dead"
else
  fail "still running after 15 s"
fi
inside rm -r "$dropin"
inside systemctl daemon-reload

# The bridge ends, stopped or killed: the pty and its link go, and the run
# with them, stopped by the manager rather than left to restart.
bridge_ends() {
  local how=$1 run
  shift
  start_pair || fail "no pair"
  inside systemctl start "$unit"
  wait_until 5 status_sent || true
  run=$(run_id)
  began=$EPOCHREALTIME
  inside "$@"
  if wait_until 15 ended; then
    took=$(seconds_since "$began")
    exit_text=$(ending "$run")
    # Past the unit's RestartSec=, no start of it is waiting or begun.
    restarts=$(prop "$unit" NRestarts)
    starts=0
    for ((i = 0; i < 40; i++)); do
      [[ $(prop "$unit" ActiveState) =~ ^(inactive|failed)$ ]] || starts=$((starts + 1))
      sleep 0.2
    done
    check "$how: $unit ended after $took s ($exit_text), then $(prop "$unit" ActiveState) for 8 s, restarts $restarts" \
      test "$starts $restarts" = "0 0"
  else
    fail "$how: $unit still $(prop "$unit" ActiveState) $(prop "$unit" SubState) 15 s after"
  fi
  inside systemctl reset-failed "$unit" "$line" 2>/dev/null || true
}
section "the bridge ends"
bridge_ends "the bridge stopped" systemctl stop "$line"
bridge_ends "the bridge killed" systemctl kill -s KILL "$line"
tagged=$(inside journalctl -q -o short -t zorvek -n 1)
check "the journal names the tool (SyslogIdentifier=$(prop "$unit" SyslogIdentifier)): ${tagged:-no line tagged zorvek}" \
  test -n "$tagged"

section "the package removed while the unit runs, then purged"
start_pair || fail "no new pair"
inside systemctl start "$unit"
run=$(run_id)
inside apt-get remove -y -q zorvek >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "apt-get remove zorvek"; }
exit_text=$(ending "$run")
check "stopped by the removal: $(prop "$unit" ActiveState), $exit_text" \
  test "$(prop "$unit" ActiveState), $exit_text" = "inactive, code=exited, status=0/SUCCESS"
check "/usr/bin/zorvek is gone" absent /usr/bin/zorvek
# Instances enabled as systemctl enable would, whose links the purge drops.
wants=/etc/systemd/system/multi-user.target.wants
inside mkdir -p "$wants"
inside ln -sf /lib/systemd/system/zorvek@.service "$wants/$adapter"
inside ln -sf /lib/systemd/system/zorvek-pty@.service "$wants/$unit"
inside apt-get purge -y -q zorvek >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt-get purge zorvek"; }
check "purged: the enablement links $adapter and $unit are gone" inside test ! -L "$wants/$adapter" -a ! -L "$wants/$unit"
check "zorvek is no longer known to dpkg" bash -c "! nsenter -t $init -a dpkg -L zorvek >/dev/null 2>&1"
mapfile -t files < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
left=()
for file in "${files[@]}"; do inside test -e "$file" && left+=("$file"); done
check "none of its ${#files[@]} files is left${left:+: ${left[*]}}" test ${#left[@]} = 0

unchecked+=("DeviceAllow=%f itself: DevicePolicy=closed allows every pty, so a pty instance opens with or without it")
unchecked+=("BindsTo= on a real adapter's device unit (a stop when it is unplugged, a start by udev's SYSTEMD_WANTS): the container has no adapter and no udev")
section "not checked, and why"
printf -- '- %s\n' "${unchecked[@]}"

section "the container's test took $(seconds_since "$started") s"
echo "container: $passed passed, $failed failed"
((failed == 0))
