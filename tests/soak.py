#!/usr/bin/env python3
"""Days of a multi-node installation under a fake clock: a stand-in for PCBoard fires each
node's armed event (line 113) when its clock shows that time, writes endpcb, copies EVENT.SYS to
Event.bat, runs the event for its length and ends with the batch file's /Nn or /Nn:60; the
re-arming run
comes every five minutes while the host is on. Both clock changes of Europe/Berlin, a month end
with a monthly event, and a daytime outage. Every event the schedules promise must run once,
at its time, except where the host was off or the node was still in an earlier event.

usage: soak.py ROOT CRONELLA   (ROOT: a sample installation of make_sample.py, 4 nodes)"""
import datetime
import os
import subprocess
import sys
from zoneinfo import ZoneInfo

ROOT, CRONELLA = sys.argv[1], sys.argv[2]
TZ = ZoneInfo('Europe/Berlin')
REARM_EVERY = 300
# A file written later than any fake time here was written by a run just now.
REAL_START = datetime.datetime(2026, 12, 1).timestamp()
if datetime.datetime.now().timestamp() < REAL_START:
    sys.exit('soak.py: the host clock must be later than the simulated days')

# Per node: (time, days Monday first, batch, minutes the event takes, ending with /Nn:60).
SCHEDULES = {
    1: [('00:05', 'XXXXXXX', 'E100', 0, False), ('02:30', 'XXXXXXX', 'E101', 2, True),
        ('23:59', 'XXXXXXX', 'E102', 0, False)],
    2: [('02:10', 'XXXXXXX', 'E200', 0, False), ('02:50', 'XXXXXXX', 'E201', 0, False),
        ('10:00', 'XXXXXXX', 'E202', 2, False), ('14:00', 'XXXXXXX', 'E203', 2, False),
        ('18:00', 'XXXXXXX', 'E204', 2, True), ('22:00', 'XXXXXXX', 'E205', 2, False)],
    3: [('03:00', 'XXXXXXX', 'E300', 0, False), ('12:00', 'XXXXX  ', 'E301', 30, False)],
    4: [('01:00', '     X ', 'E400', 180, False), ('02:00', 'XXXXXXX', 'E401', 0, False),
        ('03:00', 'XXXXXXX', 'E402', 1, False), ('04:00', 'XXXXXXX', 'E403', 0, False)],
}
MONTHLY = (2, 1, '10:45', 'E2M0', 2, False)  # node, day of month, time, batch, minutes, :60
WINDOWS = [  # (start, end) local, and outages inside
    (datetime.datetime(2026, 3, 27, 12, 0), datetime.datetime(2026, 4, 1, 18, 0)),
    (datetime.datetime(2026, 10, 23, 12, 0), datetime.datetime(2026, 10, 27, 12, 0)),
]
OUTAGES = [(datetime.datetime(2026, 10, 26, 9, 0), datetime.datetime(2026, 10, 26, 15, 0))]


def epoch(local):
    return int(local.replace(tzinfo=TZ).timestamp())


def wall(t):
    d = datetime.datetime.fromtimestamp(t, TZ)
    return d.date(), '%02d:%02d' % (d.hour, d.minute)


def node_dir(n):
    return os.path.join(ROOT, 'PCB', 'NODE%d' % n)


def batch_path(name):
    return 'C:\\PCB\\%s.BAT' % name


def write_dos(path, lines):
    with open(path, 'wb') as f:
        f.write(''.join(l + '\r\n' for l in lines).encode())


def install():
    for n, events in SCHEDULES.items():
        lines = [str(len(events))]
        for time, days, batch, _, _ in events:
            lines += [time, days, '00', 'N', 'N', '00', batch_path(batch)]
        write_dos(os.path.join(node_dir(n), 'Cronella.dat'), lines)
    node, day, time, batch, _, _ = MONTHLY
    write_dos(os.path.join(ROOT, 'CRON', 'Cronella.mth'),
              [str(node), '%02d' % day, time, '00', 'N', 'N', '00', batch_path(batch)])


LENGTHS = {b: (m, w) for ev in SCHEDULES.values() for _, _, b, m, w in ev}
LENGTHS[MONTHLY[3]] = (MONTHLY[4], MONTHLY[5])
runs_of_cronella = []
disturbed = []


def cronella(t, *args):
    env = dict(os.environ, TZ='Europe/Berlin', NO_FAKE_STAT='1', FAKETIME_FMT='%s',
               FAKETIME='@%d' % t, CRONELLA_DRIVES='C=' + ROOT, CRONELLA='C:\\CRON',
               LD_PRELOAD='/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1')
    r = subprocess.run([CRONELLA] + list(args), env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    runs_of_cronella.append((t, args, r.returncode))
    # What the run wrote carries the host's real time: give it the fake clock's, as a host
    # living at that time would have written it.
    for n in SCHEDULES:
        for name in os.listdir(node_dir(n)):
            path = os.path.join(node_dir(n), name)
            if os.stat(path).st_mtime > REAL_START:
                os.utime(path, (t, t))
    if r.returncode != 0:
        print('cronella %s at %s: exit %d\n%s' % (' '.join(args), wall(t), r.returncode,
                                                  r.stdout.decode(errors='replace')))
        sys.exit(1)


def armed(n):
    with open(os.path.join(node_dir(n), 'PCBoard.dat'), 'rb') as f:
        lines = f.read().decode('latin-1').split('\r\n')
    return lines[111].strip() not in ('0', ''), lines[112].strip()


def event_sys_batch(n):
    with open(os.path.join(node_dir(n), 'EVENT.SYS'), 'rb') as f:
        for line in f.read().decode('latin-1').split('\r\n'):
            if line.upper().startswith('CALL '):
                return line[5:].strip().rsplit('\\', 1)[1][:-4]
    return None


def off(t):
    return any(epoch(a) <= t < epoch(b) for a, b in OUTAGES)


def simulate(start, end):
    """Minute by minute from start to end (epochs): the runs (node, batch, t) and the busy
    stretches (node, from, to)."""
    runs, busy, in_event = [], [], {}
    t = start
    cronella(t, '--rearm')
    t += 60
    while t < end:
        if off(t):
            t += 60
            continue
        booting = off(t - 60)
        # PCBoard looks at the start of each minute, on every node waiting for callers.
        for n in SCHEDULES:
            if n in in_event:
                continue
            on, time = armed(n)
            if on and wall(t)[1] == time:
                batch = event_sys_batch(n)
                bat = os.path.join(node_dir(n), 'EVENT.BAT')
                with open(os.path.join(node_dir(n), 'EVENT.SYS'), 'rb') as f:
                    data = f.read()
                with open(bat, 'wb') as f:
                    f.write(data)
                os.utime(bat, (t, t))
                endpcb = os.path.join(node_dir(n), 'ENDPCB')
                open(endpcb, 'wb').close()
                os.utime(endpcb, (t, t))
                minutes, late = LENGTHS[batch]
                in_event[n] = t + minutes * 60 + 20 + (60 if late else 0)
                runs.append((n, batch, t))
        # The event batch files end with /Nn (after its pause for /Nn:60).
        for n, until in sorted(in_event.items(), key=lambda kv: kv[1]):
            if until < t + 60:
                if not os.path.exists(os.path.join(node_dir(n), 'EVENT.BAT')):
                    disturbed.append((n, until))  # a reset deleted it while DOS ran it
                cronella(until, '/N%d' % n)
                os.remove(os.path.join(node_dir(n), 'ENDPCB'))  # BOARD loads PCBoard again
                busy.append((n, until - (until - t) % 60 - 3600 * 24, until))
                del in_event[n]
        if os.environ.get('SOAK_NO_REARM'):
            pass
        elif (t % REARM_EVERY == 0 and not booting) or booting:
            cronella(t + (60 if booting else 45), '--rearm')
        t += 60
    return runs, in_event


def first_instants(start, end):
    first = {}
    for t in range(start - 86400, end + 86400, 60):
        first.setdefault(wall(t), t)
    return first


def promised(start, end):
    """(node, batch, instant) of every occurrence the schedules promise in the window."""
    first = first_instants(start, end)
    out = []

    def occurrence(date, time):
        h, m = int(time[:2]), int(time[3:])
        for minute in range(h * 60 + m, 1440):
            key = (date, '%02d:%02d' % (minute // 60, minute % 60))
            if key in first:
                return first[key]
        return None

    day = wall(start)[0]
    while day <= wall(end)[0]:
        for n, events in SCHEDULES.items():
            monthly_here = MONTHLY[0] == n and day.day == MONTHLY[1]
            for time, days, batch, _, _ in events:
                if days[day.weekday()] != 'X':
                    continue
                if monthly_here and time[:2] == MONTHLY[2][:2]:
                    continue  # the monthly event takes the place of its hour's event
                at = occurrence(day, time)
                if at is not None:
                    out.append((n, batch, at))
            if monthly_here:
                out.append((n, MONTHLY[3], occurrence(day, MONTHLY[2])))
        day += datetime.timedelta(days=1)
    return [(n, b, at) for n, b, at in out if start + 600 <= at < end]


def main():
    install()
    failures = 0
    total_promised = total_ran = total_excused = 0
    for a, b in WINDOWS:
        start, end = epoch(a), epoch(b)
        runs, _ = simulate(start, end)
        ran = {}
        spans = {}
        for n, batch, t in runs:
            ran.setdefault((n, batch, t), 0)
            ran[(n, batch, t)] += 1
            minutes, late = LENGTHS[batch]
            spans.setdefault(n, []).append((t, t + minutes * 60 + 20 + (60 if late else 0)))
        want = promised(start, end)
        for n, batch, at in want:
            count = ran.pop((n, batch, at), 0)
            total_promised += 1
            if count == 1:
                total_ran += 1
                continue
            host_off = off(at) or off(at - 60) or off(at - 120)
            node_busy = any(s <= at <= e + 59 - (e % 60) for s, e in spans.get(n, []))
            if count == 0 and (host_off or node_busy):
                total_excused += 1
                if os.environ.get('SOAK_VERBOSE'):
                    print('excused: node %d %s at %s %s (%s)' % (n, batch, *wall(at),
                          'host off' if host_off else 'node busy'))
                continue
            failures += 1
            print('FAIL: node %d %s at %s %s ran %d times' %
                  (n, batch, *wall(at), count))
        for (n, batch, t), count in ran.items():
            failures += 1
            print('FAIL: node %d ran %s at %s %s, %d times, which no schedule promised then' %
                  (n, batch, *wall(t), count))
    for n, t in disturbed:
        failures += 1
        print('FAIL: node %d: its Event.bat was deleted during its event (ending %s %s)' %
              (n, *wall(t)))
    print('%d events promised, %d ran once, %d excused (host off or node busy); %d cronella runs'
          % (total_promised, total_ran, total_excused, len(runs_of_cronella)))
    return failures


if __name__ == '__main__':
    sys.exit(1 if main() else 0)
