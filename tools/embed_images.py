#!/usr/bin/env python3
"""Writes the user guide as one self-contained file: every <img src="x.png">
of help.htm becomes a data: address holding the picture, so that the guide
ships (and is removed by the uninstaller) as the single file help.htm.

    embed_images.py SOURCE.htm TARGET.htm
"""
import base64
import os
import re
import sys


def embed(source, target):
    folder = os.path.dirname(os.path.abspath(source))
    with open(source, encoding="utf-8") as f:
        text = f.read()

    def data_address(match):
        name = match.group(2)
        with open(os.path.join(folder, name), "rb") as picture:
            encoded = base64.b64encode(picture.read()).decode("ascii")
        return match.group(1) + "data:image/png;base64," + encoded + match.group(3)

    text = re.sub(r'(<img\b[^>]*\bsrc=")([^":]+\.png)(")', data_address, text)
    with open(target, "w", encoding="utf-8", newline="") as f:
        f.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    embed(sys.argv[1], sys.argv[2])
