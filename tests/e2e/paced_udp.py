#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Paced UDP traffic between the test's own network namespaces.

  paced_udp.py sink ADDRESS PORT SECONDS
      reads and discards datagrams on ADDRESS:PORT for at most SECONDS, so the receiver
      never answers with ICMP and its counters only see what was sent to it.
  paced_udp.py send ADDRESS PORT BYTES_PER_SECOND SECONDS [PAYLOAD]
      sends datagrams of PAYLOAD bytes (1000 unless given) to ADDRESS:PORT, paced so that
      the Ethernet frames carry BYTES_PER_SECOND, for SECONDS; prints the frames' total.

Both stop after their time whatever happens. Only the caller chooses the address; the
tests give it one of their own namespaces' addresses.
"""

import socket
import sys
import time

# What an Ethernet interface counts for one datagram besides its payload: the Ethernet,
# IPv4 and UDP headers (the kernel's byte counters leave out the FCS and the preamble).
FRAME_OVERHEAD = 14 + 20 + 8
MAX_SECONDS = 900


def bounded_seconds(text):
    seconds = float(text)
    if not 0 < seconds <= MAX_SECONDS:
        raise SystemExit(f"seconds must be in (0, {MAX_SECONDS}]")
    return seconds


def sink(address, port, seconds):
    deadline = time.monotonic() + bounded_seconds(seconds)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind((address, int(port)))
        print("sink ready", flush=True)
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            s.settimeout(min(left, 0.5))
            try:
                s.recv(65536)
            except socket.timeout:
                pass


def send(address, port, rate, seconds, payload="1000"):
    seconds = bounded_seconds(seconds)
    payload = int(payload)
    rate = float(rate)
    if not 0 < payload <= 1400 or rate <= 0:
        raise SystemExit("payload must be 1..1400 bytes and the rate positive")
    frame = payload + FRAME_OVERHEAD
    interval = frame / rate
    count = int(seconds / interval)
    data = bytes(payload)
    sent = 0
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        start = time.monotonic()
        for i in range(count):
            due = start + i * interval
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            s.sendto(data, (address, int(port)))
            sent += 1
    print(f"sent {sent} datagrams, {sent * frame} frame bytes", flush=True)


if __name__ == "__main__":
    commands = {"sink": (sink, 3), "send": (send, 4)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or len(sys.argv) - 2 < commands[sys.argv[1]][1]:
        raise SystemExit(__doc__)
    commands[sys.argv[1]][0](*sys.argv[2:])
