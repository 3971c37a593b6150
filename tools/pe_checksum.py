#!/usr/bin/env python3
"""Writes the PE header checksum of a Windows program after linking, so that
the program can tell at run time (the same sum MapFileAndCheckSumA computes)
whether its file was damaged.

    pe_checksum.py PROGRAM.exe
"""
import struct
import sys


def checksum(data, field):
    """The PE checksum: the 16-bit sum of the file with end-around carry, the
    checksum field counted as zero, plus the file length."""
    words = bytearray(data)
    words[field:field + 4] = b"\0\0\0\0"
    if len(words) % 2:
        words += b"\0"
    total = 0
    for (word,) in struct.iter_unpack("<H", words):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def main(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if data[:2] != b"MZ":
        sys.exit(f"{path}: not a Windows program")
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{path}: no PE header")
    field = pe + 4 + 20 + 64  # signature, file header, optional header up to CheckSum
    struct.pack_into("<I", data, field, checksum(bytes(data), field))
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
