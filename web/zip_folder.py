#!/usr/bin/env python3
"""Zips a game folder for the site: zip_folder.py FOLDER OUT.zip.

The archive holds the folder itself with everything in it, deflated, in name order and with one
fixed time, so the same files make the same bytes. Each entry's sizes stand in its local header
(no data descriptors), as a strict reader checks them against the directory.
"""
import os
import sys
import zipfile

FIXED_TIME = (2000, 1, 1, 0, 0, 0)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: zip_folder.py FOLDER OUT.zip")
    folder, out = sys.argv[1], sys.argv[2]
    top = os.path.basename(os.path.normpath(folder))
    paths = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            full = os.path.join(root, name)
            paths.append((os.path.join(top, os.path.relpath(full, folder)).replace(os.sep, "/"), full))
    partial = out + ".partial"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, full in paths:
            entry = zipfile.ZipInfo(name, FIXED_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o644 << 16
            with open(full, "rb") as source:
                archive.writestr(entry, source.read())
    os.replace(partial, out)


if __name__ == "__main__":
    main()
