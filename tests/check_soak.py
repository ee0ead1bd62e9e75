#!/usr/bin/env python3
"""The days of tests/soak.py (five nodes, the re-arming run every five minutes, both clock
changes of Europe/Berlin, a month end with a monthly event, a daytime outage), with a monitor
looking on: `cronella --check` every 15 minutes and `cronella --next --json` every hour while
the host is on. The batch files end with the node's /Nn or /Nn:60, as the simulation runs them.

  - --check is never CRITICAL: every event of the simulation runs, no file is damaged;
  - --check never warns of an event that then runs, and warns before each one that does not;
  - --next's 24 hours are what then runs: each event it lists runs then (unless the host was
    off or the node still in an earlier event, which it cannot know), and nothing else runs.

usage: check_soak.py ROOT CRONELLA   (ROOT: a sample installation of make_sample.py, 5 nodes)"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import soak  # noqa: E402  (reads ROOT and CRONELLA from the command line)

CHECK_EVERY, NEXT_EVERY = 900, 3600
checks, nexts = [], []
watching = [False]
seen = [0]


def host_command(t, *args):
    env = dict(os.environ, TZ='Europe/Berlin', NO_FAKE_STAT='1', FAKETIME_FMT='%s',
               FAKETIME='@%d' % t, CRONELLA_DRIVES='C=' + soak.ROOT, CRONELLA='C:\\CRON',
               LD_PRELOAD='/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1')
    r = subprocess.run([soak.CRONELLA] + list(args) + ['--rearm-minutes', '5', '--nightly', 'none'],
                       env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=60)
    return r.returncode, r.stdout.decode(errors='replace')


original_off = soak.off


def off(t):
    # Called at the top of each simulated minute (and again for the minute before, to tell a
    # boot): everything of the minute before is done, so a look a few seconds before t sees
    # the installation as it stands.
    later = t > seen[0]
    seen[0] = max(seen[0], t)
    if watching[0] and later and not original_off(t) and not original_off(t - 60):
        look = t - 5
        if t % CHECK_EVERY == 0:
            rc, out = host_command(look, '--check', '--json')
            checks.append((look, rc, json.loads(out)))
        if t % NEXT_EVERY == 0:
            rc, out = host_command(look, '--next', '--json', '--hours', '24')
            nexts.append((look, rc, json.loads(out)))
    return original_off(t)


soak.off = off


def batch_files():
    for n, events in soak.SCHEDULES.items():
        for _, _, batch, _, late in events:
            soak.write_dos(os.path.join(soak.ROOT, 'PCB', batch + '.BAT'),
                           ['@ECHO OFF', 'CRONELLA /N%d%s' % (n, ':60' if late else '')])
    node, _, _, batch, _, late = soak.MONTHLY
    soak.write_dos(os.path.join(soak.ROOT, 'PCB', batch + '.BAT'),
                   ['@ECHO OFF', 'CRONELLA /N%d%s' % (node, ':60' if late else '')])


def epoch_of(iso):
    import datetime
    return int(datetime.datetime.fromisoformat(iso).timestamp())


def main():
    soak.install()
    batch_files()
    failures = []
    compared = predicted_total = 0
    for a, b in soak.WINDOWS:
        start, end = soak.epoch(a), soak.epoch(b)
        first = len(checks), len(nexts)
        watching[0] = True
        runs, _ = soak.simulate(start, end)
        watching[0] = False
        spans = soak.spans_of(runs)

        def excused(n, at):
            return soak.why_not(n, at, spans) is not None

        ran = {(n, t) for n, _, t in runs}
        for look, rc, d in checks[first[0]:]:
            if rc == 2:
                failures.append('--check CRITICAL at %s %s: %s' % (*soak.wall(look), d['summary']))
            for f in d['findings']:
                if f['severity'] == 'WARNING':
                    failures.append('--check WARNING at %s %s: %s' % (*soak.wall(look), f['text']))
        for look, rc, d in nexts[first[1]:]:
            horizon = look + 24 * 3600
            if rc != 0 or horizon > end or any(look < soak.epoch(o) < horizon for o, _ in soak.OUTAGES):
                continue
            compared += 1
            listed = set()
            for node in d['nodes']:
                for o in node['next']:
                    listed.add((node['node'], epoch_of(o['at'])))
            predicted_total += len(listed)
            for n, at in sorted(listed - ran):
                if not excused(n, at):
                    failures.append('--next at %s %s listed node %d at %s %s, which did not run' %
                                    (*soak.wall(look), n, *soak.wall(at)))
            for n, t in sorted(x for x in ran - listed if look < x[1] < horizon):
                failures.append('--next at %s %s left out node %d at %s %s, which ran' %
                                (*soak.wall(look), n, *soak.wall(t)))
    for f in failures[:40]:
        print('FAIL: ' + f)
    print('%d checks, %d of --next compared over 24 hours (%d events listed); %d faults'
          % (len(checks), compared, predicted_total, len(failures)))
    return len(failures)


if __name__ == '__main__':
    sys.exit(1 if main() else 0)
