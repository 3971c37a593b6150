#!/usr/bin/env python3
"""`fit --bios` beside plain `fit`, on the boot screens of real BIOS images.

    bench/fit-bios-bench.py [--build DIR] [--boards DIR] [--runs N] [--board NAME]...

Builds vexillor-cli optimised without sanitizers (default build/bench) and
takes the stock firmware of the emulator's boards (--boards: a directory with
boards.tsv and images/, default ../shared/emu beside the repository; a clone
has none, so the script says so and stops). For every board and each of its
two logo slots (the POST screen's and the full screen's) where the image
holds a logo module that its BIOS shows, as `bios list` tells, and for two
pictures (a photo: ImageMagick's rose: enlarged to 800 x 527; a drawing: the
line art of fit-bench.py), it makes two logos:

  before  `fit --to V --size WxH` at the version and size of the image's own
          logo in that slot (--colours 256 for a slot of 256 colours): the
          colour rules of the most common builds for a logo of that size,
          the picture fitted into the whole logo;
  after   `fit --bios IMAGE [--full-screen]`, which must come out at the same
          size (a mismatch is reported).

Each is drawn by `preview --screen [--full-screen] --bios IMAGE --json` as that
BIOS draws it; the part of the screen where the logo shows (its first copy,
cut to the rows and columns the BIOS draws) is compared with the reference,
the picture scaled by ImageMagick into that part (aspect kept, centred, on
black): mean OKLab distance x 100 (fit-bench.py's measure), lower is better.
The same reference serves before and after. After above before by more than
0.1 (x 100) is marked worse; smaller rises are shown beside the row.

Then `bios replace` of a 640 x 480 photo PNG into 686bx's image (the POST
logo) and ms6318's (--full-screen), whole processes, median of --runs.
"""
import argparse
import importlib.util
import json
import os
import statistics
import subprocess
import sys
import time

from benchlib import REPO, build, cli_path, require, run

WHO = "fit-bios-bench"
SLOTS = (("post", "POST-screen logo", []), ("full", "full-screen logo", ["--full-screen"]))
# After above before by more than 0.001 in OKLab (0.1 on the printed x 100
# scale) is a regression. A smaller rise is the clustering's own: it lowers
# the squared distance in OKLab and 8-bit values, and one colour more (or a
# white of its own) does not always lower the mean OKLab distance measured
# here. Both runs are deterministic: any difference at all is counted.
TOLERANCE = 0.1
SAME = 0.0005


def load_fit_bench():
    """fit-bench.py as a module (its name has a dash): read_rgb, errors, oklab, make_line_art."""
    found = importlib.util.spec_from_file_location("fit_bench", os.path.join(REPO, "bench", "fit-bench.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def make_pictures(fb, work, width=800, height=600):
    """The photo and the drawing (fit-bench's line art) as PNG files: name -> path."""
    photo = os.path.join(work, "photo.png")
    run(["convert", "rose:", "-filter", "Lanczos", "-resize", "%dx" % width, photo])
    drawing = os.path.join(work, "drawing.png")
    fb.make_line_art(drawing, width, height)
    return {"photo": photo, "drawing": drawing}


def board_images(boards_dir):
    """(board, image path) of every row of boards.tsv, in its order."""
    out = []
    with open(os.path.join(boards_dir, "boards.tsv")) as f:
        header = f.readline().rstrip("\n").split("\t")
        board_col, stock_col = header.index("board"), header.index("stock")
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) <= stock_col:
                continue
            name = fields[board_col]
            out.append((name, os.path.join(boards_dir, "images", name + "-" + fields[stock_col].split("/")[-1])))
    return out


def shown_slots(listing):
    """What `bios list` says of the slots whose module the BIOS shows: slot
    -> (version, width, height, 256 colours?)."""
    modules = {}
    shown = {}
    for line in listing.splitlines():
        if line.startswith("0x") and "<- " in line:
            offset = line.split()[0]
            modules[offset] = line.split("<- ", 1)[1]
        elif line.startswith("  0x"):
            offset, rest = line.strip().split(" ", 1)
            for slot, words, _ in SLOTS:
                if rest.startswith(words + ": shown"):
                    shown[slot] = modules.get(offset, "")
    out = {}
    for slot, module in shown.items():
        # "POST-screen logo: EPA 2.0 136 x 84 (...)"
        words = module.split(": ", 1)[-1].split()
        if len(words) >= 5 and words[0] == "EPA" and words[3] == "x":
            out[slot] = (words[1], int(words[2]), int(words[4]), "256 colours" in module)
    return out


def logo_size(cli, path):
    lines = run([cli, "info", path]).stdout.decode().splitlines()
    values = {line.split(":")[0].strip(): line.split(":", 1)[1].strip() for line in lines if ":" in line}
    return int(values["Width"].split()[0]), int(values["Height"].split()[0])


def screen_of(cli, image, slot_options, logo, png):
    """The boot screen with LOGO in the slot, as that BIOS draws it: the
    preview's description and the screen's pixels."""
    shown = subprocess.run([cli, "preview", "--screen", *slot_options, "--json", "--bios", image, logo, png],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if shown.returncode != 0:
        sys.exit("%s: preview --screen --json of %s failed: %s" % (WHO, logo, shown.stderr.decode().strip()))
    return json.loads(shown.stdout), png


def shown_rect(description):
    """x, y, width, height of the part of the logo's first copy that shows."""
    placement = description["placement"]
    x, y = placement["copies"][0]
    w, h = description["logo"]["width"], description["logo"]["height"]
    left, top = max(0, x), max(0, y)
    right, bottom = min(x + w, placement["clipWidth"]), min(y + h, placement["clipHeight"])
    return left, top, right - left, bottom - top


def crop(fb, png, rect):
    sw, _, pixels = fb.read_rgb(png)
    x, y, w, h = rect
    rows = [pixels[3 * ((y + r) * sw + x):3 * ((y + r) * sw + x + w)] for r in range(h)]
    return w, h, b"".join(rows)


def rules_of(description, slot):
    """The build's rules for the slot, as (colour 15 white, colour 6 as entry
    4, rows drawn), each ending in '?' when the image did not tell it."""
    if description["logo"]["version"] == "1.0":
        return ("-", "-", "-")
    screen = description["screen"]
    rules = screen["post" if slot == "post" else "fullScreen"]
    guessed = " ".join(f["text"] for f in screen.get("findings", []) if not f.get("told", True))
    mark = lambda words: "?" if words in guessed else ""
    return ("yes" if rules["whiteFifteen"] else "no") + mark("colour 15"), \
           ("yes" if rules["colourSix"] == "showsEntryFour" else "no") + mark("colour 6"), \
           str(screen["epa2Rows"]) + mark("rows")


def measure(cli, fb, work, boards, pictures):
    """Rows of the table: (board, slot, logo, rules, {picture: (before, after)}, notes)."""
    rows, skipped, odd = [], [], []
    references = {}
    for board, image in boards:
        if not os.path.exists(image):
            skipped.append("%s (no image %s)" % (board, os.path.basename(image)))
            continue
        listing = subprocess.run([cli, "bios", "list", image], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if listing.returncode != 0:
            skipped.append("%s (refused: %s)" % (board, listing.stderr.decode().strip().split(": ")[-1]))
            continue
        slots = shown_slots(listing.stdout.decode())
        if not slots:
            has_logo = any(" logo: " in line for line in listing.stdout.decode().splitlines() if line.startswith("0x"))
            skipped.append("%s (%s)" % (board, "no logo it shows" if has_logo else "no logo module"))
        for slot, words, slot_options in SLOTS:
            if slot not in slots:
                continue
            version, width, height, colours256 = slots[slot]
            errors, notes, rules = {}, [], None
            logo = "%s %dx%d%s" % (version, width, height, ", 256 colours" if colours256 else "")
            for name, picture in pictures.items():
                stem = os.path.join(work, "%s-%s-%s" % (board, slot, name))
                after = stem + "-after.epa"
                made = subprocess.run([cli, "fit", "--bios", image, *slot_options, picture, after],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                asked = "`vexillor-cli fit --bios %s %s`" % (image, " ".join(slot_options + [picture, after]))
                if made.returncode != 0:
                    odd.append("%s %s: %s refused (exit %d): %s" % (board, words, asked, made.returncode,
                                                                    made.stderr.decode().strip()))
                    break
                size = logo_size(cli, after)
                if size != (width, height):
                    note = "fit --bios made %dx%d for the image's %dx%d" % (size[0], size[1], width, height)
                    notes.append(note)
                    odd.append("%s %s: %s: %s (%s)" % (board, words, note, asked,
                                                       made.stderr.decode().strip().replace("\n", " ")))
                before = stem + "-before.epa"
                command = lambda w, h: [cli, "fit", "--to", version, "--size", "%dx%d" % (w, h)] + \
                    (["--colours", "256"] if colours256 else []) + [picture, before]
                if subprocess.run(command(width, height), stdout=subprocess.PIPE, stderr=subprocess.PIPE).returncode:
                    # fit takes no such size (an EPA 1.0 logo of fewer rows than a file has): both at fit --bios's
                    run(command(*size))
                    notes.append("before at %dx%d too (fit takes no %dx%d)" % (size[0], size[1], width, height))
                shown = {}
                for which, path in (("before", before), ("after", after)):
                    shown[which] = screen_of(cli, image, slot_options, path, path[:-4] + ".png")
                after_description = shown["after"][0]
                rect = shown_rect(after_description)
                if shown_rect(shown["before"][0]) != rect:
                    notes.append("before shows at %s, after at %s" % (shown_rect(shown["before"][0]), rect))
                key = (name, rect[2], rect[3])
                if key not in references:
                    ref = os.path.join(work, "reference-%s-%dx%d.png" % key)
                    geometry = "%dx%d" % (rect[2], rect[3])
                    # Scaled as fit scales (Mitchell, in linear light), so
                    # that the reference differs from what fit starts from
                    # by as little as two scalers can.
                    run(["convert", picture, "-colorspace", "RGB", "-filter", "Mitchell", "-resize", geometry,
                         "-colorspace", "sRGB", "-background", "black", "-gravity", "center",
                         "-extent", geometry, "-alpha", "off", ref])
                    references[key] = fb.read_rgb(ref)
                errors[name] = tuple(fb.errors(references[key], crop(fb, png, rect))[0]
                                     for _, png in (shown["before"], shown["after"]))
                rules = rules_of(after_description, slot)
            else:
                rows.append((board, words.split()[0], logo, rules, errors, sorted(set(notes))))
    return rows, skipped, odd


def timing(cli, work, boards_dir, picture, runs):
    photo = os.path.join(work, "photo640x480.png")
    run(["convert", picture, "-resize", "640x480!", photo])
    cases = [("686bx", "6BX.F1", [], "POST-screen logo"), ("ms6318", "med2000.bin", ["--full-screen"], "full-screen logo")]
    out = []
    for board, file, options, words in cases:
        image = os.path.join(boards_dir, "images", board + "-" + file)
        if not os.path.exists(image):
            continue
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            run([cli, "bios", "replace", *options, image, photo, os.path.join(work, board + "-replaced.bin")])
            times.append(time.perf_counter() - start)
        out.append((board, words, " ".join(options), statistics.median(times)))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "bench"))
    parser.add_argument("--boards", default=os.path.join(os.path.dirname(REPO), "shared", "emu"),
                        help="the emulator's boards: boards.tsv and images/ (default ../shared/emu)")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--board", action="append", help="only this board (again for more)")
    args = parser.parse_args()
    boards_dir = os.path.abspath(args.boards)
    if not os.path.isfile(os.path.join(boards_dir, "boards.tsv")) or not os.path.isdir(os.path.join(boards_dir, "images")):
        sys.exit("%s: no boards at %s (boards.tsv and images/ of the emulator's boards, outside the project; "
                 "give --boards DIR)" % (WHO, boards_dir))
    require("convert", "imagemagick", WHO)
    build_dir = os.path.abspath(args.build)
    build(build_dir, "vexillor-cli")
    cli = cli_path(build_dir)
    work = os.path.join(build_dir, "fit-bios-bench")
    os.makedirs(work, exist_ok=True)
    fb = load_fit_bench()

    pictures = make_pictures(fb, work)
    boards = board_images(boards_dir)
    if args.board:
        boards = [b for b in boards if b[0] in args.board]
    rows, skipped, odd = measure(cli, fb, work, boards, pictures)

    print("Mean OKLab distance x 100 between the screen's logo and the picture scaled into the part that shows "
          "(lower is better); `15 white`, `6 as 4`: colour 15 always white, colour 6 shown in entry 4's colour; "
          "`rows`: the rows the BIOS draws EPA 2.0 on; `?`: assumed, the image does not tell\n")
    names = list(pictures)
    print("| board | slot | logo | 15 white | 6 as 4 | rows | " +
          " | ".join("%s before | %s after" % (n, n) for n in names) + " | after above before, notes |")
    print("|---|---|---|---|---|---|" + "---:|---:|" * len(names) + "---|")
    counts = {"better": 0, "same": 0, "above": 0, "worse": 0}
    worse = []
    for board, slot, logo, rules, errors, notes in rows:
        cells = []
        marks = []
        for n in names:
            before, after = errors[n]
            cells += ["%.2f" % before, "%.2f" % after]
            if after > before + TOLERANCE:
                counts["worse"] += 1
                marks.append("**worse**: %s +%.3f" % (n, after - before))
                worse.append("%s %s (%s): %.3f -> %.3f" % (board, slot, n, before, after))
            elif after > before + SAME:
                counts["above"] += 1
                marks.append("%s +%.3f" % (n, after - before))
            elif after < before - SAME:
                counts["better"] += 1
            else:
                counts["same"] += 1
        print("| %s | %s | %s | %s | %s |" % (board, slot, logo, " | ".join(rules), " | ".join(cells)) +
              " %s |" % "; ".join(marks + notes))
    total = sum(counts.values())
    print("\n%d slots on %d boards, %d pictures: after below before %d times, the same %d, above by %g or less %d, "
          "worse (above by more) %d" % (len(rows), len({r[0] for r in rows}), len(names), counts["better"],
                                        counts["same"], TOLERANCE, counts["above"], counts["worse"]))
    if skipped:
        print("\nNo slot measured: " + ", ".join(skipped))
    assert total == len(rows) * len(names)

    print("\n`bios replace` of a 640 x 480 photo PNG, whole processes, median of %d runs\n" % args.runs)
    print("| image | slot | seconds |")
    print("|---|---|---:|")
    for board, words, options, seconds in timing(cli, work, boards_dir, pictures["photo"], args.runs):
        print("| %s | %s%s | %.3f |" % (board, words, " (`%s`)" % options if options else "", seconds))
    for line in dict.fromkeys(odd):
        print("%s: %s" % (WHO, line), file=sys.stderr)
    if worse:
        print("%s: fit --bios is worse than fit for: %s" % (WHO, "; ".join(worse)), file=sys.stderr)


if __name__ == "__main__":
    main()
