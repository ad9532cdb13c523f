#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Waits for the kernel's notice that a link was removed and prints the counters it carries.

  link_gone.py IFINDEX SECONDS
      listens to the link notices of the network namespace it runs in; prints "ready"
      once it listens, then "RX_BYTES TX_BYTES" of the link's removal notice, the last the
      kernel counted for it. Gives up after SECONDS (status 1).
"""

import socket
import struct
import sys
import time

RTMGRP_LINK = 1
RTM_DELLINK = 17
IFLA_STATS64 = 23
NLMSG_HEADER = struct.Struct("=IHHII")
IFINFOMSG = struct.Struct("=BxHiII")


def removal_counters(data, index):
    at = 0
    while at + NLMSG_HEADER.size <= len(data):
        length, kind, _, _, _ = NLMSG_HEADER.unpack_from(data, at)
        if length < NLMSG_HEADER.size:
            return None
        body = at + NLMSG_HEADER.size
        if kind == RTM_DELLINK and IFINFOMSG.unpack_from(data, body)[2] == index:
            attribute = body + IFINFOMSG.size
            while attribute + 4 <= at + length:
                size, kind = struct.unpack_from("=HH", data, attribute)
                if size < 4:
                    break
                if kind == IFLA_STATS64:
                    _, _, rx_bytes, tx_bytes = struct.unpack_from("=QQQQ", data, attribute + 4)
                    return rx_bytes, tx_bytes
                attribute += (size + 3) & ~3
        at += (length + 3) & ~3
    return None


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    index, seconds = int(sys.argv[1]), float(sys.argv[2])
    if not 0 < seconds <= 300:
        raise SystemExit("seconds must be in (0, 300]")
    deadline = time.monotonic() + seconds
    with socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, socket.NETLINK_ROUTE) as s:
        s.bind((0, RTMGRP_LINK))
        print("ready", flush=True)
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                sys.exit(1)
            s.settimeout(left)
            try:
                data = s.recv(65536)
            except socket.timeout:
                sys.exit(1)
            counters = removal_counters(data, index)
            if counters:
                print(*counters, flush=True)
                return


if __name__ == "__main__":
    main()
