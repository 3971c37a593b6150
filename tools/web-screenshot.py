#!/usr/bin/python3
"""Takes the README's and the guide's picture of the web page in headless
chromium: a picture fitted into an EPA 2.0 logo.

    tools/web-screenshot.py SITE_DIR PICTURE OUT.png [WIDTHxHEIGHT [SECTION]]

SITE_DIR is the built page (scripts/build-web.sh; build/web/web/site). The
window is 1000 x 1500 unless WIDTHxHEIGHT says otherwise, the page scrolled
to the element SECTION when one is named (the guide's picture: 760x900 fit).
"""
import sys
import time

from headless import chromium, serve
from selenium.webdriver.common.by import By


def main():
    site, picture, out = sys.argv[1:4]
    size = sys.argv[4].replace("x", ",") if len(sys.argv) > 4 else "1000,1500"
    server, url = serve(site)
    driver = chromium("--window-size=" + size, "--hide-scrollbars")
    try:
        driver.get(url)
        driver.find_element(By.ID, "file").send_keys(picture)
        time.sleep(0.5)
        driver.execute_script("""
          document.getElementById('fit-size').value = '136x126';
          document.getElementById('fit-dither').value = 'diffusion';
          document.getElementById('fit-size').dispatchEvent(new Event('change'));""")
        time.sleep(0.5)
        quiet = 0
        while quiet < 5:
            quiet = quiet + 1 if driver.execute_script("return document.body.dataset.busy") == "0" else 0
            time.sleep(0.1)
        if len(sys.argv) > 5:
            driver.execute_script("document.getElementById(arguments[0]).scrollIntoView()", sys.argv[5])
            time.sleep(0.3)
        driver.save_screenshot(out)
    finally:
        driver.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
