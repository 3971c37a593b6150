#!/usr/bin/env python3
"""Serves the built web page on this computer only (127.0.0.1).

    scripts/serve-web.py SITE_DIR [PORT]

PORT defaults to 8000; when that one is taken, any free one is used. The
address is printed; Ctrl+C stops the server.
"""
import functools
import http.server
import sys


def main():
    site = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=site)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print("run: the page is at http://127.0.0.1:%d/ (this computer only; Ctrl+C stops it)" % server.server_address[1],
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
