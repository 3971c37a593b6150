"""Award BIOS images made by code, for the browser test and the benchmarks:
chain members and a 256 KiB image of the 6.00PG kind around a chain."""
import struct


def crc16(data):
    """CRC-16/ARC, bit by bit: the modules' CRC."""
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def member(type_, name, content, stream=None, method=b"-lh0-"):
    """A chain member for CONTENT: its level-1 header, STREAM (CONTENT itself,
    stored, when none is given) packed with METHOD, then the 0x00 and, after
    a system BIOS, its sum byte."""
    if stream is None:
        stream = content
    header = method + struct.pack("<IIHH", len(stream), len(content), 0, type_) + bytes([0x20, 1, len(name)]) + name
    header += struct.pack("<H", crc16(content)) + b"\x20\x00\x00"
    out = bytes([len(header), sum(header) & 0xFF]) + header + stream
    trailer = b"\x00" + (bytes([sum(out) & 0xFF]) if type_ == 0x5000 and len(content) >= 0x10000 else b"")
    return out + trailer


def image_6pg(chain, code=b""):
    """256 KiB: CHAIN from offset 0, CODE (when given) up to the decompression
    block's page at 0x37000, the decompression block 0x400 into that page, the
    boot block 8 KiB before the end; C4 and C5 made to hold."""
    image = bytearray(b"\xFF" * 0x40000)
    image[:len(chain)] = chain
    image[0x37000 - len(code):0x37000] = code
    image[0x37000:0x38000] = bytes((0x31 + (i & 15)) for i in range(0x1000))
    image[0x37400:0x37400 + 28] = b"= Award Decompression Bios ="
    image[0x3E000:0x3E000 + 20] = b"Award BootBlock BIOS"
    p = 0x37FFE
    image[p] = sum(image[:p]) & 0xFF
    image[p + 1] = sum(image[0x37400:p + 1]) & 0xFF
    return bytes(image)
