#!/usr/bin/env python3
"""Builds a sample installation under ROOT, which is mapped as drive C:

  ROOT/CRON/Cronella.opt   29 bytes, "v3.1 ", sound off, log limit 100 KB
  ROOT/CRON/Cronella.cfg   one 170-byte record per node, never reset yet
  ROOT/PCB/NODEn/          Cronella.dat (the node's events), PCBoard.dat (198 lines, caller
                           log C:\\PCB\\NODEn\\CALLER on line 30, event off), and that
                           caller log (the name PCBoard.dat's lines 30, 90 and 91 give)
  ROOT/PCB/EVENTn.BAT      the event batch files the schedules name

usage: make_sample.py ROOT [--nodes N] [--events K | --no-schedules] [--no-caller-logs]
                      [--help-files DIR]
Without --events each of the first three nodes gets its own small schedule; with it every
node gets K events spread over the day; with --no-schedules no node has a Cronella.dat yet.
--no-caller-logs leaves the caller logs out (for tests of what happens without one).
--help-files copies the help files and Cronella.doc from DIR into ROOT/CRON.
"""
import argparse
import os
import shutil

SAMPLE = {
    1: [("23:30", "XXXXX  ", "05", "Y", "N", "00", "C:\\PCB\\EVENT1.BAT"),
        ("04:00", "XXXXXXX", "10", "n", "Y", "15", "c:\\pcb\\event2.bat"),
        ("02:00", "XXXXXXX", "00", "N", "N", "00", "C:\\PCB\\EVENT3.BAT")],
    2: [("05:15", "     XX", "05", "Y", "Y", "05", "C:\\PCB\\EVENT2.BAT"),
        ("03:45", "XXXXX  ", "02", "N", "N", "00", "C:\\PCB\\EVENT1.BAT")],
    3: [("01:00", "XXXXXXX", "00", "N", "N", "00", "C:\\PCB\\EVENT3.BAT"),
        ("12:00", "X X X X", "30", "Y", "N", "00", "C:\\PCB\\EVENT1.BAT")],
}


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def spread(k):
    events = []
    for i in range(k):
        minute = (i * 1440 // k + 7) % 1440
        days = "".join("X" if (i + d) % 3 else " " for d in range(7))
        events.append(("%02d:%02d" % (minute // 60, minute % 60), days, "05", "Y", "N", "10",
                       "C:\\PCB\\EVENT%d.BAT" % (i % 3 + 1)))
    return events


def schedule(events):
    lines = [str(len(events))]
    for e in events:
        lines += list(e)
    return crlf(lines)


def board_lines(n):
    lines = ["PCBoard setting %d" % i for i in range(1, 199)]
    lines[29] = "C:\\PCB\\NODE%d\\CALLER" % n
    lines[40] = "C:\\PCB\\USERNET.DAT"
    lines[89] = "0"
    lines[90] = ""
    for line, value in ((112, "0"), (113, "00:00"), (114, "00"), (115, "0"), (116, "0"),
                        (172, "00")):
        lines[line - 1] = value
    return lines


def caller_log_name(board_lines):
    """Line 30, and line 91 after it when line 90 is negative (PCBoard's true)."""
    name = board_lines[29].rstrip()
    try:
        per_node = float(board_lines[89].strip() or "0") < 0
    except ValueError:
        per_node = False
    if per_node:
        name += board_lines[90].strip()
    return name


def host_path(root, dos):
    """C:\\A\\B on the sample's drive C (ROOT), spelt as DOS writes new names."""
    assert dos[:3].upper() == "C:\\", dos
    return os.path.join(root, *dos[3:].upper().split("\\"))


def caller_log(n):
    """A caller log as PCBoard keeps it: 64-byte records, 62 characters, CR LF."""
    records = ["*" * 62, "12-24-26 (21:03) Node %d up" % n,
               "     SAMPLE CALLER (ANYTOWN, USA)  logged off at 21:40"]
    return b"".join(r.ljust(62)[:62].encode("cp437") + b"\r\n" for r in records)


def record(n, count):
    rec = count.to_bytes(2, "little") + n.to_bytes(2, "little")
    rec += ("C:\\PCB\\NODE%d" % n).encode().ljust(50) + b"00:00N00N00"
    rec += b"None".ljust(50) + b"       " + b"\0" * 3 + b"\0" * 42 + b"PCB"
    assert len(rec) == 170
    return rec


def main():
    p = argparse.ArgumentParser()
    p.add_argument("root")
    p.add_argument("--nodes", type=int, default=3)
    p.add_argument("--events", type=int, default=0)
    p.add_argument("--no-schedules", action="store_true")
    p.add_argument("--no-caller-logs", action="store_true")
    p.add_argument("--help-files")
    a = p.parse_args()
    if os.path.exists(a.root):
        shutil.rmtree(a.root)
    os.makedirs(os.path.join(a.root, "CRON"))
    os.makedirs(os.path.join(a.root, "PCB"))
    opt = b"v3.1 0QEDIT   @INT    " + (100).to_bytes(2, "little") + b"0" + \
        (3).to_bytes(2, "little") + (500).to_bytes(2, "little")
    assert len(opt) == 29
    open(os.path.join(a.root, "CRON", "Cronella.opt"), "wb").write(opt)
    cfg = b""
    for n in range(1, a.nodes + 1):
        cfg += record(n, a.nodes)
        d = os.path.join(a.root, "PCB", "NODE%d" % n)
        os.makedirs(d)
        if not a.no_schedules:
            events = spread(a.events) if a.events else SAMPLE.get(n, SAMPLE[3])
            open(os.path.join(d, "Cronella.dat"), "wb").write(schedule(events))
        lines = board_lines(n)
        open(os.path.join(d, "PCBoard.dat"), "wb").write(crlf(lines))
        if not a.no_caller_logs:
            # A reset that switches a node's event off notes it there: without the log it
            # would end on "File not found".
            open(host_path(a.root, caller_log_name(lines)), "wb").write(caller_log(n))
    open(os.path.join(a.root, "CRON", "Cronella.cfg"), "wb").write(cfg)
    if a.help_files:
        for name in sorted(os.listdir(a.help_files)):
            if not name.startswith("."):
                shutil.copyfile(os.path.join(a.help_files, name), os.path.join(a.root, "CRON", name))
    for k in (1, 2, 3):
        open(os.path.join(a.root, "PCB", "EVENT%d.BAT" % k), "wb").write(
            crlf(["@ECHO OFF", "ECHO Event %d" % k]))


if __name__ == "__main__":
    main()
