#!/usr/bin/env python3
"""pack_mf.py: packs files into a multi-file archive ("fire.mf") that `fire` mounts at start.

    python3 pack_mf.py OUT.mf FILE...

Each file is stored under its bare name (no folder: "fx/demo.fx" is found as "demo.fx", and
"sounds\\x.ogg" as "x.ogg"). Scripts, shaders, effects and TGA/DDS textures (".lua", ".psh",
".fx", ".tga", ".dds", ".ble") are stored as a one-item zip, which the engine unpacks when it
loads them; other files are stored as they are. Every entry gets its own 16-byte key that
scrambles its name and its data. Names are at most 31 characters.
"""
import io
import os
import struct
import sys
import zipfile

MAGIC = 0xBABAFFBA
PACKED = (".lua", ".tga", ".ble", ".dds", ".fx", ".psh")


def scramble(data, key):
    return bytes(b ^ key[i % 16] for i, b in enumerate(data))


def entry_data(name, data):
    if any(t in name.lower() for t in PACKED):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(name, data)
        return out.getvalue()
    return data


def pack(out_path, files):
    entries = []
    for path in files:
        name = os.path.basename(path.replace("\\", "/"))
        if len(name) > 31:
            sys.exit("pack_mf: name too long (31 characters at most): " + name)
        with open(path, "rb") as f:
            entries.append((name, entry_data(name, f.read()), os.urandom(16)))
    offset = 12 + 88 * len(entries)
    header = struct.pack("<III", MAGIC, 0, len(entries))
    records, blocks = [], []
    for name, data, key in entries:
        units = name.encode("utf-16-le").ljust(64, b"\0")
        records.append(key + scramble(units, key) + struct.pack("<II", offset, len(data)))
        blocks.append(scramble(data, key))
        offset += len(data)
    with open(out_path, "wb") as f:
        f.write(header + b"".join(records) + b"".join(blocks))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    pack(sys.argv[1], sys.argv[2:])
