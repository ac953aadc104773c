#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config python3 openssl
          libgtest-dev libgmock-dev libbenchmark-dev
          zlib1g-dev libsqlite3-dev libjsoncpp-dev libminizip-dev libcurl4-openssl-dev
          libfreetype-dev libpng-dev fonts-wqy-zenhei libsdl2-dev
          sqlite3)
# Further packages, one list per part that needs them (a package a line).
here=$(dirname "$0")
for list in "$here"/deps/*.txt; do
  [ -e "$list" ] || continue
  while read -r p _; do
    [ -n "$p" ] && [ "${p#\#}" = "$p" ] && packages+=("$p")
  done < "$list"
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
