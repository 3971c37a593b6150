#!/usr/bin/python3
"""The web page in a real browser: Debian's chromium, headless, driven through
chromium-driver with python3-selenium.

    tests/web/web_test.py --site DIR --cli VEXILLOR_CLI --artifacts DIR

DIR is the built page (build/web/web/site). Every file the page offers is
downloaded and compared byte for byte with what the native vexillor-cli
writes for the same input and options. A screenshot of each state goes to
--artifacts. Fixtures (pictures, bitmaps, a BIOS image) are made here.
"""
import argparse
import base64
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from award_image import image_6pg, member  # noqa: E402
from headless import chromium, serve  # noqa: E402

ARGS = None


# ---- Fixtures ---------------------------------------------------------------

def png(width, height, pixel):
    """An 8-bit RGB PNG; pixel(x, y) gives (r, g, b)."""
    rows = b"".join(b"\x00" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def landscape(x, y):
    """A sky, a sun and hills: colours and edges for fit to work on."""
    if (x - 150) ** 2 + (y - 40) ** 2 < 400:
        return (250, 220, 40)
    if y > 80 + 20 * ((x // 25) % 3):
        return (30, 120 + (x * 3) % 60, 40)
    return (40 + y, 90 + y // 2, 200)


def bitmap4(width, height, index, palette=None):
    """A 4-bit bitmap with the 16 standard colours (or PALETTE's); index(x, y) picks one."""
    palette = palette or [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
               (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
               (255, 0, 255), (0, 255, 255), (255, 255, 255)]
    stride = ((width * 4 + 31) // 32) * 4
    rows = b""
    for y in range(height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(width):
            row[x // 2] |= index(x, y) << (4 if x % 2 == 0 else 0)
        rows += bytes(row)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(colours)
    return (b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(rows), 0, 0, 16, 0) + colours + rows)


def epa2_256(width, height):
    """An EPA 2.0 logo of 256 colours: one byte a pixel, then "RGB " and 256 entries."""
    pixels = bytes((x + 3 * y) % 256 for y in range(height) for x in range(width))
    entries = b"".join(bytes((i % 64, (i // 4) % 64, 63 - i % 64)) for i in range(256))
    return b"AWBM" + struct.pack("<HH", width, height) + pixels + b"RGB " + entries


def bitmap_of_pixels(text):
    """The 4-bit bitmap of the editor's pixels text: its size, colours and indices."""
    lines = text.split("\n")
    width, height = map(int, lines[1].split())
    palette = [tuple(map(int, line.split())) for line in lines[2:18]]
    rows = lines[18:18 + height]
    return bitmap4(width, height, lambda x, y: int(rows[y][x], 16), palette)


def palette_loader(paging, identity, white):
    """A system BIOS's EPA 2.0 palette loader: the test of the "RGB " tag, then
    white written over the last entry (WHITE), the DAC put into 16-colour pages
    (PAGING: colour 6 shows entry 4), the attribute registers rewritten to
    0..15 (IDENTITY)."""
    code = b"\x66\x81\x3cRGB \x75\x40"
    if white:
        code += b"\x66\xc7\x04\x3f\x3f\x3f\x3f"
    if paging:
        code += b"\xb8\x13\x10\xbb\x00\x01\xcd\x10"
    if identity:
        code += b"\x32\xc0\xaa\xfe\xc0\x3c\x0f\x76\xf9"
    return code


def builtin_logo_code(rows):
    """The Energy Star logo built into older system BIOSes, as (offset, bytes)
    pieces of their code: its block at 0x1200 (136 x 84 and the run-length
    code of ROWS, 84 rows of 17 bytes), the small Award logo's glyphs, the
    lea that reads the block and the loop and routine that write its 17 x 6
    cells from text column 60, yellow on black and the last row light green."""
    packed = bytearray()
    i = 0
    while i < len(rows):
        if rows[i]:
            packed.append(rows[i])
            i += 1
            continue
        run = 0
        while i < len(rows) and rows[i] == 0 and run < 255:
            run += 1
            i += 1
        packed += bytes([0, run])
    block = b"\x88\x00\x54\x00" + bytes(packed)
    glyphs = 0x1200 + len(block)
    block += bytes(range(0x40, 0x40 + 70))
    call = 0x3200 - (0x3100 + 13)
    return [(0x1200, block),
            (0x3000, b"\x8d\x36\x00\x12\x33\xff"),
            (0x3010, b"\x8d\x36" + struct.pack("<H", glyphs) + b"\xb3\x05\xb9\x0e\x00"),
            (0x3100, b"\xb0\x80\xb6\x01\xb2\x3c\xb9\x11\x00\x51\xe8" + struct.pack("<H", call)),
            (0x3200, b"\xb4\x02\x32\xff\x50\xcd\x10\x58\xb4\x09\xb9\x01\x00\xb3\x0e\x90\x90\x80\xfe\x06"
                     b"\x75\x04\xb3\x0a\x90\x90\x50\xcd\x10\x58\xc3")]


def award_image(logo, full_screen=None, knows_epa2=True, code=()):
    """A 256 KiB Award image of the 6.00PG kind: a system BIOS (with "AWBM" in
    it where it shows EPA 2.0 logos, and each (offset, bytes) of CODE put in),
    LOGO as the POST-screen logo (none when None), and FULL_SCREEN as the
    full-screen logo when given, all stored; C4 and C5 hold."""
    system = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(0x10000)).replace(b"AWBM", b"AWBX")
    if knows_epa2:
        system = system[:0x100] + b"AWBM" + system[0x104:]
    for at, piece in code:
        system = system[:at] + piece + system[at + len(piece):]
    chain = member(0x5000, b"original.tmp", system)
    if logo is not None:
        chain += member(0x4002, b"AwardBmp.bmp", logo)
    if full_screen is not None:
        chain += member(0x4000, b"LOGO.BMP", full_screen)
    return image_6pg(chain)


# ---- The browser and the page -------------------------------------------------

class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vexillor-web-")
        cls.downloads = os.path.join(cls.work, "downloads")
        os.makedirs(cls.downloads)
        cls.server, cls.url = serve(ARGS.site)
        cls.driver = chromium("--window-size=1200,1600", "--lang=en-US", downloads=cls.downloads, console=True)
        cls.fixtures = {}
        cls.make_fixtures()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def make_fixtures(cls):
        def put(name, data):
            path = os.path.join(cls.work, name)
            with open(path, "wb") as f:
                f.write(data)
            cls.fixtures[name] = path

        put("hills.png", png(200, 120, landscape))
        # Two colours in every 8 x 14 block, one of them black: EPA 1.0 holds it.
        put("stripes.bmp", bitmap4(136, 84, lambda x, y: (x // 8 + y // 14) % 16 if x % 8 < 4 else 0))
        put("odd.bmp", bitmap4(150, 90, lambda x, y: (x // 10) % 16))
        cls.cli_ok("fit", "--size", "136x84", "--dither", "diffusion", cls.fixtures["hills.png"],
                   os.path.join(cls.work, "hills2.epa"))
        cls.fixtures["hills2.epa"] = os.path.join(cls.work, "hills2.epa")
        cls.cli_ok("fit", "--to", "1.0", cls.fixtures["hills.png"], os.path.join(cls.work, "hills1.epa"))
        cls.fixtures["hills1.epa"] = os.path.join(cls.work, "hills1.epa")
        with open(cls.fixtures["hills2.epa"], "rb") as f:
            epa2 = f.read()
        put("damaged.epa", epa2[:40])
        # An EPA 2.0 logo cut inside its picture: read, but damaged.
        put("cut.epa", epa2[:3000])
        # A PNG whose header claims 100000 x 100000 pixels: fit's limits refuse it unread.
        put("huge.png", b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" +
            struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0) + b"\0\0\0\0")
        put("board.bin", award_image(epa2))
        cls.cli_ok("fit", "--size", "320x240", cls.fixtures["hills.png"], os.path.join(cls.work, "wide.epa"))
        cls.fixtures["wide.epa"] = os.path.join(cls.work, "wide.epa")
        cls.cli_ok("fit", "--size", "640x480", cls.fixtures["hills.png"], os.path.join(cls.work, "big.epa"))
        cls.fixtures["big.epa"] = os.path.join(cls.work, "big.epa")
        with open(os.path.join(cls.work, "wide.epa"), "rb") as f:
            put("both.BIN", award_image(epa2, full_screen=f.read()))  # its extension kept as written
        put("old.bin", award_image(epa2, knows_epa2=False))
        # A build whose POST screen shows colour 6 in colour 4's entry, and
        # colour 15 as its palette says (most builds: colour 6 its own, 15 white).
        put("paged.bin", award_image(epa2, code=[(0x1600, palette_loader(paging=True, identity=False, white=False))]))
        # A logo of 256 colours, and an image whose full-screen logo has 256.
        many = epa2_256(320, 200)
        put("many.epa", many)
        put("deep.bin", award_image(epa2, full_screen=epa2_256(320, 200)))  # stored: it must fit in 256 KiB
        # An older board's image: no logo module, the logo built into its system BIOS.
        frame = bytearray(17 * 84)
        for y in range(84):
            for x in range(136):
                if y in (0, 83) or x in (0, 135) or x == y:
                    frame[y * 17 + x // 8] |= 0x80 >> (x % 8)
        put("energy.bin", award_image(None, knows_epa2=False, code=builtin_logo_code(bytes(frame))))

    @classmethod
    def cli(cls, *args):
        return subprocess.run([ARGS.cli, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cls.work)

    @classmethod
    def cli_ok(cls, *args):
        result = cls.cli(*args)
        if result.returncode != 0:
            raise AssertionError("vexillor-cli %s: %s" % (" ".join(args), result.stderr.decode()))
        return result

    def cli_file(self, *args):
        """Runs vexillor-cli with OUTPUT last and returns what it wrote there."""
        out = os.path.join(self.work, "cli-out", args[-1])
        os.makedirs(os.path.dirname(out), exist_ok=True)
        if os.path.exists(out):
            os.remove(out)
        self.cli_ok(*args[:-1], out)
        with open(out, "rb") as f:
            return f.read()

    # -- page helpers --

    def setUp(self):
        self.driver.get(self.url)
        self.driver.get_log("browser")  # only what this test's page says

    def tearDown(self):
        errors = [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [], "console errors")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, condition, what, seconds=60):
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                if condition():
                    return
            except WebDriverException:
                pass
            time.sleep(0.1)
        self.shot("timeout-" + what.replace(" ", "-"))
        self.fail("timed out waiting for " + what)

    def wait_idle(self, what="the page to finish"):
        """The worker has nothing to do, three looks in a row."""
        quiet = [0]

        def idle():
            quiet[0] = quiet[0] + 1 if self.js("return document.body.dataset.busy") == "0" else 0
            return quiet[0] >= 3

        self.wait(idle, what)

    def open(self, name):
        self.driver.find_element(By.ID, "file").send_keys(self.fixtures[name])
        time.sleep(0.2)
        self.wait_idle("opening " + name)

    def text(self, element_id):
        return self.js("return document.getElementById(arguments[0]).textContent", element_id)

    def visible(self, element_id):
        return self.js("return !document.getElementById(arguments[0]).closest('[hidden]')", element_id)

    def links(self, list_id):
        return {a.get_attribute("data-name"): a for a in self.driver.find_elements(By.CSS_SELECTOR, "#%s a" % list_id)}

    def download(self, link, by_keyboard=False):
        """The file LINK downloads when it is clicked, or, BY_KEYBOARD, when
        Return is pressed on it (it must have the focus)."""
        name = link.get_attribute("data-name")
        path = os.path.join(self.downloads, name)
        for old in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, old))
        if by_keyboard:
            ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        else:
            link.click()
        self.wait(lambda: os.path.exists(path) and not any(n.endswith(".crdownload") for n in os.listdir(self.downloads)),
                  "the download of " + name)
        with open(path, "rb") as f:
            return f.read()

    def shot(self, state):
        """The whole page, as far down as it goes."""
        os.makedirs(ARGS.artifacts, exist_ok=True)
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True})
        with open(os.path.join(ARGS.artifacts, state + ".png"), "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def assert_same(self, page_bytes, cli_bytes, what):
        self.assertTrue(cli_bytes, what + ": the CLI wrote nothing")
        self.assertEqual(len(page_bytes), len(cli_bytes), what + ": sizes differ")
        self.assertTrue(page_bytes == cli_bytes, what + ": bytes differ")

    # ---- the tests ----

    def test_page_loads_and_every_control_is_labelled(self):
        self.shot("01-start")
        self.assertEqual(self.js("return document.title"), "vexillor - boot logos for Award BIOS")
        unlabelled = self.js("""
          return [...document.querySelectorAll('input, select, button, a')].filter((e) => {
            const name = (e.labels && e.labels.length) || e.getAttribute('aria-label') || e.textContent.trim();
            return !name;
          }).map((e) => e.outerHTML);""")
        self.assertEqual(unlabelled, [])
        # Everything it loads comes from where the page came from.
        self.open("hills.png")
        loaded = self.js("return performance.getEntriesByType('resource').map((e) => e.name)")
        origin = self.url.rsplit("/", 1)[0] + "/"
        self.assertTrue(loaded)
        self.assertEqual([u for u in loaded if not u.startswith((origin, "blob:", "data:"))], [])

    def test_logo_conversions_match_the_cli(self):
        # (fixture, {download: the CLI's arguments for the same file, or None
        # where the CLI refuses: the page then says why and offers nothing})
        cases = [
            ("hills2.epa", {"hills2-epa2.epa": ("convert", "--to", "2.0", "IN"),
                            "hills2-epa1.epa": None,  # more than two colours in a block
                            "hills2-4bit.bmp": ("convert", "--keep-palette", "IN")}),
            ("hills1.epa", {"hills1-epa2.epa": ("convert", "--to", "2.0", "IN"),
                            "hills1-epa1.epa": ("convert", "--to", "1.0", "IN"),
                            "hills1-4bit.bmp": ("convert", "--keep-palette", "IN")}),
            ("stripes.bmp", {"stripes-epa2.epa": ("convert", "--to", "2.0", "IN"),
                             "stripes-epa1.epa": ("convert", "--to", "1.0", "IN")}),
        ]
        for fixture, expected in cases:
            with self.subTest(fixture=fixture):
                self.open(fixture)
                self.shot("02-logo-" + fixture.replace(".", "-"))
                self.assertTrue(self.visible("logo"))
                info = self.cli_ok("info", self.fixtures[fixture]).stdout.decode().strip()
                self.assertEqual(self.text("facts").strip(), info.replace(self.fixtures[fixture], fixture))
                self.assertEqual(self.js("return document.getElementById('picture').naturalWidth"), 136)
                check = self.cli("check", "--to", "1.0", self.fixtures[fixture])
                lines = (check.stdout + check.stderr).decode().replace("vexillor-cli: ", "").strip().splitlines()
                self.assertEqual(self.text("check-summary"), lines[-1])
                self.assertEqual(self.text("check").strip(), "\n".join(lines[:-1]).strip())
                links = self.links("downloads")
                for name, args in expected.items():
                    if args is None:
                        self.assertNotIn(name, links)
                        refused = self.cli("convert", "--to", "1.0", self.fixtures[fixture], "x.epa")
                        self.assertEqual(refused.returncode, 1)
                        first = refused.stderr.decode().splitlines()[0].strip()
                        self.assertIn("EPA 1.0: not offered. " + first, self.text("downloads"))
                        # "See Help for details" leads to the page's own words on the rule.
                        self.assertEqual(self.js("return document.querySelector('#downloads .refused a.help-link')"
                                                 ".getAttribute('href')"), "#help-two-colours")
                        continue
                    self.assertIn(name, links)
                    want = self.cli_file(*[self.fixtures[fixture] if a == "IN" else a for a in args], name)
                    self.assert_same(self.download(links[name]), want, fixture + " -> " + name)

    def shown_png(self, img_id):
        """The bytes of the PNG an <img> of the page shows (a blob: URL)."""
        data = self.driver.execute_async_script("""
          const done = arguments[arguments.length - 1];
          fetch(document.getElementById(arguments[0]).src).then((r) => r.arrayBuffer()).then((b) => {
            let text = '';
            for (const byte of new Uint8Array(b)) text += String.fromCharCode(byte);
            done(btoa(text));
          });""", img_id)
        return base64.b64decode(data)

    def test_pictures_are_the_previews_the_cli_draws_and_zoom_scales_them(self):
        # (the picture on the page, the preview options that draw it)
        cases = [("picture", []), ("screen", ["--screen"]), ("cells", ["--mark-cells"])]
        for fixture in ("hills1.epa", "stripes.bmp"):
            self.open(fixture)
            for img, options in cases:
                with self.subTest(fixture=fixture, picture=img):
                    want = self.cli_file("preview", *options, self.fixtures[fixture], img + ".png")
                    self.assert_same(self.shown_png(img), want, fixture + " " + img)
        for zoom in ("1", "3", "4"):
            with self.subTest(zoom=zoom):
                Select(self.driver.find_element(By.ID, "zoom")).select_by_value(zoom)
                sizes = self.js("""const i = document.getElementById('picture');
                                   return [i.naturalWidth, i.getBoundingClientRect().width,
                                           getComputedStyle(i).imageRendering];""")
                self.assertEqual(sizes[1], sizes[0] * int(zoom))
                self.assertEqual(sizes[2], "pixelated")
        self.shot("15-zoom-4x")

    def test_bitmap_becomes_a_4bit_bitmap_through_its_epa2_logo(self):
        self.open("stripes.bmp")
        epa = self.cli_file("convert", "--to", "2.0", self.fixtures["stripes.bmp"], "stripes-epa2.epa")
        via = os.path.join(self.work, "cli-out", "stripes-epa2.epa")
        want = self.cli_file("convert", "--keep-palette", via, "stripes-4bit.bmp")
        self.assertTrue(epa)
        self.assert_same(self.download(self.links("downloads")["stripes-4bit.bmp"]), want, "bitmap -> 4-bit bitmap")

    def test_fit_with_each_option_matches_the_cli(self):
        self.open("hills.png")
        self.shot("03-fit-default")
        self.assertTrue(self.visible("fit"))
        # (what the controls are set to, the fit options they mean, the download that holds the fit)
        cases = [
            ({}, [], "hills-epa2.epa"),
            ({"fit-version": "1.0"}, ["--to", "1.0"], "hills-epa1.epa"),
            ({"fit-dither": "diffusion"}, ["--dither", "diffusion"], "hills-epa2.epa"),
            ({"fit-size": "136x84"}, ["--size", "136x84"], "hills-epa2.epa"),
            ({"fit-background": "#ffffff", "fit-size": "320x200"}, ["--background", "#ffffff", "--size", "320x200"],
             "hills-epa2.epa"),
            ({"fit-version": "1.0", "fit-dither": "diffusion", "fit-size": "136x98"},
             ["--to", "1.0", "--dither", "diffusion", "--size", "136x98"], "hills-epa1.epa"),
        ]
        for controls, options, name in cases:
            with self.subTest(options=options):
                values = {"fit-version": "2.0", "fit-dither": "none", "fit-size": "", "fit-background": "#000000"}
                values.update(controls)
                self.js("""
                  for (const [id, value] of Object.entries(arguments[0])) document.getElementById(id).value = value;
                  document.getElementById('fit-version').dispatchEvent(new Event('change'));""", values)
                time.sleep(0.2)
                self.wait_idle("fit " + " ".join(options))
                links = self.links("downloads")
                self.assertIn(name, links)
                want = self.cli_file("fit", *options, self.fixtures["hills.png"], name)
                self.assert_same(self.download(links[name]), want, "fit " + " ".join(options))
        self.shot("04-fit-epa1-diffusion")

    def test_a_20_megapixel_photo_leaves_the_page_responsive(self):
        photo = os.path.join(self.work, "photo20.jpg")
        subprocess.run(["convert", "-size", "5472x3648", "gradient:navy-orange", "-quality", "85", photo], check=True)
        self.fixtures["photo20.jpg"] = photo
        self.driver.find_element(By.ID, "file").send_keys(photo)
        self.wait(lambda: self.js("return document.body.dataset.busy") == "1", "the work to start")
        # While the worker fits it, the page answers at once and shows that it works.
        slowest, looks = 0.0, 0
        while looks < 600:
            started = time.monotonic()
            busy, shown = self.js("return [document.body.dataset.busy, !document.getElementById('busy').hidden]")
            slowest = max(slowest, time.monotonic() - started)
            if busy != "1":
                break
            self.assertTrue(shown, "no progress shown while the page works")
            looks += 1
            if looks == 2:
                self.shot("14-big-photo-working")
            time.sleep(0.05)
        self.assertGreater(looks, 0)
        self.assertLess(slowest, 1.0, "the page stopped answering while the photo was fitted")
        self.wait_idle("the 20-megapixel fit")
        want = self.cli_file("fit", photo, "photo20-epa2.epa")
        self.assert_same(self.download(self.links("downloads")["photo20-epa2.epa"]), want, "20-megapixel fit")

    def test_a_dropped_file_opens_as_a_picked_one(self):
        with open(self.fixtures["hills2.epa"], "rb") as f:
            data = base64.b64encode(f.read()).decode()
        self.js("""
          const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
          const transfer = new DataTransfer();
          transfer.items.add(new File([bytes], 'dropped.epa'));
          for (const type of ['dragenter', 'dragover', 'drop']) {
            document.querySelector('main').dispatchEvent(new DragEvent(type, {bubbles: true, cancelable: true,
                                                                               dataTransfer: transfer}));
          }""", data)
        time.sleep(0.2)
        self.wait_idle("the dropped file")
        self.shot("05-dropped")
        self.assertIn("Loaded :dropped.epa", self.text("facts"))
        self.assertTrue(self.js("return document.getElementById('drop-zone').hidden"))
        want = self.cli_file("convert", "--keep-palette", self.fixtures["hills2.epa"], "dropped-4bit.bmp")
        self.assert_same(self.download(self.links("downloads")["dropped-4bit.bmp"]), want, "dropped -> bitmap")

    def test_a_name_like_an_option_is_still_a_file(self):
        # Given to the commands as it is, "--yes.epa" would be an unknown
        # option (or, named just so, an answer); it must open as the file it is.
        named = os.path.join(self.work, "--yes.epa")
        shutil.copyfile(self.fixtures["hills2.epa"], named)
        self.fixtures["--yes.epa"] = named
        self.open("--yes.epa")
        self.assertEqual(self.text("refusal"), "")
        self.assertIn("Loaded :--yes.epa", self.text("facts"))
        want = self.cli_file("convert", "--keep-palette", self.fixtures["hills2.epa"], "--yes-4bit.bmp")
        self.assert_same(self.download(self.links("downloads")["--yes-4bit.bmp"]), want, "--yes.epa -> bitmap")

    def test_refusals_show_their_message_and_offer_nothing(self):
        # (fixture, the CLI command whose message the page must show)
        cases = [
            ("damaged.epa", ("info", "IN")),
            ("huge.png", ("fit", "IN", "out.epa")),
        ]
        for fixture, args in cases:
            with self.subTest(fixture=fixture):
                self.open("hills2.epa")  # something open before: a refusal must take its downloads away
                self.open(fixture)
                self.shot("06-refused-" + fixture.replace(".", "-"))
                result = self.cli(*[self.fixtures[fixture] if a == "IN" else a for a in args])
                self.assertEqual(result.returncode, 1)
                expected = result.stderr.decode().replace("vexillor-cli: ", "").replace(self.work + "/", "").strip()
                dialog = self.text("box-text") if self.js("return document.getElementById('box').open") else ""
                if dialog:
                    self.assertEqual(self.text("box-title"), "Error")  # as the window titles an error box
                    self.driver.find_element(By.ID, "box-ok").click()
                shown = (dialog + "\n" + self.text("refusal")).strip()
                for line in expected.splitlines():
                    self.assertIn(line.strip(), shown)
                self.assertFalse(self.visible("logo"))
                self.assertEqual(self.links("downloads"), {})
                self.wait_idle()
        # Still usable: a good file opens after the refusals.
        self.open("hills1.epa")
        self.assertTrue(self.visible("logo"))
        self.assertEqual(self.text("refusal"), "")

    def answer_dialogs(self, answers):
        """Answers the page's questions from ANSWERS in turn and presses OK on
        its other boxes until it is done; returns (questions, other boxes)."""
        questions, told = [], []
        while True:
            self.wait(lambda: self.js("return document.getElementById('box').open || document.body.dataset.busy === '0'"),
                      "a dialog or the end")
            time.sleep(0.3)
            if not self.js("return document.getElementById('box').open"):
                if self.js("return document.body.dataset.busy") == "0":
                    return questions, told
                continue
            if self.visible("box-yes"):
                self.assertIn(self.text("box-title"), ("Warning", "Confirm"))
                questions.append(self.text("box-text"))
                self.shot("07-question-%d" % len(questions))
                self.assertTrue(answers, "a question more than expected: " + questions[-1])
                self.driver.find_element(By.ID, "box-" + answers.pop(0)).click()
            else:
                told.append(self.text("box-text"))
                self.driver.find_element(By.ID, "box-ok").click()

    def test_every_question_is_the_pages_own_dialog(self):
        # The converter asks twice about a bitmap of a non-standard size; the
        # page puts each question to the person, and any No stops the open.
        boxes = self.cli("info", "--yes", self.fixtures["odd.bmp"]).stderr.decode()
        self.assertEqual(self.cli("info", self.fixtures["odd.bmp"]).returncode, 1, "the fixture must make it ask")
        # (the answers given, how many questions are asked, opened)
        cases = [(["no"], 1, False), (["yes", "no"], 2, False), (["yes", "yes"], 2, True)]
        for answers, asked, opened in cases:
            with self.subTest(answers=answers):
                self.driver.get(self.url)
                self.driver.find_element(By.ID, "file").send_keys(self.fixtures["odd.bmp"])
                questions, told = self.answer_dialogs(list(answers))
                self.assertEqual(len(questions), asked)
                self.assertIn("odd.bmp", questions[0])
                for text in questions + told:
                    self.assertIn(text.strip().splitlines()[-1], boxes)
                self.assertEqual(self.visible("logo"), opened)
                if not opened:
                    self.assertIn("answered No", self.text("refusal"))
                    self.assertEqual(self.links("downloads"), {})
                    continue
                self.shot("08-questions-answered-yes")
                want = self.cli_file("convert", "--to", "2.0", "--yes", self.fixtures["odd.bmp"], "odd-epa2.epa")
                self.assert_same(self.download(self.links("downloads")["odd-epa2.epa"]), want, "odd.bmp answered Yes")

    def test_bios_image_listed_and_its_logo_replaced(self):
        # (image, logos shown, the full-screen tick offered and ticked, the
        # version and size the fit takes from the image's slot, the CLI's
        # replace options, the line the page must show)
        cases = [
            ("board.bin", 1, False, "2.0", "136x84", [], "now EPA 2.0 136 x 84"),
            ("both.BIN", 2, True, "2.0", "320x240", ["--full-screen"], "full-screen logo \"LOGO.BMP\" now EPA 2.0 320 x 240"),
            # Its BIOS knows no EPA 2.0: the fit makes EPA 1.0, which it shows.
            ("old.bin", 1, False, "1.0", "136x84", [], "now EPA 1.0 136 x 84"),
        ]
        for image, logos, tick, version, size, options, told in cases:
            with self.subTest(image=image):
                self.driver.get(self.url)
                self.driver.find_element(By.ID, "bios-file").send_keys(self.fixtures[image])
                time.sleep(0.2)
                self.wait_idle("opening " + image)
                self.shot("09-bios-" + image.replace(".", "-"))
                self.assertTrue(self.visible("bios"))
                # Every module, as `bios list` prints it, once it is looked at.
                self.driver.find_element(By.CSS_SELECTOR, "#every-module summary").click()
                time.sleep(0.2)
                self.wait_idle("the modules of " + image)
                listing = self.cli("bios", "list", self.fixtures[image]).stdout.decode().strip()
                self.assertEqual(self.text("modules").strip(), listing)
                self.assertIn(image + " holds a POST-screen logo (EPA 2.0 136 x 84)", self.text("bios-summary"))
                self.assertEqual(self.js("return document.querySelectorAll('#bios-logos img').length"), logos)
                self.assertEqual(self.visible("replace-which"), tick)
                self.assertTrue(self.driver.find_element(By.ID, "replace").get_attribute("disabled"))
                if tick:
                    self.driver.find_element(By.ID, "full-screen").click()
                self.open("hills.png")
                # The fit follows the slot of the open image.
                self.assertEqual(Select(self.driver.find_element(By.ID, "fit-version")).first_selected_option
                                 .get_attribute("value"), version)
                self.assertEqual(self.js("return document.getElementById('fit-size').value"), size)
                self.assertFalse(self.visible("slot-warning"))
                self.assertIn("hills.png, fitted into an EPA " + version + " logo, is open.", self.text("status"))
                # The logo on the open image's boot screen, in the slot ticked: fit --bios's.
                fitted = os.path.join(self.work, "cli-out", "hills.epa")
                slot = ["--full-screen"] if tick else []
                self.assertTrue(self.cli_file("fit", "--bios", self.fixtures[image], *slot, self.fixtures["hills.png"],
                                              "hills.epa"))
                want = self.cli_file("preview", "--screen", *slot, "--bios", self.fixtures[image], fitted, "screen.png")
                self.assert_same(self.shown_png("screen"), want, "boot screen of " + image)
                self.assertIn(" of " + image, self.text("screen-note"))
                self.driver.find_element(By.ID, "replace").click()
                time.sleep(0.2)
                self.wait_idle("the replacement")
                self.shot("10-bios-replaced-" + image.replace(".", "-"))
                self.assertIn(told, self.text("replace-result"))
                links = self.links("bios-download")
                out = "%s-new%s" % os.path.splitext(image)
                self.assertIn(out, links, self.text("replace-result"))
                want = self.cli_file("bios", "replace", *options, self.fixtures[image], fitted, out)
                self.assert_same(self.download(links[out]), want, "bios replace " + image)

    def open_bios(self, image):
        self.driver.find_element(By.ID, "bios-file").send_keys(self.fixtures[image])
        time.sleep(0.2)
        self.wait_idle("opening " + image)

    def assert_said(self, cli_text, page_text, what):
        """CLI_TEXT's words are in PAGE_TEXT, in order: the page writes the parts
        of the CLI's lines as sentences, and calls `bios replace` by its button."""
        def words(text):
            return " ".join(re.sub(r"[.;]", " ", text.lower()).split())

        said = cli_text.replace("bios replace", "\u201cMake the new BIOS image\u201d")
        self.assertIn(words(said), words(page_text), what)

    def test_a_fit_for_an_open_image_is_fit_bios_of_the_same_picture(self):
        # (image, the full-screen tick, the controls the person sets, the
        # options the CLI gets for them, the version, colours and size the
        # controls then show, whether the CLI notes something)
        cases = [
            ("board.bin", False, {}, [], ("2.0", "16", "136x84"), False),
            ("both.BIN", True, {}, [], ("2.0", "16", "320x240"), False),
            # Its POST screen shows colour 6 in colour 4's entry, unlike most
            # builds: the fit leaves colour 6 unused, and is not plain fit's.
            ("paged.bin", False, {}, [], ("2.0", "16", "136x84"), False),
            ("old.bin", False, {}, [], ("1.0", "16", "136x84"), False),
            # What the person chooses wins, with the CLI's note where the BIOS goes otherwise.
            ("board.bin", False, {"fit-size": "200x120"}, ["--size", "200x120"], ("2.0", "16", "200x120"), True),
            ("old.bin", False, {"fit-version": "2.0"}, ["--to", "2.0"], ("2.0", "16", "136x84"), True),
            ("board.bin", False, {"fit-colours": "256"}, ["--colours", "256"], ("2.0", "256", "136x84"), True),
            ("both.BIN", True, {"fit-dither": "diffusion"}, ["--dither", "diffusion"], ("2.0", "16", "320x240"), False),
        ]
        for image, tick, controls, options, shows, noted in cases:
            with self.subTest(image=image, options=options):
                self.driver.get(self.url)
                self.open_bios(image)
                if tick:
                    self.driver.find_element(By.ID, "full-screen").click()
                    time.sleep(0.2)
                    self.wait_idle("the full-screen slot")
                self.open("hills.png")
                for control, value in controls.items():
                    self.js("const e = document.getElementById(arguments[0]); e.value = arguments[1];"
                            "e.dispatchEvent(new Event('change'))", control, value)
                    time.sleep(0.2)
                    self.wait_idle("the fit with " + control)
                self.shot("25-fit-for-%s%s" % (image.replace(".", "-"), "-" + "-".join(options) if options else ""))
                self.assertEqual(self.js("return ['fit-version', 'fit-colours', 'fit-size'].map("
                                         "(id) => document.getElementById(id).value)"), list(shows))
                slot = ["--full-screen"] if tick else []
                name = "hills-epa%s.epa" % shows[0][0]
                made = self.cli("fit", "--bios", image, *slot, *options, "hills.png", "made-" + name)
                self.assertEqual(made.returncode, 0, made.stderr)
                with open(os.path.join(self.work, "made-" + name), "rb") as f:
                    want = f.read()
                self.assert_same(self.download(self.links("downloads")[name]), want, "fit --bios " + image)
                if image == "paged.bin":
                    plain = self.cli_file("fit", "--size", shows[2], self.fixtures["hills.png"], "plain.epa")
                    self.assertTrue(want != plain, "the fixture's screen must differ from most builds'")
                # What it was made for, and what the CLI noted, in the CLI's words.
                self.assert_said(made.stdout.decode().splitlines()[1], self.text("fit-follows"), "made for")
                notes = [line[len("vexillor-cli: note: "):] for line in made.stderr.decode().splitlines()
                         if line.startswith("vexillor-cli: note: ")]
                self.assertEqual(bool(notes), noted, notes)
                self.assertEqual(self.visible("fit-notes"), noted)
                for note in notes:
                    self.assert_said(note, self.text("fit-notes"), "the note")
                self.assertFalse(self.visible("slot-warning"))  # the fit has said what there is to say
                chose = bool(set(controls) & {"fit-version", "fit-colours", "fit-size"})
                self.assertEqual(self.visible("fit-follow-part"), chose)
                if not chose:
                    continue
                # Back to what the BIOS asks for: the choices go, and their notes.
                self.driver.find_element(By.ID, "fit-follow").click()
                time.sleep(0.2)
                self.wait_idle("the fit for the BIOS again")
                back = self.cli_file("fit", "--bios", self.fixtures[image], *slot, self.fixtures["hills.png"], "back.epa")
                name = "hills-epa%s.epa" % self.js("return document.getElementById('fit-version').value")[0]
                self.assert_same(self.download(self.links("downloads")[name]), back, "back to " + image + "'s own")
                self.assertFalse(self.visible("fit-notes"))
                self.assertFalse(self.visible("fit-follow-part"))

    def test_a_logo_the_bios_cuts_or_does_not_draw_is_said_before_it_goes_in(self):
        # (image, the logo opened: one its POST corner cuts, one it does not draw)
        for image, logo in (("board.bin", "wide.epa"), ("old.bin", "hills2.epa")):
            with self.subTest(image=image, logo=logo):
                self.driver.get(self.url)
                self.open_bios(image)
                self.open(logo)
                self.shot("17-slot-warning-" + image.replace(".", "-"))
                shown = json.loads(self.cli_ok("preview", "--screen", "--json", "--bios", image, logo,
                                               "warned.png").stdout)
                self.assertTrue(self.visible("slot-warning"))
                warning = self.text("slot-warning")
                if image == "old.bin":
                    self.assertEqual(shown["drawn"], "no")
                    self.assertIn(image + " will not show this logo: its BIOS does not draw an EPA 2.0 logo as its "
                                  "POST-screen logo (" + shown["notDrawnWhy"] + ")", warning)
                else:
                    self.assertTrue(shown["cut"])
                    self.assertIn("Only %d x %d of this %d x %d logo shows on the boot screen of %s" % (
                        shown["shown"]["width"], shown["shown"]["height"], shown["logo"]["width"],
                        shown["logo"]["height"], image), warning)
                self.assertEqual(self.js("return document.querySelector('#slot-warning a.help-link').getAttribute('href')"),
                                 "#help-cut")
                # The preview's own lines, beneath the boot screen.
                self.assertEqual(self.text("screen-note").splitlines()[1:], shown["notes"])
        # A logo it shows whole: nothing to warn of.
        self.open("hills1.epa")
        self.assertFalse(self.visible("slot-warning"))

    def test_a_logo_built_into_the_system_bios_is_shown_and_never_offered_for_replacing(self):
        self.driver.get(self.url)
        self.open_bios("energy.bin")
        listed = json.loads(self.cli_ok("bios", "list", "--json", "energy.bin").stdout)
        self.assertIn(listed["builtinLogo"]["description"], self.text("bios-summary"))
        # Its logo on its screen, as the CLI takes it out and draws it.
        self.cli_ok("bios", "extract", "energy.bin", os.path.join(self.work, "energy.epa"))
        expected = self.cli_file("preview", "--screen", "--bios", "energy.bin", "energy.epa", "energy.png")
        shown = base64.b64decode(self.driver.execute_async_script("""
          const done = arguments[arguments.length - 1];
          fetch(document.querySelector('#bios-logos img').src).then((r) => r.arrayBuffer()).then((b) => {
            let text = '';
            for (const byte of new Uint8Array(b)) text += String.fromCharCode(byte);
            done(btoa(text));
          });"""))
        self.assertEqual(shown, expected)
        # A picture is fitted to what that BIOS draws, and the new image is not offered.
        self.open("hills.png")
        self.assertEqual(self.js("return document.getElementById('fit-version').value"), "1.0")
        self.assertEqual(self.js("return document.getElementById('fit-size').value"), "136x84")
        self.assertTrue(self.js("return document.getElementById('replace').disabled"))
        self.assertIn("cannot put a new one there yet", self.text("replace-hint"))
        self.shot("18-builtin-logo")

    def test_a_damaged_logo_says_so_and_is_never_offered_for_a_bios_image(self):
        self.driver.find_element(By.ID, "bios-file").send_keys(self.fixtures["board.bin"])
        time.sleep(0.2)
        self.wait_idle("opening board.bin")
        self.open("cut.epa")
        self.shot("18-damaged-logo")
        self.assertTrue(self.visible("logo"))
        self.assertIn("cut.epa is damaged (the file ends inside its picture or its palette", self.text("refusal"))
        self.assertIn("never put into a BIOS image", self.text("refusal"))
        self.assertTrue(self.driver.find_element(By.ID, "replace").get_attribute("disabled"))
        self.assertIn("A damaged logo is never put into a BIOS image", self.text("replace-hint"))

    def test_keyboard_alone_opens_fits_and_downloads(self):
        body = self.driver.find_element(By.TAG_NAME, "body")
        body.click()

        def tab_to(predicate, what, limit=40):
            for _ in range(limit):
                ActionChains(self.driver).send_keys(Keys.TAB).perform()
                if self.js("const e = document.activeElement; return " + predicate):
                    return self.driver.switch_to.active_element
            self.fail("Tab never reaches " + what)

        picker = tab_to("e.id === 'file'", "the file input")
        picker.send_keys(self.fixtures["hills.png"])  # what the picker gives back
        time.sleep(0.2)
        self.wait_idle("the fit")
        version = tab_to("e.id === 'fit-version'", "the version control")
        ActionChains(self.driver).send_keys(Keys.ARROW_DOWN).perform()
        self.assertEqual(version.get_attribute("id"), "fit-version")
        time.sleep(0.2)
        self.wait_idle("the EPA 1.0 fit")
        self.assertEqual(Select(self.driver.find_element(By.ID, "fit-version")).first_selected_option.get_attribute("value"),
                         "1.0")
        # The editor, by keyboard: opened, a pixel painted with the arrows and Space, the edit kept.
        tab_to("e.tagName === 'SUMMARY' && e.parentElement.id === 'editor'", "the editor")
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        time.sleep(0.2)
        self.wait_idle("the editor")
        # The colour of the block's corner, chosen by keyboard: the block keeps EPA 1.0's rule.
        painted = self.js("return edit.pixels[0]")
        tab_to("e.parentElement.id === 'edit-colours' && e.dataset.index === '%d'" % painted, "that colour")
        ActionChains(self.driver).send_keys(Keys.SPACE).perform()
        self.assertEqual(self.js("return edit.colour"), painted)
        self.assertEqual(self.js("return document.activeElement.dataset.index"), str(painted))  # focus kept
        tab_to("e.id === 'edit-canvas'", "the editor's picture")
        ActionChains(self.driver).send_keys(Keys.ARROW_RIGHT, Keys.ARROW_DOWN, Keys.SPACE).perform()
        self.assertEqual(self.js("return edit.pixels[edit.width + 1]"), painted)
        keep = tab_to("e.id === 'edit-keep'", "Keep the edit")
        kept = self.js("return pixelsText()")
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        time.sleep(0.2)
        self.wait_idle("keeping the edit")
        self.assertEqual(keep.get_attribute("id"), "edit-keep")
        self.assertIn("(edited) is open.", self.text("status"))
        self.driver.find_element(By.TAG_NAME, "body").click()
        link = tab_to("e.dataset.name === 'hills-epa1.epa'", "the EPA 1.0 download")
        self.shot("11-keyboard-download-focused")
        name = "hills-epa1.epa"
        got = self.download(link, by_keyboard=True)
        path = os.path.join(self.work, "keyboard-edit.bmp")
        with open(path, "wb") as f:
            f.write(bitmap_of_pixels(kept))
        self.assert_same(got, self.cli_file("convert", "--to", "1.0", path, name), "keyboard fit and edit")

    def test_after_one_visit_it_works_with_no_network(self):
        # A server of its own, which goes away after the first visit.
        server, url = serve(ARGS.site)
        try:
            self.driver.get(url)
            self.wait(lambda: self.js("return Boolean(navigator.serviceWorker && navigator.serviceWorker.controller)")
                      or (self.driver.refresh() and False), "the service worker to take the page")
            manifest = self.js("const l = document.querySelector('link[rel=manifest]'); return l && l.href")
            self.assertTrue(manifest and manifest.endswith("/manifest.webmanifest"))
        finally:
            server.shutdown()
            server.server_close()
        self.driver.get(url)
        self.open("hills1.epa")
        self.shot("19-offline")
        self.assertIn("Loaded :hills1.epa", self.text("facts"))
        want = self.cli_file("convert", "--to", "2.0", self.fixtures["hills1.epa"], "hills1-epa2.epa")
        self.assert_same(self.download(self.links("downloads")["hills1-epa2.epa"]), want, "offline page")
        self.driver.get_log("browser")  # the failed network requests are this test's own

    def open_editor(self):
        self.driver.find_element(By.CSS_SELECTOR, "#editor summary").click()
        time.sleep(0.2)
        self.wait_idle("the editor")
        self.wait(lambda: self.js("return edit.logo === state.logo && edit.pixels !== null"), "the editor's pixels")

    def click_pixel(self, x, y):
        canvas = self.driver.find_element(By.ID, "edit-canvas")
        box = self.js("const b = arguments[0].getBoundingClientRect(); return [b.width, b.height]", canvas)
        w, h = self.js("return [edit.width, edit.height]")
        # Selenium's offsets count from the element's centre.
        ActionChains(self.driver).move_to_element_with_offset(
            canvas, int((x + 0.5) * box[0] / w - box[0] / 2), int((y + 0.5) * box[1] / h - box[1] / 2)).click().perform()

    def pixel(self, x, y):
        return self.js("return edit.pixels[arguments[1] * edit.width + arguments[0]]", x, y)

    def test_an_edit_is_kept_as_the_cli_converts_the_same_pixels(self):
        self.open("hills2.epa")
        self.open_editor()
        self.shot("20-editor-open")
        self.assertEqual(self.js("return [edit.width, edit.height, edit.version]"), [136, 84, "2.0"])
        # Pencil in colour 9, by mouse.
        self.driver.find_element(By.CSS_SELECTOR, "#edit-colours button[data-index='9']").click()
        self.click_pixel(10, 10)
        self.assertEqual(self.pixel(10, 10), 9)
        # Eyedropper, then fill.
        self.driver.find_element(By.CSS_SELECTOR, "input[name=edit-tool][value=pick]").click()
        self.click_pixel(0, 0)
        picked = self.js("return edit.colour")
        self.assertEqual(picked, self.pixel(0, 0))
        self.driver.find_element(By.CSS_SELECTOR, "input[name=edit-tool][value=fill]").click()
        self.driver.find_element(By.CSS_SELECTOR, "#edit-colours button[data-index='9']").click()
        before = self.js("return Array.from(edit.pixels).filter((p) => p === 9).length")
        self.click_pixel(0, 0)
        self.assertGreater(self.js("return Array.from(edit.pixels).filter((p) => p === 9).length"), before)
        # Undo takes the fill back, redo does it again.
        filled = self.js("return pixelsText()")
        self.driver.find_element(By.ID, "edit-undo").click()
        self.assertEqual(self.pixel(0, 0), picked)
        self.driver.find_element(By.ID, "edit-redo").click()
        self.assertEqual(self.js("return pixelsText()"), filled)
        # Colour 9 changed in the BIOS's 64 levels.
        level = self.driver.find_element(By.ID, "edit-level-r")
        level.clear()
        level.send_keys("10" + Keys.TAB)
        self.assertEqual(self.js("return edit.colours[9][0]"), 10 * 255 // 63)
        # The keyboard: the cursor moved by arrows, Space paints.
        self.driver.find_element(By.CSS_SELECTOR, "input[name=edit-tool][value=pencil]").click()
        self.driver.find_element(By.CSS_SELECTOR, "#edit-colours button[data-index='14']").click()
        canvas = self.driver.find_element(By.ID, "edit-canvas")
        self.js("arguments[0].focus(); edit.cursor = {x: 0, y: 0};", canvas)
        ActionChains(self.driver).send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_DOWN, Keys.SPACE).perform()
        self.assertEqual(self.pixel(2, 1), 14)
        self.shot("21-editor-edited")
        text = self.js("return pixelsText()")
        self.driver.find_element(By.ID, "edit-keep").click()
        time.sleep(0.2)
        self.wait_idle("keeping the edit")
        self.assertIn("hills2.epa (edited) is open.", self.text("status"))
        # Kept through vexillor-cli: the CLI's conversion of the same pixels.
        path = os.path.join(self.work, "edited.bmp")
        with open(path, "wb") as f:
            f.write(bitmap_of_pixels(text))
        want = self.cli_file("convert", "--to", "2.0", path, "hills2-epa2.epa")
        self.assert_same(self.download(self.links("downloads")["hills2-epa2.epa"]), want, "edited EPA 2.0 logo")
        # The boot screen shows the edit.
        self.assertEqual(self.shown_png("screen"), self.cli_file(
            "preview", "--screen", os.path.join(self.work, "cli-out", "hills2-epa2.epa"), "edited-screen.png"))

    def test_a_logo_of_any_size_is_edited_without_the_bitmap_questions(self):
        # 320 x 240: a bitmap of that size is one the converter asks about;
        # the editor's own bitmap is not asked about, opened or kept.
        self.open("wide.epa")
        self.open_editor()
        self.assertEqual(self.js("return [edit.width, edit.height]"), [320, 240])
        self.driver.find_element(By.CSS_SELECTOR, "#edit-colours button[data-index='3']").click()
        self.click_pixel(300, 200)
        text = self.js("return pixelsText()")
        self.driver.find_element(By.ID, "edit-keep").click()
        time.sleep(0.2)
        self.wait_idle("keeping the edit")
        self.assertFalse(self.js("return document.getElementById('box').open"))
        self.assertIn("wide.epa (edited) is open.", self.text("status"))
        path = os.path.join(self.work, "edited-wide.bmp")
        with open(path, "wb") as f:
            f.write(bitmap_of_pixels(text))
        want = self.cli_file("convert", "--yes", "--to", "2.0", path, "wide-epa2.epa")
        self.assert_same(self.download(self.links("downloads")["wide-epa2.epa"]), want, "edited 320 x 240 logo")

    def test_epa1_blocks_that_break_the_rule_are_shown_and_fixed(self):
        self.open("hills1.epa")
        self.open_editor()
        self.assertIn("Every 8 x 14 block keeps", self.text("edit-cells"))
        # Three colours into block [1,0]: outlined, and said.
        used = {self.pixel(x, y) for x in range(8, 16) for y in range(14)}
        extra = [c for c in range(16) if c not in used]
        for colour, (x, y) in zip(extra[:2], [(9, 1), (10, 2)]):
            self.driver.find_element(By.CSS_SELECTOR, "#edit-colours button[data-index='%d']" % colour).click()
            self.click_pixel(x, y)
        self.shot("22-editor-epa1-broken")
        self.assertIn("1 block of 8 x 14 breaks EPA 1.0's two-colour rule", self.text("edit-cells"))
        self.assertTrue(self.js("return brokenBlocks().some((b) => b.x === 8 && b.y === 0)"))
        # Fixed with a click: two colours, at most one bright.
        self.driver.find_element(By.CSS_SELECTOR, "input[name=edit-tool][value=fix]").click()
        self.click_pixel(12, 5)
        self.assertIn("Every 8 x 14 block keeps", self.text("edit-cells"))
        block = {self.pixel(x, y) for x in range(8, 16) for y in range(14)}
        self.assertLessEqual(len(block), 2)
        self.assertLessEqual(len([c for c in block if c >= 8]), 1)
        text = self.js("return pixelsText()")
        self.driver.find_element(By.ID, "edit-keep").click()
        time.sleep(0.2)
        self.wait_idle("keeping the edit")
        path = os.path.join(self.work, "edited1.bmp")
        with open(path, "wb") as f:
            f.write(bitmap_of_pixels(text))
        want = self.cli_file("convert", "--to", "1.0", path, "hills1-epa1.epa")
        self.assert_same(self.download(self.links("downloads")["hills1-epa1.epa"]), want, "edited EPA 1.0 logo")

    def test_256_colours_open_convert_fit_and_go_into_a_slot_of_256(self):
        # A logo of 256 colours: its facts, and each download as the CLI writes it.
        self.open("many.epa")
        self.shot("23-logo-256-colours")
        self.assertIn("Version : 2.0, 256 colours", self.text("facts"))
        links = self.links("downloads")
        for name, args in (("many-epa2.epa", ("convert", "--to", "2.0")), ("many-epa2-16.epa", ("convert", "--colours", "16")),
                           ("many-8bit.bmp", ("convert",))):
            self.assertIn(name, links)
            want = self.cli_file(*args, self.fixtures["many.epa"], name)
            self.assert_same(self.download(links[name]), want, "256 colours -> " + name)
        self.assertIn("EPA 1.0: not offered", self.text("downloads"))
        self.assertIn("does not apply", self.text("check-summary"))
        # A picture fitted into 256 colours.
        self.open("hills.png")
        Select(self.driver.find_element(By.ID, "fit-colours")).select_by_value("256")
        time.sleep(0.2)
        self.wait_idle("the fit in 256 colours")
        want = self.cli_file("fit", "--to", "2.0", "--colours", "256", self.fixtures["hills.png"], "hills-epa2.epa")
        self.assert_same(self.download(self.links("downloads")["hills-epa2.epa"]), want, "fit --colours 256")
        # An image whose full-screen logo has 256 colours: the fit follows it there.
        self.driver.get(self.url)
        self.driver.find_element(By.ID, "bios-file").send_keys(self.fixtures["deep.bin"])
        time.sleep(0.2)
        self.wait_idle("opening deep.bin")
        self.assertIn("a full-screen logo (EPA 2.0 320 x 200, 256 colours)", self.text("bios-summary"))
        self.driver.find_element(By.ID, "full-screen").click()
        self.open("hills.png")
        self.assertEqual(Select(self.driver.find_element(By.ID, "fit-colours")).first_selected_option.get_attribute("value"),
                         "256")
        self.assertEqual(self.js("return document.getElementById('fit-size').value"), "320x200")
        self.assertIn("320 x 200 (the version and size of the logo the image holds there), 256 colours", self.text("fit-follows"))
        self.driver.find_element(By.ID, "replace").click()
        time.sleep(0.2)
        self.wait_idle("the replacement")
        self.shot("24-bios-256-colours")
        fitted = os.path.join(self.work, "cli-out", "hills-256.epa")
        self.assertTrue(self.cli_file("fit", "--bios", self.fixtures["deep.bin"], "--full-screen", self.fixtures["hills.png"],
                                      "hills-256.epa"))
        want = self.cli_file("bios", "replace", "--full-screen", self.fixtures["deep.bin"], fitted, "deep-new.bin")
        self.assert_same(self.download(self.links("bios-download")["deep-new.bin"]), want, "256 colours into deep.bin")

    def test_works_opened_straight_from_its_files(self):
        # As unpacked from the zip and opened with no server: file://.
        self.driver.get("file://" + os.path.join(ARGS.site, "index.html"))
        self.open("hills1.epa")
        self.shot("13-opened-from-files")
        self.assertIn("Loaded :hills1.epa", self.text("facts"))
        want = self.cli_file("convert", "--keep-palette", self.fixtures["hills1.epa"], "hills1-4bit.bmp")
        self.assert_same(self.download(self.links("downloads")["hills1-4bit.bmp"]), want, "file:// page")

    def test_without_its_engine_the_page_says_so(self):
        # engine.js left behind when the files were copied: a clear line, no dead controls.
        partial = os.path.join(self.work, "partial")
        shutil.rmtree(partial, ignore_errors=True)
        os.makedirs(partial)
        for name in ("index.html", "page.js", "style.css"):
            shutil.copy(os.path.join(ARGS.site, name), partial)
        self.driver.get("file://" + os.path.join(partial, "index.html"))
        self.wait(lambda: self.visible("refusal"), "the page to say it cannot start")
        self.shot("16-no-engine")
        self.assertIn("engine.js", self.text("refusal"))
        self.assertTrue(self.driver.find_element(By.ID, "file").get_attribute("disabled"))
        self.driver.get_log("browser")  # the missing file and the stop are this test's own errors

    def test_narrow_screen_and_double_zoom_need_no_sideways_scrolling(self):
        # The largest logo, at the largest zoom, with the editor open at its largest.
        self.open("big.epa")
        Select(self.driver.find_element(By.ID, "zoom")).select_by_value("4")
        self.open_editor()
        Select(self.driver.find_element(By.ID, "edit-zoom")).select_by_value("8")
        for label, metrics in (("narrow", {"width": 360, "height": 800, "deviceScaleFactor": 1, "mobile": True}),
                               ("zoom-200", {"width": 600, "height": 800, "deviceScaleFactor": 2, "mobile": False})):
            with self.subTest(screen=label):
                self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
                try:
                    time.sleep(0.3)
                    self.shot("12-" + label)
                    overflow = self.js("return document.documentElement.scrollWidth - document.documentElement.clientWidth")
                    self.assertLessEqual(overflow, 0)
                finally:
                    self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--artifacts", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.site, ARGS.cli, ARGS.artifacts = (os.path.abspath(p) for p in (ARGS.site, ARGS.cli, ARGS.artifacts))
    shutil.rmtree(ARGS.artifacts, ignore_errors=True)  # only this run's screenshots
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
