"""Lays out the web page for serving: web-package.py BUILD_WEB_DIR SOURCE_WEB_DIR.

The module, its script and its data get names that carry a hash of their contents
(vorlance.<hash>.js ...), so a server may let browsers keep them for good; the page,
the service worker and the manifest keep their names and are always asked for again.
The service worker is written with one version, the hash of everything it caches, so
a new build replaces the whole set. Every file is also written precompressed
(.gz with gzip -9, .br with brotli -q 11) for the serve script to send as it is.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def write_if_changed(path, text):
    data = text.encode()
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def compress(path):
    """gzip and brotli copies beside the file, remade only when the file is newer."""
    for ext, cmd in ((".gz", ["gzip", "-9", "-n", "-c"]), (".br", ["brotli", "-q", "11", "-c"])):
        out = path + ext
        if os.path.exists(out) and os.path.getmtime(out) >= os.path.getmtime(path):
            continue
        with open(out + ".tmp", "wb") as f:
            subprocess.run(cmd + [path], stdout=f, check=True)
        os.replace(out + ".tmp", out)


def main():
    out, src = sys.argv[1], sys.argv[2]
    parts = {}
    for kind in ("js", "wasm", "data"):
        path = os.path.join(out, "vorlance." + kind)
        h = digest(path)[:12]
        name = f"vorlance.{h}.{kind}"
        if not os.path.exists(os.path.join(out, name)):
            shutil.copyfile(path, os.path.join(out, name))
        parts[kind] = {"name": name, "size": os.path.getsize(path), "hash": h}
    # Older builds' versioned files go: the folder holds one version.
    keep = {p["name"] for p in parts.values()}
    for f in os.listdir(out):
        base = f[:-3] if f.endswith((".gz", ".br")) else f
        if base.startswith("vorlance.") and base.count(".") == 2 and base not in keep:
            os.remove(os.path.join(out, f))

    icons_dir = os.path.join(out, "icons")
    os.makedirs(icons_dir, exist_ok=True)
    icons = []
    for size in (192, 512):
        name = f"icon-{size}.png"
        shutil.copyfile(os.path.join(src, "icons", name), os.path.join(icons_dir, name))
        icons.append(f"icons/{name}")

    with open(os.path.join(src, "manifest.webmanifest")) as f:
        manifest = f.read()
    write_if_changed(os.path.join(out, "manifest.webmanifest"), manifest)

    with open(os.path.join(src, "index.html")) as f:
        page = f.read()
    files = {k: {"name": v["name"], "size": v["size"]} for k, v in parts.items()}
    page = page.replace("/*VL_FILES*/null", json.dumps(files, sort_keys=True))
    write_if_changed(os.path.join(out, "index.html"), page)

    # The worker's version: everything it caches, so any change makes a new set.
    cached = ["./", "manifest.webmanifest"] + icons + [p["name"] for p in parts.values()]
    version = hashlib.sha256()
    for rel in ["index.html", "manifest.webmanifest"] + icons + [p["name"] for p in parts.values()]:
        version.update(rel.encode() + b"\0" + digest(os.path.join(out, rel)).encode())
    with open(os.path.join(src, "sw.js")) as f:
        worker = f.read()
    worker = worker.replace('"VL_VERSION"', json.dumps(version.hexdigest()[:16]))
    worker = worker.replace("/*VL_CACHED*/[]", json.dumps(cached))
    write_if_changed(os.path.join(out, "sw.js"), worker)

    for rel in ["index.html", "manifest.webmanifest", "sw.js"] + [p["name"] for p in parts.values()]:
        compress(os.path.join(out, rel))
    print(f"web-package: version {version.hexdigest()[:16]}: " +
          ", ".join(f"{p['name']} {p['size']} bytes" for p in parts.values()))


if __name__ == "__main__":
    main()
