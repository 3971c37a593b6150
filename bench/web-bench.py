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
    n, p = statistics.median(native), statistics.median(page)
    print(f"fit of a 1920 x 1080 PNG into EPA 2.0, median of {args.runs} runs\n")
    print("| native vexillor-cli fit (whole process) | the page (headless chromium, in its worker) | ratio |")
    print("|---|---|---|")
    print(f"| {n:.1f} ms | {p:.1f} ms | {p / n:.2f}x |")

    print("\nFirst load: every file of the page, gzip -9 (as a static server sends it)\n")
    print("| file | size | gzip -9 |")
    print("|---|---|---|")
    total_raw = total_gz = 0
    for name in ("index.html", "style.css", "page.js", "engine.js"):
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total_raw += len(data)
        total_gz += packed
        print(f"| {name} | {len(data):,} bytes | {packed:,} bytes |")
    print(f"| all | {total_raw:,} bytes | {total_gz:,} bytes |")


if __name__ == "__main__":
    sys.exit(main())
