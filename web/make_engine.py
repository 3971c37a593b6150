#!/usr/bin/env python3
"""Makes the page's engine.js: the worker's script (the compiled program's
loader and worker.js) and the compiled program itself (base64), as one
script the page loads with a <script> tag. The page starts its worker from
that text, so it needs no second request: it works from any static server
and opened straight from the unpacked zip (file://), where a browser lets a
page neither fetch files nor start a worker from one.

    make_engine.py VEXILLOR_JS VEXILLOR_WASM WORKER_JS OUT
"""
import base64
import json
import sys


def main():
    loader_path, wasm_path, worker_path, out_path = sys.argv[1:5]
    with open(loader_path, encoding="utf-8") as f:
        loader = f.read()
    with open(worker_path, encoding="utf-8") as f:
        worker = f.read()
    with open(wasm_path, "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")
    script = loader + "\n" + worker
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("// Made by web/make_engine.py from the compiled vexillor-cli and web/worker.js.\n")
        f.write("self.vexillorEngine = {\n  worker: " + json.dumps(script) + ",\n  wasm: \"" + wasm + "\"\n};\n")


if __name__ == "__main__":
    main()
