"""A small QR Code encoder for the emulators: byte mode, error correction
level L, versions 1 to 5 (one block each), mask 0. Enough to draw what a
printer would for short label data, so that a reader can check it."""

# (total codewords, EC codewords) for level L, one block.
VERSIONS = {1: (26, 7), 2: (44, 10), 3: (70, 15), 4: (100, 20), 5: (134, 26)}
ALIGN = {1: [], 2: [6, 18], 3: [6, 22], 4: [6, 26], 5: [6, 30]}

EXP = [0] * 512
LOG = [0] * 256
_x = 1
for _i in range(255):
    EXP[_i] = _x
    LOG[_x] = _i
    _x <<= 1
    if _x & 0x100:
        _x ^= 0x11D
for _i in range(255, 512):
    EXP[_i] = EXP[_i - 255]


def gf_mul(a, b):
    return 0 if a == 0 or b == 0 else EXP[LOG[a] + LOG[b]]


def rs_ecc(data, n):
    gen = [1]
    for i in range(n):
        nxt = [0] * (len(gen) + 1)
        for j, g in enumerate(gen):
            nxt[j] ^= g
            nxt[j + 1] ^= gf_mul(g, EXP[i])
        gen = nxt
    rem = list(data) + [0] * n
    for i in range(len(data)):
        c = rem[i]
        if c:
            for j in range(1, len(gen)):
                rem[i + j] ^= gf_mul(gen[j], c)
    return rem[len(data):]


def codewords(data):
    for version, (total, ec) in VERSIONS.items():
        capacity = total - ec
        if len(data) + 2 <= capacity:
            break
    else:
        raise ValueError("data too long for this encoder")
    bits = "0100" + format(len(data), "08b") + "".join(format(b, "08b") for b in data)
    bits += "0" * min(4, capacity * 8 - len(bits))
    bits += "0" * (-len(bits) % 8)
    words = [int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)]
    pad = [0xEC, 0x11]
    used = len(words)
    while len(words) < capacity:
        words.append(pad[(len(words) - used) % 2])
    return version, words + rs_ecc(words, ec)


def format_bits(mask):
    data = (0b01 << 3) | mask  # level L
    v = data << 10
    for i in range(14, 9, -1):
        if v & (1 << i):
            v ^= 0x537 << (i - 10)
    return ((data << 10) | v) ^ 0x5412


def matrix(data):
    """The symbol as rows of booleans (True dark), without quiet zone."""
    version, words = codewords(bytes(data))
    size = 17 + 4 * version
    m = [[None] * size for _ in range(size)]

    def finder(r, c):
        for dr in range(-1, 8):
            for dc in range(-1, 8):
                rr, cc = r + dr, c + dc
                if 0 <= rr < size and 0 <= cc < size:
                    inside = 0 <= dr <= 6 and 0 <= dc <= 6
                    ring = inside and (dr in (0, 6) or dc in (0, 6))
                    core = 2 <= dr <= 4 and 2 <= dc <= 4
                    m[rr][cc] = ring or core
    finder(0, 0)
    finder(0, size - 7)
    finder(size - 7, 0)
    for i in range(8, size - 8):
        m[6][i] = m[i][6] = i % 2 == 0
    centres = ALIGN[version]
    for r in centres:
        for c in centres:
            if m[r][c] is not None:
                continue
            for dr in range(-2, 3):
                for dc in range(-2, 3):
                    m[r + dr][c + dc] = max(abs(dr), abs(dc)) != 1
    m[size - 8][8] = True
    # Reserve the format areas.
    for i in range(9):
        if m[8][i] is None:
            m[8][i] = False
        if m[i][8] is None:
            m[i][8] = False
    for i in range(8):
        m[8][size - 1 - i] = False
        m[size - 1 - i][8] = False
    reserved = [[v is not None for v in row] for row in m]
    bits = "".join(format(w, "08b") for w in words)
    k = 0
    col = size - 1
    upward = True
    while col > 0:
        if col == 6:
            col -= 1
        rows = range(size - 1, -1, -1) if upward else range(size)
        for r in rows:
            for c in (col, col - 1):
                if not reserved[r][c]:
                    bit = k < len(bits) and bits[k] == "1"
                    k += 1
                    m[r][c] = bit ^ ((r + c) % 2 == 0)
        upward = not upward
        col -= 2
    f = format_bits(0)
    fb = [(f >> i) & 1 == 1 for i in range(15)]
    # Bits 0..14, least significant first, around the top-left finder ...
    for i in range(6):
        m[i][8] = fb[i]
    m[7][8] = fb[6]
    m[8][8] = fb[7]
    m[8][7] = fb[8]
    for i in range(9, 15):
        m[8][14 - i] = fb[i]
    # ... and split between the other two.
    for i in range(8):
        m[8][size - 1 - i] = fb[i]
    for i in range(8, 15):
        m[size - 15 + i][8] = fb[i]
    m[size - 8][8] = True
    return [[bool(v) for v in row] for row in m]
