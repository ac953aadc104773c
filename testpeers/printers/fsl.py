#!/usr/bin/env python3
"""Emulator and decoder of the FS L page-command printers (AmberPrint's and
DeltaPrint's dialects): checks every command against its table row, answers
the status queries, renders each printed page.

Status answers (one byte): ready 00, paper out 01, cover open 02; silent
answers nothing. DeltaPrint's 10-byte status query is 1C 4C 73 and seven
zero bytes.
"""

import printerpeer as pp

FS_L = b"\x1c\x4c"
STATUS_BYTE = {"ready": b"\x00", "paper": b"\x01", "cover": b"\x02", "silent": b""}
DELTA_STATUS_QUERY = FS_L + b"\x73" + bytes(7)
SYMBOLOGY = {0: "code39", 1: "code128", 2: "code93", 3: "codabar", 4: "ean8", 5: "ean13", 6: "upca"}


def lines_field(buf, pos, values):
    out = []
    for _ in range(values["count"]):
        one = []
        for _ in range(4):
            v, pos = pp.le16(buf, pos)
            one.append(v)
        out.append(tuple(one))
    return out, pos


def amber_barcode_data(buf, pos, values):
    if values["symbology"] != 1:
        return b"", pos
    return pp.counted(buf, pos)


def table(dialect):
    rows = [
        ("page", FS_L + b"p", [("width", "le16"), ("height", "le16"), ("mode", 0)]),
        ("line", FS_L + b"l", [("width", "u8"), ("count", "u8"), ("lines", lines_field)]),
        ("text", FS_L + b"t", [("x", "s16"), ("y", "s16"), ("font", "u8"), ("size", "u8"), ("text", "cstr")]),
        ("init", b"\x1b\x40", []),
        ("feed", b"\x1b\x4a", [("dots", "u8")]),
        ("feed back", b"\x1b\x4b", [("dots", "u8")]),
    ]
    if dialect == "amber":
        rows += [
            ("print", FS_L + b"o", [("mode", "u8"), ("one", 1), ("zero", 0), ("zero2", 0)]),
            ("barcode", FS_L + b"b", [("x", "s16"), ("y", "s16"), ("symbology", "u8"), ("module", "u8"),
                                      ("height", "u8"), ("data", amber_barcode_data)]),
            ("status", b"\x1d\x4a\x02", []),
        ]
    else:
        rows += [
            ("print", FS_L + b"o", [("mode", "u8"), ("one", 1), ("speed", "le16")]),
            ("clear", FS_L + b"c", []),
            ("barcode", FS_L + b"b", [("x", "s16"), ("y", "s16"), ("symbology", "u8"), ("module", "u8"),
                                      ("height", "u8"), ("data", "cstr")]),
            ("status", DELTA_STATUS_QUERY, []),
            ("status 2", b"\x1f\x45\x00\x00", []),
        ]
    return rows


class FslPrinter(pp.Printer):
    def __init__(self, args):
        super().__init__(args.state)
        self.dialect = args.dialect or "amber"
        self.table = table(self.dialect)
        self.page = None

    def parse(self, buf, pos):
        row = pp.match(self.table, buf, pos)
        if row is None:
            raise pp.ShapeError("unknown command %s" % bytes(buf[pos:pos + 4]).hex(" "))
        name, lead, fields = row
        values, new = pp.read_fields(buf, pos + len(lead), fields)
        self.note("%-9s %s" % (name, " ".join("%s=%s" % (k, pp.show(v)) for k, v in values.items())))
        return new, self.act(name, values)

    def act(self, name, v):
        if name.startswith("status"):
            return STATUS_BYTE[self.state]
        if name == "page":
            if self.page is not None and self.page["elements"]:
                self.error("page set up again before the last one was printed")
            self.page = {"width": v["width"], "height": v["height"], "elements": []}
        elif name == "clear":
            if self.page is not None:
                self.page["elements"] = []
        elif name == "print":
            if self.page is None:
                self.error("print without a page")
            else:
                self.pages.append(self.page)
                self.page = None
        elif name in ("line", "text", "barcode"):
            if self.page is None:
                self.error("%s outside a page" % name)
            else:
                self.page["elements"].append(getattr(self, "draw_" + name)(v))
        return b""

    def draw_line(self, v):
        def draw(canvas, top):
            for x0, y0, x1, y1 in v["lines"]:
                canvas.line(x0, top + y0, x1, top + y1, v["width"])
        return draw

    def draw_text(self, v):
        font = v["font"]
        base = 16 if font & 0x10 else 32 if font & 0x20 else 24
        height = base * max(1, (v["size"] >> 2) & 3)
        quarter = v["size"] >> 6

        def draw(canvas, top):
            pp.draw_text_box(canvas, v["x"], top + v["y"], v["text"], height, quarter, underline=font & 1,
                             bold=font & 2, reverse=font & 4)
        return draw

    def draw_barcode(self, v):
        if self.dialect == "amber":
            symbology = "code128-sets" if v["symbology"] == 1 else None
            if symbology is None:
                self.note("          (symbology %d carries no data)" % v["symbology"])
        else:
            symbology = SYMBOLOGY.get(v["symbology"])
            if symbology is None:
                raise pp.ShapeError("unknown symbology %d" % v["symbology"])
        module = v["module"] & 0x3F
        quarter = v["module"] >> 6

        def draw(canvas, top):
            if symbology is None:
                return
            text = pp.draw_symbol(canvas, v["x"], top + v["y"], symbology, v["data"], module, v["height"], quarter)
            self.note("barcode %s drawn: %s" % (symbology, text if text is not None else "(no encoder here)"))
        return draw


if __name__ == "__main__":
    pp.main(FslPrinter, __doc__)
