#!/usr/bin/env bash
# One entry for building, testing and running the system.
#   scripts/navi.sh test            build everything and run every test
#   scripts/navi.sh sanitize        the same under AddressSanitizer + UBSan (build-asan/)
#   scripts/navi.sh tsan            the threads' tests under ThreadSanitizer, shuffled (build-tsan/)
#   scripts/navi.sh run [CARD] [-- launcher options]
#                                   build everything, build the sample card, start the system
#   scripts/navi.sh format          reformat the sources;  format-check: fail when not formatted
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${NAVI_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

sources() {
  git ls-files -co --exclude-standard -- '*.cpp' '*.h' | grep -v -E '^(build[^/]*|third_party)/' || true
}

build() { # build DIR [cmake options...]
  local dir=$1; shift
  bash scripts/setup.sh
  # Release: the tests check the very build the benchmark figures come from.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# The sample card's map extract, fetched before the tests run (as CI does): which tests skip
# without it must never depend on which test ran first.
fetch_extract() {
  bash scripts/fetch_osm_extract.sh > /dev/null ||
    echo "navi: the OpenStreetMap extract could not be fetched (above): the sample card's map is" \
         "empty and the tests that need the extract skip"
}

cmd=${1:-test}; shift || true
case "$cmd" in
  format)
    sources | xargs -r clang-format -i ;;
  format-check)
    bash scripts/setup.sh
    bad=$(sources | xargs -r clang-format --dry-run 2>&1 | grep -o '^[^:]*:[0-9]*:[0-9]*: warning' | cut -d: -f1 | sort -u || true)
    if [ -n "$bad" ]; then echo "Not formatted with .clang-format:"; echo "$bad"; exit 1; fi
    # A catch-all would swallow the stand-in's thread kill: only the stand-in and its tests may.
    catchall=$(sources | grep -v -E '^(tests/)?port/' | xargs -r grep -n -E 'catch[[:space:]]*\([[:space:]]*\.\.\.[[:space:]]*\)' || true)
    if [ -n "$catchall" ]; then echo "catch (...) outside port/:"; echo "$catchall"; exit 1; fi ;;
  test)
    "$0" format-check
    build build
    fetch_extract
    ctest --test-dir build -j "$jobs" --output-on-failure ;;
  sanitize)
    build build-asan -DNAVI_SANITIZE=ON -DNAVI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fetch_extract
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan -j "$jobs" --output-on-failure ;;
  tsan)
    # The port, platform, customer stand-in, GPS intake (its hand-over), demo-drive and
    # end-to-end tests: the code that runs threads.
    bash scripts/setup.sh
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNAVI_TSAN=ON \
      -DNAVI_BENCHMARKS=OFF >/dev/null
    programs="port/port_tests platform/platform_tests host/customer/customer_standin_tests locate/locate_tests locate/demo/locate_demo_tests e2e/e2e_tests"
    targets=$(for p in $programs; do basename "$p"; done)
    # host/all and tools/all: the stand-in libraries and the card kit the end-to-end tests use.
    cmake --build build-tsan -j "$jobs" --target $targets host/all tools/all
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
    total=0
    for p in $programs; do
      out=$(cd "build-tsan/tests/$(dirname "$p")" && "./$(basename "$p")" --gtest_shuffle --gtest_brief=1 2>&1) \
        || { echo "$out"; echo "tsan: $p failed"; exit 1; }
      echo "$out"
      n=$(echo "$out" | sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p')
      total=$((total + ${n:-0}))
    done
    echo "tsan: $total passed, 0 failed" ;;
  run)
    # run [CARD] [-- launcher options]: options may come without a card.
    card=
    if [ $# -gt 0 ] && [ "$1" != "--" ]; then card=$1; shift; fi
    if [ "${1:-}" = "--" ]; then shift; fi
    build build
    if [ -z "$card" ]; then
      card=build/card
      bash build/tools/make_sample_card "$card"
    fi
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      # No display: run headless for a few seconds and keep every frame, and in the log every
      # sound clip.
      exec build/host/navi_launcher --card "$card" --backend headless --dump build/frames \
        --log build/run-log "$@"
    fi
    exec build/host/navi_launcher --card "$card" --backend sdl "$@" ;;
  *)
    echo "usage: scripts/navi.sh test|sanitize|tsan|run [CARD]|format|format-check" >&2; exit 2 ;;
esac
