"""Serves the web page's folder on 127.0.0.1: web-serve.py DIR PORT [--log FILE].

The files go out as scripts/web-package.py left them: a brotli or gzip copy where the
browser takes one (Content-Encoding, Vary), the WebAssembly module as application/wasm
(so the browser compiles it while it loads). Names that carry a hash of their contents
(vorlance.<hash>.js ...) are kept by the browser for a year without asking again; the
page, the service worker and the manifest are asked for again on every visit (a
304 when unchanged). PORT 0 picks a free port; the address is printed. --log writes
one line per response: the path, the status and the bytes sent.
"""
import email.utils
import http.server
import os
import re
import sys
import threading
import urllib.parse

VERSIONED = re.compile(r"^vorlance\.[0-9a-f]{12}\.(js|wasm|data)$")
TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".wasm": "application/wasm",
         ".data": "application/octet-stream", ".webmanifest": "application/manifest+json",
         ".png": "image/png", ".json": "application/json"}


class Handler(http.server.BaseHTTPRequestHandler):
    folder = "."
    log_file = None
    log_lock = threading.Lock()
    protocol_version = "HTTP/1.1"

    def do_HEAD(self):
        self.serve(head=True)

    def do_GET(self):
        self.serve(head=False)

    def serve(self, head):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if path.endswith("/"):
            path += "index.html"
        rel = os.path.normpath(path.lstrip("/"))
        full = os.path.join(self.folder, rel)
        if rel.startswith("..") or os.path.isabs(rel) or not os.path.isfile(full) or rel.endswith((".gz", ".br")):
            return self.finish_with(404, b"not found\n", "text/plain; charset=utf-8", {}, head)
        name = os.path.basename(rel)
        headers = {"Vary": "Accept-Encoding"}
        if VERSIONED.match(name):
            headers["Cache-Control"] = "public, max-age=31536000, immutable"
        else:
            headers["Cache-Control"] = "no-cache"
        if name == "sw.js":
            headers["Service-Worker-Allowed"] = "/"
        accepted = {p.split(";")[0].strip() for p in self.headers.get("Accept-Encoding", "").split(",")}
        send = full
        for enc, ext in (("br", ".br"), ("gzip", ".gz")):
            if enc in accepted and os.path.isfile(full + ext):
                send = full + ext
                headers["Content-Encoding"] = enc
                break
        st = os.stat(full)
        modified = email.utils.formatdate(st.st_mtime, usegmt=True)
        etag = 'W/"%x-%x"' % (int(st.st_mtime), st.st_size)
        headers["Last-Modified"] = modified
        headers["ETag"] = etag
        if self.headers.get("If-None-Match") == etag:
            return self.finish_with(304, b"", None, headers, True)
        ext = os.path.splitext(name)[1]
        with open(send, "rb") as f:
            body = f.read()
        self.finish_with(200, body, TYPES.get(ext, "application/octet-stream"), headers, head)

    def finish_with(self, status, body, ctype, headers, head):
        self.send_response(status)
        if ctype:
            self.send_header("Content-Type", ctype)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)) if status != 304 else "0")
        self.end_headers()
        sent = 0
        if not head and status != 304:
            self.wfile.write(body)
            sent = len(body)
        if self.log_file:
            with self.log_lock, open(self.log_file, "a") as f:
                f.write(f"{self.path} {status} {sent}\n")

    def log_message(self, *args):
        pass


def main():
    args = sys.argv[1:]
    log = None
    if "--log" in args:
        i = args.index("--log")
        log = args[i + 1]
        del args[i:i + 2]
    folder, port = args[0], int(args[1])
    Handler.folder = os.path.abspath(folder)
    Handler.log_file = log
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    print(f"serving {folder} on http://127.0.0.1:{server.server_address[1]}/", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
