#!/usr/bin/env python3
"""Acquirer host for chip transactions: host.py's host, which also reads the
ICC data of field 55 with its own TLV reader and can answer with issuer
data in field 55.

usage: emv_host.py (host.py's options) [--issuer HEX|none]...
Each --issuer is used up by one request that carries field 55: the reply's
field 55 becomes those bytes (for instance 910A... for issuer
authentication data, 72.. for a script). Every request with field 55 adds
a line {"icc": {TAG: HEX, ...}, "icc_order": [TAG, ...]} to the record, or
{"icc_error": REASON} when the data is not well-formed TLV.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host as base  # noqa: E402


def read_tlv(data):
    """Objects of BER-TLV data as (tag hex, value bytes), constructed ones
    walked inside; ValueError on anything malformed."""
    out = []
    pos = 0
    while pos < len(data):
        first = data[pos]
        pos += 1
        tag = bytes([first])
        if first & 0x1F == 0x1F:
            while True:
                if pos >= len(data):
                    raise ValueError("tag cut short")
                tag += data[pos:pos + 1]
                pos += 1
                if not tag[-1] & 0x80:
                    break
        if pos >= len(data):
            raise ValueError("no length")
        length = data[pos]
        pos += 1
        if length == 0x81:
            if pos >= len(data):
                raise ValueError("long length cut short")
            length = data[pos]
            pos += 1
            if length < 0x80:
                raise ValueError("0x81 form for a short length")
        elif length > 0x81:
            raise ValueError("length form not used by terminals")
        value = data[pos:pos + length]
        if len(value) != length:
            raise ValueError("value runs past the end")
        pos += length
        out.append((tag.hex().upper(), value))
        if first & 0x20:
            out.extend(read_tlv(value))
    return out


class EmvHost(base.Host):
    def __init__(self, args):
        super().__init__(args)
        self.issuer = list(args.issuer or [])

    def answer(self, frame):
        try:
            _, fields = base.decode(frame[11:])
        except ValueError:
            fields = {}
        issuer = None
        if 55 in fields:
            try:
                objects = read_tlv(fields[55])
                self.log({"icc": {t: v.hex().upper() for t, v in objects}, "icc_order": [t for t, _ in objects]})
            except ValueError as error:
                self.log({"icc_error": str(error)})
            if self.issuer:
                issuer = self.issuer.pop(0)
        reply = super().answer(frame)
        if not isinstance(reply, bytes) or not issuer or issuer == "none":
            return reply
        mti, out = base.decode(reply[11:])
        out[55] = bytes.fromhex(issuer)
        has_mac = 64 in out
        if has_mac:
            out[64] = bytes(8)
        body = base.encode(mti, out)
        if has_mac:
            body = body[:-8] + base.mac(self.mac_key, body[:-8])
        return reply[:11] + body


def main():
    parser = base.arguments()
    parser.add_argument("--issuer", action="append")
    base.run(EmvHost, parser)


if __name__ == "__main__":
    main()
