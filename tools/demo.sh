#!/usr/bin/env bash
# Builds the two programs, writes a demo savedata folder of careers and
# starts the selector there, as a player would.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DTELV_TESTS=OFF >/dev/null
cmake --build build-demo -j"$(nproc)" >/dev/null
folder=${1:-demo/savedata}
rm -rf "$folder"
mkdir -p "$folder"
build-demo/bin/career-builder demo "$folder"
cmake --install build-demo --prefix "$folder" >/dev/null
cd "$folder"
echo "Demo careers in $(pwd). Try: S, then 00 and 04."
exec ./TELVORA.EXE
