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


# TGA grey with alpha, 16 bits a pixel (grey, alpha): raw (type 3) and run-length coded (type 11),
# rows from the bottom or from the top, and one stored right to left. The same picture as RGBA
# (ga.rgba) for ImageMagick to write in its own form, and the colour picture with that alpha
# (alpha.rgba).
ga = [(grey[i], alpha[i]) for i in range(W * H)]
put("ga.rgba", b"".join(bytes((g, g, g, a)) for g, a in ga))
put("alpha.rgba", b"".join(bytes(px[i] + (alpha[i],)) for i in range(W * H)))


def tga_rle(pixels):
    """Run packets for repeats, raw packets for the rest; packets run across row ends."""
    data, i = bytearray(), 0
    while i < len(pixels):
        n = 1
        while i + n < len(pixels) and n < 128 and pixels[i + n] == pixels[i]:
            n += 1
        if n > 1:
            data += bytes((0x80 | (n - 1),) + pixels[i])
            i += n
            continue
        n = 1
        while i + n < len(pixels) and n < 128 and (i + n + 1 >= len(pixels) or pixels[i + n + 1] != pixels[i + n]):
            n += 1
        data += bytes((n - 1,)) + b"".join(bytes(p) for p in pixels[i:i + n])
        i += n
    return bytes(data)


def tga_ga(name, rle, top, right=False):
    rows = [ga[y * W:(y + 1) * W] for y in (range(H) if top else range(H - 1, -1, -1))]
    pixels = [p for r in rows for p in (r[::-1] if right else r)]
    data = tga_rle(pixels) if rle else b"".join(bytes(p) for p in pixels)
    desc = 8 | (0x20 if top else 0) | (0x10 if right else 0)
    put(name, struct.pack("<BBBHHBHHHHBB", 0, 0, 11 if rle else 3, 0, 0, 0, 0, 0, W, H, 16, desc) + data)


tga_ga("ga_raw_bottom.tga", False, False)
tga_ga("ga_raw_top.tga", False, True)
tga_ga("ga_rle_bottom.tga", True, False)
tga_ga("ga_rle_top.tga", True, True)
tga_ga("ga_rle_top_right.tga", True, True, True)


# BMP masks 2, 3 and 1 bits wide (R in bits 5-4, G in 3-1, B in 0) after a 40-byte header, the
# same with a 3-bit alpha mask (bits 8-6) in a 56-byte header, and 32 bits with 8-bit colour
# fields off the byte boundaries and a 4-bit alpha mask; each field holds the top bits of the
# picture's channel.
def masked(y, fields, fmt):
    out = b""
    for x in range(W):
        r, g, b = px[y * W + x]
        v = 0
        for value, (shift, bits) in zip((r, g, b, alpha[y * W + x]), fields):
            if bits:
                v |= (value >> (8 - bits)) << shift
        out += struct.pack(fmt, v)
    return out


def masks_of(fields):
    return tuple(((1 << bits) - 1) << shift if bits else 0 for shift, bits in fields)


def hdr56(bits):
    return struct.pack("<I", 56) + info40(bits, 3)[4:40]


f231 = ((4, 2), (1, 3), (0, 1), (0, 0))
put("m231.bmp", bmp(info40(16, 3), [], 4, rows_of(lambda y: masked(y, f231, "<H")),
                    extra=struct.pack("<III", *masks_of(f231)[:3])))
f231a = ((4, 2), (1, 3), (0, 1), (6, 3))
put("m231a3.bmp", bmp(hdr56(16) + struct.pack("<4I", *masks_of(f231a)), [], 4,
                      rows_of(lambda y: masked(y, f231a, "<H"))))
f8a4 = ((20, 8), (12, 8), (4, 8), (0, 4))
put("m888a4.bmp", bmp(hdr56(32) + struct.pack("<4I", *masks_of(f8a4)), [], 4,
                      rows_of(lambda y: masked(y, f8a4, "<I"))))
