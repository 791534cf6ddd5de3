#!/usr/bin/env bash
# Validates the ribbon document against Office's custom UI schema:
#   validate.sh WINE RIBBON_DUMP_EXE SCHEMA OUTPUT_XML
# Exits with 77 (skipped) when the schema is not there.
set -euo pipefail
wine=$1 dump=$2 schema=$3 out=$4
if [ ! -f "$schema" ]; then
    echo "skipped: Office's custom UI schema is not at $schema, so the ribbon document is not validated" \
         "(the schema is read from the shared schemas folder beside the checkout, or from the file that" \
         "the CMake variable VX_RIBBON_SCHEMA names)"
    exit 77
fi
rm -f "$out"
# Wine sees the Unix file system as drive Z:.
"$wine" "$dump" "Z:${out//\//\\}"
[ -s "$out" ] || { echo "no document written to $out" >&2; exit 1; }
xmllint --noout --schema "$schema" "$out"
