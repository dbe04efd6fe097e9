#!/usr/bin/env bash
# Everything a Wine prefix holds that a run could change, as text files that two states
# compare with diff:
#   prefix-state.sh PREFIX DESCRIPTION OUTDIR [SKIP ...]
# OUTDIR receives
#   inventory.txt   the planter's inventory of DESCRIPTION (tools/inventory.sh): every item,
#                   products, services (with their state), processes and devices among them
#   HKLM.reg HKCU.reg HKU.reg
#                   `reg export` of the three roots (UTF-8 here), the 64-bit view holding the
#                   32-bit one; the services' configuration is the registry's Services key.
#                   Left out: the display adapters Wine's desktop writes for itself under
#                   HKLM\System\CurrentControlSet\Control\Video\{GUID} (a new one each time a
#                   process opens the desktop, measured under Wine 8), nothing a run names
#   files.txt       every file under drive_c: its sha256, size and path, and every folder
#                   (the driver store and the published INFs among them)
# SKIP names a path below drive_c (Linux form, relative: users/me/Temp/x.log) left out of
# files.txt with everything under it: the run's results folder, the log. The caller's
# WINEPREFIX and DISPLAY are not needed: the prefix's own are used.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(realpath "${1:?usage: prefix-state.sh PREFIX DESCRIPTION OUTDIR [SKIP ...]}")
desc=${2:?description}
out=$(realpath -m "${3:?output folder}")
shift 3
mkdir -p "$out"
"$here/inventory.sh" "$prefix" "$desc" >"$out/inventory.txt"
for root in HKLM HKCU HKU; do
  rm -f "$out/$root.utf16"
  "$here/wine-env.sh" run "$prefix" reg export "$root" "Z:$(echo "$out/$root.utf16" | tr / '\\')" /y >/dev/null 2>&1 ||
    { echo "prefix-state.sh: reg export $root failed" >&2; exit 1; }
  iconv -f UTF-16 -t UTF-8 "$out/$root.utf16" | tr -d '\r' |
    awk '/^\[/ { skip = ($0 ~ /^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\\{[0-9a-fA-F-]+\}/) }
         !skip' >"$out/$root.reg"
  rm -f "$out/$root.utf16"
done
skip=()
for path in "$@"; do skip+=(-path "./${path%/}" -prune -o); done
(
  cd "$prefix/drive_c"
  find . "${skip[@]}" -type d -printf 'folder %p\n' | LC_ALL=C sort
  find . "${skip[@]}" -type f -print0 | LC_ALL=C sort -z | xargs -0 -r -n 200 -P 4 sha256sum -- |
    LC_ALL=C sort -k 2 | while read -r sum path; do
      printf '%s %s %s\n' "$sum" "$(stat -c %s -- "$path")" "$path"
    done
) >"$out/files.txt"
