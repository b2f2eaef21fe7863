#!/usr/bin/env bash
# Fails when the reader or the tool opens a file to read anywhere but
# src/base/regularfile, which refuses directories, FIFOs and devices and
# bounds sizes: a plain fopen or ifstream on a picture named by a book's
# source would hang on a FIFO or read a device without end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Calls that open a file to read (writing has base/outputfile, and
# std::ofstream is not matched).
pattern='(^|[^_a-z])(fopen|freopen|_wfopen|_fsopen|CreateFile[AW]?|OpenFile)[[:space:]]*\(|(^|[^a-z_])(std::)?(i?fstream|basic_ifstream)\b|(^|[^_a-z.>])open[[:space:]]*\([^)]*O_(RDONLY|RDWR)'

# Opens kept on purpose, each a file and a line's text:
# - the regular-file module itself;
# - the program's own file, mapped for its appended resources;
# - the settings store's folder, opened only to sync it, and its lock file.
allowed() {
  case "$1" in
    src/base/regularfile.cpp:*) return 0 ;;
    src/platform/emulation/resources.cpp:*'"/proc/self/exe"'*) return 0 ;;
    src/platform/emulation/registry.cpp:*O_DIRECTORY*) return 0 ;;
    src/platform/emulation/registry.cpp:*'".lock"'*) return 0 ;;
    src/platform/emulation/shell.cpp:*'"/dev/null"'*) return 0 ;;
  esac
  return 1
}

bad=0
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  file="${hit%%:*}"; rest="${hit#*:}"; text="${rest#*:}"
  # Comments do not open anything.
  case "$(printf '%s' "$text" | sed 's/^[[:space:]]*//')" in //*|\**) continue ;; esac
  if ! allowed "$file:$text"; then
    echo "file-read check: $hit"
    bad=1
  fi
done < <(grep -rnE --include='*.cpp' --include='*.h' --include='*.inc' "$pattern" src tools || true)

if [ "$bad" -ne 0 ]; then
  echo "file-read check: open files to read through base/regularfile (OpenRegularFile, ReadRegularFile)"
  exit 1
fi
echo "file-read check: every file is read through base/regularfile"
