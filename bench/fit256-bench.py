#!/usr/bin/env python3
"""vexillor-cli fit --colours 256 beside pngquant and ImageMagick: colour
quality and whole-run speed.

    bench/fit256-bench.py [--build DIR] [--runs N]

The pictures and the error measure are fit-bench.py's (ImageMagick's logo:,
wizard: and rose:, colour gradients, a photo-like noise field, line art; each
scaled to fit 640 x 480 by ImageMagick, which is the reference; mean OKLab
distance x 100 and RMSE of the 8-bit values). Every result is limited to the
64 levels a channel of the BIOS's palette: ours by construction (read back
through `preview`, as the screen shows it), pngquant's (`--posterize 2`) and
ImageMagick's (`-colors 256`) taken to six bits a channel and shown as the
VGA DAC shows them, as they would be in the logo. No dither (pngquant
`--nofs`, ImageMagick `+dither`) and diffusion (their Floyd-Steinberg).

Speed: a 1920 x 1080 PNG to 256 colours within 640 x 480, whole processes,
in rounds, medians: ours (decoding and scaling included), pngquant on the
picture as it is (it does not scale) and on the picture ImageMagick scaled
beforehand (its quantizing alone, at our size), ImageMagick (scaling included).

pngquant comes from Debian's package of that name, installed with apt-get
when missing (as root, or through sudo).
"""
import argparse
import importlib.util
import os
import statistics
import sys
import time

from benchlib import REPO, build, cli_path, require, run

_spec = importlib.util.spec_from_file_location("fit_bench", os.path.join(os.path.dirname(__file__), "fit-bench.py"))
fit_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(fit_bench)


def on_dac(picture):
    """A picture's colours as six bits a channel shown through the VGA DAC."""
    w, h, data = picture
    return w, h, bytes(((v >> 2) * 255) // 63 for v in data)


def pngquant(options):
    return lambda scaled, out: ["pngquant", "--force", "--posterize", "2", "--output", out] + options + ["256", scaled]


OTHERS = [("pngquant none", pngquant(["--nofs"]), on_dac), ("pngquant diffusion", pngquant([]), on_dac)] + \
    [(label, command, on_dac) for label, command, _ in fit_bench.imagemagick(256)]


def speed(cli, work, runs):
    big = os.path.join(work, "big-1920x1080.png")
    run(["convert", os.path.join(work, "noise-field.png"), "-resize", "1920x1080!", big])
    scaled = os.path.join(work, "big-scaled.png")
    run(["convert", big, "-resize", "640x480", scaled])
    times = {"ours (fit, scaling included)": [], "pngquant (the 1920 x 1080 picture, as it is)": [],
             "pngquant (the picture scaled to 640 x 360 beforehand)": [], "ImageMagick (scaling included)": []}
    for _ in range(runs):
        for label, command in (
                ("ours (fit, scaling included)", [cli, "fit", "--colours", "256", big, os.path.join(work, "big.epa")]),
                ("pngquant (the 1920 x 1080 picture, as it is)", ["pngquant", "--force", "--posterize", "2", "--output",
                                                                  os.path.join(work, "big-pq.png"), "256", big]),
                ("pngquant (the picture scaled to 640 x 360 beforehand)",
                 ["pngquant", "--force", "--posterize", "2", "--output", os.path.join(work, "big-pq.png"), "256", scaled]),
                ("ImageMagick (scaling included)", ["convert", big, "-resize", "640x480", "-colors", "256",
                                                    os.path.join(work, "big-im.png")])):
            start = time.perf_counter()
            run(command)
            times[label].append(time.perf_counter() - start)
    return {label: statistics.median(t) for label, t in times.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "bench"))
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    require("pngquant", "pngquant", "fit256-bench")
    build_dir = os.path.abspath(args.build)
    build(build_dir, "vexillor-cli")
    cli = cli_path(build_dir)
    work = os.path.join(build_dir, "fit256-bench")
    os.makedirs(work, exist_ok=True)
    pictures = fit_bench.make_pictures(work)

    columns = ["ours none", "pngquant none", "im none", "ours diffusion", "pngquant diffusion", "im diffusion"]
    print("Quality, 256 colours in 64 levels a channel: mean OKLab distance x 100 / RMSE (lower is better)\n")
    print("| picture | size | " + " | ".join(columns) + " |")
    print("|---|---|" + "---|" * len(columns))
    for name, w, h, results in fit_bench.quality(cli, work, pictures, ("--colours", "256"), OTHERS):
        cells = ["%.2f / %.2f" % results[c] for c in columns]
        print(f"| {name} | {w} x {h} | " + " | ".join(cells) + " |")

    print(f"\nSpeed: a 1920 x 1080 picture to 256 colours within 640 x 480, whole processes, median of {args.runs}\n")
    print("| program | seconds |")
    print("|---|---:|")
    for label, seconds in speed(cli, work, args.runs).items():
        print(f"| {label} | {seconds:.3f} |")


if __name__ == "__main__":
    sys.exit(main())
