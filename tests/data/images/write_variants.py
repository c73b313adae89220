#!/usr/bin/env python3
"""Writes image files in the forms other tools produce and ImageMagick does not write: BMP with
RLE4, an OS/2 2.x header, 10-bit and 4-bit masks, rows top-down, a short palette and indices
past it; PNG with a transparency chunk on grey and RGB pictures; uncompressed DDS in luminance
layouts and with zero masks. The picture comes from an RGB file (argv: picture, width, height,
folder). Each file is written from the picture with Python's own code (struct and zlib only)."""
import struct
import sys
import zlib

src, W, H, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rgb = open(src, "rb").read()
px = [tuple(rgb[(y * W + x) * 3:(y * W + x) * 3 + 3]) for y in range(H) for x in range(W)]
palette = sorted(set(px))
index = [palette.index(p) for p in px]


def put(name, data):
    open(out + "/" + name, "wb").write(data)


def bmp(header, pal, pal_entry, rows, top_down=False, extra=b""):
    """header: the info header bytes (its height field is made negative for top_down)."""
    pal_bytes = b"".join(bytes((b, g, r) + ((0,) if pal_entry == 4 else ())) for r, g, b in pal)
    off = 14 + len(header) + len(extra) + len(pal_bytes)
    data = b"".join(rows)
    return b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off) + header + extra + pal_bytes + data


def pad(b):
    return b + b"\0" * (-len(b) % 4)


def rows_of(fn, bottom_up=True):
    order = range(H - 1, -1, -1) if bottom_up else range(H)
    return [pad(fn(y)) for y in order]


def idx_row(y, bits):
    v = 0
    out_b = bytearray()
    n = 0
    for x in range(W):
        v = (v << bits) | index[y * W + x]
        n += bits
        if n == 8:
            out_b.append(v)
            v, n = 0, 0
    if n:
        out_b.append(v << (8 - n))
    return bytes(out_b)


def info40(bits, comp, size_image=0, clr=0, height=H):
    return struct.pack("<IiiHHIIiiII", 40, W, height, 1, bits, comp, size_image, 2835, 2835, clr, 0)


# RLE4: each row as runs of equal neighbours, then end of line; end of picture.
def rle4():
    data = bytearray()
    for y in range(H - 1, -1, -1):
        x = 0
        while x < W:
            n = 1
            while x + n < W and n < 255 and index[y * W + x + n] == index[y * W + x]:
                n += 1
            i = index[y * W + x]
            data += bytes((n, i << 4 | i))
            x += n
        data += b"\0\0"
    data += b"\0\1"
    return bytes(data)


enc = rle4()
put("rle4.bmp", bmp(info40(4, 2, len(enc), len(palette)), palette, 4, [enc]))

# OS/2 2.x: a 64-byte header (Windows' 40 plus units, reserved, recording, rendering, sizes,
# colour encoding, identifier), 8 bits per pixel.
os2v2 = info40(8, 0, 0, len(palette))[:40]
os2v2 = struct.pack("<I", 64) + os2v2[4:] + b"\0" * 24
put("os2v2.bmp", bmp(os2v2, palette, 4, rows_of(lambda y: bytes(index[y * W:(y + 1) * W]))))

# 8 bits, rows top-down (negative height).
put("topdown.bmp", bmp(info40(8, 0, 0, len(palette), -H), palette, 4,
                       rows_of(lambda y: bytes(index[y * W:(y + 1) * W]), bottom_up=False)))

# A short palette: only the entries used, on an 8-bit picture (the depth allows 256).
put("shortpal.bmp", bmp(info40(8, 0, 0, len(palette)), palette, 4,
                        rows_of(lambda y: bytes(index[y * W:(y + 1) * W]))))

# Indices past the palette: the first four entries only.
put("pastpal.bmp", bmp(info40(8, 0, 0, 4), palette[:4], 4, rows_of(lambda y: bytes(index[y * W:(y + 1) * W]))))

# 32 bits with 10-bit masks and a 2-bit alpha (A2R10G10B10), in a 56-byte header.
def a2r10(y):
    return b"".join(struct.pack("<I", 3 << 30 | (r * 1023 // 255) << 20 | (g * 1023 // 255) << 10 | (b * 1023 // 255))
                    for r, g, b in px[y * W:(y + 1) * W])
hdr56 = info40(32, 3)[:40] + struct.pack("<IIII", 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)
hdr56 = struct.pack("<I", 56) + hdr56[4:]
put("a2r10.bmp", bmp(hdr56, [], 4, rows_of(a2r10)))

# 16 bits with 4-bit masks after a 40-byte header (X4R4G4B4, alpha mask 0).
def x4(y):
    return b"".join(struct.pack("<H", (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)) for r, g, b in px[y * W:(y + 1) * W])
put("x4r4.bmp", bmp(info40(16, 3), [], 4, rows_of(x4), extra=struct.pack("<III", 0xF00, 0xF0, 0xF)))


# PNG: chunks with their checksums.
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(colour_type, depth, rows, trns):
    ihdr = struct.pack(">IIBBBBB", W, H, depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"tRNS", trns) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


grey = [(r * 77 + g * 151 + b * 28) >> 8 for r, g, b in px]
key_grey = grey[0]
put("grey_trns.png", png(0, 8, [bytes(grey[y * W:(y + 1) * W]) for y in range(H)], struct.pack(">H", key_grey)))
put("grey16_trns.png", png(0, 16, [b"".join(struct.pack(">H", v * 257) for v in grey[y * W:(y + 1) * W])
                                    for y in range(H)], struct.pack(">H", key_grey * 257)))
key = px[0]
put("rgb_trns.png", png(2, 8, [bytes(c for p in px[y * W:(y + 1) * W] for c in p) for y in range(H)],
                        struct.pack(">HHH", *key)))
put("rgb16_trns.png", png(2, 16, [b"".join(struct.pack(">HHH", *(c * 257 for c in p)) for p in px[y * W:(y + 1) * W])
                                  for y in range(H)], struct.pack(">HHH", *(c * 257 for c in key))))
# Four-bit grey with a transparent level (the grey values' high nibbles).
put("grey4_trns.png", png(0, 4, [bytes(((grey[y * W + x] >> 4) << 4) | (grey[y * W + x + 1] >> 4 if x + 1 < W else 0)
                                       for x in range(0, W, 2)) for y in range(H)], struct.pack(">H", key_grey >> 4)))


# DDS: header, pixel format (flags, fourcc, bits, masks r g b a), pixels rows packed.
def dds(name, pf_flags, bits, masks, pixels):
    hdr = struct.pack("<7I", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8, H, W, W * bits // 8, 0, 0) + b"\0" * 44
    hdr += struct.pack("<8I", 32, pf_flags, 0, bits, *masks) + struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    put(name, b"DDS " + hdr + pixels)


L, AP, A, RGB = 0x20000, 0x1, 0x2, 0x40
g8 = bytes(grey)
dds("l8.dds", L, 8, (0xFF, 0, 0, 0), g8)
dds("l8_rgbmasks.dds", L, 8, (0xFF, 0xFF, 0xFF, 0), g8)
dds("l8_zero.dds", L, 8, (0, 0, 0, 0), g8)
dds("l8_asrgb.dds", RGB, 8, (0xFF, 0xFF, 0xFF, 0), g8)
alpha = bytes((x * 255 // (W - 1)) for y in range(H) for x in range(W))
a8l8 = b"".join(bytes((grey[i], alpha[i])) for i in range(W * H))
dds("a8l8_zero.dds", L | AP, 16, (0, 0, 0, 0), a8l8)
dds("a8l8.dds", L | AP, 16, (0xFF, 0, 0, 0xFF00), a8l8)
dds("l16.dds", L, 16, (0xFFFF, 0, 0, 0), b"".join(struct.pack("<H", v * 257) for v in grey))
dds("a8_zero.dds", A, 8, (0, 0, 0, 0), alpha)
bgrx = b"".join(bytes((b, g, r, 0x55)) for r, g, b in px)
dds("x8r8g8b8_zero.dds", RGB, 32, (0, 0, 0, 0), bgrx)
dds("x8r8g8b8_nomask_alpha.dds", RGB | AP, 32, (0xFF0000, 0xFF00, 0xFF, 0), bgrx)
dds("r8g8b8_zero.dds", RGB, 24, (0, 0, 0, 0), b"".join(bytes((b, g, r)) for r, g, b in px))
