#!/usr/bin/env bash
# Builds the interpreter and runs the demo job: an initialisation run that reads the pool file
# and runs examples/demo.zv, writing its transcript into build/demo/.
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target zorvant
mkdir -p build/demo
cp examples/demo.zv build/demo/
cd build/demo
../zorvant -i -n demo </dev/null
