#!/usr/bin/python3
"""A UDP proxy on a loopback address that hands every reply of the agent back
late: requests go on at once, each reply after DELAY ms (or a random delay in
MIN:MAX ms). Prints "listening on PORT" once it listens. Standard library only."""

import argparse
import heapq
import random
import select
import socket
import sys
import time


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--listen", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0, help="0: a free port")
    p.add_argument("--agent-port", type=int, required=True)
    p.add_argument("--delay", required=True, help="MS or MIN:MAX")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    if a.listen.split(".")[0] != "127":
        sys.exit("udp_delay_proxy: only a loopback address")
    lo, _, hi = a.delay.partition(":")
    lo_ms, hi_ms = float(lo), float(hi or lo)
    rng = random.Random(a.seed)

    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    front.bind((a.listen, a.port))
    back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    back.bind(("127.0.0.1", 0))
    agent = ("127.0.0.1", a.agent_port)
    print("listening on %d" % front.getsockname()[1], flush=True)

    client = None
    due = []  # (time, sequence, bytes, address)
    seq = 0
    while True:
        wait = max(0.0, due[0][0] - time.monotonic()) if due else 1.0
        ready, _, _ = select.select([front, back], [], [], wait)
        for s in ready:
            data, addr = s.recvfrom(65535)
            if s is front:
                client = addr
                back.sendto(data, agent)
            elif client is not None:
                seq += 1
                heapq.heappush(due, (time.monotonic() + rng.uniform(lo_ms, hi_ms) / 1000.0, seq, data, client))
        now = time.monotonic()
        while due and due[0][0] <= now:
            _, _, data, addr = heapq.heappop(due)
            front.sendto(data, addr)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
