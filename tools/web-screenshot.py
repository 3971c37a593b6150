#!/usr/bin/python3
"""Takes the README's and the guide's pictures of the web page in headless
chromium, as a person goes through its three steps: a BIOS image (made here,
its POST logo 136 x 84), a picture fitted into that BIOS's logo, the boot
screen and the new image.

    tools/web-screenshot.py SITE_DIR PICTURE CLI OUT_DIR [GUIDE.png]

SITE_DIR is the built page (scripts/build-web.sh; build/web/web/site), CLI
the native vexillor-cli (it makes the image's own logo). OUT_DIR receives
step-1.png, step-2.png (the editor open) and step-3.png; GUIDE.png, when
named, is step 3 at the guide's width.
"""
import base64
import os
import subprocess
import sys
import tempfile
import time

from award_image import image_6pg, member
from headless import chromium, serve
from selenium.webdriver.common.by import By


def wait_idle(driver):
    quiet = 0
    while quiet < 5:
        quiet = quiet + 1 if driver.execute_script("return document.body.dataset.busy") == "0" else 0
        time.sleep(0.1)


def shot(driver, element_id, path):
    """The element whole, however far it runs below the window."""
    box = driver.execute_script("""const b = document.getElementById(arguments[0]).getBoundingClientRect();
      return {x: b.left + scrollX, y: b.top + scrollY, width: b.width, height: b.height};""", element_id)
    data = driver.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True, "clip": dict(box, scale=1)})
    with open(path, "wb") as f:
        f.write(base64.b64decode(data["data"]))


def board_image(cli, work):
    """A 256 KiB image whose POST logo is ImageMagick's rose: fitted to 136 x 84."""
    rose = os.path.join(work, "rose.png")
    subprocess.run(["convert", "rose:", rose], check=True)
    logo = os.path.join(work, "rose.epa")
    subprocess.run([cli, "fit", "--size", "136x84", rose, logo], check=True, stdout=subprocess.DEVNULL)
    with open(logo, "rb") as f:
        epa = f.read()
    system = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(0x10000)).replace(b"AWBM", b"AWBX")
    system = system[:0x100] + b"AWBM" + system[0x104:]
    path = os.path.join(work, "board.bin")
    with open(path, "wb") as f:
        f.write(image_6pg(member(0x5000, b"original.tmp", system) + member(0x4002, b"AwardBmp.bmp", epa)))
    return path


def main():
    site, picture, cli, out = sys.argv[1:5]
    guide = sys.argv[5] if len(sys.argv) > 5 else None
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="vexillor-shots-")
    board = board_image(cli, work)
    server, url = serve(site)
    driver = chromium("--window-size=1000,1400", "--hide-scrollbars")
    try:
        driver.get(url)
        driver.find_element(By.ID, "bios-file").send_keys(board)
        time.sleep(0.3)
        wait_idle(driver)
        shot(driver, "step-bios", os.path.join(out, "step-1.png"))
        driver.find_element(By.ID, "file").send_keys(picture)
        time.sleep(0.3)
        wait_idle(driver)
        driver.execute_script("document.getElementById('fit-dither').value = 'diffusion';"
                              "document.getElementById('fit-dither').dispatchEvent(new Event('change'))")
        time.sleep(0.3)
        wait_idle(driver)
        driver.find_element(By.CSS_SELECTOR, "#editor summary").click()
        time.sleep(0.3)
        wait_idle(driver)
        shot(driver, "step-picture", os.path.join(out, "step-2.png"))
        driver.find_element(By.CSS_SELECTOR, "#editor summary").click()
        driver.find_element(By.ID, "replace").click()
        time.sleep(0.3)
        wait_idle(driver)
        shot(driver, "step-screen", os.path.join(out, "step-3.png"))
        if guide:
            driver.set_window_size(760, 1400)
            time.sleep(0.5)
            shot(driver, "step-screen", guide)
    finally:
        driver.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
