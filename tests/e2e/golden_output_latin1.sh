#!/usr/bin/env bash
# golden_output.sh once more with the environment in a German Latin-1 locale
# (de_DE.ISO-8859-1: code page ISO 8859-1, decimal comma), which the tool takes for its
# character type: the files must stay byte for byte the same. Exit 77 (skipped) when the
# locale cannot be generated here (localedef and the sources of package locales).
# Usage: golden_output_latin1.sh BUILD_DIR GOLDEN_DIR
set -euo pipefail
locales=$(mktemp -d)
trap 'rm -rf "$locales"' EXIT
localedef -i de_DE -f ISO-8859-1 "$locales/de_DE.ISO-8859-1" >/dev/null 2>&1 || true
if [ "$(LOCPATH=$locales LC_ALL=de_DE.ISO-8859-1 locale charmap 2>/dev/null)" != ISO-8859-1 ]; then
  echo "cannot generate de_DE.ISO-8859-1 here" >&2
  exit 77
fi
export LOCPATH=$locales LC_ALL=de_DE.ISO-8859-1
bash "$(dirname "${BASH_SOURCE[0]}")/golden_output.sh" "$@"
