#!/usr/bin/env bash
# Installs what the build needs, when it is missing: a C++20 compiler, CMake, GoogleTest and
# Google Benchmark; libpng and Xlib are optional extras, and so are FreeType, which only the
# fill benchmark links (to compare our filling with its monochrome rasterizer), and Xvfb (a
# virtual X server), in which the display tests draw into a real window. Uses Debian's packages.
# With the argument "fuzz" also clang with its libFuzzer and sanitizer run-times, which only the
# fuzz targets (fuzz/run.sh) need; the normal build never does.
set -eu
need=()
if [ "${1:-}" = fuzz ]; then
  command -v clang++ >/dev/null || need+=(clang)
  compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
    need+=(libclang-rt-dev)
fi
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/png.h ] || need+=(libpng-dev)
[ -f /usr/include/X11/Xlib.h ] || need+=(libx11-dev)
[ -f /usr/include/freetype2/ft2build.h ] || need+=(libfreetype-dev)
command -v Xvfb >/dev/null || need+=(xvfb)
[ ${#need[@]} -eq 0 ] && exit 0
if ! command -v apt-get >/dev/null; then
  echo "deps: please install: ${need[*]}" >&2
  exit 0
fi
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
# The optional libraries may be unavailable; the build works without them.
$sudo apt-get install -y -qq "${need[@]}" || $sudo apt-get install -y -qq g++ cmake libgtest-dev libbenchmark-dev
