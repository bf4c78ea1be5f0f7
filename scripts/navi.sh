#!/usr/bin/env bash
# One entry for building, testing and running the system.
#   scripts/navi.sh test            the layer check, build everything and run every test
#   scripts/navi.sh sanitize        the same under AddressSanitizer + UBSan (build-asan/)
#   scripts/navi.sh tsan            the threads' tests under ThreadSanitizer, shuffled (build-tsan/)
#   scripts/navi.sh fuzz [NAME] [SECONDS]
#                                   the libFuzzer targets (all, or NAME), SECONDS each (60)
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
    python3 scripts/check_layers.py
    build build
    fetch_extract
    ctest --test-dir build -j "$jobs" --output-on-failure ;;
  sanitize)
    build build-asan -DNAVI_SANITIZE=ON -DNAVI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fetch_extract
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan -j "$jobs" --output-on-failure ;;
  tsan)
    # The port, platform, customer stand-in, GPS intake (its hand-over), sensor entry, demo-drive and
    # end-to-end tests: the code that runs threads.
    bash scripts/setup.sh
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNAVI_TSAN=ON \
      -DNAVI_BENCHMARKS=OFF >/dev/null
    programs="port/port_tests platform/platform_tests host/customer/customer_standin_tests app/gps/app_gps_tests locate/engine/locate_engine_tests locate/demo/locate_demo_tests e2e/e2e_tests"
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
  fuzz)
    # fuzz [NAME] [SECONDS]: clang with ASan + UBSan into build-fuzz/, seeds from the kit and
    # the sample card, NAVI_FUZZ_PARALLEL targets at a time (the build jobs), corpora kept.
    name=all secs=60
    if [ $# -gt 0 ] && ! [[ $1 =~ ^[0-9]+$ ]]; then name=$1; shift; fi
    if [ $# -gt 0 ]; then secs=$1; fi
    bash scripts/setup.sh
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DNAVI_SANITIZE=ON -DNAVI_FUZZ=ON -DNAVI_BENCHMARKS=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs" --target fuzz_targets
    # The sample card from the Release build's kit (built already when the tests ran).
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j "$jobs" --target tools/all host/all >/dev/null
    bash build/tools/make_sample_card build-fuzz/card >/dev/null 2>&1 ||
      echo "fuzz: the sample card could not be built; seeds from the kit's writers only"
    targets=$(awk -v n="$name" '$1 == n || n == "all" {print $1}' build-fuzz/fuzz_targets.txt)
    [ -n "$targets" ] || { echo "fuzz: no target $name" >&2; exit 2; }
    parallel=${NAVI_FUZZ_PARALLEL:-$jobs}
    mkdir -p build-fuzz/fuzz; rm -f build-fuzz/fuzz/failed.*
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    fuzz_one() { # fuzz_one NAME: seeds, a run of $secs s, findings with their reproduce command
      local t=$1 d="build-fuzz/fuzz/$1" bin
      bin=$(awk -v n="$t" '$1 == n {print $2}' build-fuzz/fuzz_targets.txt)
      rm -rf "$d/seeds"; mkdir -p "$d/corpus" "$d/findings"
      "$bin" --write-seeds "$d/seeds" build-fuzz/card >"$d/log" 2>&1 || { cat "$d/log"; return 1; }
      "$bin" -max_total_time="$secs" -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$d/findings/" "$d/corpus" "$d/seeds" >>"$d/log" 2>&1 || true
      local runs found
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$d/log" | tail -1)
      found=$(find "$d/findings" -type f ! -name '*.txt' -newer "$d/seeds" | sort)
      if [ -n "$found" ]; then
        for f in $found; do
          echo "$bin $f" > "$f.txt"
          echo "fuzz: $t FOUND $(basename "$f"); reproduce: $bin $f"
        done
        grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$d/log" || true
        return 1
      fi
      if [ "${runs:-0}" -eq 0 ]; then cat "$d/log"; echo "fuzz: $t ran no input"; return 1; fi
      echo "fuzz: $t ran $runs inputs in ${secs} s, nothing found"
    }
    failed=0 running=0
    for t in $targets; do
      fuzz_one "$t" || echo "$t" >> build-fuzz/fuzz/failed.$$ &
      running=$((running + 1))
      if [ "$running" -ge "$parallel" ]; then wait -n || true; running=$((running - 1)); fi
    done
    wait
    if [ -s "build-fuzz/fuzz/failed.$$" ]; then
      echo "fuzz: findings in $(tr '\n' ' ' < "build-fuzz/fuzz/failed.$$")(files under build-fuzz/fuzz/NAME/findings/)"
      rm -f "build-fuzz/fuzz/failed.$$"; exit 1
    fi
    echo "fuzz: $(echo "$targets" | wc -w) targets, nothing found" ;;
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
      # sound clip; a tap (which waits for the start-up to be through) takes the start-up
      # notice away, so the frames end on the main map.
      rm -rf build/frames
      exec build/host/navi_launcher --card "$card" --backend headless --dump build/frames \
        --log build/run-log --tap 400,240@500 --quit-after 9000 "$@"
    fi
    exec build/host/navi_launcher --card "$card" --backend sdl "$@" ;;
  *)
    echo "usage: scripts/navi.sh test|sanitize|tsan|fuzz [NAME] [SECONDS]|run [CARD]|format|format-check" >&2; exit 2 ;;
esac
