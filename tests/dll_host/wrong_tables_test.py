#!/usr/bin/python3
"""The table checks must fail on a DLL whose tables are wrong.

Each case copies the built component, spoils one thing the loader reads (an
import's name, an import turned into one by ordinal, the export's name, the
import table's place, the file cut short) and runs the check that must catch
it, which must fail with the words given. The unspoilt DLL must pass both
checks first, so that a failure is the spoiling's and not the setting's.

usage: wrong_tables_test.py DLL SHARED_FOLDER WINE_FOLDER WINDRES EXPECTED_RC x86|x64 WORK
"""
import os
import shutil
import subprocess
import sys

import pefile

here = os.path.dirname(os.path.abspath(__file__))
check_imports = os.path.join(here, "check_imports")
check_dll = os.path.join(here, "..", "dialog", "check_dll")


def flip_last_letter(data, at, name):
    """Changes the name that starts at file offset `at`; returns the new name."""
    assert bytes(data[at : at + len(name)]) == name
    data[at + len(name) - 1] ^= 0x01
    return bytes(data[at : at + len(name)]).decode()


def first_import(pe, dll_name):
    for dll in pe.DIRECTORY_ENTRY_IMPORT:
        if dll.dll.decode().lower() == dll_name:
            return next(i for i in dll.imports if i.name)
    raise LookupError(f"no import from {dll_name}")


def rename_import(dll_name, data):
    pe = pefile.PE(data=bytes(data))
    function = first_import(pe, dll_name)
    return flip_last_letter(data, function.name_offset, function.name)


def by_ordinal(dll_name, data):
    pe = pefile.PE(data=bytes(data))
    function = first_import(pe, dll_name)
    wide = pe.OPTIONAL_HEADER.Magic == 0x20B
    flag, size = (1 << 63, 8) if wide else (1 << 31, 4)
    value = (flag | 7).to_bytes(size, "little")
    # Both the lookup table and the address table, as a linker writes them.
    for rva in (function.thunk_rva, function.address - pe.OPTIONAL_HEADER.ImageBase):
        if rva:
            at = pe.get_offset_from_rva(rva)
            data[at : at + size] = value
    return "#7"


def rename_export(data):
    symbol = pefile.PE(data=bytes(data)).DIRECTORY_ENTRY_EXPORT.symbols[0]
    return flip_last_letter(data, symbol.name_offset, symbol.name)


def move_import_table(data):
    pe = pefile.PE(data=bytes(data))
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]]
    at = entry.get_file_offset()
    data[at : at + 4] = (0x7FFF0000).to_bytes(4, "little")
    return "import table cannot be parsed"


def cut_short(data):
    del data[1024:]
    return "cannot read"


def main(argv):
    if len(argv) != 8:
        sys.exit(__doc__)
    dll, shared, wine, windres, expected_rc, arch, work = argv[1:]
    os.makedirs(work, exist_ok=True)
    imports = lambda path: [check_imports, path, shared, wine]
    link = lambda path: [check_dll, windres, path, expected_rc, arch]

    def run(command):
        done = subprocess.run(command, capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr

    failures = 0
    for check in (imports, link):
        status, output = run(check(dll))
        if status != 0:
            print(f"FAIL: the unspoilt {dll} does not pass {os.path.basename(check(dll)[0])}:\n{output}")
            failures += 1

    # name, spoiling (returns the words the failure must hold, or derives
    # them), the check that must catch it, the words it must print
    cases = [
        ("kernel32 import renamed", lambda d: rename_import("kernel32.dll", d), imports, "exports no {}"),
        ("shared.dll import renamed", lambda d: rename_import("shared.dll", d), imports, "exports no {}"),
        ("shared.dll import renamed, as linked", lambda d: rename_import("shared.dll", d), link,
         "imports from shared.dll"),
        ("kernel32 import by ordinal", lambda d: by_ordinal("kernel32.dll", d), imports,
         "imported by ordinal ({})"),
        ("shared.dll import by ordinal, as linked", lambda d: by_ordinal("shared.dll", d), link,
         "imports from shared.dll"),
        ("export renamed", rename_export, link, "exports: {}"),
        ("import table outside the file", move_import_table, imports, "{}"),
        ("import table outside the file, as linked", move_import_table, link, "import table cannot be parsed"),
        ("file cut short", cut_short, imports, "{}"),
        ("file cut short, as linked", cut_short, link, "{}"),
    ]
    for name, spoil, check, words in cases:
        data = bytearray(open(dll, "rb").read())
        detail = spoil(data)
        spoilt = os.path.join(work, "spoilt.dll")
        with open(spoilt, "wb") as out:
            out.write(data)
        status, output = run(check(spoilt))
        want = words.format(detail)
        if status == 0 or want not in output or spoilt not in output and "cannot" in want:
            print(f"FAIL: {name}: status {status}, wanted a failure saying '{want}'; it said:\n{output}")
            failures += 1
        else:
            print(f"ok: {name}: {output.strip().splitlines()[0]}")
    shutil.rmtree(work, ignore_errors=True)
    print(f"{len(cases) - failures} of {len(cases)} spoilt DLLs caught" if not failures else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
