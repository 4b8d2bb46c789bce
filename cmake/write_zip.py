#!/usr/bin/python3
"""Writes a zip whose bytes depend only on the files and one time.

    write_zip.py ZIP EPOCH FOLDER NAME...

Holds FOLDER/NAME as NAME for each NAME, in that order, deflated, each dated
EPOCH (seconds since 1970, UTC). cmake -E tar would not do: libarchive writes
each file's access and change times and its owner into the entries, and their
DOS times in the machine's time zone.

An entry's time stands twice: as DOS date and time (2-second steps and no
time zone; written in UTC) and in the Info-ZIP extended timestamp ("UT"), the
exact modification time alone, which readers that know it prefer.
"""
import os
import struct
import sys
import time
import zipfile


def main(argv):
    if len(argv) < 5 or not argv[2].isdigit():
        sys.exit(__doc__)
    path, epoch, folder, names = argv[1], int(argv[2]), argv[3], argv[4:]
    with zipfile.ZipFile(path, "w") as archive:
        for name in names:
            entry = zipfile.ZipInfo(name, time.gmtime(epoch)[:6])
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that the mode below counts
            entry.external_attr = 0o100755 << 16
            entry.extra = b"UT" + struct.pack("<HBI", 5, 1, epoch)  # flag 1: mtime only
            with open(os.path.join(folder, name), "rb") as file:
                archive.writestr(entry, file.read())


if __name__ == "__main__":
    main(sys.argv)
