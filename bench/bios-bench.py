#!/usr/bin/env python3
"""`vexillor-cli bios replace` as a whole process, beside the same program's --version.

    bench/bios-bench.py [--build DIR] [--runs N] [--image IMAGE]

Builds vexillor-cli and lh5_tool optimised without sanitizers (default
build/bench) and makes a 256 KiB Award image of the 6.00PG kind: the system
BIOS first in the chain (128 KiB of machine code and tables), an extension
ROM, CPU microcode, ACPI tables, a POST-screen logo and a 640 x 480
full-screen logo, every module packed with -lh5- by lh5_tool, the sums made to
hold. A 640 x 480 EPA 2.0 logo made by `vexillor-cli fit` from ImageMagick's
wizard: picture then replaces the full-screen logo, whole processes, paired
runs (--version, then replace), medians. --image IMAGE times a real image of
yours instead (it needs a full-screen logo module).

Replace reads the image, unpacks every module and checks its CRC, packs the
logo, rebuilds the chain, and reads the whole new image back (every module
unpacked again) before it writes it: what is timed is all of that. The logo
always goes in as the smallest stream the encoder makes; a second image,
whose free area holds the new chain and not one byte more, times the same
work where the room is exactly enough.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

from benchlib import REPO, build, cli_path, lh5_tool_path, run
from award_image import image_6pg, member


def packed_member(lh5_tool, work, type_, name, content):
    src, packed = os.path.join(work, "m.bin"), os.path.join(work, "m.lh5")
    with open(src, "wb") as f:
        f.write(content)
    run([lh5_tool, "encode", src, packed, "1"])
    with open(packed, "rb") as f:
        return member(type_, name, content, f.read(), b"-lh5-")


def machine_code(size, seed):
    """Bytes that pack like real code: a few opcodes, addresses, strings."""
    out = bytearray()
    state = seed
    words = [b"Award Modular BIOS", b"Press DEL to enter SETUP", b"Memory Test", b"AWBM", b"Detecting IDE"]
    while len(out) < size:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        kind = state % 7
        if kind < 4:
            out += bytes([0x8B, 0x46, state >> 8 & 0xFF, 0xE8, state >> 16 & 0xFF, state >> 24 & 0x7F])
        elif kind < 6:
            out += bytes([0x66, 0x89, 0x1E, state & 0xFF, 0x00, 0xC3])
        else:
            out += words[state % len(words)] + b"\x00"
    return bytes(out[:size])


def make_image(lh5_tool, cli, work):
    wizard = os.path.join(work, "wizard.png")
    run(["convert", "wizard:", wizard])
    post, full = os.path.join(work, "post.epa"), os.path.join(work, "full.epa")
    run([cli, "fit", "--size", "136x84", wizard, post])
    run([cli, "fit", "--size", "640x480", "--dither", "diffusion", wizard, full])
    with open(post, "rb") as f:
        post_logo = f.read()
    with open(full, "rb") as f:
        full_logo = f.read()
    chain = b"".join([
        packed_member(lh5_tool, work, 0x5000, b"SYSTEM.BIN", machine_code(0x20000, 1)),
        packed_member(lh5_tool, work, 0x407F, b"awardext.rom", machine_code(37360, 2)),
        packed_member(lh5_tool, work, 0x4001, b"CPUCODE.BIN", machine_code(6144, 3)),
        packed_member(lh5_tool, work, 0x4003, b"ACPITBL.BIN", machine_code(8601, 4)),
        packed_member(lh5_tool, work, 0x4002, b"AwardBmp.bmp", post_logo),
        packed_member(lh5_tool, work, 0x4000, b"LOGO.BMP", full_logo),
    ])
    image = image_6pg(chain, machine_code(0x7000, 5))
    path = os.path.join(work, "board.bin")
    with open(path, "wb") as f:
        f.write(image)
    return path, full


def tight_copy(cli, image, work):
    """The image with its free area cut to the chain and the one 0xFF after it."""
    listing = run([cli, "bios", "list", image]).stdout.decode()
    line = next(l for l in listing.splitlines() if l.startswith("free for the chain:"))
    start = int(line.split("(")[1].split()[0], 16)
    with open(image, "rb") as f:
        data = bytearray(f.read())
    end = data.index(b"= Award Decompression Bios =") & ~0xFFF
    free_end = next(i for i in range(start, end) if data[i] != 0xFF)
    data[start + 1:free_end] = machine_code(free_end - start - 1, 9).replace(b"\xFF", b"\x00")
    p = (data.index(b"= Award Decompression Bios =") & ~0xFFF) + 0xFFE
    data[p] = sum(data[:p]) & 0xFF
    data[p + 1] = sum(data[data.index(b"= Award Decompression Bios ="):p + 1]) & 0xFF
    path = os.path.join(work, "tight.bin")
    with open(path, "wb") as f:
        f.write(data)
    return path


def timed(cmd):
    started = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - started) * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "bench"))
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--image")
    args = parser.parse_args()
    build(args.build, "vexillor-cli", "lh5_tool")
    cli, lh5_tool = cli_path(args.build), lh5_tool_path(args.build)
    with tempfile.TemporaryDirectory(prefix="bios-bench-") as work:
        image, logo = make_image(lh5_tool, cli, work)
        if args.image:
            image = os.path.abspath(args.image)
        out = os.path.join(work, "new.bin")
        tight = tight_copy(cli, image, work)
        listing = run([cli, "bios", "list", image]).stdout.decode()
        print(listing)
        rows = []
        for label, source in (("room to spare", image), ("room for the new chain only", tight)):
            replace = [cli, "bios", "replace", "--full-screen", source, logo, out]
            if os.path.exists(out):
                os.remove(out)
            print(run(replace).stdout.decode().strip())
            version_ms, replace_ms = [], []
            for _ in range(args.runs):
                version_ms.append(timed([cli, "--version"]))
                if os.path.exists(out):
                    os.remove(out)
                replace_ms.append(timed(replace))
            rows.append((label, statistics.median(version_ms), statistics.median(replace_ms)))
        print(f"\nWhole processes, median of {args.runs} paired runs\n")
        print("| image | vexillor-cli --version | vexillor-cli bios replace --full-screen (640 x 480 EPA 2.0) | ratio |")
        print("|---|---|---|---|")
        for label, v, r in rows:
            print(f"| {label} | {v:.2f} ms | {r:.2f} ms | {r / v:.2f}x |")


if __name__ == "__main__":
    sys.exit(main())
