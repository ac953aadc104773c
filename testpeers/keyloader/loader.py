#!/usr/bin/env python3
"""Key-loading device on a pty for the card-payment program's tests.

usage: loader.py --record FILE [--delay S] FRAME...
FRAME is "link", "unlink", "key:TERMINAL:MERCHANT:KEYHEX32", "cmd:CODE",
"badlrc:link" (a link frame with a wrong LRC) or "noise:link" (bytes before
the STX). Prints "pty=PATH" first, then sends each frame after the delay and
waits up to 10 s for the terminal's reply; every reply's data goes to the
record file, one line each ("-" when none came). Frames: 02, length as four
BCD digits, data, 03, LRC (XOR of length, data and 03).
"""
import argparse
import os
import select
import sys
import time
import tty


def frame(data, bad_lrc=False):
    n = len(data)
    length = bytes([((n // 1000) % 10) << 4 | (n // 100) % 10, ((n // 10) % 10) << 4 | n % 10])
    lrc = 0
    for b in length + data + b"\x03":
        lrc ^= b
    if bad_lrc:
        lrc ^= 0xFF
    return b"\x02" + length + data + b"\x03" + bytes([lrc])


def build(item):
    kind, _, rest = item.partition(":")
    if kind == "link":
        return frame(b"0001")
    if kind == "unlink":
        return frame(b"0009")
    if kind == "cmd":
        return frame(rest.encode())
    if kind == "key":
        terminal, merchant, key = rest.split(":")
        return frame(b"0002" + terminal.encode() + merchant.encode() + bytes.fromhex(key))
    if kind == "badlrc":
        return frame(b"0001", bad_lrc=True)
    if kind == "noise":
        return b"\x55\xAA\x01" + frame(b"0001")
    raise SystemExit(f"unknown frame {item}")


def read_reply(fd, timeout):
    end = time.time() + timeout
    data = b""
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        try:
            data += os.read(fd, 256)
        except OSError:
            return None
        start = data.find(b"\x02")
        if start >= 0 and len(data) >= start + 3:
            n = int(data[start + 1:start + 3].hex())
            if len(data) >= start + 3 + n + 2:
                return data[start + 3:start + 3 + n]
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--delay", type=float, default=0.5)
    parser.add_argument("frames", nargs="+")
    args = parser.parse_args()
    master, slave = os.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    print(f"pty={os.ttyname(slave)}", flush=True)
    with open(args.record, "w") as record:
        for item in args.frames:
            time.sleep(args.delay)
            os.write(master, build(item))
            reply = read_reply(master, 10)
            record.write((reply.decode("ascii", errors="replace") if reply else "-") + "\n")
            record.flush()
    time.sleep(0.5)
    os.close(slave)


if __name__ == "__main__":
    main()
