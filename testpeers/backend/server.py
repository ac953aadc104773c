#!/usr/bin/env python3
"""The terminal's back-end, as a loopback test peer.

Answers web actions (the jsonStr= request envelope, dispatched on the head's
operType) from a scenario file, serves files with byte ranges, takes log
uploads (multipart POST), can fail on purpose, and records every request as
one JSON line. Standard library only.

    python3 server.py --port 0 --scenario FILE --record FILE

prints the port it listens on as its first line. See README.md for the
scenario format.
"""

import argparse
import base64
import json
import os
import re
import select
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import zipfile
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FORM_ESCAPES = {"20": " ", "25": "%", "26": "&", "2B": "+"}

# The system module's web actions: the body members each request must carry,
# spelled as on the wire. A request that lacks one or carries another is
# recorded with its deviations under "memberProblems".
BASEDATA_VERSION_MEMBERS = [
    "pdaAddressDataVer", "pdaCityDataVer", "pdaCodeDataVer", "pdaCountyDataVer", "pdaDeptDataVer",
    "pdaEffectiveRegionOrgDataVer", "pdaEffectivePlanDetailDataVer", "pdaExpDepartAssemblyDeptDataVer",
    "pdaExpressCityDataVer", "pdaExpressPartSalesDeptDataVer", "pdaExpressVehicleDataVer",
    "pdaLadingstationDataVer", "pdaNetGroupDataVer", "pdaProvinceDataVer", "pdaNationDataVer",
    "pdaRouteDataVer", "pdaStoreDataVer", "pdaUserDataVer", "pdaBlackCustomerDataVer",
]
SYSTEM_ACTIONS = {
    "SYS_01": {"path": "/jvt-pda-itf/pdahttpservice",
               "members": ["isNewOrOld", "password", "pdaDataVer", "pdaSimIMSI", "truckCode", "userType"]},
    "SYS_02": {"path": "/jvt-pda-itf/pdahttpservice", "members": ["scanTime", "truckCode", "userType"]},
    "SYS_03": {"path": "/vsk-inner-service/dowloaddata",
               "members": ["dataVer", "flag", "userType"] + BASEDATA_VERSION_MEMBERS},
    "SYS_04": {"path": "/MXB/pdahttpservice", "members": ["pgmVer", "qvs"]},
    "SYS_05": {"path": "/MXB/pdahttpservice", "members": ["moduleVerEntity", "qvs"]},
    "VT_LOGIN_01": {"path": "/com-function-web/padlogin",
                    "members": ["password", "pdaDataVer", "pdaSimIMSI", "truckCode", "userCode", "userType"]},
    "VT_LOGOUT_01": {"path": "/com-function-web/padlogin",
                     "members": ["scanTime", "truckCode", "userCode", "userType"]},
}


def system_member_problems(oper, path, body):
    spec = SYSTEM_ACTIONS.get(oper)
    if spec is None:
        return None
    problems = []
    if path != spec["path"]:
        problems.append("path %s, expected %s" % (path, spec["path"]))
    if not isinstance(body, dict):
        return problems + ["body is not an object"]
    for name in spec["members"]:
        if name not in body:
            problems.append("missing member " + name)
    for name in body:
        if name not in spec["members"]:
            problems.append("unexpected member " + name)
    if oper == "SYS_05" and isinstance(body.get("moduleVerEntity"), list):
        for entry in body["moduleVerEntity"]:
            if not isinstance(entry, dict) or sorted(entry) != ["moduleName", "pgmVer"]:
                problems.append("moduleVerEntity element is not {moduleName, pgmVer}")
    if oper == "SYS_03" and not isinstance(body.get("flag"), bool):
        problems.append("flag is not a boolean")
    return problems


def build_zip(plan):
    """A ZIP archive made here from the plan's entries, optionally damaged."""
    import io
    out = io.BytesIO()
    method = zipfile.ZIP_STORED if plan.get("method") == "stored" else zipfile.ZIP_DEFLATED
    renames = []
    with zipfile.ZipFile(out, "w", method) as z:
        for n, entry in enumerate(plan.get("entries", [])):
            name = entry["name"]
            if "encoding" in entry:
                # Stored in that code page without the UTF-8 flag: written under
                # a placeholder of the same length, patched below.
                raw = name.encode(entry["encoding"])
                placeholder = ("~%d~" % n).ljust(len(raw), "~")[:len(raw)]
                renames.append((placeholder.encode("ascii"), raw))
                name = placeholder
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
            info.compress_type = zipfile.ZIP_STORED if entry.get("method") == "stored" else method
            if entry.get("utf8"):
                info.flag_bits |= 0x800
            if "symlink" in entry:
                info.external_attr = (0o120777 << 16)
                z.writestr(info, entry["symlink"])
                continue
            if "size" in entry:
                seed = entry.get("seed", 0)
                data = bytes((i * 31 + (i >> 8) + seed * 7) & 0xFF for i in range(entry["size"]))
            elif "base64" in entry:
                data = base64.b64decode(entry["base64"])
            else:
                data = entry.get("text", "").encode(entry.get("charset", "gbk"))
            z.writestr(info, data)
    data = bytes(out.getvalue())
    for placeholder, raw in renames:
        data = data.replace(placeholder, raw)
    data = bytearray(data)
    if "corruptEntry" in plan:
        # Flip one byte of that entry's stored data: its CRC no longer matches.
        with zipfile.ZipFile(io.BytesIO(bytes(data))) as z:
            info = z.infolist()[plan["corruptEntry"]]
        name_len, extra_len = struct.unpack("<HH", data[info.header_offset + 26:info.header_offset + 30])
        at = info.header_offset + 30 + name_len + extra_len + min(info.compress_size - 1, plan.get("corruptAt", 0))
        data[at] ^= 0xFF
    if "truncate" in plan:
        data = data[:int(plan["truncate"])]
    return bytes(data)
DEFAULT_UPLOAD_REPLY = '{"success":true}'


class Peer:
    """State shared by the handler threads."""

    def __init__(self, scenario, scenario_dir, record_path, store_dir, idle):
        self.scenario = scenario
        self.scenario_dir = scenario_dir
        self.record = open(record_path, "a", encoding="utf-8") if record_path else None
        self.store_dir = store_dir
        self.idle = idle
        self.lock = threading.Lock()
        self.seq = 0
        self.turns = {}
        self.last_activity = time.monotonic()
        self.stopping = threading.Event()

    def touch(self):
        with self.lock:
            self.last_activity = time.monotonic()

    def next_seq(self):
        with self.lock:
            self.seq += 1
            return self.seq

    def plan_in_turn(self, key, entry):
        """A plan, or a list of plans used in turn (the last one repeats)."""
        if not isinstance(entry, list):
            return entry
        if not entry:
            return {}
        with self.lock:
            n = self.turns.get(key, 0)
            self.turns[key] = n + 1
        return entry[min(n, len(entry) - 1)]

    def write_record(self, rec):
        if not self.record:
            return
        line = json.dumps(rec, ensure_ascii=False, sort_keys=True)
        with self.lock:
            self.record.write(line + "\n")
            self.record.flush()


def ordered_pairs_checker(problems, where):
    def hook(pairs):
        keys = [k for k, _ in pairs]
        if where == "sorted" and keys != sorted(keys):
            problems.append("members not in ascending order: %s" % ",".join(keys))
        return dict(pairs)
    return hook


def decode_envelope(raw):
    """Returns (operType, head, body, problems) or raises ValueError."""
    problems = []
    try:
        text = raw.decode("ascii")
    except UnicodeDecodeError:
        raise ValueError("envelope is not plain ASCII")
    if not text.startswith("jsonStr="):
        raise ValueError("no jsonStr= prefix")
    text = text[len("jsonStr="):]
    if text.endswith("\r\n"):
        text = text[:-2]
    else:
        problems.append("envelope does not end with CR LF")
    for ch in " &+":
        if ch in text:
            problems.append("unescaped %r in the form text" % ch)
    text = re.sub(r"%(20|25|26|2[Bb])", lambda m: FORM_ESCAPES[m.group(1).upper()], text)
    if any(ord(c) < 33 or ord(c) > 126 for c in text):
        problems.append("character outside 33..126 in the envelope JSON")
    try:
        outer = json.loads(text, object_pairs_hook=lambda pairs: pairs)
    except ValueError as e:
        raise ValueError("envelope is not JSON: %s" % e)
    if not is_object(outer) or [k for k, _ in outer] != ["reqData"]:
        raise ValueError("envelope root is not {\"reqData\": ...}")
    req_data = outer[0][1]
    if not isinstance(req_data, list) or not req_data:
        raise ValueError("reqData is not a non-empty array")
    if len(req_data) != 1:
        problems.append("reqData holds %d elements" % len(req_data))
    first = req_data[0]
    if not is_object(first) or not first:
        raise ValueError("reqData[0] is not an object")
    if [k for k, _ in first] != ["body", "pdaInfo"]:
        problems.append("reqData[0] members are %s, not body,pdaInfo" % ",".join(k for k, _ in first))
    first = dict(first)
    body, head = first.get("body"), first.get("pdaInfo")
    if isinstance(body, str):
        body = json.loads(body, object_pairs_hook=ordered_pairs_checker(problems, "sorted"))
    else:
        problems.append("body is not a JSON string")
        body = to_plain(body)
    if isinstance(head, str):
        if not head.endswith("\n"):
            problems.append("pdaInfo text does not end with a line feed")
        head = json.loads(head, object_pairs_hook=ordered_pairs_checker(problems, "sorted"))
    else:
        problems.append("pdaInfo is not a JSON string")
        head = to_plain(head)
    if not isinstance(head, dict) or not isinstance(head.get("operType"), str):
        raise ValueError("head has no operType")
    return head["operType"], head, body, problems


def is_object(value):
    """Objects come out of the order-keeping parse as lists of pairs."""
    return isinstance(value, list) and all(isinstance(p, tuple) and len(p) == 2 for p in value)


def to_plain(value):
    """Undoes the pair lists of the order-checking parse."""
    if is_object(value) and value:
        return {k: to_plain(v) for k, v in value}
    if isinstance(value, list):
        return [to_plain(v) for v in value]
    return value


def response_envelope(plan):
    inner = {
        "errCode": plan.get("errCode", ""),
        "errMsg": plan.get("errMsg", ""),
        "retStatus": plan.get("retStatus", 1),
        "retValue": plan.get("retValue", {}),
    }
    outer = {"errCode": "", "errId": "", "errMsg": "", "retStatus": 1, "retValue": [inner]}
    outer.update(plan.get("outer", {}))
    return outer


def encode_text(text, charset):
    return text.encode(charset, errors="replace")


def range_of(header, size):
    """(start, end) inclusive, "unsatisfiable", or None to ignore the header."""
    if not header:
        return None
    m = re.fullmatch(r"\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*(,.*)?", header)
    if not m or (m.group(1) == "" and m.group(2) == ""):
        return None
    if m.group(1) == "":
        n = int(m.group(2))
        if n == 0:
            return "unsatisfiable"
        return (max(0, size - n), size - 1)
    start = int(m.group(1))
    end = int(m.group(2)) if m.group(2) else size - 1
    if start >= size or end < start:
        return "unsatisfiable"
    return (start, min(end, size - 1))


def parse_multipart(body, content_type):
    m = re.search(r'boundary="?([^";]+)"?', content_type)
    if not m:
        raise ValueError("multipart without boundary")
    delim = b"--" + m.group(1).encode("latin-1")
    pieces = body.split(delim)
    parts = []
    closed = False
    for piece in pieces[1:]:
        if piece.startswith(b"--"):
            closed = True
            break
        if piece.startswith(b"\r\n"):
            piece = piece[2:]
        if piece.endswith(b"\r\n"):
            piece = piece[:-2]
        head, sep, content = piece.partition(b"\r\n\r\n")
        if not sep:
            raise ValueError("multipart part without header end")
        headers = {}
        for line in head.decode("latin-1").split("\r\n"):
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        disp = headers.get("content-disposition", "")
        name = re.search(r'name="([^"]*)"', disp)
        filename = re.search(r'filename="([^"]*)"', disp)
        parts.append({
            "name": name.group(1) if name else "",
            "filename": filename.group(1) if filename else None,
            "contentType": headers.get("content-type"),
            "content": content,
        })
    if not closed:
        raise ValueError("multipart without closing delimiter")
    return parts


def safe_name(name):
    base = re.split(r"[\\/]", name)[-1]
    base = re.sub(r"[^A-Za-z0-9._-]", "_", base).lstrip(".")
    return base or "upload"


class Handler(BaseHTTPRequestHandler):
    # Headers and body go out as separate writes: without this a kept
    # connection waits for the client's delayed acknowledgement each time.
    disable_nagle_algorithm = True
    server_version = "TerminalBackendPeer/1.0"
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    @property
    def peer(self):
        return self.server.peer

    # Waiting that ends early when the client goes away or the peer stops.
    def client_gone(self):
        if isinstance(self.connection, ssl.SSLSocket):
            return False
        try:
            readable, _, _ = select.select([self.connection], [], [], 0)
            if readable:
                return self.connection.recv(1, socket.MSG_PEEK) == b""
        except (OSError, ValueError):
            return True
        return False

    def wait(self, seconds):
        deadline = None if seconds is None else time.monotonic() + seconds
        while not self.peer.stopping.is_set():
            if deadline is not None and time.monotonic() >= deadline:
                return True
            if self.client_gone():
                return False
            time.sleep(0.02)
        return False

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        data = b""
        while len(data) < length:
            chunk = self.rfile.read(length - len(data))
            if not chunk:
                break
            data += chunk
        return data

    def do_GET(self):
        self.handle_any(b"")

    def do_HEAD(self):
        self.handle_any(b"")

    def do_POST(self):
        self.handle_any(self.read_body())

    def do_PUT(self):
        self.handle_any(self.read_body())

    def handle_any(self, body):
        peer = self.peer
        peer.touch()
        self.close_connection = True
        path, _, query = self.path.partition("?")
        rec = {
            "seq": peer.next_seq(),
            "method": self.command,
            "path": path,
            "query": query,
            "version": self.request_version,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "bodyLength": len(body),
            "clientPort": self.client_address[1],
        }
        scenario = peer.scenario
        ctype = self.headers.get("Content-Type", "")
        try:
            if path in scenario.get("routes", {}):
                rec["kind"] = "route"
                rec["body"] = body.decode("latin-1")
                plan = peer.plan_in_turn("route:" + path, scenario["routes"][path])
                self.answer_raw(rec, plan)
            elif self.command in ("GET", "HEAD"):
                rec["kind"] = "file"
                rec["range"] = self.headers.get("Range")
                entry = scenario.get("files", {}).get(path)
                if entry is None:
                    self.answer_raw(rec, {"status": 404, "body": "<html><body>404 Not Found</body></html>",
                                          "headers": {"Content-Type": "text/html"}})
                else:
                    self.answer_file(rec, path, peer.plan_in_turn("file:" + path, entry))
            elif ctype.lower().startswith("multipart/form-data"):
                rec["kind"] = "upload"
                self.answer_upload(rec, path, body, ctype)
            else:
                rec["kind"] = "action"
                rec["body"] = body.decode("latin-1")
                self.answer_action(rec, body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def answer_action(self, rec, body):
        peer = self.peer
        try:
            oper, head, data, problems = decode_envelope(body)
        except ValueError as e:
            rec["decodeError"] = str(e)
            self.answer_raw(rec, {"status": 400, "body": "bad envelope: %s" % e})
            return
        rec.update({"operType": oper, "head": head, "data": data, "problems": problems})
        member_problems = system_member_problems(oper, rec["path"], data)
        if member_problems is not None:
            rec["memberProblems"] = member_problems
        actions = peer.scenario.get("actions", {})
        entry = actions.get(oper)
        if isinstance(entry, dict) and "byUser" in entry:
            # One plan per user code (request body, else head); "*" for the rest.
            code = ""
            for source in (data, head):
                if isinstance(source, dict) and source.get("userCode"):
                    code = str(source["userCode"])
                    break
            users = entry["byUser"]
            if code in users:
                plan = peer.plan_in_turn("action:%s:%s" % (oper, code), users[code])
            elif "*" in users:
                plan = peer.plan_in_turn("action:%s:*" % oper, users["*"])
            else:
                plan = {"retStatus": 0, "errCode": "PEER-USER", "errMsg": "用户不存在: " + code}
        elif oper in actions:
            plan = peer.plan_in_turn("action:" + oper, actions[oper])
        elif "defaultAction" in peer.scenario:
            plan = peer.plan_in_turn("action:*", peer.scenario["defaultAction"])
        else:
            plan = {"outer": {"retStatus": 0, "errCode": "PEER-404", "errMsg": "unknown operType " + oper,
                              "retValue": []}}
        if "body" not in plan:
            plan = dict(plan)
            plan["body"] = json.dumps(response_envelope(plan), ensure_ascii=False, separators=(",", ":"))
        # Package addresses in a scenario name this peer as "{base}".
        plan = dict(plan, body=plan["body"].replace("{base}", self.base_url()))
        self.answer_raw(rec, plan)

    def base_url(self):
        scheme = "https" if self.server.tls else "http"
        return "%s://127.0.0.1:%d" % (scheme, self.server.server_address[1])

    def answer_upload(self, rec, path, body, ctype):
        peer = self.peer
        try:
            parts = parse_multipart(body, ctype)
        except ValueError as e:
            rec["decodeError"] = str(e)
            self.answer_raw(rec, {"status": 400, "body": "bad multipart: %s" % e})
            return
        fields, files = {}, []
        for part in parts:
            if part["filename"] is None:
                fields[part["name"]] = part["content"].decode("gbk", errors="replace")
                continue
            info = {"field": part["name"], "filename": part["filename"].encode("latin-1").decode(
                "gbk", errors="replace"), "contentType": part["contentType"], "size": len(part["content"])}
            if peer.store_dir:
                os.makedirs(peer.store_dir, exist_ok=True)
                stored = os.path.join(peer.store_dir, "%d_%s" % (rec["seq"], safe_name(info["filename"])))
                with open(stored, "wb") as f:
                    f.write(part["content"])
                info["storedAs"] = stored
            files.append(info)
        rec["upload"] = {"fields": fields, "files": files}
        entry = peer.scenario.get("uploads", {}).get(path, {})
        plan = dict(peer.plan_in_turn("upload:" + path, entry))
        plan.setdefault("body", DEFAULT_UPLOAD_REPLY)
        self.answer_raw(rec, plan)

    def file_bytes(self, plan):
        if "path" in plan:
            with open(os.path.join(self.peer.scenario_dir, plan["path"]), "rb") as f:
                return f.read()
        if "size" in plan:
            seed = plan.get("seed", 0)
            return bytes((i * 31 + (i >> 8) + seed * 7) & 0xFF for i in range(plan["size"]))
        if "base64" in plan:
            return base64.b64decode(plan["base64"])
        if "zip" in plan:
            return build_zip(plan["zip"])
        return plan.get("text", "").encode("utf-8")

    def answer_file(self, rec, path, plan):
        data = self.file_bytes(plan)
        size = len(data)
        wanted = None if plan.get("ignoreRange") else range_of(self.headers.get("Range"), size)
        headers = {"Content-Type": "application/octet-stream", "Accept-Ranges": "bytes"}
        if wanted == "unsatisfiable":
            status, payload = 416, b""
            headers["Content-Range"] = "bytes */%d" % size
        elif wanted is None:
            status, payload = 200, data
        else:
            start, end = wanted
            status, payload = 206, data[start:end + 1]
            headers["Content-Range"] = "bytes %d-%d/%d" % (start, end, size)
        if "contentRange" in plan:
            headers["Content-Range"] = plan["contentRange"]
        answer = dict(plan)
        answer.setdefault("status", status)
        answer["headers"] = dict(headers, **plan.get("headers", {}))
        answer["bytes"] = payload if "body" not in plan else encode_text(plan["body"], "utf-8")
        self.answer_raw(rec, answer)

    def answer_raw(self, rec, plan):
        """Writes the record, then the answer with the faults the plan asks for."""
        status = plan.get("status", 200)
        if "bytes" in plan:
            payload = plan["bytes"]
        else:
            payload = encode_text(plan.get("body", ""), plan.get("charset", "gbk"))
        faults = [k for k in ("delay", "hang", "close", "dropAfter", "reset", "stallAfter", "noContentLength")
                  if k in plan]
        rec["answer"] = {"status": status, "length": len(payload), "faults": faults}
        self.peer.write_record(rec)

        if "delay" in plan and not self.wait(float(plan["delay"])):
            return
        if plan.get("hang"):
            self.wait(None)
            return
        if plan.get("close"):
            return

        self.send_response(status)
        headers = {"Content-Type": "text/plain; charset=%s" % plan.get("charset", "GBK")}
        headers.update(plan.get("headers", {}))
        for name, value in headers.items():
            self.send_header(name, value)
        if not plan.get("noContentLength"):
            self.send_header("Content-Length", str(len(payload)))
        # "keepAlive" in the scenario: whole answers leave the connection open.
        if self.peer.scenario.get("keepAlive") and not faults:
            self.close_connection = False
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        if "stallAfter" in plan:
            self.wfile.write(payload[:int(plan["stallAfter"])])
            self.wfile.flush()
            self.wait(None)
            return
        if "dropAfter" in plan:
            self.wfile.write(payload[:int(plan["dropAfter"])])
            self.wfile.flush()
            if plan.get("reset"):
                # Closed with no linger and before any shutdown: the client gets a reset, not an end.
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.connection.close()
            return
        self.wfile.write(payload)
        self.wfile.flush()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, peer, tls):
        self.peer = peer
        self.tls = tls
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread.
        if self.tls:
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def watch_idle(server, peer):
    while not peer.stopping.wait(0.2):
        with peer.lock:
            idle = time.monotonic() - peer.last_activity
        if idle > peer.idle:
            peer.stopping.set()
            server.shutdown()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--scenario", help="scenario JSON file")
    ap.add_argument("--record", help="JSON-lines file that receives every request")
    ap.add_argument("--store", help="folder for uploaded files (default: beside the record file)")
    ap.add_argument("--idle", type=float, help="seconds without a request before the peer stops")
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    args = ap.parse_args()

    if args.host not in ("localhost", "::1") and not args.host.startswith("127."):
        ap.error("the peer listens on loopback only")
    scenario, scenario_dir = {}, os.getcwd()
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as f:
            scenario = json.load(f)
        scenario_dir = os.path.dirname(os.path.abspath(args.scenario))
    idle = args.idle if args.idle is not None else float(scenario.get("idleSeconds", 60))
    store = args.store
    if store is None and args.record:
        store = os.path.join(os.path.dirname(os.path.abspath(args.record)), "uploads")
    tls = None
    if args.tls_cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.tls_cert, args.tls_key)

    peer = Peer(scenario, scenario_dir, args.record, store, idle)
    server = Server((args.host, args.port), peer, tls)
    signal.signal(signal.SIGTERM, lambda *_: (peer.stopping.set(), sys.exit(0)))
    print(server.server_address[1], flush=True)
    threading.Thread(target=watch_idle, args=(server, peer), daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        peer.stopping.set()
        server.server_close()
        if peer.record:
            peer.record.close()


if __name__ == "__main__":
    main()
