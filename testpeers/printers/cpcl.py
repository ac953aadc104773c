#!/usr/bin/env python3
"""Emulator and decoder of the CPCL printers (CobaltPrint): a line language
with its pieces ended by zero bytes, plus a few binary queries. Checks every
line against its table row, answers status queries, renders printed pages.

Status answer to 1D 99: 1D 99 s FF with s = 00 ready, 01 paper out, 02 cover
open; silent answers nothing.
"""

import printerpeer as pp

STATE_BITS = {"ready": 0, "paper": 1, "cover": 2}
FONT_HEIGHT = {24: 24, 55: 16, 56: 32, 57: 36}
BARCODES = {"128": "code128", "39": "code39", "93": "code93", "CODABAR": "codabar", "UPCA": "upca", "EAN8": "ean8",
            "EAN13": "ean13"}
# Clockwise quarter turns of each text and barcode command.
TURNS = {"T": 0, "TEXT": 0, "VT": 3, "T90": 3, "T180": 2, "T270": 1, "BARCODE": 0, "VBARCODE": 3,
         "VBARCODE1": 3}

# keyword: (number of integer arguments, has a trailing text)
LINES = {
    "!": (5, False),
    "PREFEED": (1, False),
    "PAGE-WIDTH": (1, False),
    "GAP-SENSE": (0, False),
    "FORM": (0, False),
    "PRINT": (0, False),
    "L": (5, False),
    "LINE": (5, False),
    "INVERSE-LINE": (5, False),
    "UNDERLINE": (None, False),
    "SETMAG": (2, False),
    "SETBOLD": (1, False),
    "T": (4, True), "TEXT": (4, True), "VT": (4, True), "T90": (4, True), "T180": (4, True), "T270": (4, True),
    "BARCODE": (None, True), "VBARCODE": (None, True), "VBARCODE1": (None, True),
}

BINARY = [
    ("status", b"\x1d\x99", []),
    ("clear", b"\x1c\x4c\x63", []),
    ("status 10", b"\x1c\x4c\x73" + bytes(7), []),
    ("status 2", b"\x1f\x45\x00\x00", []),
]


class CpclPrinter(pp.Printer):
    def __init__(self, args):
        super().__init__(args.state)
        self.page = None
        self.underline = False
        self.bold = False
        self.mag = (1, 1)

    def parse(self, buf, pos):
        if buf[pos] == 0:
            self.count -= 1  # a piece's terminator, not a command
            return pos + 1, b""
        if buf[pos] in (0x1C, 0x1D, 0x1F):
            row = pp.match(BINARY, buf, pos)
            if row is None:
                raise pp.ShapeError("unknown binary command %s" % bytes(buf[pos:pos + 4]).hex(" "))
            self.note(row[0])
            return pos + len(row[1]), self.answer(row[0])
        end = buf.find(b"\n", pos)
        if end < 0:
            raise pp.NeedMore()
        line = bytes(buf[pos:end])
        if line.endswith(b"\r"):
            line = line[:-1]
        self.line(line)
        return end + 1, b""

    def answer(self, name):
        if self.state == "silent":
            return b""
        if name == "status":
            return bytes([0x1D, 0x99, STATE_BITS[self.state], 0xFF])
        if name != "clear":
            return bytes([STATE_BITS[self.state]])
        return b""

    def line(self, line):
        if not line.strip():
            raise pp.ShapeError("empty line")
        keyword = line.split(None, 1)[0].decode("latin-1")
        if keyword not in LINES:
            raise pp.ShapeError("unknown line %r" % line[:40])
        count, text = LINES[keyword]
        if keyword == "UNDERLINE":
            parts = line.split()
            if len(parts) != 2 or parts[1] not in (b"ON", b"OFF"):
                raise pp.ShapeError("bad UNDERLINE line %r" % line)
            self.underline = parts[1] == b"ON"
            self.note("UNDERLINE %s" % parts[1].decode())
            return
        if keyword.endswith("BARCODE") or keyword.endswith("BARCODE1"):
            parts = line.split(None, 7)
            if len(parts) != 8:
                raise pp.ShapeError("barcode line needs 7 fields: %r" % line)
            name = parts[1].decode("latin-1")
            if name not in BARCODES:
                raise pp.ShapeError("unknown barcode type %r" % name)
            nums = [self.number(p, line) for p in parts[2:7]]
            self.note("%s %s width=%d ratio=%d height=%d x=%d y=%d data=%s" % (
                keyword, name, *nums, pp.show(parts[7])))
            self.element(self.draw_barcode(keyword, name, nums, parts[7]))
            return
        parts = line.split(None, count + (1 if text else 0)) if count else line.split()
        want = 1 + count + (1 if text else 0)
        if len(parts) != want:
            raise pp.ShapeError("%s needs %d fields: %r" % (keyword, want - 1, line))
        nums = [self.number(p, line) for p in parts[1:1 + count]]
        self.note("%s %s%s" % (keyword, " ".join(map(str, nums)), (" " + pp.show(parts[-1])) if text else ""))
        getattr(self, "do_" + keyword.replace("-", "_").replace("!", "start").lower(),
                lambda nums, parts: self.do_text(keyword, nums, parts[-1]) if text else None)(nums, parts)

    def number(self, token, line):
        try:
            return int(token)
        except ValueError:
            raise pp.ShapeError("%r is not a number in %r" % (token, line))

    def element(self, draw):
        if self.page is None:
            self.error("element outside a page")
        else:
            self.page["elements"].append(draw)

    def do_start(self, nums, parts):
        if self.page is not None and self.page["elements"]:
            self.error("page started again before PRINT")
        self.page = {"width": 576, "height": nums[3], "elements": []}

    def do_page_width(self, nums, parts):
        if self.page:
            self.page["width"] = nums[0]

    def do_print(self, nums, parts):
        if self.page is None:
            self.error("PRINT without a page")
        else:
            self.pages.append(self.page)
            self.page = None

    def do_setmag(self, nums, parts):
        self.mag = (max(1, nums[0]), max(1, nums[1]))

    def do_setbold(self, nums, parts):
        self.bold = nums[0] != 0

    def do_l(self, nums, parts):
        x0, y0, x1, y1, w = nums
        self.element(lambda c, top: c.line(x0, top + y0, x1, top + y1, w))

    do_line = do_l

    def do_inverse_line(self, nums, parts):
        x0, y0, x1, y1, w = nums
        if y0 == y1:
            self.element(lambda c, top: c.invert(x0, top + y0, x1, top + y0 + w - 1))
        else:
            self.element(lambda c, top: c.invert(x0, top + y0, x0 + w - 1, top + y1))

    def do_text(self, keyword, nums, text):
        font, _size, x, y = nums
        if font not in FONT_HEIGHT:
            raise pp.ShapeError("unknown font %d" % font)
        height = FONT_HEIGHT[font] * self.mag[1]
        quarter = TURNS[keyword]
        underline, bold = self.underline, self.bold
        self.element(lambda c, top: pp.draw_text_box(c, x, top + y, text, height, quarter, underline, bold))

    def draw_barcode(self, keyword, name, nums, data):
        width, _ratio, height, x, y = nums
        symbology = BARCODES[name]
        quarter = TURNS[keyword]

        def draw(canvas, top):
            if symbology is None:
                pp.draw_box(canvas, x, top + y, 8 * len(data), height, quarter)
                self.note("barcode %s not drawn here" % name)
                return
            text = pp.draw_symbol(canvas, x, top + y, symbology, data, width, height, quarter)
            self.note("barcode %s drawn: %s" % (symbology, text))
        return draw


if __name__ == "__main__":
    pp.main(CpclPrinter, __doc__)
