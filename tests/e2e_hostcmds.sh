#!/bin/bash
# cronella --next and --check on a sample installation, as a sysop and a monitoring system run
# them: what they print, their exit status, their JSON, and that they write nothing and take
# no lock for writing (strace), whatever state the installation is in.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command faketime
need_command strace
need_python
LOGS=$(mktemp -d)
temp_root 'rm -rf "$LOGS"'
# Sunday evening: the tomorrow pass looks at Monday.
WHEN='@2026-03-15 20:10:00'
# No re-arming run and no nightly reset, whatever this host has installed and enabled.
PLAIN="--rearm-minutes 0 --nightly none"
install_sample --nodes 3
for n in 1 2 3; do : >"$ROOT/PCB/NODE$n/CALLER"; done
# The event batch files end by re-arming their node, as a node's batch files do (each is
# shared by the nodes, and names each).
for k in 1 2 3; do
  printf '@ECHO OFF\r\nECHO Event %d\r\nCRONELLA /N1\r\nCRONELLA /N2\r\nCRONELLA /N3\r\n' $k \
    >"$ROOT/PCB/EVENT$k.BAT"
done

run_cronella "$WHEN" --check $PLAIN
check "before any reset: CRITICAL" rc_is 2
check "the status line comes first" eval '[[ "$(head -1 <<<"$OUT")" == "CRONELLA CRITICAL - "* ]]'
check "each node armed other than its schedule is a line, and nothing puts it right" \
  eval '[ "$(grep -c "^CRITICAL: node [123] .*event off, but a reset now arms .*: nothing puts it right" <<<"$OUT")" = 3 ]'

run_cronella "$WHEN" /R
run_cronella "$WHEN" --check $PLAIN
check "after /R: OK, exit 0" rc_is 0
check "the status line names the first event" has "CRONELLA OK - 3 nodes armed, next event 01:00 node 3"
run_cronella "$WHEN" --next $PLAIN
check "--next exits 0" rc_is 0
check "--next lists Monday's 01:00 on node 3 (Sunday's tomorrow pass)" \
  has "Mon 2026-03-16 01:00     3       00  N 00        N      C:\\PCB\\EVENT3.BAT"
check "--next says each node agrees" eval '[ "$(grep -cE "^ +[123]  .* agrees$" <<<"$OUT")" = 3 ]'
check "--next names the sample's lower-case slide flag as the report does" \
  has "NOTE node 1 (C:\\PCB\\NODE1): C:\\PCB\\NODE1\\Cronella.dat: event 2 (04:00): Error in slide event. (Y\\N)"

# The JSON documents: every field of the schema, with its type.
run_cronella "$WHEN" --next --json --hours 48 $PLAIN
check "--next --json exits 0" rc_is 0
printf '%s' "$OUT" >"$LOGS/next.json"
check "--next --json has the schema" "$PY" - "$LOGS/next.json" <<'PYEOF'
import json, re, sys
d = json.load(open(sys.argv[1]))
# Local times with their offset from UTC.
iso = r"\d{4}-\d\d-\d\dT\d\d:\d\d%s[+-]\d\d:\d\d"
assert re.fullmatch(iso % ":\d\d", d["generated"]), d["generated"]
assert d["rearming"] == {"interval_minutes": None, "nightly": None,
                         "source": "--rearm-minutes"}, d["rearming"]
assert [n["node"] for n in d["nodes"]] == [1, 2, 3]
for n in d["nodes"]:
    assert isinstance(n["path"], str) and n["agrees"] is True and n["in_event"] is False
    assert n["state"] == "armed" and n["reason"] == "" and n["rearm_at"] is None, n
    assert set(n["armed"]) == {"time", "batch"}
    assert n["next"], n
    assert n["armed"]["time"] == n["next"][0]["time"]
    prev = ""
    for o in n["next"]:
        assert re.fullmatch(iso % "", o["at"]) and o["at"] > prev
        assert o["at"][11:16] == o["time"]
        prev = o["at"]
        for k, t in (("batch", str), ("suspend", int), ("slide", bool), ("noupload", bool),
                     ("noupload_minutes", int), ("monthly", bool), ("armed_by", str)):
            assert type(o[k]) is t, (k, o)
assert d["nodes"][0]["next"][0] == {"at": "2026-03-16T02:00+00:00", "time": "02:00",
    "batch": "C:\\PCB\\EVENT3.BAT", "suspend": 0, "slide": False, "noupload": False,
    "noupload_minutes": 0, "monthly": False, "armed_by": "armed now", "moved_from": None}, \
    d["nodes"][0]["next"][0]
assert all(o["at"] < "2026-03-17T20:10" for n in d["nodes"] for o in n["next"])
PYEOF
run_cronella "$WHEN" --check --json $PLAIN
printf '%s' "$OUT" >"$LOGS/check.json"
check "--check --json: the same status and findings" "$PY" - "$LOGS/check.json" <<'PYEOF'
import json, sys
d = json.load(open(sys.argv[1]))
assert d["status"] == "OK" and d["exit"] == 0, d
assert [f["severity"] for f in d["findings"]] == ["NOTE"], d["findings"]
assert d["findings"][0]["node"] == 1
PYEOF

# Nothing written, nothing locked for writing: every system call that could, in strace's log.
before=$(cd "$ROOT" && find . -printf '%p %s %T@ %C@\n' | sort)
for args in "--next" "--next --json --hours 168" "--check" "--check --json"; do
  # shellcheck disable=SC2086
  (cd "$ROOT" && CRONELLA_DRIVES="C=$ROOT" CRONELLA='C:\CRON' timeout 60 strace -f -qq \
     -e trace=%file,%desc -o "$LOGS/strace.log" "$CRONELLA_BIN" $args </dev/null >/dev/null 2>&1)
  # Writes into a pipe of the process's own are no file's (the sanitizer build probes memory
  # that way).
  writes=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|^[0-9]+ +(rename|unlink|link|symlink|mkdir|rmdir|truncate|ftruncate|chmod|fchmod|chown|fchown|utime|flock)|F_SETLK|F_OFD_SETLK|F_SETLKW|F_OFD_SETLKW|^[0-9]+ +(pipe2?\(|close\()|^[0-9]+ +p?write[v6]*\((0|[3-9]|[1-9][0-9]+),' \
           "$LOGS/strace.log" | grep -v '"/dev/tty"' | "$PY" -c '
import re, sys
pipes = set()
for line in sys.stdin:
    m = re.match(r"\d+ +pipe2?\(\[(\d+), (\d+)\]", line)
    if m:
        pipes.add(m.group(2))
        continue
    m = re.match(r"\d+ +close\((\d+)\)", line)
    if m:
        pipes.discard(m.group(1))
        continue
    m = re.match(r"\d+ +p?write\w*\((\d+),", line)
    if m and m.group(1) in pipes:
        continue
    sys.stdout.write(line)' || true)
  check "cronella $args: no write, no write lock (strace)" eval '[ -z "$writes" ]'
  [ -z "$writes" ] || echo "$writes" | head -5
  check "cronella $args: stdout only ($(grep -c '' "$LOGS/strace.log") calls traced)" \
    eval '! grep -q "/dev/tty" "$LOGS/strace.log"'
done
after=$(cd "$ROOT" && find . -printf '%p %s %T@ %C@\n' | sort)
check "no file changed" eval '[ "$after" = "$before" ]'

# What a monitor sees as the installation goes wrong, one thing at a time.
cp "$ROOT/PCB/NODE2/Cronella.dat" "$ROOT/node2.dat"
printf '1\r\n21:00\r\nXXXXXXX\r\n05\r\nY\r\nN\r\n05\r\nC:\\PCB\\EVENT2.BAT\r\n' >"$ROOT/PCB/NODE2/Cronella.dat"
run_cronella "$WHEN" --check $PLAIN
check "a schedule edited without a reset: CRITICAL, exit 2" rc_is 2
check "... naming the node, what is armed and what the schedule says" \
  has "CRITICAL: node 2 (C:\\PCB\\NODE2): armed 03:45, but a reset now arms 21:00 C:\\PCB\\EVENT2.BAT: nothing puts it right, as the installation has no re-arming run and no nightly reset (cronella /N2 arms it now)"
run_cronella "$WHEN" --check --rearm-minutes 5
check "... which the re-arming run puts right: OK, naming when" \
  eval 'rc_is 0 && has "NOTE: node 2 (C:\\PCB\\NODE2): armed 03:45, but a reset now arms 21:00 C:\\PCB\\EVENT2.BAT: the re-arming run puts it right at 20:10"'
printf '1\r\n' >"$ROOT/PCB/NODE2/Cronella.dat"
run_cronella "$WHEN" --next $PLAIN
check "a cut schedule: --next exits 0" rc_is 0
check "... and still lists the other nodes" has "Mon 2026-03-16 02:00     1       00  N 00        N"
check "... and names the node and the damage" \
  has "CRITICAL node 2 (C:\\PCB\\NODE2): C:\\PCB\\NODE2\\Cronella.dat NOT in Proper FORMAT or no events"
cp "$ROOT/node2.dat" "$ROOT/PCB/NODE2/Cronella.dat"

# File times as the host has them, not moved by faketime.
touch -d '2026-03-15 03:00' "$ROOT/PCB/NODE3/CRONELLA.ERR"
EXTRA_ENV=NO_FAKE_STAT=1 run_cronella "$WHEN" --check $PLAIN
check "CRONELLA.ERR written today: WARNING, exit 1" rc_is 1
check "... with the log named" has "WARNING: node 3 (C:\\PCB\\NODE3): C:\\PCB\\NODE3\\CRONELLA.ERR written in the last 24 hours"
touch -d '2026-03-14 03:00' "$ROOT/PCB/NODE3/CRONELLA.ERR"
EXTRA_ENV=NO_FAKE_STAT=1 run_cronella "$WHEN" --check $PLAIN
check "one written yesterday morning: OK again" rc_is 0

# Node 3 went into its 01:00 event on Monday (PCBoard made its endpcb and Event.bat, after the
# arming that wrote PCBoard.dat); its batch file has not re-armed it yet, half an hour and three
# hours on.
cp "$ROOT/PCB/NODE3/EVENT.SYS" "$ROOT/PCB/NODE3/Event.bat"
: >"$ROOT/PCB/NODE3/endpcb"
touch -d '2026-03-15 22:00' "$ROOT/PCB/NODE3/PCBoard.dat"
touch -d '2026-03-16 01:00' "$ROOT/PCB/NODE3/Event.bat"
EXTRA_ENV=NO_FAKE_STAT=1 run_cronella '@2026-03-16 01:30:00' --check $PLAIN
check "an event that began half an hour ago: in its event, OK" rc_is 0
EXTRA_ENV=NO_FAKE_STAT=1 run_cronella '@2026-03-16 01:30:00' --next --node 3 $PLAIN
check "--next --node 3 says so" has "in its event since 01:00"
EXTRA_ENV=NO_FAKE_STAT=1 run_cronella '@2026-03-16 04:00:00' --check --event-minutes 20 $PLAIN
check "three hours into a long event: still in it, OK (--event-minutes no longer decides)" rc_is 0
rm "$ROOT/PCB/NODE3/Event.bat" "$ROOT/PCB/NODE3/endpcb"

# Bad command lines and no installation: UNKNOWN for the monitor, an error for --next.
while IFS='|' read -r args rc text; do
  # shellcheck disable=SC2086
  run_cronella "$WHEN" $args
  check "cronella $args: exit $rc" rc_is "$rc"
  check "cronella $args: says \"$text\"" has "$text"
done <<'CASES'
--check --hours 5|3|CRONELLA UNKNOWN - unknown option "--hours"
--check --node 9|3|CRONELLA UNKNOWN - node 9 is not configured (3 nodes)
--check --event-minutes x|3|CRONELLA UNKNOWN - --event-minutes takes 0-1440, not "x"
--next --hours 169|1|cronella --next: --hours takes 1-168, not "169"
--next /R|1|unknown option "/R"
--Check|3|CRONELLA UNKNOWN - unknown command "--Check"
-check|3|CRONELLA UNKNOWN - unknown command "-check"
--checkx|3|CRONELLA UNKNOWN - unknown command "--checkx"
--check=1|3|CRONELLA UNKNOWN - unknown command "--check=1"
--check --node=1 --Node 1|3|CRONELLA UNKNOWN - unknown option "--Node"
--check -t 0|3|CRONELLA UNKNOWN - -t takes 1-3600 seconds, not "0"
CASES
# A bad line with --json is answered in JSON, for the monitor that parses it.
for args in "--check --json --bogus" "--Check --json"; do
  # shellcheck disable=SC2086
  run_cronella "$WHEN" $args
  printf '%s' "$OUT" >"$LOGS/bad.json"
  check "cronella $args: exit 3 and an UNKNOWN document" eval 'rc_is 3 && "$PY" -c "
import json, sys
d = json.load(open(sys.argv[1]))
assert d[\"status\"] == \"UNKNOWN\" and d[\"exit\"] == 3 and d[\"findings\"] == [], d" "$LOGS/bad.json"'
done
run_cronella "$WHEN" --next --json --hours 0
printf '%s' "$OUT" >"$LOGS/bad.json"
check "cronella --next --json --hours 0: exit 1 and an error document" eval 'rc_is 1 && "$PY" -c "
import json, sys
assert \"--hours takes 1-168\" in json.load(open(sys.argv[1]))[\"error\"]" "$LOGS/bad.json"'
# A drive that does not answer: every open in the home directory (Cronella.cfg's first) held
# for 3 seconds (strace; the files are opened relative to their directory), with a time limit
# of 1. The answer is UNKNOWN, as the plugin's own, not the monitor's kill.
OUT=$(cd "$ROOT" && CRONELLA_DRIVES="C=$ROOT" CRONELLA='C:\CRON' timeout 30 strace -f -qq \
      -o /dev/null -P "$ROOT/CRON" -e inject=openat:delay_enter=3s \
      "$CRONELLA_BIN" --check -t 1 </dev/null 2>&1); RC=$?
check "--check -t 1 on a drive that holds its opens: UNKNOWN, exit 3" \
  eval 'rc_is 3 && [ "$OUT" = "CRONELLA UNKNOWN - no answer within 1 second (a drive that does not answer?)" ]'
CRON_VAR='C:\ELSEWHERE' run_cronella "$WHEN" --check
check "no installation: UNKNOWN, exit 3" rc_is 3
check "... naming the file looked for" has "CRONELLA UNKNOWN - no installation: C:\\ELSEWHERE\\Cronella.cfg not found"
run_cronella "$WHEN" --NEXT
check "--NEXT is no host command: the DOS command syntax" has "Cronella v3.1  Syntax Information"

# make demo ends with what will run on the sample it has just reset.
OUT=$(timeout 120 bash "$TESTS/demo.sh" "$BUILD" </dev/null 2>&1); RC=$?
check "make demo runs" rc_is 0
check "make demo ends with cronella --next" eval '[ "$(grep "^== " <<<"$OUT" | tail -1)" = "== cronella --next ==" ]'
check "... in which every node agrees" eval '[ "$(grep -cE "^ +[123]  .* agrees$" <<<"$OUT")" = 3 ]'

finish_tests
