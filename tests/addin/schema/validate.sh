#!/usr/bin/env bash
# Validates the ribbon document against Office's custom UI schema:
#   validate.sh WINE RIBBON_DUMP_EXE SCHEMA OUTPUT_XML
set -euo pipefail
wine=$1 dump=$2 schema=$3 out=$4
rm -f "$out"
# Wine sees the Unix file system as drive Z:.
"$wine" "$dump" "Z:${out//\//\\}"
[ -s "$out" ] || { echo "no document written to $out" >&2; exit 1; }
xmllint --noout --schema "$schema" "$out"
