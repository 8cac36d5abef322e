#!/usr/bin/env bash
# Installs what the build needs, when it is missing: a C++20 compiler, CMake, GoogleTest and
# Google Benchmark; libpng and Xlib are optional extras, and so are FreeType, which the fill
# benchmark links (to compare our filling with its monochrome rasterizer) and the outline-font
# checks render with, Xvfb (a virtual X server), in which the display tests draw into a real
# window, and the outline-font chain: libpotrace, fontmake, fontTools, FontForge's Python
# module and headless Chromium. Uses Debian's packages.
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
# The outline fonts: the tracer zvread links, the font compiler (with fontTools and
# ttfautohint), FontForge's module and a headless browser, which the checks use.
[ -f /usr/include/potracelib.h ] || need+=(libpotrace-dev)
[ -x /usr/bin/fontmake ] || need+=(fontmake)
/usr/bin/python3 -c 'import fontTools' 2>/dev/null || need+=(python3-fonttools)
/usr/bin/python3 -c 'import fontforge' 2>/dev/null || need+=(python3-fontforge)
command -v chromium-headless-shell >/dev/null || command -v chromium >/dev/null ||
  need+=(chromium-headless-shell)
[ ${#need[@]} -eq 0 ] && exit 0
if ! command -v apt-get >/dev/null; then
  echo "deps: please install: ${need[*]}" >&2
  exit 0
fi
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
# The optional packages may be unavailable; the build works without them, so when the whole
# list cannot be installed, the required ones are, and then each other one on its own.
if ! $sudo apt-get install -y -qq "${need[@]}"; then
  $sudo apt-get install -y -qq g++ cmake libgtest-dev libbenchmark-dev
  for p in "${need[@]}"; do $sudo apt-get install -y -qq "$p" || echo "deps: $p is not available" >&2; done
fi
