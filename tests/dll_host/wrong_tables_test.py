#!/usr/bin/python3
"""The table checks must fail on a DLL whose tables are wrong.

Each case copies the built component, spoils one thing the loader reads (an
import's name or its DLL's, an import turned into one by ordinal, the export's
name, a second export, a table's place, the relocations stripped, the
DYNAMIC_BASE flag, the file cut short) and runs the check that must catch it,
which must fail with the words given. The unspoilt DLL must pass every check
first, so that a failure is the spoiling's and not the setting's. Last,
pe_tables.py must refuse, naming it, a path it cannot read.

usage: wrong_tables_test.py DLL SHARED_FOLDER WINE_FOLDER WINDRES STRIP EXPECTED_RC x86|x64 WORK
"""
import os
import shutil
import subprocess
import sys

import pefile

here = os.path.dirname(os.path.abspath(__file__))
check_imports = os.path.join(here, "check_imports")
check_relocatable = os.path.join(here, "check_relocatable")
check_dll = os.path.join(here, "..", "dialog", "check_dll")
pe_tables = os.path.join(here, "..", "pe_tables.py")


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


def overwrite_name(data, at, old, new):
    """Writes the shorter name `new` over `old` at file offset `at`."""
    assert bytes(data[at : at + len(old)]) == old and len(new) <= len(old)
    data[at : at + len(new) + 1] = new + b"\0"
    return new.decode()


def rename_dll(old, new, data):
    pe = pefile.PE(data=bytes(data))
    dll = next(d for d in pe.DIRECTORY_ENTRY_IMPORT if d.dll.decode().lower() == old)
    return overwrite_name(data, pe.get_offset_from_rva(dll.struct.Name), dll.dll, new.encode())


def import_instead(dll_name, new, data):
    """Makes the first named import of `dll_name` one of `new`, whatever the
    DLL imports today: a name entry written into the zero padding at the end
    of a section, which the section is then said to hold, and both of the
    import's thunks pointed at it."""
    pe = pefile.PE(data=bytes(data))
    function = first_import(pe, dll_name)
    entry = b"\0\0" + new.encode() + b"\0"  # no hint
    for section in pe.sections:
        used = (section.Misc_VirtualSize + 1) & ~1
        if section.SizeOfRawData >= used + len(entry):
            break
    else:
        raise LookupError("no section has room for another name")
    at = section.PointerToRawData + used
    assert not any(data[at : at + len(entry)])
    data[at : at + len(entry)] = entry
    size_at = section.get_field_absolute_offset("Misc_VirtualSize")
    data[size_at : size_at + 4] = (used + len(entry)).to_bytes(4, "little")
    size = 8 if pe.OPTIONAL_HEADER.Magic == 0x20B else 4
    # Both the lookup table and the address table, as a linker writes them.
    for rva in (function.thunk_rva, function.address - pe.OPTIONAL_HEADER.ImageBase):
        if rva:
            thunk = pe.get_offset_from_rva(rva)
            data[thunk : thunk + size] = (section.VirtualAddress + used).to_bytes(size, "little")
    return new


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


def second_export(data):
    """Counts one more function than the table names: an export by ordinal
    alone appears, pointing at what follows the address table."""
    table = pefile.PE(data=bytes(data)).DIRECTORY_ENTRY_EXPORT.struct
    at = table.get_field_absolute_offset("NumberOfFunctions")
    data[at : at + 4] = (table.NumberOfFunctions + 1).to_bytes(4, "little")
    return f"#{table.Base + table.NumberOfFunctions}"


def move_table(entry, data):
    pe = pefile.PE(data=bytes(data))
    at = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY[entry]].get_file_offset()
    data[at : at + 4] = (0x7FFF0000).to_bytes(4, "little")


def clear_dynamic_base(data):
    """What a link with --disable-reloc-section or --disable-dynamicbase gives
    a DLL (ld still writes its relocations)."""
    at = pefile.PE(data=bytes(data)).OPTIONAL_HEADER.get_field_absolute_offset("DllCharacteristics")
    data[at] &= ~0x40


def cut_short(data):
    del data[1024:]
    return "cannot read"


def main(argv):
    if len(argv) != 9:
        sys.exit(__doc__)
    dll, shared, wine, windres, strip, expected_rc, arch, work = argv[1:]
    os.makedirs(work, exist_ok=True)
    imports = lambda path: [check_imports, path, shared, wine]
    link = lambda path: [check_dll, windres, path, expected_rc, arch]
    relocatable = lambda path: [check_relocatable, path]

    def run(command):
        done = subprocess.run(command, capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr

    def strip_relocations(data):
        unstripped, stripped = os.path.join(work, "unstripped.dll"), os.path.join(work, "stripped.dll")
        with open(unstripped, "wb") as out:
            out.write(data)
        subprocess.run([strip, "-R", ".reloc", "-o", stripped, unstripped], check=True)
        data[:] = open(stripped, "rb").read()

    failures = 0
    for check in (imports, link, relocatable):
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
        ("msvcrt.dll renamed gdi32.dll, as linked", lambda d: rename_dll("msvcrt.dll", "gdi32.dll", d), link,
         "imports from {}"),
        ("a kernel32 import made AddVectoredContinueHandler, as linked",
         lambda d: import_instead("kernel32.dll", "AddVectoredContinueHandler", d), link, "imports {}"),
        ("export renamed", rename_export, link, "exports: {}"),
        ("a second export", second_export, link, "exports: foobar2000_get_interface {}"),
        ("import table outside the file", lambda d: move_table("IMAGE_DIRECTORY_ENTRY_IMPORT", d), imports,
         "import table cannot be parsed"),
        ("import table outside the file, as linked", lambda d: move_table("IMAGE_DIRECTORY_ENTRY_IMPORT", d), link,
         "import table cannot be parsed"),
        ("stripped with -R .reloc", strip_relocations, relocatable, "carries no base relocations"),
        ("DYNAMIC_BASE cleared", clear_dynamic_base, relocatable, "lacks the DYNAMIC_BASE characteristic"),
        ("relocation table outside the file", lambda d: move_table("IMAGE_DIRECTORY_ENTRY_BASERELOC", d),
         relocatable, "base relocation table cannot be parsed"),
        ("file cut short", cut_short, imports, "{}"),
        ("file cut short, as linked", cut_short, link, "{}"),
        ("file cut short, for the loader", cut_short, relocatable, "{}"),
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

    unreadable = [("a folder", work), ("a missing file", os.path.join(work, "missing.dll"))]
    for what, path in unreadable:
        for table in ("exports", "imports", "sections", "loader"):
            status, output = run([pe_tables, table, path])
            if status != 2 or f"{path}: cannot read it" not in output:
                print(f"FAIL: pe_tables.py {table} on {what}: status {status}, wanted 2 naming it; it said:\n{output}")
                failures += 1
    shutil.rmtree(work, ignore_errors=True)
    print(f"{len(cases)} spoilt DLLs caught, {len(unreadable)} unreadable paths refused" if not failures
          else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
