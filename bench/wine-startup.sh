#!/usr/bin/env bash
# What a person waits for under Wine, measured in an Xvfb and a Wine prefix of
# its own, beside bench/minimal.cpp (a window and nothing else) started the
# same way:
#
#   - start to main window shown, vexillor.exe and the minimal program;
#   - a bitmap given on the command line, start to its picture in the BMP panel;
#   - a bitmap handed to the running program by a second start, that start to
#     the picture in the panel.
#
# A 136 x 126 bitmap opens without a question; the 640 x 480 one asks three
# (non-standard size, really sure, no EPA 1.0), answered with Return as soon
# as each box is up (and again every 0.3 s while it stays). A picture counts
# as shown when the X server's framebuffer (Xvfb -fbdir) holds it inside the
# BMP panel: a one-colour picture, magenta, 90 % of every 4th pixel of it.
#
#   bench/wine-startup.sh [WORK_DIR]     (default: build/bench-wine)
#
# VEXILLOR_EXE names the program (default: build/win64/window/vexillor.exe,
# which is copied and stripped, not built); VEXILLOR_BENCH_RUNS the rounds (5),
# each of which runs every figure once.
# Windows are found by polling `xdotool search --onlyvisible --name` every
# 10 ms (its own --sync waits half a second between tries). wineserver stays
# up between the runs, so the figures are warm starts, as a person's second
# and later starts are.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${1:-$repo/build/bench-wine}
mkdir -p "$work"
work=$(cd "$work" && pwd)
exe=${VEXILLOR_EXE:-$repo/build/win64/window/vexillor.exe}
runs=${VEXILLOR_BENCH_RUNS:-5}

if [ ! -f "$exe" ]; then
  echo "wine-startup: $exe is missing; build it first (./run or cmake --build build/win64)" >&2
  exit 1
fi
# A copy: a rebuild of the build tree during the runs does not change what is
# measured. Stripped and its checksum stamped as ./release ships it: the
# program reads its whole file for its self-check while it starts, and the
# build tree's copy carries its symbols too.
mkdir -p "$work/app"
cp "$exe" "$work/app/vexillor.exe"
x86_64-w64-mingw32-strip --strip-all "$work/app/vexillor.exe"
python3 "$repo/tools/pe_checksum.py" "$work/app/vexillor.exe"

if [ ! -f "$work/minimal.exe" ] || [ "$repo/bench/minimal.cpp" -nt "$work/minimal.exe" ]; then
  x86_64-w64-mingw32-g++-posix -O2 -mwindows -static -o "$work/minimal.exe" "$repo/bench/minimal.cpp"
fi

export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d"
"$repo/cmake/wine-prefix.sh" "$WINEPREFIX"
# Not a first start: no first-run dialog before the main window.
wine reg add 'HKCU\Software\Vexillor' /v 'Product name' /d 'Vexillor: BIOS logo conversion tool' /f >/dev/null 2>&1
wineserver -w

cleanup() { wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

mkdir -p "$work/screen"
xvfb-run -a -s "-screen 0 1024x768x24 -fbdir $work/screen" python3 - "$work" "$runs" <<'PY'
import os, statistics, struct, subprocess, sys, time

work, runs = sys.argv[1], int(sys.argv[2])
framebuffer = os.path.join(work, "screen", "Xvfb_screen0")
vexillor = os.path.join(work, "app", "vexillor.exe")
minimal = os.path.join(work, "minimal.exe")
MAIN = r"^Vexillor \(ver\.1\.50\)$"
PANEL = "^BMP panel$"
BOXES = ("^Warning$", "^Information$", "^Confirm$", "^Error$")


def bmp(path, w, h):
    """A 4-bit bitmap in one colour, magenta, found nowhere else on the screen."""
    stride = (w * 4 + 31) // 32 * 4
    palette = b"".join(struct.pack("<BBBB", 255, 0, 255, 0) if i == 5 else struct.pack("<BBBB", i, i, i, 0)
                       for i in range(16))
    rows = bytes([0x55]) * (stride * h)
    offset = 14 + 40 + len(palette)
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(rows), 2835, 2835, 16, 16))
        f.write(palette + rows)


small = os.path.join(work, "logo136x126.bmp")
big = os.path.join(work, "logo640x480.bmp")
bmp(small, 136, 126)
bmp(big, 640, 480)


def search(pattern):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return r.stdout.split()


def rect(window):
    out = subprocess.run(["xwininfo", "-id", window], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    v = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        if key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            v[key] = int(value)
    if len(v) != 4:
        return (0, 0, 0, 0)
    return (v["Absolute upper-left X"], v["Absolute upper-left Y"], v["Width"], v["Height"])


def magenta_samples(r):
    """Magenta pixels at every 4th column of every 4th row of rect r, read from
    the X server's framebuffer (Xvfb -fbdir): what is on the screen."""
    with open(framebuffer, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    width, height, order, bpl, colors = header[4], header[5], header[7], header[12], header[19]
    pixels = memoryview(data)[header[0] + 12 * colors:]
    want = b"\xff\x00\xff" if order == 0 else b"\xff\x00\xff"[::-1]
    x0, y0, w, h = r
    found = 0
    for y in range(max(y0, 0), min(y0 + h, height), 4):
        row = pixels[y * bpl:(y + 1) * bpl]
        for x in range(max(x0, 0), min(x0 + w, width), 4):
            i = 4 * x + (0 if order == 0 else 1)
            if row[i:i + 3] == want:
                found += 1
    return found


def main_shown():
    return bool(search(MAIN))


def picture_shown(w, h):
    """The BMP panel shows (nearly) all of a w x h magenta picture."""
    needed = int(0.9 * (w // 4) * (h // 4))
    def shown():
        return any(magenta_samples(rect(p)) >= needed for p in search(PANEL))
    return shown


def wait(condition, answer=False, seconds=60, what="the awaited window"):
    """Polls until condition() holds, pressing Return on each new question box."""
    pressed = {}
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return time.perf_counter()
        if answer:
            # A box just mapped may not take keys yet: press again while it stays.
            for pattern in BOXES:
                for box in search(pattern):
                    if time.monotonic() - pressed.get(box, -1.0) > 0.3:
                        pressed[box] = time.monotonic()
                        subprocess.run(["xdotool", "key", "Return"], stderr=subprocess.DEVNULL)
        time.sleep(0.01)
    shown = subprocess.run(["xwininfo", "-root", "-tree"], stdout=subprocess.PIPE, text=True).stdout
    raise SystemExit(f"wine-startup: {what} did not come within {seconds} s; the windows:\n" +
                     "\n".join(l for l in shown.splitlines() if '"' in l))


def start(exe, *args):
    return subprocess.Popen(["wine", exe, *args], cwd=os.path.dirname(exe),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def gone():
    end = time.monotonic() + 30
    while time.monotonic() < end:
        if not search(MAIN) and not search("^Minimal window$") and not search(PANEL):
            return
        time.sleep(0.05)
    raise SystemExit("wine-startup: a window stayed after its program was ended")


def stop(process):
    process.kill()  # our own process, by its id; wineserver cleans up after it
    process.wait()
    gone()


def startup(exe, condition):
    t0 = time.perf_counter()
    p = start(exe)
    t1 = wait(condition, what=f"the window of {os.path.basename(exe)}")
    stop(p)
    return t1 - t0


def command_line(path, condition, answer):
    t0 = time.perf_counter()
    p = start(vexillor, path)
    t1 = wait(condition, answer, what=f"the picture of {os.path.basename(path)}")
    stop(p)
    return t1 - t0


def hand_over(path, condition, answer):
    first = start(vexillor)
    wait(main_shown, what="the main window")
    if any(magenta_samples(rect(p)) for p in search(PANEL)):
        raise SystemExit("wine-startup: the BMP panel shows the picture before it was handed over")
    t0 = time.perf_counter()
    second = start(vexillor, path)
    t1 = wait(condition, answer, what=f"the handed-over picture of {os.path.basename(path)}")
    second.wait(timeout=30)
    stop(first)
    return t1 - t0


# The first start of each (the desktop, the fonts, the file cache) is not counted.
subprocess.run(["wineserver", "-p"])
startup(minimal, lambda: bool(search("^Minimal window$")))
startup(vexillor, main_shown)

cases = [
    ("minimal program: start to window shown", lambda: startup(minimal, lambda: bool(search("^Minimal window$")))),
    ("vexillor.exe: start to main window shown", lambda: startup(vexillor, main_shown)),
    ("vexillor.exe 136x126.bmp: start to picture shown", lambda: command_line(small, picture_shown(136, 126), False)),
    ("vexillor.exe 640x480.bmp: start to picture shown (3 boxes, Return)",
     lambda: command_line(big, picture_shown(640, 480), True)),
    ("hand-over of 136x126.bmp: second start to picture shown", lambda: hand_over(small, picture_shown(136, 126), False)),
    ("hand-over of 640x480.bmp: second start to picture shown (3 boxes, Return)",
     lambda: hand_over(big, picture_shown(640, 480), True)),
]
# In rounds, every figure once a round: the speed of a virtual machine drifts
# over minutes, and figures taken one after the other would each see another
# part of that drift. The ratio is the median of each round's own ratio.
times = [[] for _ in cases]
for _ in range(runs):
    for k, (name, case) in enumerate(cases):
        times[k].append(case())

print(f"Wine {subprocess.run(['wine', '--version'], stdout=subprocess.PIPE, text=True).stdout.strip()}, "
      f"Xvfb, median of {runs} rounds, wineserver kept running")
print()
print("| what | median | min - max | / minimal program start (median of the rounds' ratios) |")
print("|---|---|---|---|")
for (name, _), samples in zip(cases, times):
    ratio = statistics.median(t / m for t, m in zip(samples, times[0]))
    print(f"| {name} | {statistics.median(samples) * 1000:.0f} ms | {min(samples) * 1000:.0f} - "
          f"{max(samples) * 1000:.0f} ms | {ratio:.2f}x |")
PY
