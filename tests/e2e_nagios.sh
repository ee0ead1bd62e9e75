#!/bin/bash
# cronella --check under a real Nagios 4 daemon (Debian's nagios4-core), with the command lines
# of the deployment guide: four installations, each with a node's batch files on a second drive
# (the guide's "\;" in the drive map), are checked by the daemon as the user nagios, and the
# states it records in status.dat are OK, WARNING, CRITICAL and UNKNOWN, with the plugin's
# output and performance data as it printed them. One more service uses the guide's per-node
# command. Nothing is installed here: nagios4-core comes from tools/packages.sh.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command nagios4 "(Debian package nagios4-core)"
need_python
id nagios >/dev/null 2>&1 || { echo "FAIL: no user nagios (the nagios4-core package makes it)"; exit 1; }
PID=
# The daemon goes with the test, however far it got: by the pid it noted, and waited for.
temp_root 'P=${PID:-$(cat "$ROOT/nagios/nagios.pid" 2>/dev/null)}
  if [ -n "$P" ]; then kill "$P" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$P" 2>/dev/null || break; sleep 0.1; done; fi'
chmod 0755 "$ROOT"
GUIDE=$TESTS/../docs/guide.md

# The guide's Nagios commands, as they stand: every command_line of its "define command" blocks.
"$PY" - "$GUIDE" >"$ROOT/commands.txt" <<'PYEOF'
import re, sys
text = open(sys.argv[1]).read()
for name, line in re.findall(r"define command \{\n\s*command_name\s+(\S+)\n\s*command_line\s+(.*?)\n\s*\}", text):
    print(name + "\t" + line)
PYEOF
check "the guide has the check command and the per-node one" \
  eval 'cut -f1 "$ROOT/commands.txt" | tr "\n" " " | grep -qx "check_cronella check_cronella_node "'
COMMAND=$(sed -n 's/^check_cronella\t//p' "$ROOT/commands.txt")
NODE_COMMAND=$(sed -n 's/^check_cronella_node\t//p' "$ROOT/commands.txt")
check "the guide's command maps a second drive" eval '[[ "$COMMAND" == *"D=/srv/bbs/d"* ]]'

# The programs where the user nagios may run them (a build tree may sit below /root).
mkdir -p "$ROOT/bin"
cp "$CRONELLA_BIN" "$ROOT/bin/cronella"

# install NAME: an installation below ROOT/NAME/srv/bbs as the guide lays it out, two nodes with
# four events a day, their batch files on drive D, armed by a reset.
install() {
  local base=$ROOT/$1/srv/bbs n
  mkdir -p "$base/c" "$base/d/BATS"
  DRIVE_C=$base/c install_sample --nodes 2
  for n in 1 2; do
    printf 'CRONELLA /N%d\r\n' $n >"$base/d/BATS/EVENT$n.BAT"
    "$PY" - "$base/c/PCB/NODE$n/Cronella.dat" "$n" <<'PYEOF'
import sys
path, n = sys.argv[1], sys.argv[2]
lines = ["4"]
for t in ("00:30", "06:30", "12:30", "18:30"):
    lines += [t, "XXXXXXX", "05", "N", "N", "00", "D:\\BATS\\EVENT%s.BAT" % n]
open(path, "wb").write("".join(l + "\r\n" for l in lines).encode())
PYEOF
  done
  (cd "$base/c" && CRONELLA_DRIVES="C=$base/c;D=$base/d" CRONELLA='C:\CRON' timeout 60 \
     "$ROOT/bin/cronella" /R </dev/null >/dev/null 2>&1)
}
for inst in ok warning critical unknown; do install $inst; done
# WARNING: node 1 logged a failure a moment ago.
printf '%s\r\n' '***************************************************************' \
  "$(date +%m-%d-%y) ($(date +%H:%M)) Cronella v3.1" '  Disk full' '  Error Code 0:12' \
  >"$ROOT/warning/srv/bbs/c/PCB/NODE1/CRONELLA.ERR"
# CRITICAL: node 2's EVENT.SYS is gone, so PCBoard has nothing to run.
rm "$ROOT/critical/srv/bbs/c/PCB/NODE2/EVENT.SYS"
chmod -R a+rX "$ROOT"
# UNKNOWN: a home directory the user nagios may not enter.
chmod 0700 "$ROOT/unknown/srv/bbs/c/CRON"

# The daemon's scratch configuration: a check every 2 seconds, no notifications.
N=$ROOT/nagios
mkdir -p "$N/checkresults"
{
  echo "define command {"
  echo "  command_name check_true"
  echo "  command_line /bin/true"
  echo "}"
  echo "define contact {"
  echo "  contact_name nobody"
  echo "  host_notifications_enabled 0"
  echo "  service_notifications_enabled 0"
  echo "  host_notification_period always"
  echo "  service_notification_period always"
  echo "  host_notification_options n"
  echo "  service_notification_options n"
  echo "  host_notification_commands check_true"
  echo "  service_notification_commands check_true"
  echo "}"
  echo "define host {"
  echo "  host_name bbs"
  echo "  contacts nobody"
  echo "  notification_period always"
  echo "  address 127.0.0.1"
  echo "  check_command check_true"
  echo "  max_check_attempts 1"
  echo "  check_interval 60"
  echo "  check_period always"
  echo "}"
  echo "define timeperiod {"
  echo "  timeperiod_name always"
  echo "  alias always"
  for d in sunday monday tuesday wednesday thursday friday saturday; do echo "  $d 00:00-24:00"; done
  echo "}"
  service() {
    echo "define command {"
    echo "  command_name $1"
    echo "  command_line $2"
    echo "}"
    echo "define service {"
    echo "  host_name bbs"
    echo "  service_description $1"
    echo "  contacts nobody"
    echo "  notification_period always"
    echo "  check_command $3"
    echo "  max_check_attempts 1"
    echo "  check_interval 2"
    echo "  retry_interval 2"
    echo "  check_period always"
    echo "}"
  }
  # The guide's lines, with its places moved into the scratch root.
  for inst in ok warning critical unknown; do
    line=${COMMAND//\/srv\/bbs/$ROOT/$inst/srv/bbs}
    service "cronella_$inst" "${line//\/usr\/bin\/cronella/$ROOT/bin/cronella}" "cronella_$inst"
  done
  line=${NODE_COMMAND//\/srv\/bbs/$ROOT/critical/srv/bbs}
  service cronella_node1 "${line//\/usr\/bin\/cronella/$ROOT/bin/cronella}" 'cronella_node1!1'
} >"$N/objects.cfg"
cat >"$N/nagios.cfg" <<EOF
log_file=$N/nagios.log
cfg_file=$N/objects.cfg
status_file=$N/status.dat
status_update_interval=1
object_cache_file=$N/objects.cache
precached_object_file=$N/objects.precache
temp_file=$N/nagios.tmp
temp_path=$N
lock_file=$N/nagios.pid
query_socket=$N/nagios.qh
retain_state_information=0
state_retention_file=$N/retention.dat
check_external_commands=0
command_file=$N/nagios.cmd
check_result_path=$N/checkresults
check_result_reaper_frequency=1
nagios_user=nagios
nagios_group=nagios
interval_length=1
enable_notifications=0
enable_event_handlers=0
enable_flap_detection=0
use_syslog=0
log_initial_states=1
max_service_check_spread=1
max_host_check_spread=1
service_inter_check_delay_method=n
host_inter_check_delay_method=n
service_check_timeout=30
illegal_macro_output_chars=\`~\$&|'"<>
EOF
chown -R nagios:nagios "$N"

OUT=$(timeout 30 nagios4 -v "$N/nagios.cfg" 2>&1); RC=$?
check "nagios4 -v takes the configuration with the guide's command lines" rc_is 0
OUT=$(timeout 30 nagios4 -d "$N/nagios.cfg" 2>&1); RC=$?
check "the Nagios daemon starts" rc_is 0
for _ in $(seq 100); do [ -s "$N/nagios.pid" ] && break; sleep 0.1; done
PID=$(cat "$N/nagios.pid" 2>/dev/null)

# status.dat's services once every one of them has been checked, as JSON.
services() {
  "$PY" - "$N/status.dat" <<'PYEOF'
import json, sys
blocks, cur = [], None
try:
    lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
except OSError:
    lines = []
for line in lines:
    s = line.strip()
    if s.endswith("{"):
        cur = {"_kind": s[:-1].strip()}
    elif s == "}":
        if cur is not None:
            blocks.append(cur)
        cur = None
    elif cur is not None and "=" in s:
        k, v = s.split("=", 1)
        cur[k] = v
svc = {b["service_description"]: b for b in blocks if b["_kind"] == "servicestatus"}
if len(svc) == 5 and all(b.get("has_been_checked") == "1" for b in svc.values()):
    print(json.dumps(svc))
PYEOF
}
STATUS=
for _ in $(seq 300); do
  kill -0 "$PID" 2>/dev/null || break
  STATUS=$(services)
  [ -n "$STATUS" ] && break
  sleep 0.2
done
check "Nagios checked all five services (status.dat)" test -n "$STATUS"
printf '%s' "$STATUS" >"$ROOT/status.json"

# state SERVICE: "current_state plugin_output", as the daemon recorded them.
field() { "$PY" -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]].get(sys.argv[3], ""))' "$ROOT/status.json" "$1" "$2"; }
while IFS='|' read -r svc state text; do
  OUT="$(field "$svc" current_state) $(field "$svc" plugin_output)"
  check "$svc: state $state and its status line" eval '[[ "$OUT" == "$state CRONELLA $text"* ]]'
done <<'CASES'
cronella_ok|0|OK - 2 nodes armed, next event
cronella_warning|1|WARNING - node 1 (C:\PCB\NODE1): C:\PCB\NODE1\CRONELLA.ERR written in the last 24 hours, the last at
cronella_critical|2|CRITICAL - node 2 (C:\PCB\NODE2): C:\PCB\NODE2\EVENT.SYS not found
cronella_unknown|3|UNKNOWN - no installation: C:\CRON\Cronella.cfg cannot be looked at by this user (permission denied
cronella_node1|0|OK - 1 node armed, next event
CASES
OUT=$(field cronella_warning plugin_output)
check "the WARNING quotes the logged failure" has '"Disk full / Error Code 0:12"'
for svc in cronella_ok cronella_warning cronella_critical cronella_node1; do
  OUT=$(field "$svc" performance_data)
  check "$svc: performance data with the minutes to the next event and the counts" \
    eval '[[ "$OUT" =~ ^next_event_minutes=[0-9]+\;\;\;0\ nodes=[12]\;\;\;0\ armed=[0-9]\;\;\;0\;[12]\ critical=[0-9]+\;\;0\;0\ warning=[0-9]+\;0\;\;0\ notes=[0-9]+\;\;\;0$ ]]'
done
OUT=$(field cronella_critical long_plugin_output)
check "the CRITICAL's long output names the finding, and nothing of it went to the perfdata" \
  eval 'has "CRITICAL: node 2 (C:\\\\PCB\\\\NODE2): C:\\\\PCB\\\\NODE2\\\\EVENT.SYS not found" && [[ "$(field cronella_critical performance_data)" != *EVENT* ]]'
OUT=$(cat "$N/nagios.log" 2>&1)
check "the daemon's log has no warning or error of its own" eval '! grep -qE "\] (Warning|Error):" <<<"$OUT"'
finish_tests
