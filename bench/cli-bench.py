#!/usr/bin/env python3
"""Whole-process time of `vexillor-cli convert` beside its own `--version` and ImageMagick.

    bench/cli-bench.py [--build DIR] [--runs N]

Builds vexillor-cli optimised without sanitizers (default build/bench), makes
a 640 x 480 4-bit bitmap (with the program's own `fit`, from ImageMagick's
built-in logo:) and times, in paired rounds (one of each per round, in turn),
whole processes started with posix_spawn and reaped with waitpid:

  vexillor-cli --version
  vexillor-cli convert --yes in.bmp out.epa          (640 x 480 bitmap -> EPA 2.0)
  convert in.bmp BMP3:im.bmp                         (ImageMagick reading and writing it)
  vexillor-cli convert --yes in.bmp old.epa          (the same, replacing an existing file)

and prints the medians and the two ratios the program is held to: convert
within 1.3x of --version and at most 0.25x ImageMagick.

The outputs of the first two conversions are removed before each run (not
timed), so every run writes a new file: freeing the previous run's file is the
file system's work, not the program's, and on a file system mounted with
`discard` it waits for the disk (ext4 discards the blocks of a deleted or
truncated file there and then; about half a millisecond on a virtual disk).
The last row shows that cost, replacing the file the previous round wrote.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

from benchlib import REPO, build, cli_path


def timed(argv, cwd, fresh=None):
    """Seconds from spawning the process to reaping it; the output goes to /dev/null.
    `fresh`, a file in `cwd`, is removed first (untimed)."""
    if fresh is not None and os.path.exists(os.path.join(cwd, fresh)):
        os.unlink(os.path.join(cwd, fresh))
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    old = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.chdir(old)
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("cli-bench: %s failed" % " ".join(argv))
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "bench"))
    parser.add_argument("--runs", type=int, default=31)
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build)
    build(build_dir, "vexillor-cli")
    cli = cli_path(build_dir)
    work = os.path.join(build_dir, "cli-bench")
    os.makedirs(work, exist_ok=True)
    subprocess.run(["convert", "logo:", os.path.join(work, "logo.png")], check=True)
    subprocess.run([cli, "fit", "--size", "640x480", "logo.png", "in.bmp"], check=True, cwd=work,
                   stdout=subprocess.DEVNULL)

    commands = {
        "version": [cli, "--version"],
        "convert": [cli, "convert", "--yes", "in.bmp", "out.epa"],
        "imagemagick": ["convert", "in.bmp", "BMP3:im.bmp"],
        "replace": [cli, "convert", "--yes", "in.bmp", "old.epa"],
    }
    fresh = {"convert": "out.epa", "imagemagick": "im.bmp"}
    for name, argv in commands.items():  # warm the caches once
        timed(argv, work, fresh.get(name))
    times = {name: [] for name in commands}
    for _ in range(args.runs):
        for name, argv in commands.items():
            times[name].append(timed(argv, work, fresh.get(name)))
    median = {name: statistics.median(values) for name, values in times.items()}
    print("Whole processes, median of %d paired rounds\n" % args.runs)
    print("| command | median | ratio |")
    print("|---|---|---|")
    print("| `vexillor-cli --version` | %.2f ms | 1.00 |" % (median["version"] * 1000))
    print("| `vexillor-cli convert --yes in.bmp out.epa` (640 x 480, 4-bit) | %.2f ms | %.2f of --version |"
          % (median["convert"] * 1000, median["convert"] / median["version"]))
    print("| `convert in.bmp BMP3:im.bmp` (ImageMagick) | %.2f ms | convert is %.2f of it |"
          % (median["imagemagick"] * 1000, median["convert"] / median["imagemagick"]))
    print("| `vexillor-cli convert --yes in.bmp old.epa`, replacing the file | %.2f ms | %.2f of --version |"
          % (median["replace"] * 1000, median["replace"] / median["version"]))
    ok = median["convert"] <= 1.3 * median["version"] and median["convert"] <= 0.25 * median["imagemagick"]
    if not ok:
        print("\ncli-bench: convert is above 1.3x --version or 0.25x ImageMagick", file=sys.stderr)


if __name__ == "__main__":
    main()
