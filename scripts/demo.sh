#!/usr/bin/env bash
# Builds the interpreter and runs the demo job end to end in build/demo/: an initialisation run
# reads examples/base.zv and dumps the memory image base.bas; a normal run loads it and runs
# examples/demo.zv. The transcripts are build/demo/base.log and build/demo/demo.log.
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target zorvant
rm -rf build/demo && mkdir -p build/demo
cp examples/base.zv examples/demo.zv build/demo/
cd build/demo
../zorvant -i -n base </dev/null
../zorvant -n '&base' demo </dev/null
