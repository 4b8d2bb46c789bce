#!/usr/bin/python3
"""The tables of a PE file that the loader reads, for the check scripts.

    pe_tables.py exports FILE    one exported name per line; "#N" for an export by ordinal alone
    pe_tables.py imports FILE    "dll function" per import; "dll #N" for one by ordinal
    pe_tables.py sections FILE   one section name per line
    pe_tables.py loader FILE     "dynamic_base 0|1" (the DLL characteristic) and
                                 "relocations N" (base relocations, padding aside)

The tables come from the file itself, through pefile, not from a tool's
listing, whose layout changes between versions. A file that cannot be read,
or a table that its header points to but that cannot be parsed, ends the
program with status 2 and the file's name: a check must never pass on an
empty table that only means "not read". Delay-loaded imports count as imports.

Runs under Debian's own Python, which python3-pefile serves.
"""
import sys

try:
    import pefile
except ImportError:
    print("pe_tables: python3-pefile is missing (scripts/setup installs it)", file=sys.stderr)
    sys.exit(2)


def fail(path, why):
    print(f"pe_tables: {path}: {why}", file=sys.stderr)
    sys.exit(2)


def load(path):
    # Read here, not by pefile: it turns some errors (a folder, no permission)
    # into a bare Exception.
    try:
        with open(path, "rb") as file:
            data = file.read()
    except OSError as error:
        fail(path, f"cannot read it ({error.strerror or error})")
    try:
        pe = pefile.PE(data=data, fast_load=True)
    except pefile.PEFormatError as error:
        fail(path, f"cannot read it as a PE file ({error})")
    pe.parse_data_directories(
        directories=[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"],
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"],
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"],
        ]
    )
    return pe


def declared(pe, entry):
    """Whether the header points to the table `entry`."""
    index = pefile.DIRECTORY_ENTRY[entry]
    directories = pe.OPTIONAL_HEADER.DATA_DIRECTORY
    return index < len(directories) and directories[index].VirtualAddress != 0


def text(path, raw):
    try:
        return raw.decode("ascii")
    except (AttributeError, UnicodeDecodeError):
        fail(path, f"a name in its tables is not ASCII: {raw!r}")


def exports(path, pe):
    table = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if table is None:
        if declared(pe, "IMAGE_DIRECTORY_ENTRY_EXPORT"):
            fail(path, "its export table cannot be parsed")
        return []
    return [text(path, s.name) if s.name is not None else f"#{s.ordinal}" for s in table.symbols]


def imports(path, pe):
    lines = []
    for attribute, entry in (
        ("DIRECTORY_ENTRY_IMPORT", "IMAGE_DIRECTORY_ENTRY_IMPORT"),
        ("DIRECTORY_ENTRY_DELAY_IMPORT", "IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"),
    ):
        table = getattr(pe, attribute, None)
        if table is None:
            if declared(pe, entry):
                fail(path, f"its {'delay-load ' if 'DELAY' in entry else ''}import table cannot be parsed")
            continue
        for dll in table:
            name = text(path, dll.dll)
            for function in dll.imports:
                if function.import_by_ordinal or function.name is None:
                    lines.append(f"{name} #{function.ordinal}")
                else:
                    lines.append(f"{name} {text(path, function.name)}")
    return lines


def sections(path, pe):
    # A name longer than eight bytes (mingw's ".debug_info", say) stands in
    # the COFF string table, after the symbols; the header holds "/offset".
    header = pe.FILE_HEADER
    strings = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
    names = []
    for section in pe.sections:
        name = section.Name.rstrip(b"\0")
        if name.startswith(b"/") and name[1:].isdigit():
            if header.PointerToSymbolTable == 0:
                fail(path, f"section {name!r} names a string table the file does not have")
            at = strings + int(name[1:])
            end = pe.__data__.find(b"\0", at)
            if end < 0 or at >= len(pe.__data__):
                fail(path, f"section {name!r} points outside the file")
            name = pe.__data__[at:end]
        names.append(text(path, name))
    return names


def loader(path, pe):
    table = getattr(pe, "DIRECTORY_ENTRY_BASERELOC", None)
    if table is None and declared(pe, "IMAGE_DIRECTORY_ENTRY_BASERELOC"):
        fail(path, "its base relocation table cannot be parsed")
    # Type 0 (IMAGE_REL_BASED_ABSOLUTE) only pads a block to 4 bytes.
    relocations = sum(1 for block in table or [] for entry in block.entries if entry.type != 0)
    dynamic_base = pe.OPTIONAL_HEADER.DllCharacteristics & 0x0040  # IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE
    return [f"dynamic_base {1 if dynamic_base else 0}", f"relocations {relocations}"]


def main(argv):
    tables = {"exports": exports, "imports": imports, "sections": sections, "loader": loader}
    if len(argv) != 3 or argv[1] not in tables:
        sys.exit("usage: pe_tables.py exports|imports|sections|loader FILE")
    path = argv[2]
    for line in tables[argv[1]](path, load(path)):
        print(line)


if __name__ == "__main__":
    main(sys.argv)
