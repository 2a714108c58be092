#!/usr/bin/env bash
# Fetches the Debian packages that ship the real media files the tests
# convert, and unpacks each (dpkg -x, never installed) into a cache folder
# outside the repository:
#   ${OMBREL_REAL_MEDIA_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ombrel/real-media}
# Does nothing when every package is unpacked there already. A package that
# cannot be fetched is reported and left out; the tests that need its files
# skip. Always exits 0 unless the folder cannot be made.
set -euo pipefail

packages=(
  forensics-samples-files                    # a phone clip; one clip as AVI, MP4 and MPEG
  golang-github-gabriel-vasile-mimetype-dev  # short clips in eleven containers
  devede                                     # DVD MPEG-2 clips, 4:3 and 16:9
)

folder="${OMBREL_REAL_MEDIA_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ombrel/real-media}"
stamps="$folder/.unpacked"
downloads="$folder/.downloads"

missing=()
for package in "${packages[@]}"; do
  [ -e "$stamps/$package" ] || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "fetch_real_media: all packages unpacked in $folder"
  exit 0
fi

mkdir -p "$stamps" "$downloads"

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  as_root=(false)  # no way to refresh the package lists
fi

updated=no
# Refreshes the package lists once, when a download failed.
update_lists() {
  [ "$updated" = no ] || return 1
  updated=yes
  echo "fetch_real_media: refreshing the package lists"
  "${as_root[@]}" apt-get update -qq
}

download() {
  (cd "$downloads" && apt-get download -qq "$1") >/dev/null 2>&1
}

for package in "${missing[@]}"; do
  rm -f "$downloads/${package}"_*.deb
  if ! download "$package" && ! { update_lists && download "$package"; }; then
    echo "fetch_real_media: cannot fetch $package; the tests of its files will skip"
    continue
  fi
  unpacked=yes
  for deb in "$downloads/${package}"_*.deb; do
    dpkg -x "$deb" "$folder" || unpacked=no
  done
  rm -f "$downloads/${package}"_*.deb
  if [ "$unpacked" = no ]; then
    echo "fetch_real_media: cannot unpack $package; the tests of its files will skip"
    continue
  fi
  touch "$stamps/$package"
  echo "fetch_real_media: unpacked $package in $folder"
done
