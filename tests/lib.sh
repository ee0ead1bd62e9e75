#!/bin/bash
# Sourced by the end-to-end tests, with the build directory as the first argument: what a test
# needs (a missing tool fails it: a skip would hide a test that never ran), a temporary drive C,
# sample installations, running the built programs with no terminal, tmux panes, and the
# assertions.
set -u
BUILD=$(cd "${1:?build directory}" 2>/dev/null && pwd)
TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
failures=0

# need_built VAR NAME: VAR is the built program NAME; a test cannot pass without it.
need_built() {
  printf -v "$1" '%s' "$BUILD/$2"
  [ -x "${!1}" ] || { echo "FAIL: ${!1} not built"; exit 1; }
}

# project_version: the version the build was configured with, from the project's one place of it.
project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt"; }

# need_command TOOL [NOTE]: fails the test when TOOL is not installed.
need_command() {
  command -v "$1" >/dev/null || { echo "FAIL: $1 not installed${2:+ $2} (make test installs it as root)"; exit 1; }
}

# need_python: PY is python3; the system's starts faster than a version manager's shim.
need_python() {
  PY=$(command -v /usr/bin/python3 || command -v python3) || { echo "FAIL: python3 not installed"; exit 1; }
}

# A faketime run that was killed leaves its shared-memory files, and a later process that gets
# the same PID then fails in faketime ("sem_open: File exists"): those of dead PIDs go first.
sweep_faketime() {
  local f pid
  for f in /dev/shm/faketime_shm_* /dev/shm/sem.faketime_sem_*; do
    [ -e "$f" ] || continue
    pid=${f##*_}
    [[ $pid =~ ^[0-9]+$ ]] && ! kill -0 "$pid" 2>/dev/null && rm -f "$f"
  done
  return 0
}
sweep_faketime

# temp_root [CLEANUP]: ROOT is a new temporary directory; on exit CLEANUP runs, then ROOT goes.
temp_root() {
  ROOT=$(mktemp -d)
  ROOT_CLEANUP=${1:-:}
  trap 'eval "$ROOT_CLEANUP"; rm -rf "$ROOT"' EXIT
}

# install_sample [make_sample.py options]: a fresh sample installation on drive C (DRIVE_C,
# default $ROOT): home C:\CRON with Cronella.opt and 170-byte Cronella.cfg records, nodes in
# C:\PCB\NODEn with 198-line PCBoard.dat.
install_sample() { "$PY" "$TESTS/make_sample.py" "${DRIVE_C:-$ROOT}" "$@"; }

# soak_install: the soak's tools (cronella, faketime, python, the Europe/Berlin zone) and a
# sample installation of five nodes.
soak_install() {
  need_built CRONELLA_BIN cronella
  need_command faketime
  need_python
  [ -f /usr/share/zoneinfo/Europe/Berlin ] || { echo "FAIL: no Europe/Berlin zone (Debian package tzdata)"; exit 1; }
  temp_root
  install_sample --nodes 5
}

# make_cfg DOSDIR RECORDS [BYTES]: ROOT/DOSDIR/Cronella.cfg of RECORDS 170-byte records for
# nodes 1.., node n in C:\PCB\NODEn with 14:30 at offset 54; BYTES cuts it to that length.
make_cfg() {
  "$PY" - "$ROOT" "$1" "$2" "${3:-}" <<'EOF'
import os, sys
root, home, records, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
data = b''
for n in range(1, records + 1):
    rec = b'\0\0\0\0' + ('C:\\PCB\\NODE%d' % n).encode().ljust(50) + b'14:30'
    data += rec.ljust(170, b' ')
if size:
    data = (data * 2 + b' ' * int(size))[:int(size)]
d = os.path.join(root, home)
os.makedirs(d, exist_ok=True)
open(os.path.join(d, 'Cronella.cfg'), 'wb').write(data)
EOF
}

# make_board NODE EVENT SLIDE [LINES]: ROOT/PCB/NODEn/PCBoard.dat of LINES lines (198) with
# line 113 EVENT and line 116 SLIDE.
make_board() {
  "$PY" - "$ROOT" "$1" "$2" "$3" "${4:-198}" <<'EOF'
import os, sys
root, node, event, slide, count = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
lines = ['line %d' % n for n in range(1, count + 1)]
if count >= 113: lines[112] = event
if count >= 116: lines[115] = slide
d = os.path.join(root, 'PCB', 'NODE' + node)
os.makedirs(d, exist_ok=True)
open(os.path.join(d, 'PCBoard.dat'), 'wb').write(''.join(l + '\r\n' for l in lines).encode())
EOF
}

# run_built PROGRAM SPEC ARGS...: PROGRAM with no terminal at faketime SPEC, drive C being
# DRIVE_C (default $ROOT), run in C's root or its subdirectory CWD, under timeout TIMEOUT (120).
# CRONELLA is CRON_VAR (default C:\CRON; "-" leaves it unset), CRONELLA_KEYS is KEYS, and
# EXTRA_ENV adds NAME=value words. Sets OUT (stdout and stderr) and RC.
run_built() {
  local program=$1 spec=$2 c=${DRIVE_C:-$ROOT}
  shift 2
  local -a vars=(CRONELLA_DRIVES="C=$c" CRONELLA_KEYS="${KEYS-}")
  if [ "${CRON_VAR-}" = - ]; then
    vars=(-u CRONELLA "${vars[@]}")
  else
    vars+=(CRONELLA="${CRON_VAR-C:\\CRON}")
  fi
  # EXTRA_ENV is split into words on purpose.
  # shellcheck disable=SC2086
  OUT=$(cd "$c/${CWD-}" && env "${vars[@]}" ${EXTRA_ENV-} timeout "${TIMEOUT:-120}" \
        faketime -f "$spec" "$program" "$@" </dev/null 2>&1)
  RC=$?
}

# as_user USER CMD...: CMD as USER, with that user's groups and umask 022 (root only), as sudo
# -u runs it for a sysop.
as_user() {
  local user=$1
  shift
  setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups -- \
    sh -c 'umask 022; exec "$0" "$@"' "$@"
}

# run_cronella SPEC ARGS...: run_built with the built cronella (need_built CRONELLA_BIN cronella).
run_cronella() { run_built "$CRONELLA_BIN" "$@"; }

# explain: what a failed check shows after its name; a test may define its own.
explain() {
  echo "(rc $RC); output:"
  sed 's/^/    | /' <<<"$OUT"
}

# check NAME COMMAND...: runs the command; prints ok, or FAIL and what explain shows.
check() {
  local name=$1
  shift
  if "$@"; then
    echo "ok: $name"
  else
    echo -n "FAIL: $name "
    explain
    failures=$((failures + 1))
  fi
}
has() { grep -qF -- "$1" <<<"$OUT"; }
rc_is() { [ "$RC" = "$1" ]; }

# finish_tests: the count of failed checks, and the exit status to match.
finish_tests() {
  echo "$failures failure(s)"
  exit $((failures > 0))
}

# T ARGS...: tmux on the test's own server (socket in ROOT), never held up over 10 s.
T() { timeout 10 tmux -S "$ROOT/tmux.sock" -f /dev/null "$@"; }

# wait_for TEXT [SECONDS] [SESSION]: TEXT shows in SESSION's pane (default $CURRENT, or app)
# within SECONDS (10).
wait_for() {
  local end=$((SECONDS + ${2:-10}))
  while ((SECONDS < end)); do
    T capture-pane -p -t "${3:-${CURRENT:-app}}" 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# --- Programs in tmux panes ------------------------------------------------------------------
# CURRENT is the pane the checks look at. fail reports a failed check (the pane as it was at the
# first failure, since later ones follow from it more often than not) and the test goes on;
# FAILED is then 1. A pane's shell notes the program's status in ROOT/NAME.rc and then the
# terminal's modes in ROOT/NAME.stty.
FAILED=0
CURRENT=
fail() {
  echo "FAIL: $1"
  ((FAILED)) || T capture-pane -p -t "$CURRENT" 2>/dev/null | sed 's/^/    | /'
  FAILED=1
}
screen() { T capture-pane -p -t "$CURRENT"; }
row() { screen | sed -n "$1p" | sed 's/ *$//'; }
# wait_end NAME: the program in pane NAME has ended and both its files are there (10 s at most).
wait_end() {
  local end=$((SECONDS + 10))
  while [ ! -s "$ROOT/$1.stty" ] && ((SECONDS < end)); do sleep 0.1; done
  [ -s "$ROOT/$1.stty" ]
}
# check_restored NAME: after any end, cooked modes back, mouse reports and the alternate screen
# off.
check_restored() {
  local modes flags
  modes=$(cat "$ROOT/$1.stty")
  grep -qwE -- '-echo|-icanon|-icrnl' <<<"$modes" && fail "$1: terminal modes left raw: $modes"
  grep -qw echo <<<"$modes" && grep -qw icanon <<<"$modes" || fail "$1: no echo/icanon: $modes"
  flags=$(T display -p -t "$1" '#{mouse_any_flag}#{mouse_standard_flag}#{alternate_on}')
  [ "$flags" = 000 ] || fail "$1: mouse reports or alternate screen left on (flags $flags)"
}
