#!/usr/bin/env python3
"""Acquirer host for the card-payment program's tests: ISO 8583 over TCP on
127.0.0.1, a two-byte big-endian length before each frame, TPDU (5 bytes),
header (6 bytes), then the message. Written from the protocol description,
independently of the terminal's code; DES comes from python3-cryptography.

usage: host.py --master HEX32 [--port N] [--port-file F] [--record F]
               [--mode MODE]... [--pin DIGITS]
The first line on stdout is "port=N". Every request is appended to the
record file as one JSON object per line (fields as text, mac_ok, pin_ok).

Modes are used up in order, one per request; when none is left the host
approves. A mode is one of:
  approve            response 00
  decline:CODE       response CODE (e.g. decline:51)
  silent             read the request, never answer (the connection stays)
  close              close without answering
  garbage            answer bytes that are no ISO 8583 message
  badmac             approve with a wrong MAC
  mismatch:FIELD     approve with field 3, 11, 41, 42 or 4 changed
  partial:AMOUNT     response 10 with field 4 := AMOUNT
  settle:CUP,FRN     settlement reply with the two flags in field 48
  header:DIGIT       approve, header's processing digit := DIGIT
  wrongitem          approve an AID or CA key download with another 9F06

IC parameter downloads (0820 queries, 0800 item, blacklist and end
messages, told apart by field 60.3) take their modes from --download-mode
(same forms, used up the same way), so a transaction's modes stay its own
when the terminal downloads first. They are answered from the host's lists:
  --aids N           N AIDs A000000333 01 01 01.. with one parameter set
  --capks N          N CA keys of RID A000000333, indexes 01.., 176 bytes
  --blacklist N      N blacklisted card numbers of --blacklist-len digits
  --block N          items per query or blacklist block (default 10)
"""
import hashlib
import argparse
import json
import socket
import struct
import sys
import time

from cryptography.hazmat.primitives.ciphers import Cipher, modes

try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
except ImportError:  # older python3-cryptography
    from cryptography.hazmat.primitives.ciphers.algorithms import TripleDES

# Field table: number -> (kind, length kind, maximum). Kinds: "a" ASCII,
# "b" binary, "n" BCD (digits and A-F). Length kinds: "LL", "LLL", "F".
FIELDS = {
    2: ("n", "LL", 19), 3: ("n", "F", 6), 4: ("n", "F", 12), 11: ("n", "F", 6), 12: ("n", "F", 6),
    13: ("n", "F", 4), 14: ("n", "F", 4), 15: ("n", "F", 4), 22: ("n", "F", 4), 23: ("n", "F", 3),
    25: ("n", "F", 2), 26: ("n", "F", 2), 32: ("n", "LL", 11), 35: ("n", "LL", 37), 36: ("n", "LLL", 104),
    37: ("a", "F", 12), 38: ("a", "F", 6), 39: ("a", "F", 2), 41: ("a", "F", 8), 42: ("a", "F", 15),
    44: ("a", "LL", 25), 48: ("n", "LLL", 322), 49: ("a", "F", 3), 52: ("b", "F", 8), 53: ("n", "F", 16),
    54: ("a", "LLL", 40), 55: ("b", "LLL", 255), 58: ("a", "LLL", 100), 60: ("n", "LLL", 128),
    61: ("n", "LLL", 512), 62: ("a", "LLL", 512), 63: ("a", "LLL", 163), 64: ("b", "F", 8),
}
MAC_TYPES_BY_PROC = None  # the MAC rule goes by message: 0800/0500/0320 carry none


def bcd_digits(data, count, right_aligned):
    digits = data.hex().upper()
    if right_aligned:
        return digits[len(digits) - count:]
    return digits[:count]


def decode(message, raw=None):
    """Message type and fields of an ISO message (bytes after the header);
    `raw` (a dict) receives each field's bytes as they came."""
    mti = message[0:2].hex()
    bitmap = message[2:10]
    if bitmap[0] & 0x80:
        raise ValueError("secondary bitmap")
    pos = 10
    fields = {}
    for number in range(2, 65):
        if not bitmap[(number - 1) // 8] & (0x80 >> ((number - 1) % 8)):
            continue
        if number not in FIELDS:
            raise ValueError(f"field {number} is not defined")
        kind, length_kind, maximum = FIELDS[number]
        if length_kind == "LL":
            length = int(message[pos:pos + 1].hex())
            pos += 1
        elif length_kind == "LLL":
            length = int(message[pos:pos + 2].hex())
            pos += 2
        else:
            length = maximum
        if length > maximum:
            raise ValueError(f"field {number} too long")
        if kind == "n":
            size = (maximum + 1) // 2 if length_kind == "F" else (length + 1) // 2
            body = message[pos:pos + size]
            fields[number] = bcd_digits(body, length, length_kind == "F")
        else:
            size = length
            body = message[pos:pos + size]
            fields[number] = body if kind == "b" else body.decode("gbk", errors="replace")
        if len(body) != size:
            raise ValueError("message cut short")
        if raw is not None:
            raw[number] = body
        pos += size
    if pos != len(message):
        raise ValueError("bytes after the last field")
    return mti, fields


def encode(mti, fields):
    bitmap = bytearray(8)
    body = b""
    for number in sorted(fields):
        value = fields[number]
        kind, length_kind, maximum = FIELDS[number]
        bitmap[(number - 1) // 8] |= 0x80 >> ((number - 1) % 8)
        if kind == "n":
            text = value
            if length_kind == "F":
                text = text.rjust(maximum, "0")
                if len(text) % 2:
                    text = "0" + text
                data = bytes.fromhex(text)
            else:
                data = bytes.fromhex(text + ("0" if len(text) % 2 else ""))
            length = len(value)
        elif kind == "b":
            data = value
            length = len(value)
        else:
            data = value if isinstance(value, bytes) else value.encode("gbk")
            if length_kind == "F":
                data = data.ljust(maximum, b" ")
            length = len(data)
        if length_kind == "LL":
            body += bytes.fromhex(f"{length:02d}")
        elif length_kind == "LLL":
            body += bytes.fromhex(f"{length:04d}")
        body += data
    return bytes.fromhex(mti) + bytes(bitmap) + body


def des(key, block, encrypt=True):
    if len(key) == 8:
        key = key * 2
    cipher = Cipher(TripleDES(key), modes.ECB())
    op = cipher.encryptor() if encrypt else cipher.decryptor()
    return op.update(block) + op.finalize()


def mac(key, data):
    data = data + b"\0" * ((8 - len(data) % 8) % 8)
    r = bytes(8)
    for i in range(0, len(data), 8):
        r = bytes(a ^ b for a, b in zip(r, data[i:i + 8]))
    h = r.hex().upper().encode()
    e1 = des(key, h[:8])
    x = bytes(a ^ b for a, b in zip(e1, h[8:]))
    return des(key, x).hex().upper()[:8].encode()


def tlv(tag, value):
    """One tag-length-value item; lengths above 127 in the 0x81 form."""
    tag_bytes = bytes.fromhex(tag)
    if len(value) > 127:
        return tag_bytes + bytes([0x81, len(value)]) + value
    return tag_bytes + bytes([len(value)]) + value


def read_tlv(data):
    """Items of a TLV string as (tag hex, value) pairs."""
    items, pos = [], 0
    while pos < len(data):
        tag = data[pos:pos + 1]
        pos += 1
        if tag[0] & 0x1F == 0x1F:
            tag += data[pos:pos + 1]
            pos += 1
        length = data[pos]
        pos += 1
        if length == 0x81:
            length = data[pos]
            pos += 1
        items.append((tag.hex().upper(), data[pos:pos + length]))
        pos += length
    return items


# What the host sends for every AID: (tag, value hex).
AID_PARAMS = [
    ("DF01", "00"), ("DF17", "20"), ("DF16", "50"), ("9F1B", "00002710"), ("DF15", "00000000"),
    ("DF13", "0000000000"), ("DF12", "D84004F800"), ("DF11", "D84000A800"), ("DF14", "9F3704"),
    ("9F08", "0020"), ("9F7B", "000000100000"), ("DF19", "000000010000"), ("DF20", "000000100000"),
    ("DF21", "000000050000"), ("DF18", "01"),
]
RID = bytes.fromhex("A000000333")
DOWNLOAD_CODES = ("370", "371", "372", "380", "381", "382", "390", "391")


class EmvData:
    def __init__(self, args):
        self.block = getattr(args, "block", 10)
        self.aids = [bytes.fromhex("A0000003330101") + bytes([i + 1]) for i in range(getattr(args, "aids", 0))]
        self.capks = []
        for i in range(getattr(args, "capks", 0)):
            index = bytes([i + 1])
            modulus = b"".join(hashlib.sha256(bytes([i, n])).digest() for n in range(6))[:176]
            exponent = b"\x03"
            digest = hashlib.sha1(RID + index + modulus + exponent).digest()
            self.capks.append({"index": index, "modulus": modulus, "exponent": exponent, "hash": digest})
        length = getattr(args, "blacklist_len", 16)
        self.cards = [f"6222{i:0{length - 4}d}"[:length] for i in range(1, getattr(args, "blacklist", 0) + 1)]

    def query(self, items, received):
        """Field 62 of a query reply: status, then the items of the block."""
        chunk = items[received:received + self.block]
        if not chunk:
            return b"0"
        status = b"2" if received + self.block < len(items) else b"1"
        return status + b"".join(chunk)

    def aid_query(self, received):
        return self.query([tlv("9F06", aid) for aid in self.aids], received)

    def capk_query(self, received):
        listed = [tlv("9F06", RID) + tlv("9F22", k["index"]) + tlv("DF05", b"20301231") for k in self.capks]
        return self.query(listed, received)

    def aid_item(self, request, wrong):
        requested = dict(read_tlv(request)).get("9F06", b"")
        if requested not in self.aids:
            return None
        shown = requested[:-1] + bytes([requested[-1] ^ 0x80]) if wrong else requested
        body = tlv("9F06", shown) + b"".join(tlv(tag, bytes.fromhex(value)) for tag, value in AID_PARAMS)
        return b"1" + body

    def capk_item(self, request, wrong):
        fields = dict(read_tlv(request))
        rid, index = fields.get("9F06", b""), fields.get("9F22", b"")
        key = next((k for k in self.capks if rid == RID and k["index"] == index), None)
        if key is None:
            return None
        body = tlv("9F06", bytes(5) if wrong else RID) + tlv("9F22", index) + tlv("DF06", b"\x01")
        body += tlv("DF07", b"\x01") + tlv("DF02", key["modulus"]) + tlv("DF04", key["exponent"])
        body += tlv("DF05", b"20301231") + tlv("DF03", key["hash"])
        return b"1" + body

    def blacklist(self, request):
        """Status, number of the block's last entry, then LL+card entries."""
        first = int(request or "0")
        start = max(first, 1) - 1
        chunk = self.cards[start:start + self.block]
        if not chunk:
            return "0" + f"{start:03d}"
        last = start + len(chunk)
        status = "2" if last < len(self.cards) else "1"
        return status + f"{last:03d}" + "".join(f"{len(c):02d}{c}" for c in chunk)


class Host:
    def __init__(self, args):
        self.master = bytes.fromhex(args.master)
        self.pin_key = bytes.fromhex("A1A2A3A4A5A6A7A8B1B2B3B4B5B6B7B8")
        self.mac_key = bytes.fromhex("1122334455667788")
        self.tdk_key = bytes.fromhex("C1C2C3C4C5C6C7C8D1D2D3D4D5D6D7D8")
        self.modes = list(args.mode or [])
        self.pin = args.pin
        self.record = args.record
        self.ref = 100000000000
        self.emv = EmvData(args)
        self.download_modes = list(getattr(args, "download_mode", None) or [])

    def key_block(self):
        def seal(clear):
            return b"".join(des(self.master, clear[i:i + 8]) for i in range(0, len(clear), 8))

        def kcv(clear):
            return des(clear, bytes(8))[:4]
        block = seal(self.pin_key) + kcv(self.pin_key)
        block += seal(self.mac_key) + bytes(8) + kcv(self.mac_key)
        block += seal(self.tdk_key) + kcv(self.tdk_key)
        return block

    def check_pin(self, fields):
        if 52 not in fields or not self.pin:
            return None
        clear = des(self.pin_key, fields[52], encrypt=False)
        pan = fields.get(2) or fields.get(35, "").split("D")[0].split("=")[0]
        pan_block = bytes.fromhex("0000" + pan[-13:-1]) if pan else bytes(8)
        block = bytes(a ^ b for a, b in zip(clear, pan_block))
        text = block.hex().upper()
        n = int(text[1])
        return text[2:2 + n] == self.pin

    def log(self, entry):
        if self.record:
            with open(self.record, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def answer(self, frame):
        tpdu, header, message = frame[0:5], frame[5:11], frame[11:]
        raw = {}
        mti, fields = decode(message, raw)
        network = fields.get(60, "")[8:11]
        if network in ("370", "380") and 62 in raw:
            fields[62] = raw[62]  # the item requests carry binary TLV
        has_mac = 64 in fields
        mac_ok = None
        if has_mac:
            mac_ok = mac(self.mac_key, message[:-8]) == fields[64]
        entry = {"mti": mti, "fields": {str(k): (v.hex().upper() if isinstance(v, bytes) else v)
                                        for k, v in fields.items()}, "mac_ok": mac_ok,
                 "pin_ok": self.check_pin(fields), "header": header.hex().upper()}
        modes = self.download_modes if network in DOWNLOAD_CODES else self.modes
        mode = modes.pop(0) if modes else "approve"
        entry["mode"] = mode
        self.log(entry)
        if mode in ("silent", "close", "garbage"):
            return mode
        reply = {}
        for number in (2, 3, 4, 11, 25, 41, 42, 49, 60):
            if number in fields:
                reply[number] = fields[number]
        now = time.localtime()
        reply[12] = time.strftime("%H%M%S", now)
        reply[13] = time.strftime("%m%d", now)
        code = "00"
        if mode.startswith("decline:"):
            code = mode.split(":", 1)[1]
        if mode.startswith("partial:"):
            code = "10"
            reply[4] = mode.split(":", 1)[1]
        reply[39] = code
        response_mti = f"{int(mti) + 10:04d}"
        download = None
        if mti == "0820" and network == "382":
            download = self.emv.aid_query(int(fields.get(62, "100")[1:3] or 0))
        elif mti == "0820" and network == "372":
            download = self.emv.capk_query(int(fields.get(62, "100")[1:3] or 0))
        elif mti == "0800" and network == "380":
            download = self.emv.aid_item(raw.get(62, b""), mode == "wrongitem")
        elif mti == "0800" and network == "370":
            download = self.emv.capk_item(raw.get(62, b""), mode == "wrongitem")
        elif mti == "0800" and network == "390":
            download = self.emv.blacklist(fields.get(62, "000")).encode()
        elif mti == "0800" and network in ("371", "381", "391"):
            download = b""
        if download is not None or (mti == "0800" and network in ("370", "380")):
            if download is None and code == "00":
                code = reply[39] = "25"  # no such item
            if download and code == "00":
                reply[62] = download
        elif mti == "0800":
            reply[62] = self.key_block().decode("latin-1")
            reply[60] = fields.get(60, "00000001004")
        elif mti in ("0200", "0220", "0400"):
            self.ref += 1
            reply[37] = f"{self.ref:012d}"
            reply[38] = "AB1234"
            reply[44] = "0102000001020000003"
            reply[63] = "CUP"
            if fields.get(3, "").startswith("31"):
                reply[54] = "1001156C000000012345"
        elif mti == "0500":
            flags = mode.split(":", 1)[1].split(",") if mode.startswith("settle:") else ["1", "1"]
            reply[48] = ("0" * 30 + flags[0] + "0" * 30 + flags[1])
        if mode.startswith("mismatch:"):
            number = int(mode.split(":", 1)[1])
            value = reply.get(number, "")
            reply[number] = ("9" if number != 41 and number != 42 else "X") * FIELDS[number][2] if value else value
        if 62 in reply and isinstance(reply[62], str):
            reply[62] = reply[62]
        wants_mac = has_mac and code in ("00", "10", "11", "A2", "A4", "A5", "A6")
        if wants_mac:
            reply[64] = bytes(8)
        body = encode_with_latin(response_mti, reply)
        if wants_mac:
            value = mac(self.mac_key, body[:-8])
            if mode == "badmac":
                value = bytes([value[0] ^ 1]) + value[1:]
            body = body[:-8] + value
        out_header = bytearray(header)
        if mode.startswith("header:"):
            out_header[2] = (out_header[2] & 0xF0) | int(mode.split(":", 1)[1], 16)
        return tpdu + bytes(out_header) + body


def encode_with_latin(mti, fields):
    # Field 62 of the sign-on carries raw key bytes: sent byte for byte.
    raw62 = fields.pop(62, None)
    if raw62 is None:
        return encode(mti, fields)
    FIELDS[62] = ("b", "LLL", 512)
    try:
        fields[62] = raw62 if isinstance(raw62, bytes) else raw62.encode("latin-1")
        return encode(mti, fields)
    finally:
        FIELDS[62] = ("a", "LLL", 512)


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def serve(host, server):
    silent = []
    while True:
        conn, _ = server.accept()
        with conn:
            head = read_exact(conn, 2)
            if not head:
                continue
            frame = read_exact(conn, struct.unpack(">H", head)[0])
            if frame is None:
                continue
            try:
                reply = host.answer(frame)
            except ValueError as error:
                host.log({"error": str(error)})
                continue
            if reply == "silent":
                silent.append(conn.dup())
                continue
            if reply == "close":
                continue
            if reply == "garbage":
                reply = b"\x01\x02\x03garbage-that-is-no-iso-message"
            conn.sendall(struct.pack(">H", len(reply)) + reply)


def arguments():
    """The options every acquirer peer takes; a variant adds its own."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--master", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--record")
    parser.add_argument("--mode", action="append")
    parser.add_argument("--pin")
    parser.add_argument("--download-mode", action="append")
    parser.add_argument("--aids", type=int, default=0)
    parser.add_argument("--capks", type=int, default=0)
    parser.add_argument("--blacklist", type=int, default=0)
    parser.add_argument("--blacklist-len", type=int, default=16)
    parser.add_argument("--block", type=int, default=10)
    return parser


def run(make_host, parser):
    """Listens on loopback, tells its port (stdout, --port-file) and serves."""
    args = parser.parse_args()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(5)
    port = server.getsockname()[1]
    if args.port_file:
        with open(args.port_file, "w") as f:
            f.write(str(port))
    print(f"port={port}", flush=True)
    serve(make_host(args), server)


def main():
    run(Host, arguments())


if __name__ == "__main__":
    main()
