#!/usr/bin/env python3
"""Our -lh5- streams beside Debian's jlha, and our decoder beside lhasa.

    bench/lh5-bench.py [--build DIR] [--runs N] [--input FILE ...]

Builds lh5_tool and vexillor-cli optimised without sanitizers (default
build/bench), makes the inputs and prints a Markdown table:

- logos made here byte by byte: EPA 2.0 pictures of 640 x 480, 320 x 240 and
  136 x 126 (a dark background, discs, bands, a row of marks, as boot logos
  look) and an EPA 1.0 logo of 17 x 9 cells;
- logos made by the built `vexillor-cli fit` from ImageMagick's built-in
  pictures: logo: and wizard: as EPA 2.0 (wizard: with error diffusion),
  rose: as EPA 1.0;
- a system-BIOS-like binary of 128 KiB: machine code (the start of the
  built vexillor-cli), a block of message strings and tables, the rest 0xFF;
- any files given with --input (modules taken out of a BIOS image, say).

Sizes: our stream (lh5_tool encode, what `bios replace` puts in) and jlha's
(`jlha ao5`, the compressed size from its level-2 header), ours as a share of
jlha's. Encoding: the best of N runs of Lh5Encode in the process. Decoding: the best of N runs of
Lh5Decode in the process, then whole processes in pairs, median of N: `lh5_tool
decode` beside `lhasa pq` on the same stream in a one-member archive. The
first row is a one-byte stream: the start-up of each process (lh5_tool loads
the C++ library, lhasa does not), which the process times of small inputs
are mostly made of. Every stream is checked to decode to its input, through
our decoder and lhasa.

jlha comes from Debian's jlha-utils, lhasa from lhasa; both are installed
with apt-get when missing (as root, or through sudo). Debian may point `lha`
at jlha, so lhasa is called by its own name.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

from benchlib import REPO, build, cli_path, crc16, lh5_tool_path, require, run


def epa2(width, height, pixel, palette):
    """EPA 2.0: "AWBM", width, height, per row the plane rows of bits 2, 1, 0, 3, "RGB ", 16 x 6-bit RGB."""
    out = bytearray(b"AWBM" + struct.pack("<HH", width, height))
    row_bytes = (width + 7) // 8
    for y in range(height):
        row = [pixel(x, y) for x in range(row_bytes * 8)]
        for plane in (2, 1, 0, 3):
            for b in range(row_bytes):
                byte = 0
                for j in range(8):
                    if (row[8 * b + j] >> plane) & 1:
                        byte |= 0x80 >> j
                out.append(byte)
    out += b"RGB "
    for r, g, b in palette:
        out += bytes((r >> 2, g >> 2, b >> 2))
    return bytes(out)


STANDARD = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
            (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
            (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def made_logo(width, height):
    def pixel(x, y):
        dx, dy = x - width // 3, y - height // 2
        r2 = (height // 4) ** 2
        if dx * dx + dy * dy < r2:
            return 9 + (dx * dx + dy * dy) // 400 % 3
        if height * 3 // 4 < y < height * 3 // 4 + 14 and x % 10 < 8:
            return 15 if ((x // 10) * 7 + y) % 3 == 0 else 1
        if y < height // 8:
            return 4
        return 7 if x > width * 2 // 3 and (x + y) % 16 < 3 else 0
    return epa2(width, height, pixel, STANDARD)


def made_epa1():
    """EPA 1.0: 17 x 9 cells, an attribute per cell, 14 glyph bytes per cell, 70 trailing bytes."""
    across, down = 17, 9
    out = bytearray((across, down))
    for r in range(down):
        for c in range(across):
            out.append(0x01 if (r + c) % 5 else 0x0E)
    for r in range(down):
        for c in range(across):
            for line in range(14):
                inside = 2 <= r <= 6 and 3 <= c <= 13
                out.append(((0x3C << (line % 3)) ^ (r * 3 + c)) & 0xFF if inside else 0)
    out += bytes(70)
    return bytes(out)


def bios_like(cli):
    """128 KiB: machine code, messages and tables, 0xFF padding."""
    with open(cli, "rb") as f:
        code = f.read()[4096:4096 + 72 * 1024]
    messages = [b"Award Modular BIOS v4.51PG, An Energy Star Ally", b"Copyright (C) 1984-98, Award Software, Inc.",
                b"Press DEL to enter SETUP", b"Memory Test :", b"CMOS checksum error - Defaults loaded",
                b"Keyboard error or no keyboard present", b"Floppy disk(s) fail", b"Primary Master  : None",
                b"Detecting HDD Primary Master ...", b"Verifying DMI Pool Data ........"]
    text = bytearray()
    k = 0
    while len(text) < 12 * 1024:
        text += messages[k % len(messages)] + b"\0"
        text += struct.pack("<HHH", (k * 37) & 0xFFFF, (k * 1000) & 0xFFFF, 0x1F0 + k % 8)
        k += 7
    blob = code + bytes(text)
    return blob + b"\xff" * (128 * 1024 - len(blob))


def fitted(cli, work, name, source, args):
    png = os.path.join(work, name + ".png")
    run(["convert", source, png])
    out = os.path.join(work, name + ".epa")
    run([cli, "fit"] + args + [png, out])
    with open(out, "rb") as f:
        return f.read()


# ---- Archives, jlha, lhasa --------------------------------------------------------

def lzh(stream, original, name=b"data.bin"):
    """A one-member archive, level-1 header, -lh5-."""
    header = (b"-lh5-" + struct.pack("<II", len(stream), len(original)) + bytes(4) + b"\x20\x01" +
              bytes((len(name),)) + name + struct.pack("<H", crc16(original)) + b"\x20" + bytes(2))
    return bytes((len(header), sum(header) & 0xFF)) + header + stream + b"\0"


def jlha_size(work, data):
    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, "data.bin"), "wb") as f:
        f.write(data)
    run(["jlha", "ao5", "x.lzh", "data.bin"], cwd=folder)
    with open(os.path.join(folder, "x.lzh"), "rb") as f:
        archive = f.read()
    shutil.rmtree(folder)
    if archive[2:7] != b"-lh5-":
        return None  # jlha stored it (-lh0-): it found nothing to gain
    return struct.unpack_from("<I", archive, 7)[0]


def check_stream(tool, work, name, whose, stream, data):
    """The stream decodes to the data through our decoder and through lhasa;
    returns the one-member archive lhasa read."""
    back = os.path.join(work, "check.bin")
    run([tool, "decode", stream, str(len(data)), back])
    with open(back, "rb") as f:
        if f.read() != data:
            sys.exit(f"lh5-bench: {name}: {whose} stream does not decode to the input")
    archive = os.path.join(work, os.path.basename(stream) + ".lzh")
    with open(stream, "rb") as f, open(archive, "wb") as a:
        a.write(lzh(f.read(), data))
    if run(["lhasa", "pq", archive]).stdout != data:
        sys.exit(f"lh5-bench: {name}: lhasa does not read {whose} stream back")
    return archive


def timed(argv, cwd):
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    subprocess.run(argv, cwd=cwd, stdout=devnull, stderr=devnull, check=True)
    elapsed = time.perf_counter() - start
    os.close(devnull)
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "bench"))
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--input", nargs="*", default=[])
    args = parser.parse_args()
    require("jlha", "jlha-utils", "lh5-bench")
    require("lhasa", "lhasa", "lh5-bench")
    require("convert", "imagemagick", "lh5-bench")
    build_dir = os.path.abspath(args.build)
    build(build_dir, "lh5_tool", "vexillor-cli")
    tool, cli = lh5_tool_path(build_dir), cli_path(build_dir)

    work = tempfile.mkdtemp(prefix="lh5-bench-")
    try:
        inputs = [
            ("EPA 2.0 640x480 (made)", made_logo(640, 480)),
            ("EPA 2.0 320x240 (made)", made_logo(320, 240)),
            ("EPA 2.0 136x126 (made)", made_logo(136, 126)),
            ("EPA 1.0 17x9 (made)", made_epa1()),
            ("EPA 2.0 logo: (fit)", fitted(cli, work, "logo", "logo:", ["--to", "2.0"])),
            ("EPA 2.0 wizard: (fit, diffusion)", fitted(cli, work, "wizard", "wizard:",
                                                        ["--to", "2.0", "--dither", "diffusion"])),
            ("EPA 1.0 rose: (fit)", fitted(cli, work, "rose", "rose:", ["--to", "1.0"])),
            ("system BIOS-like 128 KiB", bios_like(cli)),
        ]
        for path in args.input:
            with open(path, "rb") as f:
                inputs.append((os.path.basename(path), f.read()))

        inputs.insert(0, ("one byte (start-up)", b"x"))

        print(f"lh5-bench: encode and in-process decode are the best of {args.runs} runs, "
              f"process times the median of {args.runs}")
        print()
        print("| input | bytes | ours | jlha | ours / jlha | encode ms | "
              "decode us | decode process ms | lhasa pq ms |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        total_ours = total_jlha = 0
        for name, data in inputs:
            source = os.path.join(work, "in.bin")
            stream = os.path.join(work, "in.lh5")
            back = os.path.join(work, "back.bin")
            with open(source, "wb") as f:
                f.write(data)
            fields = run([tool, "encode", source, stream, str(args.runs)]).stdout.split()
            ours, encode_ms = int(fields[1]), float(fields[3])
            fields = run([tool, "decode", stream, str(len(data)), back, str(args.runs)]).stdout.split()
            decode_us = float(fields[3])
            archive = check_stream(tool, work, name, "our", stream, data)
            # Paired: one of each a round, so that both see the same drift of the machine.
            ours_times, lhasa_times = [], []
            for _ in range(args.runs):
                ours_times.append(timed([tool, "decode", stream, str(len(data)), back], work))
                lhasa_times.append(timed(["lhasa", "pq", archive], work))
            ours_process = statistics.median(ours_times)
            lhasa_process = statistics.median(lhasa_times)
            theirs = jlha_size(work, data)
            share = f"{100.0 * ours / theirs:.1f} %" if theirs else "-"
            if theirs:
                total_ours += ours
                total_jlha += theirs
            print(f"| {name} | {len(data)} | {ours} | {theirs if theirs else 'stored'} | {share} | "
                  f"{encode_ms:.1f} | "
                  f"{decode_us:.0f} | {1000 * ours_process:.2f} | {1000 * lhasa_process:.2f} |")
        if total_jlha:
            print(f"| all | | {total_ours} | {total_jlha} | {100.0 * total_ours / total_jlha:.1f} % | | | | |")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
