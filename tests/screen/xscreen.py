"""What a person sees of vexillor.exe: the X server's own screen, read back.

The program runs under Wine in an Xvfb of its own with the Wine virtual desktop.
Xvfb keeps its framebuffer in a file (-fbdir): that file is the screen itself,
after the X server has put every window's pixels together, so nothing here
goes through Wine's GDI. (A client-side screenshot with `xwd -root` is no
substitute: Wine gives each program's windows a colormap of their own, which
makes xwd read every window separately and paste them together again, and it
loses any window that lies wholly inside another one, showing black instead.)

Input comes as real X events from xdotool; window positions come from the X
server (xwininfo).
"""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import time

SCREEN_WIDTH = 1024
SCREEN_HEIGHT = 768
HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))


class Frame:
    """One reading of the framebuffer: 24-bit pixels addressed by screen x, y."""

    def __init__(self, data):
        header = struct.unpack(">25I", data[:100])
        header_size, _, _, _, self.width, self.height = header[0:6]
        self.byte_order = header[7]
        self.bits_per_pixel = header[11]
        self.bytes_per_line = header[12]
        colors = header[19]
        if self.bits_per_pixel != 32:
            raise ValueError("framebuffer is not 32 bits per pixel")
        self.pixels = data[header_size + 12 * colors:]
        self.raw = data

    def pixel(self, x, y):
        """(red, green, blue) at screen x, y."""
        i = y * self.bytes_per_line + 4 * x
        word = self.pixels[i:i + 4]
        if self.byte_order == 0:  # LSBFirst: blue, green, red, pad
            return (word[2], word[1], word[0])
        return (word[1], word[2], word[3])

    def colors(self, rect):
        """How often each colour occurs inside rect (left, top, right, bottom),
        clipped to the screen."""
        left, top, right, bottom = clip(rect)
        counts = {}
        for y in range(top, bottom):
            for x in range(left, right):
                c = self.pixel(x, y)
                counts[c] = counts.get(c, 0) + 1
        return counts

    def count(self, rect, wanted, tolerance=0):
        """The number of pixels in rect within `tolerance` of colour `wanted`."""
        return sum(n for c, n in self.colors(rect).items() if near(c, wanted, tolerance))

    def share(self, rect, wanted, tolerance=0):
        """The part (0..1) of rect's pixels near colour `wanted`."""
        counts = self.colors(rect)
        total = sum(counts.values())
        if total == 0:
            return 0.0
        return sum(n for c, n in counts.items() if near(c, wanted, tolerance)) / total

    def save_png(self, path):
        """Writes the frame as a PNG (through ImageMagick) for a person to look at."""
        with tempfile.NamedTemporaryFile(suffix=".xwd", delete=False) as f:
            f.write(self.raw)
            name = f.name
        try:
            subprocess.run(["convert", "xwd:" + name, path], check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.unlink(name)


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def clip(rect):
    left, top, right, bottom = rect
    return (max(0, left), max(0, top), min(SCREEN_WIDTH, right), min(SCREEN_HEIGHT, bottom))


def inset(rect, dx, dy=None):
    dy = dx if dy is None else dy
    left, top, right, bottom = rect
    return (left + dx, top + dy, right - dx, bottom - dy)


class XWindow:
    """A top-level X window of the program: its id, name and outer rectangle."""

    def __init__(self, wid, name, rect):
        self.id = wid
        self.name = name
        self.rect = rect

    @property
    def left(self):
        return self.rect[0]

    @property
    def top(self):
        return self.rect[1]

    def __repr__(self):
        return "XWindow(%s %r %r)" % (self.id, self.name, self.rect)


def read_colors(prefix):
    """The system colours of the Wine prefix, by their registry names
    ("ButtonFace", "InfoWindow", ...), as (red, green, blue)."""
    colors = {}
    section = False
    with open(os.path.join(prefix, "user.reg"), encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("["):
                section = line.startswith("[Control Panel\\\\Colors]")
                continue
            m = re.match(r'"(\w+)"="(\d+) (\d+) (\d+)"', line)
            if section and m:
                colors[m.group(1)] = tuple(int(v) for v in m.group(2, 3, 4))
    return colors


class Session:
    """An Xvfb with its framebuffer in a file, a Wine prefix made for it, and
    the program started and driven in it."""

    def __init__(self, exe, prefix, artifacts):
        self.exe = exe
        self.prefix = prefix
        self.artifacts = artifacts
        self.fbdir = tempfile.mkdtemp(prefix="vexillor-screen-")
        self.files = tempfile.mkdtemp(prefix="vexillor-files-")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (SCREEN_WIDTH, SCREEN_HEIGHT), "-fbdir", self.fbdir, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": self.display,
            "WINEPREFIX": prefix,
            "WINEDEBUG": "-all",
            # A crash ends the program at once instead of opening Wine's debugger.
            "WINEDLLOVERRIDES": "winedbg.exe=d;mscoree,mshtml=",
        })
        self.env.pop("XAUTHORITY", None)
        self.processes = []
        self._make_prefix()
        # Past the first run: the first-run dialog has a test of its own.
        self.mark_first_run_done()
        self.system_colors = read_colors(prefix)

    def _make_prefix(self):
        ready = os.path.join(self.prefix, ".vexillor-screen-ready")
        if os.path.exists(ready):
            return
        subprocess.run([os.path.join(PROJECT, "cmake", "wine-prefix.sh"), self.prefix],
                       env=self.env, check=True)
        # A hint colour of its own, so that a balloon filled with any other
        # light colour (the window colour, say) is told apart.
        self.wine(["reg", "add", "HKCU\\Control Panel\\Colors", "/v", "InfoWindow",
                   "/d", "255 255 200", "/f"])
        subprocess.run(["wineserver", "-w"], env=self.env, check=False)
        open(ready, "w").close()

    def mark_first_run_done(self, done=True):
        """Writes (or removes) the product name that ends the first run."""
        if done:
            self.wine(["reg", "add", "HKCU\\Software\\Vexillor", "/v", "Product name",
                       "/d", "Vexillor: BIOS logo conversion tool", "/f"])
        else:
            self.wine(["reg", "delete", "HKCU\\Software\\Vexillor", "/v", "Product name", "/f"])

    def wine(self, args):
        subprocess.run(["wine"] + args, env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        self.stop_program()
        self.xvfb.terminate()
        try:
            self.xvfb.wait(10)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()
        shutil.rmtree(self.fbdir, ignore_errors=True)
        shutil.rmtree(self.files, ignore_errors=True)

    # ---- the program --------------------------------------------------------

    def start(self, *args):
        """Starts vexillor.exe with the arguments (Unix paths are fine: Wine
        hands them over as they are); returns at once."""
        return self.start_program(self.exe, *args)

    def start_program(self, program, *args):
        """Starts `program` (a Unix path or one inside the prefix) under Wine."""
        self.pointer(SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1)  # out of the way
        process = subprocess.Popen(["wine", program] + list(args), env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def stop_program(self):
        """Ends every Wine process of the session (the program, the desktop)."""
        subprocess.run(["wineserver", "-k"], env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for process in self.processes:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        self.processes = []
        subprocess.run(["wineserver", "-w"], env=self.env, check=False)

    def file(self, name, data):
        """Writes a fixture file for the program to open; returns its path."""
        path = os.path.join(self.files, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    # ---- looking -------------------------------------------------------------

    def frame(self):
        with open(os.path.join(self.fbdir, "Xvfb_screen0"), "rb") as f:
            return Frame(f.read())

    def windows(self):
        """The program's mapped top-level windows, by X window id."""
        # The program, or its temporary copy ($$temp$$.exe) in removal mode.
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "vexillor|\\$\\$temp"],
                               env=self.env, capture_output=True, text=True).stdout.split()
        result = []
        for wid in found:
            info = subprocess.run(["xwininfo", "-id", wid], env=self.env,
                                  capture_output=True, text=True).stdout
            m = re.search(r'xwininfo: Window id: \S+ (?:"(.*)"|\(has no name\))', info)
            values = {}
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                v = re.search(re.escape(key) + r":\s+(-?\d+)", info)
                if v is None:
                    break
                values[key] = int(v.group(1))
            if m is None or len(values) != 4:
                continue  # gone meanwhile
            x, y = values["Absolute upper-left X"], values["Absolute upper-left Y"]
            rect = (x, y, x + values["Width"], y + values["Height"])
            result.append(XWindow(wid, m.group(1) or "", rect))
        return result

    def window(self, name, where=None):
        """The program's mapped window with exactly this name (and for which
        where(window) holds), or None."""
        for w in self.windows():
            if w.name == name and (where is None or where(w)):
                return w
        return None

    def wait_for(self, what, check, timeout=30.0):
        """Reads the screen until check(frame) returns a true value, which is
        returned. On timeout the last check's complaint fails the test, and the
        screen is saved as a PNG beside the test's other artifacts."""
        deadline = time.monotonic() + timeout
        complaint = None
        while True:
            frame = self.frame()
            try:
                result = check(frame)
                if result:
                    return result
            except AssertionError as error:
                complaint = str(error)
            if time.monotonic() > deadline:
                path = self.save_artifact(frame, what)
                raise AssertionError("%s: not seen within %.0f s (%s); screen saved as %s"
                                     % (what, timeout, complaint or "check stayed false", path))
            time.sleep(0.25)

    def wait_window(self, name, timeout=30.0, where=None):
        """Waits until the program maps a window of this name (for which
        where(window) holds); returns it."""
        deadline = time.monotonic() + timeout
        while True:
            w = self.window(name, where)
            if w is not None:
                return w
            if time.monotonic() > deadline:
                path = self.save_artifact(self.frame(), "window " + name)
                raise AssertionError("no window %r within %.0f s; windows: %r; screen saved as %s"
                                     % (name, timeout, self.windows(), path))
            time.sleep(0.25)

    def wait_no_window(self, name, timeout=15.0, where=None):
        deadline = time.monotonic() + timeout
        while self.window(name, where) is not None:
            if time.monotonic() > deadline:
                raise AssertionError("window %r still mapped after %.0f s" % (name, timeout))
            time.sleep(0.25)

    def save_artifact(self, frame, what):
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, re.sub(r"[^A-Za-z0-9]+", "_", what).strip("_") + ".png")
        frame.save_png(path)
        return path

    # ---- input ----------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def pointer(self, x, y):
        self.xdotool("mousemove", x, y)

    def click(self, x, y):
        self.xdotool("mousemove", x, y)
        time.sleep(0.2)
        self.xdotool("click", 1)

    def key(self, *keys):
        for k in keys:
            self.xdotool("key", k)
            time.sleep(0.3)


def bitmap_4bit(width, height, index_at):
    """A 4-bit Windows bitmap in the 16 standard colours whose pixel (x, y),
    counted from the top, has the colour index index_at(x, y)."""
    row_bytes = ((width * 4 + 31) // 32) * 4
    rows = bytearray()
    for y in reversed(range(height)):  # bottom row first
        row = bytearray(row_bytes)
        for x in range(width):
            row[x // 2] |= index_at(x, y) << (4 if x % 2 == 0 else 0)
        rows += row
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in STANDARD_COLORS)
    offset = 14 + 40 + len(palette)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(rows), 2835, 2835, 0, 0)
    return file_header + info_header + palette + bytes(rows)


# The 16 standard colours in their bitmap order.
STANDARD_COLORS = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
