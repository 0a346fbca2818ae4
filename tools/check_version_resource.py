#!/usr/bin/env python3
"""Checks that a Windows DLL is 32-bit x86 and carries the expected version.

Usage: check_version_resource.py Kestrove.dll 1.1.0.0
Reads the PE header and the VS_FIXEDFILEINFO block of the version resource.
"""
import struct
import sys


def main(path, expected):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{path}: not a PE file")
    machine, = struct.unpack_from("<H", data, pe + 4)
    characteristics, = struct.unpack_from("<H", data, pe + 22)
    if machine != 0x14C:
        sys.exit(f"{path}: machine {machine:#x}, not 32-bit x86")
    if not characteristics & 0x2000:
        sys.exit(f"{path}: not a DLL")
    # VS_FIXEDFILEINFO starts with its signature; file and product versions follow.
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        sys.exit(f"{path}: no version resource")
    _, _, file_ms, file_ls, prod_ms, prod_ls = struct.unpack_from("<6I", data, at)
    def dotted(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    want = ".".join((expected.split(".") + ["0"] * 4)[:4])
    for name, got in (("file", dotted(file_ms, file_ls)), ("product", dotted(prod_ms, prod_ls))):
        if got != want:
            sys.exit(f"{path}: {name} version {got}, expected {want}")
    print(f"{path}: 32-bit x86 DLL, version {want}")


if __name__ == "__main__":
    main(*sys.argv[1:])
