"""What the printer emulators share: a page canvas saved as PNG, barcode
symbols drawn from their data, a command table walker, and the session on a
pty (or over a captured byte file) that answers the terminal as it prints.

Standard library only. Each language lives in its own module and describes
its commands as a table; this module never knows a language.
"""

import argparse
import os
import select
import socket
import struct
import sys
import tty
import zlib


class ShapeError(Exception):
    """A command whose bytes do not have the shape its table row gives."""


class NeedMore(Exception):
    """The buffer ends inside a command."""


# ---------------------------------------------------------------- canvas

class Canvas:
    def __init__(self, width, height, margin=40):
        self.margin = margin
        self.width = max(1, width) + 2 * margin
        self.height = max(1, height) + 2 * margin
        self.pixels = bytearray([255]) * (self.width * self.height)

    def dot(self, x, y, value=0):
        x += self.margin
        y += self.margin
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = value

    def fill(self, x0, y0, x1, y1, value=0):
        if x0 > x1:
            x0, x1 = x1, x0
        if y0 > y1:
            y0, y1 = y1, y0
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, value)

    def invert(self, x0, y0, x1, y1):
        if x0 > x1:
            x0, x1 = x1, x0
        if y0 > y1:
            y0, y1 = y1, y0
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                xx, yy = x + self.margin, y + self.margin
                if 0 <= xx < self.width and 0 <= yy < self.height:
                    i = yy * self.width + xx
                    self.pixels[i] = 255 - self.pixels[i]

    def line(self, x0, y0, x1, y1, width=1):
        width = max(1, width)
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i // steps
            y = y0 + (y1 - y0) * i // steps
            self.fill(x, y, x + width - 1, y + width - 1)

    def outline(self, x0, y0, x1, y1):
        self.line(x0, y0, x1, y0)
        self.line(x0, y1, x1, y1)
        self.line(x0, y0, x0, y1)
        self.line(x1, y0, x1, y1)

    def save_png(self, path):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            raw += self.pixels[y * self.width:(y + 1) * self.width]

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 0, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw)))
                    + chunk(b"IEND", b""))


def turn(x, y, dx, dy, quarter):
    """Point (x + dx, y + dy) turned by quarter turns (clockwise) about (x, y)."""
    quarter %= 4
    if quarter == 0:
        return x + dx, y + dy
    if quarter == 1:
        return x - dy, y + dx
    if quarter == 2:
        return x - dx, y - dy
    return x + dy, y - dx


def draw_box(canvas, x, y, w, h, quarter, filled=False, invert=False, dx=0, dy=0):
    """The box (dx, dy)-(dx + w - 1, dy + h - 1) of an element at (x, y),
    turned with the element about its origin."""
    ax, ay = turn(x, y, dx, dy, quarter)
    bx, by = turn(x, y, dx + w - 1, dy + h - 1, quarter)
    if invert:
        canvas.invert(ax, ay, bx, by)
    elif filled:
        canvas.fill(ax, ay, bx, by)
    else:
        canvas.outline(ax, ay, bx, by)


def draw_text_box(canvas, x, y, text, height, quarter=0, underline=False, bold=False, reverse=False):
    """Text shown as its box: one cell per character (half width for ASCII),
    a mark per cell so a person can count them."""
    cells = []
    i = 0
    while i < len(text):
        if text[i] >= 0x81 and i + 1 < len(text):
            cells.append(height)
            i += 2
        else:
            cells.append(max(1, height // 2))
            i += 1
    width = max(1, sum(cells))
    draw_box(canvas, x, y, width, height, quarter)
    if bold:
        draw_box(canvas, x, y, max(1, width - 2), max(1, height - 2), quarter, dx=1, dy=1)
    at = 0
    for c in cells:
        draw_box(canvas, x, y, max(1, c // 2), max(1, height // 3), quarter, filled=True, dx=at + c // 4,
                 dy=height // 3)
        at += c
    if underline:
        draw_box(canvas, x, y, width, 2, quarter, filled=True, dy=height + 1)
    if reverse:
        draw_box(canvas, x, y, width, height, quarter, invert=True)
    return width


def draw_modules(canvas, x, y, modules, module_width, height, quarter=0):
    """modules: widths, alternately bar and space, in modules."""
    at = 0
    bar = True
    module_width = max(1, module_width)
    for m in modules:
        w = m * module_width
        if bar:
            draw_box(canvas, x, y, w, height, quarter, filled=True, dx=at)
        at += w
        bar = not bar
    return at


# ---------------------------------------------------------------- symbols

CODE128 = [
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
]
START = {"A": 103, "B": 104, "C": 105}
SWITCH = {"A": 101, "B": 100, "C": 99}


def code128_modules(values):
    check = values[0]
    for i, v in enumerate(values[1:], 1):
        check += i * v
    out = []
    for v in values + [check % 103, 106]:
        out += [int(c) for c in CODE128[v]]
    return out


def code128_value(code_set, byte):
    if code_set == "C":
        if byte > 99:
            raise ShapeError("byte %d is not a set C value" % byte)
        return byte
    if code_set == "A":
        if byte < 0x20:
            return byte + 64
        if byte < 0x60:
            return byte - 0x20
        raise ShapeError("byte %02X is not in code set A" % byte)
    if 0x20 <= byte < 0x80:
        return byte - 0x20
    raise ShapeError("byte %02X is not in code set B" % byte)


def code128_explicit(data):
    """Data with "{A", "{B", "{C" selecting the sets, as a printer takes it
    when the host encodes: bars exactly as sent."""
    values = []
    code_set = None
    i = 0
    while i < len(data):
        if data[i] == 0x7B and i + 1 < len(data) and chr(data[i + 1]) in "ABC":
            new = chr(data[i + 1])
            values.append(START[new] if code_set is None else SWITCH[new])
            code_set = new
            i += 2
            continue
        if code_set is None:
            raise ShapeError("Code 128 data does not start with a code set")
        values.append(code128_value(code_set, data[i]))
        i += 1
    if len(values) < 2:
        raise ShapeError("Code 128 without data")
    return code128_modules(values), decoded_text(data)


def decoded_text(data):
    out = bytearray()
    code_set = None
    i = 0
    while i < len(data):
        if data[i] == 0x7B and i + 1 < len(data) and chr(data[i + 1]) in "ABC":
            code_set = chr(data[i + 1])
            i += 2
            continue
        if code_set == "C":
            out += b"%02d" % data[i]
        else:
            out.append(data[i])
        i += 1
    return out.decode("latin-1")


def code128_auto(data):
    """Data the printer encodes itself: set C for runs of digits, else B."""
    values = []
    code_set = None
    i = 0
    while i < len(data):
        run = 0
        while i + run < len(data) and 0x30 <= data[i + run] <= 0x39:
            run += 1
        if run >= 4 or (run >= 2 and run == len(data) - i and code_set == "C"):
            pairs = run // 2
            if code_set != "C":
                values.append(START["C"] if code_set is None else SWITCH["C"])
            code_set = "C"
            for k in range(pairs):
                values.append((data[i] - 0x30) * 10 + data[i + 1] - 0x30)
                i += 2
            continue
        if code_set != "B":
            values.append(START["B"] if code_set is None else SWITCH["B"])
            code_set = "B"
        values.append(code128_value("B", data[i]))
        i += 1
    if not values:
        raise ShapeError("Code 128 without data")
    return code128_modules(values), data.decode("latin-1")


CODE39 = {
    "0": "000110100", "1": "100100001", "2": "001100001", "3": "101100000", "4": "000110001",
    "5": "100110000", "6": "001110000", "7": "000100101", "8": "100100100", "9": "001100100",
    "A": "100001001", "B": "001001001", "C": "101001000", "D": "000011001", "E": "100011000",
    "F": "001011000", "G": "000001101", "H": "100001100", "I": "001001100", "J": "000011100",
    "K": "100000011", "L": "001000011", "M": "101000010", "N": "000010011", "O": "100010010",
    "P": "001010010", "Q": "000000111", "R": "100000110", "S": "001000110", "T": "000010110",
    "U": "110000001", "V": "011000001", "W": "111000000", "X": "010010001", "Y": "110010000",
    "Z": "011010000", "-": "010000101", ".": "110000100", " ": "011000100", "$": "010101000",
    "/": "010100010", "+": "010001010", "%": "000101010", "*": "010010100",
}


def code39(data):
    text = data.decode("latin-1")
    out = []
    for c in "*" + text + "*":
        if c not in CODE39:
            raise ShapeError("%r is not a Code 39 character" % c)
        out += [3 if b == "1" else 1 for b in CODE39[c]] + [1]
    return out[:-1], text


EAN_L = ["0001101", "0011001", "0010011", "0111101", "0100011", "0110001", "0101111", "0111011", "0110111",
         "0001011"]
EAN_PARITY = ["LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG", "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"]


def bits_to_modules(bits):
    out = []
    last = None
    for b in bits:
        if b == last:
            out[-1] += 1
        else:
            out.append(1)
            last = b
    return out


def ean_check(digits, first_weight):
    total = 0
    w = first_weight
    for d in digits:
        total += d * w
        w = 4 - w
    return (10 - total % 10) % 10


def ean_digits(data, n):
    text = data.decode("latin-1")
    if not text.isdigit() or len(text) not in (n - 1, n):
        raise ShapeError("%r is not %d or %d digits" % (text, n - 1, n))
    digits = [int(c) for c in text]
    weight = 1 if n == 13 else 3
    check = ean_check(digits[:n - 1], weight)
    if len(digits) == n and digits[-1] != check:
        raise ShapeError("check digit of %r is not %d" % (text, check))
    return digits[:n - 1] + [check]


def ean13(data, digits=None):
    d = digits or ean_digits(data, 13)
    r = lambda v: "".join("1" if c == "0" else "0" for c in EAN_L[v])
    g = lambda v: r(v)[::-1]
    bits = "101"
    for i, v in enumerate(d[1:7]):
        bits += EAN_L[v] if EAN_PARITY[d[0]][i] == "L" else g(v)
    bits += "01010"
    for v in d[7:]:
        bits += r(v)
    bits += "101"
    return bits_to_modules("0" + bits)[1:], "".join(map(str, d))


def ean8(data):
    d = ean_digits(data, 8)
    r = lambda v: "".join("1" if c == "0" else "0" for c in EAN_L[v])
    bits = "101" + "".join(EAN_L[v] for v in d[:4]) + "01010" + "".join(r(v) for v in d[4:]) + "101"
    return bits_to_modules("0" + bits)[1:], "".join(map(str, d))


def upca(data):
    d = ean_digits(data, 12)
    modules, _ = ean13(None, [0] + d)
    return modules, "".join(map(str, d))


CODABAR = {
    "0": "0000011", "1": "0000110", "2": "0001001", "3": "1100000", "4": "0010010", "5": "1000010",
    "6": "0100001", "7": "0100100", "8": "0110000", "9": "1001000", "-": "0001100", "$": "0011000",
    ":": "1000101", "/": "1010001", ".": "1010100", "+": "0010101", "A": "0011010", "B": "0101001",
    "C": "0001011", "D": "0001110",
}


def codabar(data):
    text = data.decode("latin-1").upper()
    if len(text) < 2 or text[0] not in "ABCD" or text[-1] not in "ABCD":
        raise ShapeError("Codabar %r needs start and stop characters A to D" % text)
    out = []
    for c in text:
        if c not in CODABAR:
            raise ShapeError("%r is not a Codabar character" % c)
        out += [3 if b == "1" else 1 for b in CODABAR[c]] + [1]
    return out[:-1], text


CODE93_CHARS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"
CODE93 = [
    "100010100", "101001000", "101000100", "101000010", "100101000", "100100100", "100100010", "101010000",
    "100010010", "100001010", "110101000", "110100100", "110100010", "110010100", "110010010", "110001010",
    "101101000", "101100100", "101100010", "100110100", "100011010", "101011000", "101001100", "101000110",
    "100101100", "100010110", "110110100", "110110010", "110101100", "110100110", "110010110", "110011010",
    "101101100", "101100110", "100110110", "100111010", "100101110", "111010100", "111010010", "111001010",
    "101101110", "101110110", "110101110", "100100110", "111011010", "111010110", "100110010",
]
CODE93_EDGE = "101011110"


def code93(data):
    text = data.decode("latin-1")
    values = []
    for c in text:
        if c not in CODE93_CHARS:
            raise ShapeError("%r is not a Code 93 character drawn here" % c)
        values.append(CODE93_CHARS.index(c))
    for limit in (20, 15):
        total = sum(v * ((i % limit) + 1) for i, v in enumerate(reversed(values)))
        values.append(total % 47)
    bits = CODE93_EDGE + "".join(CODE93[v] for v in values) + CODE93_EDGE + "1"
    return bits_to_modules(bits), text


ITF = ["00110", "10001", "01001", "11000", "00101", "10100", "01100", "00011", "10010", "01010"]


def itf(data):
    text = data.decode("latin-1")
    if not text.isdigit() or len(text) % 2:
        raise ShapeError("ITF %r needs an even number of digits" % text)
    out = [1, 1, 1, 1]
    for i in range(0, len(text), 2):
        bars, spaces = ITF[int(text[i])], ITF[int(text[i + 1])]
        for b, s in zip(bars, spaces):
            out += [3 if b == "1" else 1, 3 if s == "1" else 1]
    return out + [3, 1, 1], text


SYMBOLOGIES = {
    "code93": code93,
    "itf": itf,
    "codabar": codabar,
    "code128": code128_auto,
    "code128-sets": code128_explicit,
    "code39": code39,
    "ean13": ean13,
    "ean8": ean8,
    "upca": upca,
}


def draw_symbol(canvas, x, y, symbology, data, module_width, height, quarter=0):
    """Draws the symbol; returns the text it carries. Symbologies without an
    encoder here get a hatched box and are named in the listing."""
    encoder = SYMBOLOGIES.get(symbology)
    if encoder is None:
        draw_box(canvas, x, y, 8 * max(1, len(data)), height, quarter)
        return None
    modules, text = encoder(bytes(data))
    draw_modules(canvas, x, y, modules, module_width, height, quarter)
    return text


# ---------------------------------------------------------------- command tables

def u8(buf, pos):
    if pos + 1 > len(buf):
        raise NeedMore()
    return buf[pos], pos + 1


def le16(buf, pos):
    if pos + 2 > len(buf):
        raise NeedMore()
    return buf[pos] | buf[pos + 1] << 8, pos + 2


def sle16(buf, pos):
    v, pos = le16(buf, pos)
    return (v - 0x10000 if v & 0x8000 else v), pos


def le32(buf, pos):
    if pos + 4 > len(buf):
        raise NeedMore()
    return struct.unpack_from("<I", buf, pos)[0], pos + 4


def cstr(buf, pos):
    end = buf.find(b"\x00", pos)
    if end < 0:
        raise NeedMore()
    return bytes(buf[pos:end]), end + 1


def counted(buf, pos):
    n, pos = u8(buf, pos)
    if pos + n > len(buf):
        raise NeedMore()
    return bytes(buf[pos:pos + n]), pos + n


FIELD_READERS = {"u8": u8, "le16": le16, "s16": sle16, "le32": le32, "cstr": cstr, "counted": counted}


def match(table, buf, pos):
    """The longest row whose lead bytes start buf[pos:]; NeedMore while a
    lead could still match."""
    best = None
    partial = False
    for row in table:
        lead = row[1]
        have = bytes(buf[pos:pos + len(lead)])
        if have == lead:
            if best is None or len(lead) > len(best[1]):
                best = row
        elif lead.startswith(have) and len(have) < len(lead):
            partial = True
    if best is None and partial:
        raise NeedMore()
    return best


def read_fields(buf, pos, fields):
    """fields: (name, kind) pairs; kind a FIELD_READERS name, a fixed byte
    value (int) the byte must equal, or a function(buf, pos, values)."""
    values = {}
    for name, kind in fields:
        if isinstance(kind, int):
            v, pos = u8(buf, pos)
            if v != kind:
                raise ShapeError("%s is %02X, not %02X" % (name, v, kind))
        elif callable(kind):
            v, pos = kind(buf, pos, values)
        else:
            v, pos = FIELD_READERS[kind](buf, pos)
        values[name] = v
    return values, pos


def show(v):
    if isinstance(v, (bytes, bytearray)):
        return "'" + bytes(v).decode("gbk", errors="backslashreplace").replace("\\", "\\\\") + "'"
    return str(v)


# ---------------------------------------------------------------- session

class Printer:
    """Base of a language's printer: feed() takes bytes from the terminal and
    returns the printer's answers; finish() checks the end of the stream."""

    def __init__(self, state):
        self.state = state
        self.buf = bytearray()
        self.listing = []
        self.errors = []
        self.pages = []
        self.count = 0

    def parse(self, buf, pos):
        """One command at pos: (new position, answer bytes or b"")."""
        raise NotImplementedError

    def feed(self, data):
        self.buf += data
        answers = b""
        pos = 0
        while pos < len(self.buf) and not self.errors:
            try:
                new, answer = self.parse(self.buf, pos)
            except NeedMore:
                break
            except ShapeError as e:
                self.error("at byte %d: %s" % (pos, e))
                break
            self.count += 1
            pos = new
            answers += answer
        del self.buf[:pos]
        return answers

    def note(self, text):
        self.listing.append(text)

    def error(self, text):
        self.errors.append(text)
        self.listing.append("ERROR " + text)

    def finish(self):
        if self.buf and not self.errors:
            self.error("stream ends inside a command: %s" % self.buf[:32].hex(" "))

    def render(self, path):
        """Pages printed, one below the other; with several pages each also
        goes to <name>-page<n>.png."""
        if not self.pages:
            Canvas(8, 8).save_png(path)
            return
        self.render_pages(self.pages, path)
        if len(self.pages) > 1:
            for n, page in enumerate(self.pages, 1):
                self.render_pages([page], path[:-4] + "-page%d.png" % n, quiet=True)

    def render_pages(self, pages, path, quiet=False):
        width = max(p["width"] for p in pages)
        height = sum(p["height"] + 20 for p in pages)
        canvas = Canvas(width, height)
        top = 0
        kept = len(self.listing)
        for page in pages:
            for draw in page["elements"]:
                try:
                    draw(canvas, top)
                except ShapeError as e:
                    self.error(str(e))
            top += page["height"] + 20
        if quiet:
            del self.listing[kept:]
        canvas.save_png(path)


ANSWERING = ("ready", "paper", "cover", "silent")


def serve(printer, fd=None, listener=None):
    """Feeds what the terminal sends to the printer and writes its answers
    back, until standard input closes."""
    stdin = sys.stdin.fileno()
    conn = None

    def source():
        if listener is not None:
            return conn.fileno() if conn else listener.fileno()
        return fd

    def read():
        try:
            return conn.recv(65536) if listener is not None else os.read(fd, 65536)
        except (BlockingIOError, OSError):
            return b""

    def write(data):
        if listener is not None:
            conn.sendall(data)
        else:
            os.write(fd, data)

    while True:
        ready, _, _ = select.select([source(), stdin], [], [], 1.0)
        if listener is not None and conn is None and listener.fileno() in ready:
            conn, _ = listener.accept()
            continue
        if source() in ready and (listener is None or conn is not None):
            data = read()
            if data:
                answer = printer.feed(data)
                if answer:
                    write(answer)
            elif listener is not None:
                conn.close()
                conn = None
        if stdin in ready and not os.read(stdin, 64):
            break
    if listener is None:
        try:
            while True:
                data = os.read(fd, 65536)
                if not data:
                    break
                printer.feed(data)
        except (BlockingIOError, OSError):
            pass


def main(make_printer, description):
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument("--pty", action="store_true", help="serve a pty; print its path on the first line")
    ap.add_argument("--tcp", action="store_true", help="serve one TCP connection on 127.0.0.1; print the port")
    ap.add_argument("--decode", help="decode a captured byte file instead")
    ap.add_argument("--png", required=True)
    ap.add_argument("--listing", required=True)
    ap.add_argument("--state", choices=ANSWERING, default="ready", help="what status queries are told")
    ap.add_argument("--dialect", default="", help="language variant, where a module has several")
    args = ap.parse_args()
    printer = make_printer(args)

    if args.decode:
        with open(args.decode, "rb") as f:
            printer.feed(f.read())
    elif args.tcp:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        print(listener.getsockname()[1], flush=True)
        serve(printer, listener=listener)
    else:
        master, slave = os.openpty()
        tty.setraw(slave)
        print(os.ttyname(slave), flush=True)
        os.set_blocking(master, False)
        serve(printer, fd=master)
    printer.finish()
    printer.render(args.png)
    with open(args.listing, "w", encoding="utf-8") as f:
        f.write("\n".join(printer.listing) + "\n")
    if printer.errors:
        print("ERROR " + "; ".join(printer.errors), flush=True)
        sys.exit(1)
    print("OK %d commands, %d pages" % (printer.count, len(printer.pages)), flush=True)
