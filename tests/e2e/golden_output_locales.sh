#!/usr/bin/env bash
# golden_output.sh once more for each of two locales of the environment, which the tool takes
# for its character type: C.UTF-8 (multi-byte characters) and de_DE.ISO-8859-1 (code page
# ISO 8859-1, decimal comma; generated here with localedef from the sources of package
# locales). The files must stay byte for byte the same. Exit 77 (skipped) when the Latin-1
# locale cannot be generated.
# Usage: golden_output_locales.sh BUILD_DIR GOLDEN_DIR
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
locales=$(mktemp -d)
trap 'rm -rf "$locales"' EXIT
localedef -i de_DE -f ISO-8859-1 "$locales/de_DE.ISO-8859-1" >/dev/null 2>&1 || true
if [ "$(LOCPATH=$locales LC_ALL=de_DE.ISO-8859-1 locale charmap 2>/dev/null)" != ISO-8859-1 ]; then
  echo "cannot generate de_DE.ISO-8859-1 here" >&2
  exit 77
fi
# LOCPATH replaces the system's locales: C.UTF-8 is built into the C library.
export LOCPATH=$locales
for locale in C.UTF-8 de_DE.ISO-8859-1; do
  echo "LC_ALL=$locale"
  LC_ALL=$locale bash "$here/golden_output.sh" "$@"
done
