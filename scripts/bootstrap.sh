#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are installed.
# As root it installs what is missing; otherwise it names exactly what to install.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libncurses-dev          # terminal backend (ncursesw)
  libgtest-dev            # unit and screen tests
  libvterm-dev            # end-to-end tests read the real terminal output back
  zlib1g-dev              # CRC-32 of the index pages
  python3 python3-dbfread # interoperability tests of the table files
  python3-dbf             # another program writing the tables (interoperability tests)
  gdal-bin                # a third reader of the tables (interoperability tests)
  tmux                    # end-to-end tests of resize
  libcups2-dev            # printing through the system's print spooler
  cups cups-client        # the tests' private print spooler (cupsd, lpadmin, lpstat)
  libcli11-dev            # claimwright-tool: command line
  nlohmann-json3-dev      # claimwright-tool: JSON export
  libcsv-dev              # claimwright-tool: CSV reading and writing (RFC 4180)
  libcairo2-dev fonts-dejavu-core  # claimwright-tool: reports as PDF, monospaced font
  poppler-utils           # tests read the PDFs back with pdftotext
  man-db                  # tests lay out the installed man pages
  libsqlite3-dev libshp-dev # peers of the engine benchmark (bench/peer_bench.cpp) only
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  fi
else
  echo "bootstrap: missing Debian packages: ${missing[*]}" >&2
  echo "bootstrap: install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
