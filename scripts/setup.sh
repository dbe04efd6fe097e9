#!/usr/bin/env bash
# Installs everything the builds and tests need on a fresh Debian 12 machine.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
need=(cmake ninja-build g++ pkg-config googletest libgtest-dev libbenchmark-dev libpugixml-dev libxslt1-dev
      mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
      wine wine64 xvfb xdotool x11-utils imagemagick msitools wixl python3 chromium
      clang libclang-rt-14-dev ansible)
missing=()
for p in "${need[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  missing+=(wine32:i386)
elif ! dpkg -s wine32:i386 >/dev/null 2>&1; then
  missing+=(wine32:i386)
fi
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
