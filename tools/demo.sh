#!/usr/bin/env bash
# Builds the two programs, writes a demo savedata folder of careers and
# starts the selector there, as a player would.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DTELV_TESTS=OFF >/dev/null
cmake --build build-demo -j"$(nproc)" >/dev/null
folder=${1:-demo/savedata}
# Only a folder this script made is wiped for a fresh demo: a folder given by
# mistake (a real savedata folder) is left alone.
if [ -e "$folder" ]; then
  if [ ! -f "$folder/.telvora-demo" ]; then
    echo "$folder exists and is not a demo folder made by this script; choose another." >&2
    exit 1
  fi
  rm -rf "$folder"
fi
mkdir -p "$folder"
touch "$folder/.telvora-demo"
build-demo/bin/career-builder demo "$folder"
cmake --install build-demo --prefix "$folder" >/dev/null
cd "$folder"
echo "Demo careers in $(pwd). Try: S, then 00 and 04."
exec ./TELVORA.EXE
