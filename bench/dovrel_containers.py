#!/usr/bin/env python3
"""The multi-format converter's containers beside peer tools, in one run,
over the 207 office fixtures:

- `sniff` on every file (read from disk, as `file` does) beside one
  `file --mime-type` process over the same files; both sides' count of
  files named as an Office family is printed too;
- every compound-file stream of the 109 compound files (dovrel's reader
  through the test hooks) beside python3-olefile (open and read every stream);
- every entry of the 91 readable ZIP packages (the package layer, libzip and
  zlib underneath) beside Python's zipfile (zlib underneath): once handed
  back as Python bytes, as zipfile hands them, and once read by the package
  layer alone, as the readers use it.

Prints milliseconds per pass for both sides and the ratio (above 1: we are
faster); the sides take turns, and the best of BENCH_ROUNDS (default 15)
rounds counts for each.

Run: PYTHONPATH=build/python /usr/bin/python3 bench/dovrel_containers.py
"""
import io
import os
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OFFICE = os.path.join(HERE, "..", "..", "shared", "fixtures", "office")
OLE = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "15"))

FAMILY_BY_MIME = {
    "application/msword": "doc",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document": "docx",
    "application/vnd.ms-excel": "xls",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet": "xlsx",
    "application/vnd.ms-excel.sheet.binary.macroenabled.12": "xlsx",
    "application/vnd.ms-excel.sheet.macroenabled.12": "xlsx",
    "application/vnd.ms-powerpoint": "ppt",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation": "pptx",
}


def best(*fns):
    """The best time of each function in milliseconds, the functions taking
    turns round by round so that load on the machine falls on all alike."""
    times = [[] for _ in fns]
    for _ in range(ROUNDS):
        for fn, spent in zip(fns, times):
            start = time.perf_counter()
            fn()
            spent.append(time.perf_counter() - start)
    return [min(t) * 1000 for t in times]


def line(what, ours, peer, peer_name):
    print(f"{what:<34} ours {ours:8.1f} ms   {peer_name} {peer:8.1f} ms   ratio {peer / ours:5.2f}x")


def main():
    import _krel_documents as documents
    import _krel_testhooks as hooks
    import olefile

    paths = [os.path.join(OFFICE, n) for n in sorted(os.listdir(OFFICE))]
    blobs = [open(p, "rb").read() for p in paths]
    ole_blobs = [b for b in blobs if b.startswith(OLE)]
    zip_blobs = []
    for b in blobs:
        if b.startswith(b"PK\x03\x04"):
            try:
                zipfile.ZipFile(io.BytesIO(b)).close()
                zip_blobs.append(b)
            except zipfile.BadZipFile:
                pass

    def sniff_all():
        out = []
        for p in paths:
            with open(p, "rb") as f:
                out.append(documents.sniff(f.read()))
        return out

    def file_all():
        run = subprocess.run(["file", "--mime-type", "-b", *paths], capture_output=True, text=True, check=True)
        return run.stdout.split("\n")[: len(paths)]

    ours_named = sum(1 for k in sniff_all() if k)
    peer_named = sum(1 for m in file_all() if m.strip().lower() in FAMILY_BY_MIME)

    def streams_ours():
        for b in ole_blobs:
            hooks.dovrel_cfb_streams(b)

    def streams_olefile():
        for b in ole_blobs:
            ole = olefile.OleFileIO(b)
            for p in ole.listdir(streams=True, storages=False):
                ole.openstream(p).read()

    def entries_ours():
        for b in zip_blobs:
            hooks.dovrel_package_entries(b)

    def entries_read_only():
        for b in zip_blobs:
            hooks.dovrel_package_read_all(b)

    def entries_zipfile():
        for b in zip_blobs:
            with zipfile.ZipFile(io.BytesIO(b)) as archive:
                for info in archive.infolist():
                    archive.read(info)

    print(f"{len(paths)} office files: {len(ole_blobs)} compound files, {len(zip_blobs)} readable packages")
    print(f"named as an Office family: ours {ours_named}, file {peer_named}")
    line("sniff, every file", *best(sniff_all, file_all), "file")
    line("compound-file streams, all", *best(streams_ours, streams_olefile), "olefile")
    ours_bytes, ours_read, peer = best(entries_ours, entries_read_only, entries_zipfile)
    line("package entries, as Python bytes", ours_bytes, peer, "zipfile")
    line("package entries, read only", ours_read, peer, "zipfile")


if __name__ == "__main__":
    sys.exit(main())
