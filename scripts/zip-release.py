#!/usr/bin/env python3
"""Zips a folder as the Windows release: every entry under the folder's own name, names that are
not ASCII flagged as UTF-8 (as Explorer needs to show 使用说明.txt on a Chinese Windows, which
would read them in code page 936 otherwise), deflated, in a fixed order.

  zip-release.py FOLDER OUT.zip
"""
import os
import sys
import zipfile


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    folder, out = sys.argv[1].rstrip('/'), sys.argv[2]
    parent = os.path.dirname(folder)
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            z.write(root, os.path.relpath(root, parent))
            for name in sorted(files):
                path = os.path.join(root, name)
                # Python's zipfile sets the UTF-8 flag (bit 11) for every name that is not ASCII.
                z.write(path, os.path.relpath(path, parent))
    for info in zipfile.ZipFile(out).infolist():
        if not info.filename.isascii() and not info.flag_bits & 0x800:
            raise SystemExit('zip-release: %s is not flagged UTF-8' % info.filename)
    return 0


if __name__ == '__main__':
    sys.exit(main())
