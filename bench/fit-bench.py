#!/usr/bin/env python3
"""vexillor-cli fit beside ImageMagick: colour quality and whole-run speed.

    bench/fit-bench.py [--build DIR] [--runs N]

Builds vexillor-cli optimised without sanitizers (default build/bench), makes
the test pictures (ImageMagick's built-in logo:, wizard: and rose:, and three
made here: colour gradients, a photo-like noise field, line art), and prints
two Markdown tables:

Quality: each picture is first scaled to fit 640 x 480 by ImageMagick; that
scaled picture is the reference. `fit --to 2.0` (no dither and diffusion) and
ImageMagick's `-colors 16` (+dither and Floyd-Steinberg) reduce the same
file; the results are read back as 8-bit RGB (ours through `preview`, which
shows the 6-bit palette as the screen does) and compared pixel by pixel with
the reference: mean distance in OKLab (x 100) and RMSE of the 8-bit sRGB
values.

Speed: a 1920 x 1080 PNG to a 16-colour logo within 640 x 480, whole processes,
paired runs (ours, then ImageMagick's `convert in.png -resize 640x480
-colors 16 BMP3:out.bmp`), medians.
"""
import argparse
import math
import os
import random
import statistics
import sys
import time

from benchlib import REPO, build, cli_path, run


def write_ppm(path, width, height, pixel):
    data = bytearray()
    for y in range(height):
        for x in range(width):
            data += bytes(max(0, min(255, int(round(v)))) for v in pixel(x, y))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(data)


def hsv(h, s, v):
    i = int(h * 6) % 6
    f = h * 6 - int(h * 6)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]


def make_line_art(path, width=800, height=600):
    """Circles and lines drawn by ImageMagick on white, as a PNG at PATH."""
    draw = []
    for k in range(12):
        draw += ["-stroke", ["black", "navy", "firebrick", "darkgreen"][k % 4], "-strokewidth", str(1 + k % 3),
                 "-fill", "none", "-draw", "circle %d,%d %d,%d" % (80 + 60 * k, 300, 80 + 60 * k + 20 + 5 * k, 300)]
        draw += ["-draw", "line %d,0 %d,599" % (30 + 65 * k, 799 - 65 * k)]
    run(["convert", "-size", "%dx%d" % (width, height), "xc:white"] + draw + [path])


def make_pictures(work, width=800, height=600):
    """The pictures as PNG files: name -> path."""
    pictures = {}
    for name in ("logo", "wizard", "rose"):
        path = os.path.join(work, name + ".png")
        run(["convert", name + ":", path])
        pictures[name] = path

    def made(name, pixel, w=width, h=height):
        ppm = os.path.join(work, name + ".ppm")
        write_ppm(ppm, w, h, pixel)
        path = os.path.join(work, name + ".png")
        run(["convert", ppm, path])
        os.remove(ppm)
        pictures[name] = path

    # Hue across, brightness down, and a grey ramp at the bottom.
    def gradients(x, y):
        if y > height * 0.85:
            g = 255 * x / (width - 1)
            return (g, g, g)
        r, g, b = hsv(x / width, 0.85, 1 - 0.8 * y / height)
        return (255 * r, 255 * g, 255 * b)

    made("gradients", gradients)

    # Smooth octaves of waves with random phases, some grain: photo-like.
    rng = random.Random(20261215)
    waves = [(rng.uniform(0.002, 0.03) * 2 ** k, rng.uniform(0.002, 0.03) * 2 ** k, rng.uniform(0, 6.3),
              rng.uniform(0, 6.3), 1 / 2 ** k) for k in range(4) for _ in range(3)]

    def field(x, y):
        out = []
        for channel in range(3):
            v = 0
            for i, (fx, fy, px, py, a) in enumerate(waves):
                if i % 3 == channel:
                    v += a * math.sin(fx * x + px + channel) * math.cos(fy * y + py)
            out.append(128 + 90 * v + rng.uniform(-6, 6))
        return out

    made("noise-field", field)

    path = os.path.join(work, "line-art.png")
    make_line_art(path, width, height)
    pictures["line-art"] = path
    return pictures


def read_rgb(path):
    """8-bit RGB pixels of any picture, through ImageMagick."""
    out = run(["convert", path, "-depth", "8", "ppm:-"]).stdout
    parts = out.split(b"\n", 3)  # P6, size, maxval, data (ImageMagick writes no comments)
    w, h = map(int, parts[1].split())
    return w, h, parts[3]


def srgb_to_linear(c):
    c /= 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


LINEAR = [srgb_to_linear(i) for i in range(256)]
OKLAB = {}


def oklab(r, g, b):
    key = (r << 16) | (g << 8) | b
    lab = OKLAB.get(key)
    if lab is None:
        lr, lg, lb = LINEAR[r], LINEAR[g], LINEAR[b]
        l = (0.4122214708 * lr + 0.5363325363 * lg + 0.0514459929 * lb) ** (1 / 3)
        m = (0.2119034982 * lr + 0.6806995451 * lg + 0.1073969566 * lb) ** (1 / 3)
        s = (0.0883024619 * lr + 0.2817188376 * lg + 0.6299787005 * lb) ** (1 / 3)
        lab = (0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
               1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
               0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)
        OKLAB[key] = lab
    return lab


def errors(reference, result):
    w, h, a = reference
    w2, h2, b = result
    if (w, h) != (w2, h2):
        raise SystemExit("fit-bench: sizes differ: %dx%d and %dx%d" % (w, h, w2, h2))
    total = 0.0
    squares = 0
    for i in range(0, len(a), 3):
        p = oklab(a[i], a[i + 1], a[i + 2])
        q = oklab(b[i], b[i + 1], b[i + 2])
        total += math.sqrt((p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 + (p[2] - q[2]) ** 2)
        squares += (a[i] - b[i]) ** 2 + (a[i + 1] - b[i + 1]) ** 2 + (a[i + 2] - b[i + 2]) ** 2
    n = w * h
    return 100 * total / n, math.sqrt(squares / (3 * n))


def imagemagick(colours):
    """ImageMagick's `-colors N` without and with its Floyd-Steinberg, as
    quality()'s other tools: (label, command for SCALED into OUT, what is shown)."""
    return [(label, lambda scaled, out, d=dither: ["convert", scaled] + d + ["-colors", str(colours), out], None)
            for label, dither in (("im none", ["+dither"]), ("im diffusion", ["-dither", "FloydSteinberg"]))]


def quality(cli, work, pictures, fit_options=(), others=None):
    """Each picture scaled to fit 640 x 480 (the reference), reduced by `fit
    FIT_OPTIONS` without and with diffusion (read back through `preview`) and
    by each of OTHERS: (label, command(scaled, out), shown) where SHOWN, when
    given, turns the tool's pixels into what the screen would show. Returns
    rows of (name, width, height, {label: errors})."""
    others = imagemagick(16) if others is None else others
    rows = []
    for name, path in pictures.items():
        scaled = os.path.join(work, name + "-scaled.png")
        run(["convert", path, "-resize", "640x480", "-alpha", "off", scaled])
        reference = read_rgb(scaled)
        results = {}
        tag = "".join(fit_options).replace("-", "")
        for dither in ("none", "diffusion"):
            epa = os.path.join(work, name + tag + "-" + dither + ".epa")
            shown = os.path.join(work, name + tag + "-" + dither + ".png")
            run([cli, "fit", *fit_options, "--dither", dither, scaled, epa])
            run([cli, "preview", epa, shown])
            results["ours " + dither] = errors(reference, read_rgb(shown))
        for label, command, screen in others:
            out = os.path.join(work, name + "-" + label.replace(" ", "-") + ".png")
            run(command(scaled, out))
            got = read_rgb(out)
            results[label] = errors(reference, screen(got) if screen else got)
        w, h, _ = reference
        rows.append((name, w, h, results))
    return rows


def speed(cli, work, runs):
    big = os.path.join(work, "big-1920x1080.png")
    run(["convert", os.path.join(work, "noise-field.png"), "-resize", "1920x1080!", big])
    ours, theirs = [], []
    for _ in range(runs):
        start = time.perf_counter()
        run([cli, "fit", big, os.path.join(work, "big.epa")])
        ours.append(time.perf_counter() - start)
        start = time.perf_counter()
        run(["convert", big, "-resize", "640x480", "-colors", "16", "BMP3:" + os.path.join(work, "big-im.bmp")])
        theirs.append(time.perf_counter() - start)
    return statistics.median(ours), statistics.median(theirs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "bench"))
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build)
    build(build_dir, "vexillor-cli")
    cli = cli_path(build_dir)
    work = os.path.join(os.path.abspath(args.build), "fit-bench")
    os.makedirs(work, exist_ok=True)

    pictures = make_pictures(work)
    rows = quality(cli, work, pictures)
    print("Mean OKLab distance x 100 / RMSE of 8-bit sRGB against the scaled picture (lower is better)\n")
    print("| picture | size | fit, no dither | ImageMagick +dither | fit, diffusion | ImageMagick Floyd-Steinberg |")
    print("|---|---|---|---|---|---|")
    worse = []
    for name, w, h, r in rows:
        cell = lambda k: "%.2f / %.1f" % r[k]
        print("| %s | %dx%d | %s | %s | %s | %s |" % (name, w, h, cell("ours none"), cell("im none"),
                                                   cell("ours diffusion"), cell("im diffusion")))
        for ours, theirs in (("ours none", "im none"), ("ours diffusion", "im diffusion")):
            if r[ours][0] > r[theirs][0]:
                worse.append("%s (%s)" % (name, ours))
    ours, theirs = speed(cli, work, args.runs)
    print("\nWhole run, 1920 x 1080 PNG to a 16-colour logo within 640 x 480, median of %d paired runs\n" % args.runs)
    print("| vexillor-cli fit | ImageMagick convert | ratio |")
    print("|---|---|---|")
    print("| %.0f ms | %.0f ms | %.2f |" % (ours * 1000, theirs * 1000, ours / theirs))
    if worse:
        print("\nfit-bench: OKLab error above ImageMagick's for: " + ", ".join(worse), file=sys.stderr)


if __name__ == "__main__":
    main()
