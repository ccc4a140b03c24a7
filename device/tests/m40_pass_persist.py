#!/usr/bin/python3
"""pass_persist helper for snmpd: serves the sound level device's own objects.

Usage: m40_pass_persist.py [--mode normal|oversized|wrongtype|shortlogger|lowest|highest|loudlogger|burst]
                           [--firmware TEXT]

lowest and highest answer the INTEGER limits for a level, loudlogger a logger
Leq of 3276.7 dB; burst answers splFast 2^31-1 on its 3rd to 5th and 7th GET.

snmpd sends PING before each request and a blank line after each set; binary
values go out as 'octet' with hex bytes.
"""
import sys

BASE = ".1.3.6.1.4.1.32473.1.1"


def oid_key(oid):
    return tuple(int(p) for p in oid.strip(".").split("."))


def build(mode, firmware):
    logger = bytes([0, 0, 0x03, 0xE8, 0x03, 0xD4, 0x03, 0x84, 0xFF, 0x9C])  # 100.0 98.0 90.0 -10.0
    if mode == "shortlogger":
        logger = logger[:5]
    objs = {
        BASE + ".1.1.0": ("integer", "853"),
        BASE + ".1.3.0": ("integer", "841"),
        BASE + ".1.20.0": ("integer", "0"),
        BASE + ".1.24.0": ("octet", " ".join("%02X" % b for b in logger)),
        BASE + ".2.3.0": ("integer", "0"),
        BASE + ".2.1.0": ("integer", "1"),
        BASE + ".3.2.0": ("integer", "4711"),
        BASE + ".3.3.0": ("string", firmware),
        BASE + ".3.4.0": ("string", "HW 1.2"),
        BASE + ".3.5.0": ("string", "DSP 3.4"),
        BASE + ".5.1.0": ("integer", "212"),
        BASE + ".5.2.0": ("integer", "2"),
        BASE + ".5.3.0": ("integer", "40"),
        BASE + ".4.7.0": ("integer", "4189"),
        BASE + ".4.8.0": ("string", "2650123"),
        BASE + ".4.2.0": ("integer", "1"),
        BASE + ".4.4.0": ("integer", "125"),
        BASE + ".4.10.0": ("integer", "365"),
        BASE + ".4.11.0": ("string", "2026-11-30 10:00"),
        BASE + ".4.12.0": ("integer", "-5"),
    }
    if mode == "oversized":
        objs[BASE + ".3.4.0"] = ("string", "H" * 600)
        objs[BASE + ".4.8.0"] = ("string", "S" * 300)
    if mode == "wrongtype":
        objs[BASE + ".1.1.0"] = ("string", "loud")
    if mode == "lowest":
        objs[BASE + ".1.1.0"] = ("integer", "-2147483648")
    if mode == "highest":
        objs[BASE + ".1.3.0"] = ("integer", "2147483647")
    if mode == "loudlogger":
        loud = bytes([0, 0, 0x03, 0xE8, 0x03, 0xD4, 0x7F, 0xFF, 0x04, 0x00])
        objs[BASE + ".1.24.0"] = ("octet", " ".join("%02X" % b for b in loud))
    return objs


def main():
    mode, firmware = "normal", "2.05.1"
    args = sys.argv[1:]
    while args:
        a = args.pop(0)
        if a == "--mode":
            mode = args.pop(0)
        elif a == "--firmware":
            firmware = args.pop(0)
    objs = build(mode, firmware)
    spl_gets = 0
    out = sys.stdout
    for line in sys.stdin:
        cmd = line.strip()
        if cmd == "":
            continue
        if cmd == "PING":
            out.write("PONG\n")
        elif cmd in ("get", "getnext"):
            oid = sys.stdin.readline().strip()
            if cmd == "get":
                found = oid if oid in objs else None
            else:
                after = [o for o in objs if oid_key(o) > oid_key(oid)]
                found = min(after, key=oid_key) if after else None
            if found is None:
                out.write("NONE\n")
            else:
                t, v = objs[found]
                if mode == "burst" and cmd == "get" and found == BASE + ".1.1.0":
                    spl_gets += 1
                    if spl_gets in (3, 4, 5, 7):
                        v = "2147483647"
                out.write("%s\n%s\n%s\n" % (found, t, v))
        elif cmd == "set":
            oid = sys.stdin.readline().strip()
            typed = sys.stdin.readline().strip()
            if oid not in objs:
                out.write("not-writable\n")
            elif oid in (BASE + ".2.1.0", BASE + ".2.3.0", BASE + ".4.12.0"):
                t, _, v = typed.partition(" ")
                if t != "integer":
                    out.write("wrong-type\n")
                else:
                    if oid != BASE + ".2.3.0":
                        objs[oid] = ("integer", v)
                    out.write("DONE\n")
            else:
                out.write("not-writable\n")
        else:
            out.write("NONE\n")
        out.flush()


if __name__ == "__main__":
    main()
