#!/usr/bin/python3
"""The web page: fit in the browser beside the native program, and what the
page transfers on its first load.

    bench/web-bench.py [--build DIR] [--web-build DIR] [--runs N]

Builds vexillor-cli optimised without sanitizers (default build/bench) and
the page (default build/web, scripts/build-web.sh). A 1920 x 1080 PNG
(ImageMagick's plasma, fixed seed) is fitted into an EPA 2.0 logo N times:
in the page, in headless chromium, timed inside its worker (a fresh instance
of the compiled program, the file written into its memory, the command, the
logo read back: what every command of the page costs), and as whole
`vexillor-cli fit` processes. Medians.

A person's steps on the page, timed inside the browser from the action to
what answers it, with a 640 x 480 EPA 2.0 logo (the largest) and a 256 KiB
BIOS image: opening the image (its summary shown), opening the logo (its
picture shown; everything shown), a stroke of the editor's pencil (the
canvas drawn again), keeping an edit (the new logo's picture shown), the new
BIOS image (offered for download; made ahead, as the page does, and not).
Medians of N.

The first load: every file the page loads, compressed with gzip -9 as a
static server would send it.
"""
import argparse
import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time

from benchlib import REPO, build, cli_path, run

sys.path.insert(0, os.path.join(REPO, "tools"))
from award_image import image_6pg, member  # noqa: E402

from headless import chromium, serve  # tools/, on the path through benchlib
from selenium.webdriver.common.by import By


def page_fit_ms(site, picture, runs):
    server, url = serve(site)
    driver = chromium()
    times = []
    try:
        driver.get(url)
        driver.find_element(By.ID, "file").send_keys(picture)
        for i in range(runs + 1):
            if i:
                driver.execute_script("document.getElementById('fit').dataset.ms = '';"
                                      "document.getElementById('fit-version').dispatchEvent(new Event('change'))")
            deadline = time.time() + 120
            while time.time() < deadline:
                ms = driver.execute_script("return document.getElementById('fit').dataset.ms")
                if ms:
                    break
                time.sleep(0.05)
            else:
                sys.exit("web-bench: the page did not fit the picture")
            while driver.execute_script("return document.body.dataset.busy") != "0":
                time.sleep(0.05)
            if i:  # the first run also compiles the program
                times.append(float(ms))
    finally:
        driver.quit()
        server.shutdown()
    return times


# Runs ACTION in the page, then looks (every animation frame) until DONE
# holds; the milliseconds between, by the page's own clock.
TIMED = """
  const [action, done, finish] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
  const started = performance.now();
  new Function(action)();
  const look = () => new Function("return " + done)() ? finish(performance.now() - started) : setTimeout(look, 1);
  look();"""


def idle(driver):
    quiet = 0
    while quiet < 3:
        quiet = quiet + 1 if driver.execute_script("return document.body.dataset.busy") == "0" else 0
        time.sleep(0.05)


def page_steps_ms(site, logo, image, runs):
    server, url = serve(site)
    driver = chromium()
    driver.set_script_timeout(120)
    steps = {}
    try:
        driver.get(url)

        def timed(name, action, done, before=None):
            print("web-bench: " + name, file=sys.stderr)
            for i in range(runs + 1):
                if before:
                    before()
                ms = driver.execute_async_script(TIMED, action, done)
                idle(driver)
                if i:  # the first run also compiles the program
                    steps.setdefault(name, []).append(ms)

        def send(element_id, path):
            driver.execute_script("document.getElementById(arguments[0]).value = ''", element_id)
            driver.find_element(By.ID, element_id).send_keys(path)

        # The file inputs are fed by Selenium, which cannot be timed from the
        # page: their change events are timed instead, on files already picked.
        send("bios-file", image)
        idle(driver)
        timed("open the BIOS image: its summary shown",
              "document.getElementById('bios-summary').textContent = ''; "
              "document.getElementById('bios-file').dispatchEvent(new Event('change'))",
              "document.getElementById('bios-summary').textContent !== ''")
        send("file", logo)
        idle(driver)
        timed("open a 640 x 480 logo: its picture shown",
              "document.getElementById('picture').removeAttribute('src'); "
              "document.getElementById('file').dispatchEvent(new Event('change'))",
              "document.getElementById('picture').complete && document.getElementById('picture').naturalWidth === 640")
        timed("open a 640 x 480 logo: everything shown (screen, downloads, check)",
              "document.getElementById('cells').removeAttribute('src'); "
              "document.getElementById('file').dispatchEvent(new Event('change'))",
              "document.getElementById('cells').complete && document.getElementById('cells').naturalWidth === 640")
        driver.execute_script("document.getElementById('editor').open = true")
        idle(driver)
        driver.execute_script("edit.logo = null; loadEditor()")
        idle(driver)
        timed("editor: a pencil stroke drawn", "applyTool(5, 5, false)", "true")
        timed("editor: keep the edit, the new logo's picture shown",
              "applyTool(7, 7, false); document.getElementById('picture').removeAttribute('src'); keepEdit()",
              "document.getElementById('picture').complete && document.getElementById('picture').naturalWidth === 640")
        driver.execute_script("document.getElementById('full-screen').checked = true")
        timed("make the new BIOS image: offered for download (made ahead while the screen is looked at)",
              "document.getElementById('bios-download').replaceChildren(); replaceLogo()",
              "document.querySelector('#bios-download a') !== null")
        timed("the same, not made ahead (bios replace in the worker)",
              "document.getElementById('bios-download').replaceChildren(); prepared = null; replaceLogo()",
              "document.querySelector('#bios-download a') !== null")
    finally:
        driver.quit()
        server.shutdown()
    return steps


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "bench"))
    parser.add_argument("--web-build", default=os.path.join(REPO, "build", "web"))
    parser.add_argument("--runs", type=int, default=11)
    args = parser.parse_args()
    build(args.build, "vexillor-cli")
    run([os.path.join(REPO, "scripts", "build-web.sh"), args.web_build])
    cli, site = cli_path(args.build), os.path.join(args.web_build, "web", "site")
    with tempfile.TemporaryDirectory(prefix="web-bench-") as work:
        picture = os.path.join(work, "photo.png")
        run(["convert", "-seed", "1", "-size", "1920x1080", "plasma:fractal", picture])
        native = []
        for _ in range(args.runs):
            started = time.perf_counter()
            subprocess.run([cli, "fit", picture, os.path.join(work, "photo.epa")], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            native.append((time.perf_counter() - started) * 1000)
        page = page_fit_ms(site, picture, args.runs)
        logo = os.path.join(work, "big.epa")
        run([cli, "fit", "--size", "640x480", picture, logo])
        image = os.path.join(work, "board.bin")
        with open(logo, "rb") as f:
            full = f.read()
        # Its system BIOS shows EPA 2.0 logos; the logo goes into its full-screen slot.
        system = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(0x10000))
        system = system[:0x100] + b"AWBM" + system[0x104:]
        with open(image, "wb") as f:
            f.write(image_6pg(member(0x5000, b"original.tmp", system) + member(0x4000, b"LOGO.BMP", full)))
        steps = page_steps_ms(site, logo, image, args.runs)
    n, p = statistics.median(native), statistics.median(page)
    print(f"fit of a 1920 x 1080 PNG into EPA 2.0, median of {args.runs} runs\n")
    print("| native vexillor-cli fit (whole process) | the page (headless chromium, in its worker) | ratio |")
    print("|---|---|---|")
    print(f"| {n:.1f} ms | {p:.1f} ms | {p / n:.2f}x |")

    print(f"\nA person's steps, from the action to what answers it, in the page's own clock (median of {args.runs})\n")
    print("| step | ms |")
    print("|---|---|")
    for name, times in steps.items():
        print(f"| {name} | {statistics.median(times):.0f} |")

    print("\nFirst load: every file of the page, gzip -9 (as a static server sends it)\n")
    print("| file | size | gzip -9 |")
    print("|---|---|---|")
    total_raw = total_gz = 0
    for name in ("index.html", "style.css", "page.js", "engine.js", "manifest.webmanifest", "icon.svg", "sw.js"):
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total_raw += len(data)
        total_gz += packed
        print(f"| {name} | {len(data):,} bytes | {packed:,} bytes |")
    print(f"| all | {total_raw:,} bytes | {total_gz:,} bytes |")


if __name__ == "__main__":
    sys.exit(main())
