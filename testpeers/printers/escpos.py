#!/usr/bin/env python3
"""Emulator and decoder of the ESC/POS label printers (CVL): standard, page
and label mode, positions and print directions, text, one-dimensional
barcodes, raster images (ESC * and GS v 0), status and identification
queries, and a magnetic-stripe reader that a card can be swiped at.

Checks each command against its table row; answers queries the way the
printer family does; renders printed pages (and what standard mode fed out)
to PNG with a listing.

Simplifications: every element is placed with its top-left corner at the
current position and turned about it by the print direction ('0' none,
'3' a quarter clockwise, '2' half, '1' three quarters); QR Code symbols
are drawn (byte mode, level L, versions 1 to 5), the other two-dimensional
symbols and UPC-E are shown as boxes.

--state: ready, paper (paper end), cover (cover open), silent (no answers).
--model/--version: the identification answers. --reader: the stripe
reader's setting byte. --swipe T1|T2|T3: a card swiped once the reader is
armed (1B 4D 42), sent as a normal frame of the tracks given.
"""

import argparse
import sys

import printerpeer as pp
import qrcode

MODE_ANSWER = {"ready": (0x00, 0x00, 0x00), "paper": (0x00, 0x60, 0x00), "cover": (0x04, 0x00, 0x00)}
ONE_D = {0x41: "upca", 0x42: None, 0x43: "ean13", 0x44: "ean8", 0x45: "code39", 0x46: "itf", 0x47: "codabar",
         0x48: "code93", 0x49: "code128-sets"}
EXTRA = {}


def n_bytes(count):
    def read(buf, pos, values):
        if pos + count > len(buf):
            raise pp.NeedMore()
        return bytes(buf[pos:pos + count]), pos + count
    return read


def gs_k_data(buf, pos, values):
    return n_bytes(values["n"])(buf, pos, values)


def gs_paren_k(buf, pos, values):
    size = values["pL"] | values["pH"] << 8
    if size < 2:
        raise pp.ShapeError("GS ( k with %d parameter bytes" % size)
    return n_bytes(size)(buf, pos, values)


def raster_v0(buf, pos, values):
    return n_bytes(values["x"] * values["y"])(buf, pos, values)


def esc_star(buf, pos, values):
    if values["m"] != 0x21:
        raise pp.ShapeError("ESC * mode %02X" % values["m"])
    return n_bytes(3 * values["n"])(buf, pos, values)


def counted_block(buf, pos, values):
    return n_bytes(values["n"])(buf, pos, values)


# name, lead bytes, fields
TABLE = [
    ("nul", b"\x00", []),
    ("initialise", b"\x1b\x40", []),
    ("page mode", b"\x1b\x4c", []),
    ("standard mode", b"\x1b\x53", []),
    ("label mode on", b"\x08\x4c\x4c", []),
    ("label mode off", b"\x08\x4c\x52", []),
    ("calibrate", b"\x08\x4c\x41", []),
    ("line feed", b"\x0a", []),
    ("form feed", b"\x0c", []),
    ("cancel page", b"\x18", []),
    ("print page and stay", b"\x1b\x0c", []),
    ("GB font", b"\x1c\x43", [("n", "u8")]),
    ("font", b"\x1b\x4d", [("n", "u8")]),
    ("reverse", b"\x1d\x42", [("n", "u8")]),
    ("upside down", b"\x1b\x7b", [("n", "u8")]),
    ("left margin", b"\x1d\x4c", [("n", "le16")]),
    ("underline", b"\x1b\x2d", [("n", "u8")]),
    ("emphasis", b"\x1b\x45", [("n", "u8")]),
    ("alignment", b"\x1b\x61", [("n", "u8")]),
    ("char size", b"\x1d\x21", [("n", "u8")]),
    ("char set", b"\x1b\x74", [("n", "u8")]),
    ("international set", b"\x1b\x52", [("n", "u8")]),
    ("horizontal", b"\x1b\x24", [("x", "le16")]),
    ("printing width", b"\x1d\x57", [("w", "le16")]),
    ("direction", b"\x1b\x54", [("d", "u8")]),
    ("vertical", b"\x1d\x24", [("y", "le16")]),
    ("relative vertical", b"\x1d\x5c", [("n", "le16")]),
    ("print area", b"\x1b\x57", [("x", "le16"), ("y", "le16"), ("w", "le16"), ("h", "le16")]),
    ("page rotation", b"\x08\x54", [("r", "u8")]),
    ("line", b"\x1c\x44\x4c\x49\x4e\x45", [("x0", "le16"), ("y0", "le16"), ("x1", "le16"), ("y1", "le16"),
                                           ("width", "u8")]),
    ("text position", b"\x1d\x48", [("p", "u8")]),
    ("text font", b"\x1d\x66", [("f", "u8")]),
    ("barcode height", b"\x1d\x68", [("h", "u8")]),
    ("module width", b"\x1d\x77", [("w", "u8")]),
    ("barcode", b"\x1d\x6b", [("m", "u8"), ("n", "u8"), ("data", gs_k_data)]),
    ("2-D symbol", b"\x1d\x28\x6b", [("pL", "u8"), ("pH", "u8"), ("params", gs_paren_k)]),
    ("raster", b"\x1d\x76\x30", [("m", "u8"), ("x", "le16"), ("y", "le16"), ("dots", raster_v0)]),
    ("bit image", b"\x1b\x2a", [("m", "u8"), ("n", "le16"), ("dots", esc_star)]),
    ("feed dots", b"\x1b\x4a", [("n", "u8")]),
    ("security", b"\x1d\x28\x41", [("n", "u8"), ("bytes", counted_block)]),
    ("offline status", b"\x10\x04\x02", []),
    ("paper status", b"\x10\x04\x04", []),
    ("print head", b"\x08\x44\x54", []),
    ("model", b"\x1d\x49\x43", []),
    ("version", b"\x1d\x49\x41", []),
    ("power", b"\x1d\x49\x62\x00", []),
    ("power 2", b"\x10\x14\x07\x05", []),
    ("reader setting", b"\x1b\x4d\x49", []),
    ("reader arm", b"\x1b\x4d\x42", []),
    ("reader cancel", b"\x1b\x4d\x63", []),
    ("reader cancel 2", b"\x04", []),
    ("sentinel mode", b"\x1d\x28\x45\x02\x00\x04\x08", []),
    ("sentinel mode 2", b"\x08\x5e\x45\x02\x00\x04\x08", []),
    ("sentinel codes", b"\x08\x4d\x53\x02\x00\x34", [("track", "u8")]),
]


class EscPosPrinter(pp.Printer):
    def __init__(self, args):
        super().__init__(args.state)
        self.args = args
        self.page_mode = False
        self.label_mode = False
        self.area = (0, 0, 384, 384)
        self.x = 0
        self.y = 0
        self.direction = 0
        self.size = 0
        self.bold = self.underline = self.reverse = False
        self.bar = {"h": 162, "w": 3}
        self.elements = []
        self.paper = []  # standard-mode output, top to bottom
        self.paper_y = 0
        self.armed = False
        self.labels = 0

    # ---- parsing
    def parse(self, buf, pos):
        if self.page_mode and buf[pos] >= 0x20 and buf[pos] not in (0x7f,):
            text, new = pp.cstr(buf, pos)
            self.note("text      %s" % pp.show(text))
            self.draw_text(text)
            return new, b""
        row = pp.match(TABLE, buf, pos)
        if row is None:
            raise pp.ShapeError("unknown command %s" % bytes(buf[pos:pos + 4]).hex(" "))
        name, lead, fields = row
        values, new = pp.read_fields(buf, pos + len(lead), fields)
        if name != "nul":
            shown = {k: (("%d bytes" % len(v)) if k in ("dots", "params", "bytes") else v) for k, v in values.items()}
            self.note("%-17s %s" % (name, " ".join("%s=%s" % (k, pp.show(v)) for k, v in shown.items())))
        else:
            self.count -= 1
        return new, self.act(name, values) or b""

    def needs_page(self, name):
        if not self.page_mode:
            self.error("%s outside page mode" % name)
            return False
        return True

    # ---- commands
    def act(self, name, v):
        if name == "page mode":
            if not self.page_mode:
                self.elements = []
                self.x = self.y = 0
            self.page_mode = True
        elif name == "standard mode":
            self.page_mode = False
        elif name == "label mode on":
            self.label_mode = True
        elif name == "label mode off":
            self.label_mode = False
        elif name == "form feed":
            if self.page_mode:
                self.print_page()
                self.page_mode = False
            elif self.label_mode:
                self.labels += 1
                self.note("(feed to label %d)" % self.labels)
            else:
                self.error("form feed outside page and label mode")
        elif name == "cancel page":
            if self.needs_page(name):
                self.elements = []
        elif name == "print page and stay":
            if self.needs_page(name):
                self.print_page()
        elif name == "calibrate" and not self.label_mode:
            self.error("calibration outside label mode")
        elif name == "horizontal":
            self.x = v["x"]
        elif name == "vertical":
            if self.needs_page(name):
                self.y = v["y"]
        elif name == "relative vertical":
            if self.needs_page(name):
                self.y += v["n"]
        elif name == "direction":
            if self.needs_page(name):
                if v["d"] not in b"0123" and v["d"] not in range(4):
                    raise pp.ShapeError("direction %02X" % v["d"])
                d = v["d"] - 0x30 if v["d"] >= 0x30 else v["d"]
                self.direction = {0: 0, 3: 1, 2: 2, 1: 3}[d]
        elif name == "print area":
            if self.needs_page(name):
                self.area = (v["x"], v["y"], v["w"], v["h"])
        elif name == "char size":
            self.size = v["n"]
        elif name == "emphasis":
            self.bold = bool(v["n"] & 1)
        elif name == "underline":
            if v["n"] > 2:
                raise pp.ShapeError("underline %d" % v["n"])
            self.underline = v["n"] > 0
        elif name == "reverse":
            self.reverse = bool(v["n"] & 1)
        elif name == "barcode height":
            self.bar["h"] = v["h"]
        elif name == "module width":
            self.bar["w"] = v["w"]
        elif name == "line":
            if self.needs_page(name):
                x0, y0, x1, y1, w = v["x0"], v["y0"], v["x1"], v["y1"], v["width"]
                self.elements.append(lambda c, top: c.line(x0, top + y0, x1, top + y1, max(1, w)))
        elif name == "barcode":
            self.draw_barcode(v["m"], v["data"])
        elif name == "raster":
            self.raster_v0(v["x"], v["y"], v["dots"])
        elif name == "bit image":
            self.bit_image(v["n"], v["dots"])
        elif name == "feed dots":
            if not self.page_mode:
                self.paper_y += v["n"]
        elif name == "2-D symbol":
            self.symbol_2d(v["params"])
        return self.answer(name, v)

    def answer(self, name, v):
        if self.state == "silent":
            return b""
        a = MODE_ANSWER[self.state]
        if name == "offline status":
            return bytes([a[0]])
        if name == "paper status":
            return bytes([a[1]])
        if name == "print head":
            return bytes([a[2]])
        if name == "model":
            return b"_" + self.args.model.encode() + b"\x00"
        if name == "version":
            return self.args.version.encode() + b"\x00"
        if name.startswith("power"):
            return b"P:7%"
        if name == "reader setting":
            return bytes([0x37, 0x80, ord(self.args.reader), 0x00])
        if name.startswith("sentinel mode"):
            return b"7!x00xxxxx\x00"
        if name == "sentinel codes":
            return b"\x37\x81\x00%\x1f?\x00"
        if name == "reader arm":
            self.armed = True
            return self.swipe()
        if name.startswith("reader cancel"):
            self.armed = False
        return b""

    def swipe(self):
        if not self.args.swipe:
            return b""
        tracks = self.args.swipe.split("|") + ["", ""]
        t1, t2, t3 = (t.encode() for t in tracks[:3])
        present = [bool(t1), bool(t2), bool(t3)]
        mode = {(1, 0, 0): b"A", (0, 1, 0): b"B", (1, 1, 0): b"C", (0, 0, 1): b"D", (0, 1, 1): b"E",
                (1, 1, 1): b"F"}[tuple(int(p) for p in present)]
        if sum(present) == 1:
            frame = b"\x1bs1" + (t1 or t2 or t3)
        else:
            frame = b"\x1bs1\x00" + t1 + b"\x1c" + t2 + b"\x1c" + t3
        self.note("(card swiped: read mode %s)" % mode.decode())
        return b"\x02" + mode + frame + b"\x03\x0d\x0a"

    # ---- drawing
    def text_height(self):
        return 24 * ((self.size & 0x0F) + 1)

    def draw_text(self, text):
        if not self.page_mode:
            self.note("(text outside page mode)")
            return
        x, y, h, q = self.x, self.y, self.text_height(), self.direction
        ul, bold, rev = self.underline, self.bold, self.reverse
        self.elements.append(lambda c, top: pp.draw_text_box(c, x, top + y, text, h, q, ul, bold, rev))

    def draw_barcode(self, form, data):
        symbology = ONE_D.get(form)
        if form not in ONE_D:
            raise pp.ShapeError("barcode form %02X" % form)
        x, y, q = self.x, self.y, self.direction
        w, h = self.bar["w"], self.bar["h"]

        def draw(canvas, top):
            if symbology is None:
                pp.draw_box(canvas, x, top + y, 8 * len(data), h, q)
                self.note("barcode form %02X not drawn here" % form)
                return
            try:
                text = pp.draw_symbol(canvas, x, top + y, symbology, data, w, h, q)
            except pp.ShapeError as e:
                self.note("barcode not printable: %s" % e)
                return
            self.note("barcode %s drawn: %s" % (symbology, text))
        if self.page_mode:
            self.elements.append(draw)
        else:
            at = self.paper_y
            self.paper.append(lambda c, top: draw(c, top + at - y))
            self.paper_y += h

    def symbol_2d(self, params):
        cn, fn = params[0], params[1]
        if fn == 0x43:
            EXTRA[(cn, "size")] = params[2]
        if fn == 0x51:
            x, y, q = self.x, self.y, self.direction
            stored = EXTRA.get(cn, b"")
            self.note("2-D symbol %02X printed: %s" % (cn, pp.show(stored)))
            if cn == 0x31:
                module = max(1, EXTRA.get((cn, "size"), 3))
                rows = qrcode.matrix(stored)

                def draw(c, top):
                    for r, row in enumerate(rows):
                        for k, dark in enumerate(row):
                            if dark:
                                pp.draw_box(c, x, top + y, module, module, q, filled=True, dx=k * module,
                                            dy=r * module)
            else:
                draw = lambda c, top: pp.draw_box(c, x, top + y, 60, 60, q)
            (self.elements if self.page_mode else self.paper).append(draw)
        elif fn == 0x50:
            if params[2] != 0x30:
                raise pp.ShapeError("store with parameter %02X" % params[2])
            EXTRA[cn] = params[3:]

    def raster_rows(self, rows):
        at = self.paper_y

        def draw(canvas, top):
            for dy, row in enumerate(rows):
                for dx, black in enumerate(row):
                    if black:
                        canvas.dot(dx, top + at + dy)
        return draw

    def raster_v0(self, x_bytes, y, dots):
        rows = []
        for r in range(y):
            row = []
            for b in dots[r * x_bytes:(r + 1) * x_bytes]:
                row += [bool(b & (0x80 >> k)) for k in range(8)]
            rows.append(row)
        self.place_raster(rows)
        self.paper_y += y

    def bit_image(self, n, dots):
        rows = [[False] * n for _ in range(24)]
        for col in range(n):
            for k in range(3):
                b = dots[col * 3 + k]
                for bit in range(8):
                    if b & (0x80 >> bit):
                        rows[k * 8 + bit][col] = True
        self.place_raster(rows)

    def place_raster(self, rows):
        if self.page_mode:
            x, y = self.x, self.y
            self.elements.append(lambda c, top: [c.dot(x + dx, top + y + dy) for dy, row in enumerate(rows)
                                                 for dx, b in enumerate(row) if b])
        else:
            self.paper.append(self.raster_rows(rows))

    def print_page(self):
        x, y, w, h = self.area
        self.pages.append({"width": w, "height": h, "elements": self.elements})
        self.note("(page printed: %d x %d, %d elements)" % (w, h, len(self.elements)))
        self.elements = []

    def finish(self):
        super().finish()
        if self.paper:
            self.pages.append({"width": 832, "height": max(1, self.paper_y), "elements": self.paper})
            self.note("(paper fed out: %d dots)" % self.paper_y)


def make(args):
    return EscPosPrinter(args)


if __name__ == "__main__":
    # The identification and the reader come from extra options.
    extra = argparse.ArgumentParser(add_help=False)
    extra.add_argument("--model", default="QLM-V210")
    extra.add_argument("--version", default="_VER V1.23")
    extra.add_argument("--reader", default="A")
    extra.add_argument("--swipe", default="")
    known, rest = extra.parse_known_args()
    sys.argv = [sys.argv[0]] + rest

    def build(args):
        for k, v in vars(known).items():
            setattr(args, k, v)
        return EscPosPrinter(args)
    pp.main(build, __doc__)
