#!/usr/bin/env python3
"""Restores a daily log file (.zrlg) to its text, written out as UTF-8.

Format: 7 bytes "TarnLog", 16 key bytes, then the records; every byte of a
record is XORed with each key byte in turn, up to the key's first zero byte.
"""
import sys

MAGIC = b"TarnLog"


def restore(data: bytes) -> bytes:
    if len(data) < 23 or data[:7] != MAGIC:
        raise ValueError("not a daily log file")
    key = data[7:23]
    k = 0
    for b in key:
        if b == 0:
            break
        k ^= b
    return bytes(b ^ k for b in data[23:])


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: zrlg_restore.py FILE", file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        text = restore(data)
    except ValueError as e:
        print(e, file=sys.stderr)
        return 1
    sys.stdout.buffer.write(text.decode("gbk").encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
