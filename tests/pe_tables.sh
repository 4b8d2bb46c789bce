# The export and import tables of a PE file, as objdump -p shows them; for
# the check scripts to source. Both take the objdump of the file's toolchain.

# One exported name per line.
pe_exports() {
  "$1" -p "$2" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p'
}

# "dll function" per import, the DLL's name as the file writes it; an import
# by ordinal is "dll #ordinal". Fails when objdump cannot read the file.
pe_imports() {
  headers=$("$1" -p "$2") || return 1
  printf '%s\n' "$headers" | awk '
    /DLL Name:/ { dll = $3; next }
    /^[[:space:]]*$/ { dll = ""; next }
    dll != "" && $1 ~ /^[0-9a-f]+$/ && NF >= 3 { print dll " " $3 }
    dll != "" && /<none>/ { print dll " #" $NF }'
}
