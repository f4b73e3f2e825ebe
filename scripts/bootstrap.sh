#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are installed.
# As root it installs what is missing; otherwise it names exactly what to install.
#
#   scripts/bootstrap.sh run          what building and running the two programs needs (make run)
#   scripts/bootstrap.sh [test]       that and what the tests, fuzzers, benchmarks and package add (make test)
#   scripts/bootstrap.sh --list WHICH prints the packages of a list, one a line
set -euo pipefail

# Building and running claimwright and claimwright-tool.
run_packages=(
  g++ cmake make pkg-config
  libncurses-dev          # terminal backend (ncursesw)
  zlib1g-dev              # CRC-32 of the index pages
  libcups2-dev            # printing through the system's print spooler
  libcli11-dev            # claimwright-tool: command line
  nlohmann-json3-dev      # claimwright-tool: JSON export
  libcsv-dev              # claimwright-tool: CSV reading and writing (RFC 4180)
  libpq-dev libssl-dev    # claimwright-tool publish: PostgreSQL client, SHA-256 digests
  libcairo2-dev fonts-dejavu-core  # reports as PDF (printer and claimwright-tool), monospaced font
  libxlsxwriter-dev libzip-dev libexpat1-dev  # claimwright-tool: xlsx workbooks written and read
  libarchive-dev libzstd-dev libssl-dev # claimwright-tool: backups (tar with zstd) and their SHA-256 manifest
  libpango1.0-dev         # claimwright-tool: the estimate document (Pango on cairo, DejaVu Sans)
)

# What the tests, the fuzz targets, the benchmarks and the Debian package add.
test_packages=(
  libgtest-dev            # unit and screen tests
  libvterm-dev            # end-to-end tests read the real terminal output back
  python3 python3-dbfread # interoperability tests of the table files
  python3-dbf             # another program writing the tables (interoperability tests)
  gdal-bin                # a third reader of the tables (interoperability tests)
  tmux                    # end-to-end tests of resize
  cups cups-client        # the tests' private print spooler (cupsd, lpadmin, lpstat, lpoptions)
  python3-openpyxl libreoffice-calc-nogui     # tests read the workbooks back, and save price lists as spreadsheets do
  postgresql              # the tests' private database server (initdb, postgres, psql)
  zstd                    # tests read the backups back with tar --zstd
  poppler-utils           # tests read the PDFs back with pdftotext
  man-db                  # tests lay out the installed man pages
  libsqlite3-dev libshp-dev # peers of the engine benchmark (bench/peer_bench.cpp) only
  dpkg-dev fakeroot lintian # make package: library dependencies of the package, and its check
)

which=test
case "${1:-test}" in
  run) which=run ;;
  test) which=test ;;
  --list)
    case "${2:-}" in
      run) printf '%s\n' "${run_packages[@]}" ;;
      test) printf '%s\n' "${run_packages[@]}" "${test_packages[@]}" ;;
      *) echo "usage: $0 --list run|test" >&2; exit 2 ;;
    esac
    exit 0 ;;
  *) echo "usage: $0 [run|test|--list run|test]" >&2; exit 2 ;;
esac

packages=("${run_packages[@]}")
if [ "$which" = test ]; then packages+=("${test_packages[@]}"); fi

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
