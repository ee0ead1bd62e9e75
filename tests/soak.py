#!/usr/bin/env python3
"""Days of a five-node installation under a fake clock (TZ Europe/Berlin, absolute times): a
stand-in for PCBoard fires each node's armed event (line 113) when its clock shows that time,
writes endpcb, copies EVENT.SYS to Event.bat, runs the event for its length and ends with the
batch file's /Nn or /Nn:60; the re-arming run comes every five minutes and at boot, as the
package's timer runs it. Both clock changes, a month end with a monthly event, the host off for
six hours by night and by day. Every event the schedules promise must run once, at its time,
except where the host was off, the node was still in an earlier event, or the monthly event
takes its place.

usage: soak.py ROOT CRONELLA   (ROOT: a sample installation of make_sample.py, 5 nodes)"""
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

# Per node: (time, days Monday first, batch, seconds the event takes, ending with /Nn:60).
# One table of five nodes: daily and weekday events, one on Sundays and Mondays, 00:00, 00:05
# and 23:59, lengths of 0 s, 30 s, 2 min and 3 h, times in both clock changes' hours.
SCHEDULES = {
    1: [('00:05', 'XXXXXXX', 'E100', 0, False), ('02:30', 'XXXXXXX', 'E101', 120, True),
        ('23:59', 'XXXXXXX', 'E102', 0, False)],
    2: [('02:10', 'XXXXXXX', 'E200', 0, False), ('02:50', 'XXXXXXX', 'E201', 0, False),
        ('10:00', 'XXXXXXX', 'E202', 120, False), ('14:00', 'XXXXXXX', 'E203', 120, False),
        ('18:00', 'XXXXXXX', 'E204', 120, True), ('22:00', 'XXXXXXX', 'E205', 120, False)],
    3: [('03:00', 'XXXXXXX', 'E300', 0, False), ('12:00', 'XXXXX  ', 'E301', 30, True),
        ('12:30', 'XXXXX  ', 'E302', 1800, False)],
    4: [('01:00', '     X ', 'E400', 10800, False), ('02:00', 'XXXXXXX', 'E401', 0, False),
        ('03:00', 'XXXXXXX', 'E402', 60, False), ('04:00', 'XXXXXXX', 'E403', 0, False)],
    5: [('00:00', 'XXXXXXX', 'E500', 30, False), ('02:30', 'XXXXXXX', 'E501', 30, True),
        ('06:00', 'XXXXX  ', 'E502', 10800, True), ('12:00', 'XXXXXXX', 'E503', 120, False),
        ('23:59', 'X     X', 'E504', 30, False)],
}
MONTHLY = (4, 1, '02:40', 'E4M0', 120, False)  # node, day of month, time, batch, seconds, :60
# PCBoard leaving for its event and DOS starting the batch file take this long.
LEAVING = 20
WINDOWS = [  # (start, end) local, and outages inside
    (datetime.datetime(2026, 3, 27, 12, 0), datetime.datetime(2026, 4, 1, 18, 0)),
    (datetime.datetime(2026, 10, 23, 12, 0), datetime.datetime(2026, 10, 27, 12, 0)),
]
if os.environ.get('SOAK_SHORT'):
    # For a slow build (the sanitizer's): the hours around each change, outage and month end.
    WINDOWS = [
        (datetime.datetime(2026, 3, 28, 0, 30), datetime.datetime(2026, 3, 28, 5, 0)),
        (datetime.datetime(2026, 3, 28, 23, 0), datetime.datetime(2026, 3, 29, 6, 0)),
        (datetime.datetime(2026, 3, 30, 18, 0), datetime.datetime(2026, 3, 31, 7, 0)),
        (datetime.datetime(2026, 3, 31, 22, 0), datetime.datetime(2026, 4, 1, 12, 0)),
        (datetime.datetime(2026, 10, 24, 23, 0), datetime.datetime(2026, 10, 25, 5, 0)),
        (datetime.datetime(2026, 10, 26, 7, 0), datetime.datetime(2026, 10, 26, 19, 0)),
    ]
OUTAGES = [(datetime.datetime(2026, 3, 30, 20, 0), datetime.datetime(2026, 3, 31, 2, 0)),
           (datetime.datetime(2026, 10, 26, 9, 0), datetime.datetime(2026, 10, 26, 15, 0))]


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


LENGTHS = {b: (secs, late) for ev in SCHEDULES.values() for _, _, b, secs, late in ev}
LENGTHS[MONTHLY[3]] = (MONTHLY[4], MONTHLY[5])


def event_end(t, batch):
    """When the batch file of an event PCBoard left for at t calls its /Nn."""
    seconds, late = LENGTHS[batch]
    return t + LEAVING + seconds + (60 if late else 0)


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


def rearm_second(t):
    # The timer's accuracy (10 s) spreads its runs over the first seconds of the minute.
    return (t // REARM_EVERY) % 11


def leave_for_event(n, t):
    """The stand-in for PCBoard leaves node n for its armed event at t: endpcb, and its copy of
    EVENT.SYS as Event.bat. The batch file it names."""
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
    return batch


def simulate(start, end):
    """Minute by minute from start to end (epochs): the runs (node, batch, t) and the events
    still running at the end (node: when its batch file ends)."""
    runs, in_event = [], {}
    cronella(start, '--rearm')
    t = start + 60
    while t < end:
        if off(t):
            # The host is off: an event's DOS session ends with it, before its /Nn.
            in_event.clear()
            t += 60
            continue
        actions = []  # (instant, what, node) within this minute, run in their order
        if off(t - 60):
            # Booting: BOARD loads PCBoard again (which deletes endpcb); the timer's boot run.
            for n in SCHEDULES:
                endpcb = os.path.join(node_dir(n), 'ENDPCB')
                if os.path.exists(endpcb):
                    os.remove(endpcb)
            if not os.environ.get('SOAK_NO_REARM'):
                actions.append((t + 30, 'rearm', 0))
        # PCBoard looks at the start of each minute, on every node waiting for callers.
        for n in SCHEDULES:
            if n in in_event:
                continue
            on, time = armed(n)
            if on and wall(t)[1] == time:
                batch = leave_for_event(n, t)
                in_event[n] = event_end(t, batch)
                runs.append((n, batch, t))
        for n, until in in_event.items():
            if until < t + 60:
                actions.append((until, 'end', n))
        if t % REARM_EVERY == 0 and not os.environ.get('SOAK_NO_REARM'):
            actions.append((t + rearm_second(t), 'rearm', 0))
        for at, what, n in sorted(actions):
            if what == 'rearm':
                cronella(at, '--rearm')
                continue
            # The event's batch file ends with /Nn (after its pause for /Nn:60).
            if not os.path.exists(os.path.join(node_dir(n), 'EVENT.BAT')):
                disturbed.append((n, at))  # a reset deleted it while DOS ran it
            cronella(at, '/N%d' % n)
            os.remove(os.path.join(node_dir(n), 'ENDPCB'))  # BOARD loads PCBoard again
            del in_event[n]
        t += 60
    # The events still running end as they would, so the next window starts from nodes at rest.
    for n, until in sorted(in_event.items(), key=lambda kv: kv[1]):
        cronella(until, '/N%d' % n)
        os.remove(os.path.join(node_dir(n), 'ENDPCB'))
        del in_event[n]
    return runs, in_event


def first_instants(start, end):
    first = {}
    for t in range(start - 86400, end + 86400, 60):
        first.setdefault(wall(t), t)
    return first


def promised(start, end):
    """(node, batch, instant, replaced) of every occurrence the schedules promise in the window;
    replaced: a regular event that the monthly event takes the place of (it must not run)."""
    first = first_instants(start, end)
    out = []

    def hm(minute):
        return '%02d:%02d' % (minute // 60, minute % 60)

    def shown(date, times):
        """Each time of the day at the instant the clock shows it: a time the clock skips
        comes after the jump, at a minute no other event of the day holds, in their order."""
        minutes = sorted({int(t[:2]) * 60 + int(t[3:]) for t in times})
        taken = {m for m in minutes if (date, hm(m)) in first}
        at, following = {}, 0
        for m in minutes:
            if m in taken:
                at[hm(m)] = first[(date, hm(m))]
                continue
            s = max(m, following)
            while s < 1440 and ((date, hm(s)) not in first or s in taken):
                s += 1
            if s < 1440:
                taken.add(s)
                following = s + 1
                at[hm(m)] = first[(date, hm(s))]
        return at

    day = wall(start)[0]
    while day <= wall(end)[0]:
        for n, events in SCHEDULES.items():
            monthly_here = MONTHLY[0] == n and day.day == MONTHLY[1]
            today = [e for e in events if e[1][day.weekday()] == 'X']
            at = shown(day, [e[0] for e in today] + ([MONTHLY[2]] if monthly_here else []))
            for time, _, batch, _, _ in today:
                if time in at:
                    out.append((n, batch, at[time], monthly_here and time[:2] == MONTHLY[2][:2]))
            if monthly_here and MONTHLY[2] in at:
                out.append((n, MONTHLY[3], at[MONTHLY[2]], False))
        day += datetime.timedelta(days=1)
    return [o for o in out if start + 600 <= o[2] < end]


def spans_of(runs):
    """Per node, the stretches (from, to) it was in an event."""
    spans = {}
    for n, batch, t in runs:
        spans.setdefault(n, []).append((t, event_end(t, batch)))
    return spans


def why_not(n, at, spans):
    """Why an event that did not run is excused: None when nothing excuses it."""
    if off(at) or off(at - 60) or off(at - 120):
        return 'host off'
    # In an earlier event until the end of the minute its batch file re-arms the node in.
    busy = [s for s, e in spans.get(n, []) if s <= at <= e + 59 - (e % 60)]
    return 'node busy' if busy else None


CAUSES = ('host off', 'node busy', 'replaced by the monthly event')


def main():
    install()
    verbose = os.environ.get('SOAK_VERBOSE')
    faults = []
    counts = dict(promised=0, once=0, twice=0, missed=0, unpromised=0)
    excused = {c: 0 for c in CAUSES}
    for a, b in WINDOWS:
        start, end = epoch(a), epoch(b)
        runs, _ = simulate(start, end)
        ran = {}
        for n, batch, t in runs:
            ran[(n, batch, t)] = ran.get((n, batch, t), 0) + 1
        spans = spans_of(runs)
        for n, batch, at, replaced in promised(start, end):
            count = ran.pop((n, batch, at), 0)
            counts['promised'] += 1
            cause = CAUSES[2] if replaced else why_not(n, at, spans)
            if count == 1 and not replaced:
                counts['once'] += 1
            elif count == 0 and cause:
                excused[cause] += 1
                if verbose:
                    print('excused: node %d %s at %s %s (%s)' % (n, batch, *wall(at), cause))
            else:
                counts['twice' if count > 1 else 'missed' if count == 0 else 'unpromised'] += 1
                faults.append('node %d %s at %s %s ran %d times%s' %
                              (n, batch, *wall(at), count, ' (the monthly event replaces it)'
                               if replaced else ''))
        for (n, batch, t), count in ran.items():
            counts['unpromised'] += count
            faults.append('node %d ran %s at %s %s, %d times, which no schedule promised then' %
                          (n, batch, *wall(t), count))
    for n, t in disturbed:
        faults.append('node %d: its Event.bat was deleted during its event (ending %s %s)' %
                      (n, *wall(t)))
    for f in faults:
        print('FAIL: ' + f)
    print('%d events promised, %d ran once, %d excused (%s), %d ran twice or more, %d missed, '
          '%d runs not promised; %d cronella runs'
          % (counts['promised'], counts['once'], sum(excused.values()),
             ', '.join('%d %s' % (excused[c], c) for c in CAUSES), counts['twice'],
             counts['missed'], counts['unpromised'], len(runs_of_cronella)))
    return len(faults)


if __name__ == '__main__':
    sys.exit(1 if main() else 0)
