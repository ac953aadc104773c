#!/usr/bin/env python3
"""Makes the test cards with offline data authentication and the CA key
they need: a CA key pair signs the issuer's public key certificate (tag 90),
the issuer key signs the static data (tag 93, SDA) of one card and the card
key's certificate (tag 9F46, DDA) of the other, whose card key signs its
answer to INTERNAL AUTHENTICATE. The DDA card's dynamic data list asks only
for the terminal country code, so its signed answer is fixed and kept in
the fixture as the card's answer to that command.

usage: make_sda_card.py OUT_FOLDER
Writes OUT_FOLDER/debit_sda.card, OUT_FOLDER/debit_dda.card (card fixtures)
and OUT_FOLDER/sda_ca.key (RID, index, exponent and modulus of the CA key,
one "name HEX" a line).
The keys come from a fixed seed, so a rerun writes the same files.
"""
import hashlib
import os
import random
import sys

RID = "A000000333"
CA_INDEX = 0x80
PAN = "6222021234567890125"
EXPIRY = "301231"  # YYMMDD
E = 3

rng = random.Random(20261227)


def is_prime(n):
    if n < 2:
        return False
    for p in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for _ in range(40):
        a = rng.randrange(2, n - 1)
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def prime(bits):
    while True:
        p = rng.getrandbits(bits) | (1 << (bits - 1)) | (1 << (bits - 2)) | 1
        if (p - 1) % E and is_prime(p):
            return p


def key_pair(size):
    """RSA key of exactly `size` bytes with exponent 3: (n, d)."""
    while True:
        p, q = prime(size * 4), prime(size * 4)
        n = p * q
        if n.bit_length() == size * 8:
            return n, pow(E, -1, (p - 1) * (q - 1))


def sign(data, n, d, size):
    return pow(int.from_bytes(data, "big"), d, n).to_bytes(size, "big")


def tlv(tag, value):
    tag = bytes.fromhex(tag)
    length = bytes([len(value)]) if len(value) < 0x80 else bytes([0x81, len(value)])
    return tag + length + value


def template(objects):
    body = b"".join(objects)
    length = bytes([len(body)]) if len(body) < 0x80 else bytes([0x81, len(body)])
    return b"\x70" + length + body


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    ca_size, issuer_size = 128, 112
    ca_n, ca_d = key_pair(ca_size)
    issuer_n, issuer_d = key_pair(issuer_size)
    issuer = issuer_n.to_bytes(issuer_size, "big")
    exponent = bytes([E])

    # Issuer public key certificate: the issuer's key split into the part
    # inside the certificate and the remainder (tag 92).
    room = ca_size - 36
    leftmost, remainder = issuer[:room], issuer[room:]
    issuer_id = bytes.fromhex((PAN[:8] + "FFFFFFFF")[:8])
    body = (b"\x02" + issuer_id + bytes.fromhex("1230") + bytes.fromhex("000001") + b"\x01\x01" +
            bytes([issuer_size, len(exponent)]) + leftmost)
    digest = hashlib.sha1(body + remainder + exponent).digest()
    cert = sign(b"\x6a" + body + digest + b"\xbc", ca_n, ca_d, ca_size)

    # Record 1 is the static data the issuer signs (inside its template).
    track2 = bytes.fromhex(PAN + "D" + EXPIRY[:4] + "2011234567890" + "F")
    record1 = template([tlv("57", track2), tlv("5A", bytes.fromhex(PAN + "F")), tlv("5F24", bytes.fromhex(EXPIRY)),
                        tlv("5F34", b"\x01")])
    static = record1[2:] if record1[1] < 0x80 else record1[3:]
    body = b"\x03\x01" + bytes.fromhex("DAC1") + b"\xbb" * (issuer_size - 26)
    digest = hashlib.sha1(body + static).digest()
    ssad = sign(b"\x6a" + body + digest + b"\xbc", issuer_n, issuer_d, issuer_size)

    record2 = template([
        tlv("8C", bytes.fromhex("9F02069F03069F1A0295055F2A029A039C019F3704")),
        tlv("8D", bytes.fromhex("8A029F3704")),
        tlv("8E", bytes.fromhex("00000000000000001F03")),
        tlv("9F12", b"CUP DEBIT"),
        tlv("8F", bytes([CA_INDEX])),
    ])
    record3 = template([tlv("90", cert), tlv("92", remainder), tlv("9F32", exponent)])
    record4 = template([tlv("93", ssad)])

    with open(os.path.join(out, "debit_sda.card"), "w") as f:
        f.write("# Chip debit card with static data authentication (made by make_sda_card.py)\n")
        f.write("atr 3B6A00008065A20101015F2A0390\n")
        f.write("select A000000333010101 6F1B8408A000000333010101A50F500A50424F43204445424954870101\n")
        f.write("gpo 770A82025C00940408010401\n")
        for number, record in enumerate((record1, record2, record3, record4), 1):
            f.write(f"record 1 {number} {record.hex().upper()}\n")
        f.write("iad 07010103A0A802010A010000000000\n")
        f.write("ac1 ARQC\n")
    # The DDA card: same static record, the card key certified by the issuer.
    icc_size = 96
    icc_n, icc_d = key_pair(icc_size)
    icc = icc_n.to_bytes(icc_size, "big")
    room = issuer_size - 42
    icc_left, icc_rest = icc[:room], icc[room:]
    body = (b"\x04" + bytes.fromhex(PAN + "F") + bytes.fromhex("1230") + bytes.fromhex("000002") + b"\x01\x01" +
            bytes([icc_size, len(exponent)]) + icc_left)
    digest = hashlib.sha1(body + icc_rest + exponent + static).digest()
    icc_cert = sign(b"\x6a" + body + digest + b"\xbc", issuer_n, issuer_d, issuer_size)
    ddol_data = bytes.fromhex("0156")  # 9F1A, the terminal country code
    number = bytes.fromhex("1122334455667788")
    dynamic = bytes([len(number)]) + number
    body = b"\x05\x01" + bytes([len(dynamic)]) + dynamic
    body += b"\xbb" * (icc_size - 22 - len(body))
    digest = hashlib.sha1(body + ddol_data).digest()
    sdad = sign(b"\x6a" + body + digest + b"\xbc", icc_n, icc_d, icc_size)
    record4 = template([tlv("9F46", icc_cert)])
    record5 = template([tlv("9F47", exponent), tlv("9F48", icc_rest), tlv("9F49", bytes.fromhex("9F1A02"))])
    with open(os.path.join(out, "debit_dda.card"), "w") as f:
        f.write("# Chip debit card with dynamic data authentication (made by make_sda_card.py)\n")
        f.write("atr 3B6A00008065A20101015F2A0390\n")
        f.write("select A000000333010101 6F1B8408A000000333010101A50F500A50424F43204445424954870101\n")
        f.write("gpo 770A82023C00940408010501\n")
        for number_, record in enumerate((record1, record2, record3, record4, record5), 1):
            f.write(f"record 1 {number_} {record.hex().upper()}\n")
        f.write(f"raw 00880000 {(tlv('80', sdad) + bytes.fromhex('9000')).hex().upper()}\n")
        f.write("iad 07010103A0A802010A010000000000\n")
        f.write("ac1 ARQC\n")
    with open(os.path.join(out, "sda_ca.key"), "w") as f:
        f.write("# CA public key of debit_sda.card (made by make_sda_card.py)\n")
        f.write(f"rid {RID}\nindex {CA_INDEX:02X}\nexponent {E:02X}\n")
        f.write(f"modulus {ca_n.to_bytes(ca_size, 'big').hex().upper()}\n")


if __name__ == "__main__":
    main()
