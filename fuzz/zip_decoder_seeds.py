#!/usr/bin/env python3
"""Seed inputs for the ZIP decoder fuzz targets, in each target's format
(3 bytes of declared size, a parameter byte where the target takes one, then
the compressed bytes): the fixture archives' Shrink, Reduce and Implode
entries, and a few raw deflate streams made here.

Usage: zip_decoder_seeds.py TARGET FIXTURE_DIR OUT_DIR
"""
import os
import struct
import sys
import zlib


def entries(path):
    """(flags, method, uncompressed size, data) of each entry, by the central directory."""
    b = open(path, "rb").read()
    e = b.rfind(b"PK\x05\x06")
    if e < 0 or e + 22 > len(b):
        return
    count = struct.unpack_from("<H", b, e + 10)[0]
    cd = struct.unpack_from("<I", b, e + 16)[0]
    for _ in range(count):
        if cd + 46 > len(b) or b[cd:cd + 4] != b"PK\x01\x02":
            return
        flags, method = struct.unpack_from("<HH", b, cd + 8)
        csize, usize = struct.unpack_from("<II", b, cd + 20)
        nlen, xlen, clen = struct.unpack_from("<HHH", b, cd + 28)
        local = struct.unpack_from("<I", b, cd + 42)[0]
        cd += 46 + nlen + xlen + clen
        if local + 30 > len(b) or b[local:local + 4] != b"PK\x03\x04":
            continue
        lnlen, lxlen = struct.unpack_from("<HH", b, local + 26)
        start = local + 30 + lnlen + lxlen
        yield flags, method, usize, b[start:start + csize]


def main():
    target, fixtures, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    n = 0

    def write(data):
        nonlocal n
        n += 1
        with open(os.path.join(out, "seed%03d" % n), "wb") as f:
            f.write(data)

    if target == "zip_inflate_fuzz":
        samples = [b"", b"a", b"hello hello hello " * 40, bytes(range(256)) * 8,
                   b"\x00" * 5000, os.urandom(0) + bytes((i * 37) & 0xFF for i in range(3000))]
        for s in samples:
            for level in (0, 1, 9):
                c = zlib.compressobj(level, zlib.DEFLATED, -15)
                write(struct.pack("<I", len(s))[:3] + c.compress(s) + c.flush())
        return
    for name in sorted(os.listdir(fixtures)):
        path = os.path.join(fixtures, name)
        if not os.path.isfile(path) or os.path.getsize(path) > 700000:
            continue
        try:
            for flags, method, usize, data in entries(path):
                if usize > 0xFFFFFF or len(data) > 70000 or flags & 1:
                    continue
                size = struct.pack("<I", usize)[:3]
                if target == "zip_unshrink_fuzz" and method == 1:
                    write(size + data)
                elif target == "zip_unreduce_fuzz" and 2 <= method <= 5:
                    write(size + bytes([method - 2]) + data)
                elif target == "zip_explode_fuzz" and method == 6:
                    write(size + bytes([flags & 6]) + data)
                if n >= 40:
                    return
        except (struct.error, OSError):
            continue


if __name__ == "__main__":
    main()
