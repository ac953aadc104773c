#!/usr/bin/env python3
"""Reads the card-payment program's record files from their byte layouts and
prints them as JSON, so tests can check what the program wrote without
trusting its own structures.

usage: record_reader.py FOLDER [PATH...]
With paths ("pos_log.0.card_no", "ctrl.trans_num") it prints one
"path=value" line per path instead of the whole JSON.
Reads pos.log, refnd.trk, ctrl.log, oper.log, total.lmt, lasttotal,
blacklist and dup_file when present in FOLDER.
"""
import json
import os
import struct
import sys


def text(raw):
    """A NUL-terminated GBK text field."""
    return raw.split(b"\0", 1)[0].decode("gbk", errors="replace")


def bcd(raw):
    return raw.hex().upper()


# The transaction record: (name, offset, size, kind); kinds: u8, u32, i32, text, bcd.
RECORD_FIELDS = [
    ("batch_uploaded", 0, 1, "u8"), ("voided", 1, 1, "u8"), ("uploaded", 2, 1, "u8"),
    ("upload_failed", 3, 1, "u8"), ("upload_rejected", 4, 1, "u8"), ("adjusted", 5, 1, "u8"),
    ("adjust_pending", 6, 1, "u8"), ("txn_failed", 7, 1, "u8"), ("offline_declined", 8, 1, "u8"),
    ("printed", 9, 1, "u8"), ("amount", 10, 6, "bcd"), ("other_amount", 16, 6, "bcd"),
    ("trace_no", 24, 4, "u32"), ("old_trace_no", 28, 4, "u32"), ("batch_no", 32, 4, "u32"),
    ("old_batch_no", 36, 4, "u32"), ("trans_no", 40, 4, "i32"), ("old_trans_no", 44, 4, "i32"),
    ("print_no", 48, 4, "u32"), ("term_id", 52, 9, "text"), ("card_no", 61, 21, "text"),
    ("date", 82, 9, "text"), ("time", 91, 7, "text"), ("ref_no", 98, 13, "text"),
    ("auth_no", 111, 7, "text"), ("exp_date", 118, 5, "text"), ("old_date", 123, 5, "text"),
    ("entry_mode", 128, 4, "text"), ("oper_no", 132, 4, "text"), ("card_org", 136, 4, "text"),
    ("issuer_id", 218, 12, "text"), ("acquirer_id", 230, 12, "text"), ("icc_data_len", 536, 1, "u8"),
    ("swiped", 611, 1, "u8"), ("appr_amount", 1127, 13, "text"), ("waybill_no", 1626, 258, "text"),
]
RECORD_SIZE = 1884


def field(raw, kind):
    if kind == "u8":
        return raw[0]
    if kind == "u32":
        return struct.unpack("<I", raw)[0]
    if kind == "i32":
        return struct.unpack("<i", raw)[0]
    if kind == "bcd":
        return bcd(raw)
    return text(raw)


def record(raw):
    return {name: field(raw[off:off + size], kind) for name, off, size, kind in RECORD_FIELDS}


def read(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def main():
    folder = sys.argv[1]
    out = {}
    pos = read(folder, "pos.log")
    if pos is not None:
        out["pos_log_size"] = len(pos)
        out["pos_log"] = [record(pos[i:i + RECORD_SIZE]) for i in range(0, len(pos) - RECORD_SIZE + 1, RECORD_SIZE)]
    trk = read(folder, "refnd.trk")
    if trk is not None:
        out["refnd_trk"] = [{"trace_no": struct.unpack("<i", trk[i:i + 4])[0], "track2": text(trk[i + 4:i + 55]),
                             "track3": text(trk[i + 55:i + 176]), "old_date": text(trk[i + 176:i + 184])}
                            for i in range(0, len(trk) - 183, 184)]
    ctrl = read(folder, "ctrl.log")
    if ctrl is not None:
        out["ctrl"] = {"size": len(ctrl), "cur_oper": ctrl[0:4].hex(), "cur_oper_pwd": text(ctrl[4:9]),
                       "batch_up_status": chr(ctrl[21]), "batch_up_mode": ctrl[22], "last_txn_date": text(ctrl[34:43]),
                       "signed_on": ctrl[43], "trans_num": struct.unpack("<i", ctrl[44:48])[0],
                       "sale_default": ctrl[50], "capk_loaded": ctrl[53], "app_loaded": ctrl[54],
                       "blacklist_loaded": ctrl[55]}
    oper = read(folder, "oper.log")
    if oper is not None:
        out["oper"] = {"size": len(oper), "entries": [{"no": oper[i:i + 4].hex(), "password": text(oper[i + 4:i + 17])}
                                                      for i in range(0, len(oper) - 16, 17)]}
    lmt = read(folder, "total.lmt")
    if lmt is not None:
        out["total_lmt"] = [bcd(lmt[i:i + 6]) for i in range(0, 24, 6)] if len(lmt) == 24 else {"size": len(lmt)}
    last = read(folder, "lasttotal")
    if last is not None:
        out["lasttotal"] = {"size": len(last), "counts": list(struct.unpack("<20i", last[0:80])),
                            "amounts": {str(80 + 6 * i): bcd(last[80 + 6 * i:86 + 6 * i]) for i in range(20)},
                            "batch": struct.unpack("<i", last[200:204])[0], "datetime": text(last[204:219])}
    black = read(folder, "blacklist")
    if black is not None:
        count = struct.unpack("<i", black[0:4])[0]
        out["blacklist"] = {"size": len(black), "count": count, "version": text(black[4:8]),
                            "entries": [text(black[8 + 20 * i + 4:8 + 20 * i + 20]) for i in range(max(0, min(count, 256)))]}
    dup = read(folder, "dup_file")
    if dup is not None:
        out["dup_file"] = {"size": len(dup), "rsp_code": text(dup[12:15]), "merchant_no": text(dup[15:31]),
                           "track2": text(dup[51:102]), "record": record(dup[1772:1772 + RECORD_SIZE])}
    if len(sys.argv) > 2:
        for path in sys.argv[2:]:
            value = out
            try:
                for part in path.split("."):
                    value = value[int(part)] if isinstance(value, list) else value[part]
            except (KeyError, IndexError, ValueError, TypeError):
                value = "<missing>"
            if isinstance(value, (dict, list)):
                value = json.dumps(value, ensure_ascii=False)
            print(f"{path}={value}")
        return
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
