#!/usr/bin/env python3
"""Emulator and decoder of the 0x1A page-command printers (EmberPrint):
checks every command against its table row, answers status queries,
renders printed pages.

Status answer: 1A 73 03 01 and a 32-bit little-endian word: 0 ready,
1 paper out, 2 cover open; silent answers nothing.
"""

import printerpeer as pp

STATUS_WORD = {"ready": 0, "paper": 1, "cover": 2}


AT_END = [False]


def text_block(buf, pos, values):
    """The converted text, then zero fill: 2n + 1 bytes in all, so an odd
    number; the next command (or the end) follows the fill."""
    text, after = pp.cstr(buf, pos)
    end = after
    while end < len(buf) and buf[end] == 0:
        end += 1
    if end == len(buf) and not AT_END[0]:
        raise pp.NeedMore()  # the fill may go on
    if (end - pos) % 2 != 1:
        raise pp.ShapeError("text block of %d bytes is not 2n + 1" % (end - pos))
    if end - pos < 2 * len(text.decode("gbk", errors="replace")) + 1:
        raise pp.ShapeError("text block shorter than its text")
    return text, end


def data_block(buf, pos, values):
    data, after = pp.cstr(buf, pos)
    if not data:
        raise pp.ShapeError("empty barcode data")
    return data, after


TABLE = [
    ("page", b"\x1a\x5b\x01", [("zero", "le16"), ("zero2", "le16"), ("width", "le16"), ("height", "le16"),
                               ("flag", 1)]),
    ("line", b"\x1a\x5c\x01", [("x0", "le16"), ("y0", "le16"), ("x1", "le16"), ("y1", "le16"),
                               ("width", "le16"), ("one", 1)]),
    ("text", b"\x1a\x54\x01", [("x", "s16"), ("y", "s16"), ("fontsize", "le16"), ("flags", "le16"),
                               ("text", text_block)]),
    ("barcode", b"\x1a\x30\x00", [("x", "s16"), ("y", "s16"), ("symbology", 0x49), ("height", "le16"),
                                  ("module", "u8"), ("rotate", "u8"), ("data", data_block)]),
    ("print", b"\x1a\x4f\x00", []),
    ("feed", b"\x1a\x0c\x00", []),
    ("status", b"\x1a\x73\x03\x01", []),
]


class SubPagePrinter(pp.Printer):
    def __init__(self, args):
        super().__init__(args.state)
        self.page = None

    def parse(self, buf, pos):
        row = pp.match(TABLE, buf, pos)
        if row is None:
            raise pp.ShapeError("unknown command %s" % bytes(buf[pos:pos + 4]).hex(" "))
        name, lead, fields = row
        values, new = pp.read_fields(buf, pos + len(lead), fields)
        self.note("%-8s %s" % (name, " ".join("%s=%s" % (k, pp.show(v)) for k, v in values.items())))
        return new, self.act(name, values)

    def finish(self):
        # A text block at the very end has nothing behind its fill.
        AT_END[0] = True
        self.feed(b"")
        super().finish()

    def act(self, name, v):
        if name == "status":
            if self.state == "silent":
                return b""
            return b"\x1a\x73\x03\x01" + STATUS_WORD[self.state].to_bytes(4, "little")
        if name == "page":
            if self.page is not None and self.page["elements"]:
                self.note("(page started again: the elements so far stay)")
            if self.page is None:
                self.page = {"width": v["width"], "height": v["height"], "elements": []}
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
        return lambda c, top: c.line(v["x0"], top + v["y0"], v["x1"], top + v["y1"], v["width"])

    def draw_text(self, v):
        flags = v["flags"]
        height = max(8, v["fontsize"])
        quarter = (flags >> 4) & 3
        return lambda c, top: pp.draw_text_box(c, v["x"], top + v["y"], v["text"], height, quarter,
                                               underline=flags & 2, bold=flags & 1, reverse=flags & 4)

    def draw_barcode(self, v):
        def draw(canvas, top):
            text = pp.draw_symbol(canvas, v["x"], top + v["y"], "code128", v["data"], v["module"], v["height"],
                                  v["rotate"])
            self.note("barcode code128 drawn: %s" % text)
        return draw


if __name__ == "__main__":
    pp.main(SubPagePrinter, __doc__)
