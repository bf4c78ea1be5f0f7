#!/usr/bin/env bash
# One entry for building, testing and running the system.
#   scripts/navi.sh test            the layer check, build everything and run every test
#   scripts/navi.sh sanitize        the unit and reader tests and the drive table under
#                                   AddressSanitizer + UBSan, built by clang (build-asan/)
#   scripts/navi.sh tsan            the tests that start threads under ThreadSanitizer,
#                                   shuffled and run twice (build-tsan/)
#   scripts/navi.sh fuzz [NAME] [SECONDS]
#                                   the libFuzzer targets (all, or NAME), SECONDS each (60)
#                                   after the replay of their seeds and corpus
#                                   (its steps: fuzz-build, fuzz-seeds [NAME], then the runs;
#                                   fuzz-reach [NAME] prints the targets' reach figures)
#   scripts/navi.sh run [CARD] [-- launcher options]
#                                   build everything, build the sample card, start the system
#   scripts/navi.sh screenshots     build everything and take the pages' pictures (docs/img/)
#                                   from headless runs on the kit's cards
#   scripts/navi.sh format          reformat the sources;  format-check: fail when not formatted
#   scripts/navi.sh gcc-build       compile the whole tree by GCC, not run (build-gcc/)
# The steps of those, one at a time (CI times each): build and check (the tests of a built tree),
# sanitize-build and sanitize-check, tsan-build and tsan-check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${NAVI_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Clones in other folders share the compiler cache: it hashes the paths under this folder as
# relative ones, and the compiler records every path relative to the build folder (CMakeLists.txt).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# A miss compiles without a preprocessor run first: the compiler's dependency list (-MD) stands in
# for the preprocessed text (the cache's depend mode); a clone's hits are direct ones already.
export CCACHE_DEPEND=${CCACHE_DEPEND:-true}

sources() {
  git ls-files -co --exclude-standard -- '*.cpp' '*.h' | grep -v -E '^(build[^/]*|third_party)/' || true
}

# configure DIR [-DNAME=VALUE...]: CMake's configure of a Ninja tree, skipped when the tree is
# configured and its cache holds every value given (a configure took seconds, and each step ran
# one or two); the build runs it again by itself when a CMakeLists.txt changed. Warnings are
# errors in every tree this script builds (a plain CMake build leaves them warnings).
configure() {
  local dir=$1 opt name value current=0; shift
  set -- "$@" -DNAVI_WERROR=ON
  if [ -f "$dir/build.ninja" ] && [ -f "$dir/CMakeCache.txt" ]; then
    current=1
    for opt in "$@"; do
      name=${opt#-D} value=${opt#*=}
      name=${name%%=*}
      name=${name%%:*}
      awk -v n="$name" -v v="$value" '
        { i = index($0, "="); k = substr($0, 1, i - 1); sub(/:.*/, "", k) }
        i > 0 && k == n && substr($0, i + 1) == v { found = 1 }
        END { exit !found }' "$dir/CMakeCache.txt" || { current=0; break; }
    done
  fi
  [ "$current" = 1 ] || cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

build() { # build DIR [cmake options...]
  local dir=$1; shift
  bash scripts/setup.sh
  # Release: the tests check the very build the benchmark figures come from. By clang, as the
  # sanitizer trees, its test files at -O0 (CMakeLists.txt): a cold build took less compile CPU.
  clang_configure "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$dir" -j "$jobs"
}

# The sanitizer builds take the sample card the Release build's uninstrumented kit makes (the
# same card in a fraction of the time): that kit is built first.
release_kit() {
  bash scripts/setup.sh
  mkdir -p build
  # Steps beside each other (CI) may each ask for it: one build of the tree at a time.
  {
    flock 9
    clang_configure build -DCMAKE_BUILD_TYPE=Release
    cmake --build build -j "$jobs" --target tools/all
  } 9> build/.kit-lock
}

# clang_configure DIR [cmake options...]: configure as configure does, by clang; a tree GCC
# configured is configured afresh.
clang_configure() {
  local dir=$1
  if [ -f "$dir/CMakeCache.txt" ] &&
     ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  CC=clang CXX=clang++ configure "$@"
}
# gcc_configure DIR [cmake options...]: the same by GCC, Debian's default compiler; a tree clang
# configured is configured afresh.
gcc_configure() {
  local dir=$1
  if [ -f "$dir/CMakeCache.txt" ] &&
     grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  CC=gcc CXX=g++ configure "$@"
}

# asan_configure DIR ON|OFF: an AddressSanitizer + UBSan tree by clang (it compiled this build in
# half GCC's time, its programs ran the tests in four fifths, and libFuzzer is clang's), with the
# fuzz targets or without. The tests' tree (build-asan/) has no fuzzer coverage, which cost its
# tests a fifth of their CPU; the fuzz targets have a tree of their own (build-fuzz/), the
# coverage in the system's code.
asan_configure() {
  local dir=$1 fuzz=$2
  release_kit
  clang_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNAVI_SANITIZE=ON -DNAVI_FUZZ="$fuzz" -DNAVI_BENCHMARKS=OFF \
    -DNAVI_CARD_KIT="$root/build/tools/make_sample_card"
}

# The ten slowest tests of a ctest run (its output and its LastTest.log): a test run as a process
# of its own by ctest's time, a test of a suite's process (SUITE.*) by GoogleTest's.
slowest() {
  echo "The ten slowest tests:"
  {
    sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*[^*]\) .* \([0-9.]*\) sec$/\2 \1/p' "$1"
    sed -n 's/^\[ *\(OK\|FAILED\|SKIPPED\) *\] \([^ ]*\) (\([0-9]*\) ms)$/\3 \2/p' "$2" |
      awk '{ printf "%.3f %s\n", $1 / 1000, $2 }'
  } | sort -k2,2 -k1,1rn | awk '$2 != last { print; last = $2 }' | sort -rn |
    awk 'NR <= 10 { printf "  %8.2f s  %s\n", $1, $2 }'
}

# What a suite's process hides from ctest's summary (LastTest.log): its skipped tests, its failed
# ones, and a test that started and never ended (a crash or the time limit ended the process).
suite_report() {
  awk '/^Output:$/ { out = 1; run = ""; next }
       /^<end of output>$/ { if (run != "") ended[++n] = run; out = 0; next }
       !out { next }
       /^\[ RUN      \] / { run = $4; next }
       run == "" { next }
       /^\[  SKIPPED \] / { skipped[++s] = run }
       /^\[  FAILED  \] / { failed[++f] = run }
       /^\[ *(OK|SKIPPED|FAILED) *\] / { run = "" }
       END {
         if (s) { print "Skipped tests:"; for (i = 1; i <= s; ++i) print "  " skipped[i] }
         if (f) { print "Failed tests:"; for (i = 1; i <= f; ++i) print "  " failed[i] }
         if (n) { print "Tests that never ended (a crash or the time limit; output above):"
                  for (i = 1; i <= n; ++i) print "  " ended[i] }
       }' "$1"
}

# check DIR [ctest options...]: the tests of a built tree, the sample card's map extract first.
# The tests run a suite a process, a long test (tests/test_costs.txt) a process of its own
# (NAVI_TEST_GROUPS, cmake/navi_ctest.cmake).
check() {
  local dir=$1 rc=0; shift
  fetch_extract
  NAVI_TEST_GROUPS=${NAVI_TEST_GROUPS-1} ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" |
    tee "$dir/ctest-output.log" || rc=$?
  suite_report "$dir/Testing/Temporary/LastTest.log"
  slowest "$dir/ctest-output.log" "$dir/Testing/Temporary/LastTest.log"
  return $rc
}

# check_spare DIR [ctest options...]: the tests with a job more than the cores, for the tests
# that mostly wait (tests/waiting_tests.txt): every other test holds one of `jobs` cores
# (cmake/navi_ctest.cmake), so only those take the spare job.
check_spare() {
  local dir=$1; shift
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpus": [{"id": "0", "slots": %d}]}]}\n' \
    "$jobs" > "$dir/cores.json"
  check "$dir" -j $((jobs + 1)) --resource-spec-file "$root/$dir/cores.json" "$@"
}
# The unit and reader tests' short suites a program a process, as in the sanitizer step. glibc's
# allocator keeps freed memory for the next block instead of giving it back to the kernel and
# faulting it in again (each fault a call to the hypervisor here); what the tests check is the same.
check_release() {
  MALLOC_MMAP_THRESHOLD_=33554432 MALLOC_TRIM_THRESHOLD_=268435456 MALLOC_TOP_PAD_=16777216 \
    NAVI_TEST_GROUPS=${NAVI_TEST_GROUPS-program} check_spare build
}

# The test programs that start threads, by their folder under tests/: the port and its threads,
# the platform layer, the customer stand-in (GPS reader), the GPS intake's hand-over and sensor
# entry, the demo drive, the prompt admission's clock thread and the speech stand-in's eSpeak NG
# (guidance), the card monitor and entry (app), the script fixture's program thread
# (app/screens), the pool, unit cache and picture store (mapdb), the POI search's cancel and
# close from a second thread (search/index), the junction pictures' decoding thread (hmi), the
# recogniser's states side by side (hwr), the traffic download thread and the network library's
# SMS lock (services) and the end-to-end tests (among them the 3D cube, drawn by llvmpipe's
# threads).
tsan_programs="port/port_tests platform/platform_tests host/customer/customer_standin_tests
  app/gps/app_gps_tests locate/engine/locate_engine_tests locate/demo/locate_demo_tests
  guidance/voice_tests app/app_tests app/screens/app_screen_tests mapdb/mapdb_tests
  search/index/search_index_tests hmi/hmi_tests hmi/screens/map/hmi_map_screen_tests
  hwr/hwr_tests services/services_tests e2e/e2e_tests"
# Gtest filters: of the map database and the screens only the tests that start threads (the rest run on one
# thread, under ASan + UBSan; a test added there that starts threads joins this list, and its
# file the program's TSAN_FILES); of the voice tests all but the kit's sample voice, which runs
# the kit's program (two minutes here); of the GPS intake's all but the clock's every-day check, a
# million dates on one thread (7 of the program's 9 s in its two runs here). Of the end-to-end
# tests, each of which starts the whole
# program afresh, the rule of docs/testing.md: per thread of the system and of its stand-ins the
# cheapest test that starts it, and the test of its stop in mid-work where one exists (the table
# there says which test covers which thread); a new end-to-end test joins only with a new thread.
declare -A tsan_filter=(
  [e2e/e2e_tests]="SystemInitEndToEnd.PictureThreadLivesFromStartUpToShutDown:VksEndToEnd.ACallEndedAfterConnectingFetchesTheGuideAndPlansItsRoute:DriveEndToEnd.TheNextManeuverBoxShowsUntilThePictureIsThere:SimulationEndToEnd.TheSpeedStepsGreyAtTheEndsPauseAndStopReturnsTheMap:VoiceEndToEnd.*:GpsDeviceEndToEnd.SerialReceiverOnAPseudoTerminal:GpsDeviceEndToEnd.ThroughGpsdOnALoopbackPort:CardRemoval.TheRegisteredMessageCarriesWParamOneAndTheCardStartsAgain:Launcher.TheHeadlessRunEndsOnTheMainMap:EntryEndToEnd.SecondStartReturnsAndBringsTheFirstForward:DriveCardEndToEnd.ARouteSavePutOffWhileASoundPlays*:TrafficEndToEnd.ShutDownDuringAnUnansweredTransferEndsPromptly:TrafficEndToEnd.TheFirstPollAsksForTheCarsZoneAndColoursExactlyTheKitsStretches:NameSearchEndToEnd.ANewKeywordDuringASlowedSearchSupersedesIt:NameSearchEndToEnd.AShutDownDuringASearchEndsAtOnce:TransitionEndToEnd.TheMainMapsToolsButtonSlidesTheNextScreenIn:Paths/ModelsEndToEnd.*"
  [mapdb/mapdb_tests]="MapLock.*:UnitCacheTest.TwoThreads*:PictureStoreTest.TwoThreads*"
  [search/index/search_index_tests]="PoiCancel.*"
  [hmi/hmi_tests]="PictureThread.*"
  [services/services_tests]="TrafficDownloadTest.*:NetSmsTest.*"
  [hmi/screens/map/hmi_map_screen_tests]="*JunctionPanelTest.JpegPictureBeforeAndAfterDecoding*"
  [guidance/voice_tests]="*-VoiceKit.TheSampleVoiceIsReproducibleCompleteAndAudible"
  [app/gps/app_gps_tests]="*-GpsTimeTest.LocalDateAndTimeEveryDayAgainstTheCalendar")
# Runs of each program (2: the second finds what the first left behind). The end-to-end tests
# each start the program afresh from a card and take most of the step's time: once.
declare -A tsan_repeat=([e2e/e2e_tests]=1)

# The sample card's map extract, fetched before the tests run (as CI does): which tests skip
# without it must never depend on which test ran first.
fetch_extract() {
  bash scripts/fetch_osm_extract.sh > /dev/null ||
    echo "navi: the OpenStreetMap extract could not be fetched (above): the sample card's map is" \
         "empty and the tests that need the extract skip"
}

# The fuzz targets' tree: clang with ASan + UBSan into build-fuzz/ (the targets and what they
# link only).
fuzz_build() {
  asan_configure build-fuzz ON
  cmake --build build-fuzz -j "$jobs" --target fuzz_targets
}
fuzz_bin() { awk -v n="$1" '$1 == n {print $2}' build-fuzz/fuzz_targets.txt; } # fuzz_bin NAME
fuzz_targets() { # fuzz_targets all|NAME
  local targets
  targets=$(awk -v n="$1" '$1 == n || n == "all" {print $1}' build-fuzz/fuzz_targets.txt)
  [ -n "$targets" ] || { echo "fuzz: no target $1" >&2; exit 2; }
  echo "$targets"
}
# fuzz_card: the card the seeds take real files from, into $card: the sample card of the tests'
# run, else one from the Release build's kit, else none.
fuzz_card() {
  card=build/test-cards/sample
  if [ ! -f "$card/NAVIMAP.PXD" ]; then
    card=build-fuzz/runs/card
    clang_configure build -DCMAKE_BUILD_TYPE=Release
    cmake --build build -j "$jobs" --target tools/all host/all >/dev/null
    bash build/tools/make_sample_card "$card" >/dev/null 2>&1 || {
      card=; echo "fuzz: the sample card could not be built; seeds from the kit's writers only"; }
  fi
}
fuzz_asan=detect_leaks=1:abort_on_error=1 fuzz_ubsan=print_stacktrace=1:halt_on_error=1
# fuzz_seeds NAME: the target's seeds (build-fuzz/runs/NAME/seeds, the writing's output in
# seeds.log), written by its program from the kit and $card, kept while the program's bytes and
# the card's files (names, sizes, times) are the same.
fuzz_seeds() {
  local t=$1 d="build-fuzz/runs/$1" bin key
  bin=$(fuzz_bin "$t")
  key=$( { md5sum < "$bin"; echo "card $card"
           [ -z "$card" ] || find "$card" -type f -printf '%P %s %T@\n' | sort; } | md5sum)
  [ "$(cat "$d/seeds.key" 2>/dev/null)" != "$key" ] || return 0
  rm -rf "$d/seeds" "$d/seeds.key"; mkdir -p "$d"
  ASAN_OPTIONS=$fuzz_asan UBSAN_OPTIONS=$fuzz_ubsan "$bin" --write-seeds "$d/seeds" $card \
    >"$d/seeds.log" 2>&1 || { cat "$d/seeds.log"; return 1; }
  fuzz_reach "$t" || return 1
  echo "$key" > "$d/seeds.key"
}
# fuzz_replay NAME LOG DIR [VAR=VALUE|-FLAG...]: DIR's inputs run once by the target (the leak
# check off) with the variables and libFuzzer's flags given, its output in LOG; fails, saying
# why, when an input fails (a kept state too, which the support fails at once:
# tests/fuzz/fuzz_support.cpp).
fuzz_replay() {
  local t=$1 log=$2 dir=$3 bin a vars=() flags=()
  shift 3
  for a in "$@"; do if [[ $a == -* ]]; then flags+=("$a"); else vars+=("$a"); fi; done
  bin=$(fuzz_bin "$t")
  env "${vars[@]}" ASAN_OPTIONS=$fuzz_asan:detect_leaks=0 UBSAN_OPTIONS=$fuzz_ubsan "$bin" -runs=0 \
    "${flags[@]}" -artifact_prefix="$(dirname "$log")/replay-" "$dir" > "$log" 2>&1 && return 0
  grep -m1 -E '^fuzz: |^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" || tail -3 "$log"
  echo "fuzz: $t failed on an input of $dir (log: $log)"
  return 1
}
fuzz_edges() { sed -n 's/^#[0-9]*[[:space:]]*INITED cov: \([0-9]*\).*/\1/p' "$1" | tail -1; }
# fuzz_fixes LOG: the digest fixes the replay's inputs asked for (tests/fuzz/fuzz_support.h), 0
# for a target without digests.
fuzz_fixes() { sed -n 's/^fuzz: \([0-9]*\) digest fixes asked for.*/\1/p' "$1" | tail -1 | grep . || echo 0; }
# fuzz_behind NAME DIR: the edges behind the digests, those DIR's inputs reach only with the
# digests fixed: function by function (libFuzzer's -print_coverage), what a replay with the fix
# covers beyond one with every digest left as it came (a damaged body's fall-back, which only the
# second reaches, takes nothing off).
fuzz_behind() {
  local t=$1 dir=$2 d="build-fuzz/runs/$1"
  fuzz_funcs() { sed -n 's/^COVERED_FUNC: hits: [0-9]* edges: \([0-9]*\)\/[0-9]* \(.*\)$/\1 \2/p' "$1"; }
  fuzz_replay "$t" "$d/fixed.log" "$dir" -print_coverage=1 >&2 || return 1
  fuzz_replay "$t" "$d/kept.log" "$dir" -print_coverage=1 NAVI_FUZZ_KEEP_DIGESTS=1 >&2 || return 1
  awk 'NR == FNR { kept[substr($0, index($0, " ") + 1)] = $1; next }
       { key = substr($0, index($0, " ") + 1); more = $1 - (key in kept ? kept[key] : 0)
         if (more > 0) sum += more }
       END { print sum + 0 }' <(fuzz_funcs "$d/kept.log") <(fuzz_funcs "$d/fixed.log")
  rm -f "$d/fixed.log" "$d/kept.log"
}
# fuzz_reach NAME: fails when the target's seeds reach no more of the code (libFuzzer's edges)
# than an empty input reaches with every file the target writes withheld from the card
# (NAVI_FUZZ_WITHHOLD_FILES: each reader meets a missing file, its open's failure): such a
# target fuzzes nothing past the open. A target that fixes its files' digests after the fuzzer's
# bytes fails too when its seeds reach no more with the fix than with every digest left as it
# came (NAVI_FUZZ_KEEP_DIGESTS): its fix lets no damaged body through to the body's reader
# (fuzz_behind). The figures go to seeds.reach.
fuzz_reach() {
  local t=$1 d="build-fuzz/runs/$1" seeds base behind=
  fuzz_replay "$t" "$d/reach.log" "$d/seeds" || return 1
  seeds=$(fuzz_edges "$d/reach.log")
  if [ "$(fuzz_fixes "$d/reach.log")" -gt 0 ]; then behind=$(fuzz_behind "$t" "$d/seeds") || return 1; fi
  rm -rf "$d/empty"; mkdir -p "$d/empty"; : > "$d/empty/empty"
  fuzz_replay "$t" "$d/reach.log" "$d/empty" NAVI_FUZZ_WITHHOLD_FILES=1 || return 1
  base=$(fuzz_edges "$d/reach.log")
  rm -rf "$d/empty" "$d/reach.log"
  echo "seeds $seeds edges${behind:+ ($behind behind the digests)}, an empty input without its files $base" > "$d/seeds.reach"
  # A reader that opens its file adds far more than the few edges of the support's own.
  if [ -z "$seeds" ] || [ -z "$base" ] || [ "$seeds" -le $((base + 10)) ]; then
    echo "fuzz: $t's seeds reach ${seeds:-no} edges, an empty input without its files ${base:-?}: it fuzzes nothing past the open"
    return 1
  fi
  if [ "$behind" = 0 ]; then
    echo "fuzz: $t's seeds reach no edge with their digests fixed that they miss with them as they came: its fix lets no damaged body through"
    return 1
  fi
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
    check_release ;;
  build)
    build build ;;
  gcc-build)
    # GCC's compile of the whole tree, not run: GCC warns of faults clang lets by (an if around a
    # GoogleTest assertion, a local's address left in a global), some only in optimised code, so
    # the system as a Release build compiles it and the test files at -O2 (RelWithDebInfo's).
    bash scripts/setup.sh
    gcc_configure build-gcc -DCMAKE_BUILD_TYPE=Release -DNAVI_TEST_OPTIMIZE=-O2
    cmake --build build-gcc -j "$jobs" ;;
  check)
    check_release ;;
  sanitize)
    "$0" sanitize-build
    "$0" sanitize-check ;;
  sanitize-build)
    asan_configure build-asan OFF
    cmake --build build-asan -j "$jobs" ;;
  sanitize-check)
    # Every unit test and every reader's test; the end-to-end programs run under the thread
    # checker, which they exist for. Of them only the drive table runs here too: matching reads
    # the map's links fix after fix through the whole start-up (a minute on two cores), on the
    # sample card the first run built (its set-up is not run again); the name search, whose
    # worker's record must outlive its thread when the program ends during a search; and the FM
    # panel, whose library is loaded, refused and freed.
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # The unit and reader tests' short suites a program a process (cmake/navi_ctest.cmake): a
    # start here costs some 0.2 CPU s, the leak check's among it. The spare job for the waiting
    # tests, as in the Release step.
    groups=${NAVI_TEST_GROUPS-program}
    NAVI_TEST_GROUPS=$groups check_spare build-asan -LE end-to-end
    # Of the drive table, each route once and on the town route each receiver condition once
    # (drift, outage, canyon, white noise, the clock's wrap): the town drives left out are the
    # same route and conditions at other error levels, which move the matcher's choices, not the
    # code it runs or the map it reads (they run in the Release step, OtherLevels/). A suite a
    # process: the patterns pick whole suites and the drive table's Drives/. An end-to-end program
    # keeps a suite a process in either grouping (cmake/navi_ctest.cmake), so this call takes the
    # call above's: ctest reads the lists of tests that call wrote, where another grouping listed
    # every program again, one start after another before its first test.
    NAVI_TEST_GROUPS=$groups check_spare build-asan -L end-to-end -R '^((Drives/)?DriveTableEndToEnd|NameSearchEndToEnd|RouteBackupEndToEnd|SearchScreensEndToEnd|PickScreens|CrossroadScreen|FmPanelEndToEnd|VksEndToEnd|VksFallBack)\.' \
      -FS sample_card ;;
  tsan)
    "$0" tsan-build
    "$0" tsan-check ;;
  tsan-build)
    release_kit
    # By clang, as the AddressSanitizer tree: with its test files at -O0 (CMakeLists.txt) a cold
    # build took a fifth less compile CPU than GCC's, and its tests less too.
    clang_configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNAVI_TSAN=ON -DNAVI_BENCHMARKS=OFF
    targets=$(for p in $tsan_programs; do basename "$p"; done)
    # host/all: the stand-in libraries the cards load.
    cmake --build build-tsan -j "$jobs" --target $targets host/all ;;
  tsan-check)
    fetch_extract
    # The sample card from the Release kit, with this build's stand-in libraries.
    bash tests/harness/sample_card.sh build "$root/build-tsan/test-cards/sample" \
      "$root/build/tools/make_sample_card" "$root/build-tsan/host/standins" > /dev/null
    export NAVI_SAMPLE_CARD=$root/build-tsan/test-cards/sample
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan_suppressions.txt"
    # Each program shuffled and run as tsan_repeat says, so state one test leaves for another shows.
    # NAVI_TSAN_SEED repeats the order of a failed run.
    seed=${NAVI_TSAN_SEED:-$((RANDOM % 99999 + 1))}
    # A hung test fails its shard within this many seconds instead of holding CI to its limit.
    limit=${NAVI_TSAN_LIMIT:-1200}
    echo "tsan: shuffled with seed $seed (NAVI_TSAN_SEED=$seed repeats the order)"
    # One queue of every program's shards, `jobs` at a time, the longest first by their costs
    # (tests/tsan_costs.txt) and no wait between programs: a long shard no longer holds the other
    # jobs idle until it ends. A program is one shard; one whose patterns have costs of their own
    # (the end-to-end tests) is split by them into twice as many shards as jobs, each of about
    # the same cost.
    declare -A cost=() waiting=()
    while read -r c name pattern; do
      if [[ $c =~ ^[0-9]+$ ]]; then cost["$name${pattern:+ $pattern}"]=$c; fi
      if [ "$c" = waiting ]; then waiting[$name]=1; fi
    done < tests/tsan_costs.txt
    failed=0 queue=() spare=()
    for p in $tsan_programs; do
      filter=${tsan_filter[$p]:-*} repeat=${tsan_repeat[$p]:-2}
      rm -f "build-tsan/tests/$p".shard*.log
      # Each pattern still names a test: a renamed test never leaves the thread checker quietly.
      names=$(cd "build-tsan/tests/$(dirname "$p")" && "./$(basename "$p")" --gtest_list_tests |
        awk '/^[^ ]/ { suite = $1; next } { print suite $1 }') || true
      IFS=: read -ra patterns <<< "$filter"
      split=0
      for pattern in "${patterns[@]}"; do
        found=0
        while read -r name; do
          # shellcheck disable=SC2053 # GoogleTest's * and ? match as the shell's do
          if [[ $name == ${pattern%%-*} && ($pattern != *-* || $name != ${pattern#*-}) ]]; then
            found=1; break
          fi
        done <<< "$names"
        [ "$found" = 1 ] || { echo "tsan: $p has no test $pattern"; failed=1; }
        [ -z "${cost[$p $pattern]:-}" ] || split=1
      done
      if [ "$split" = 0 ]; then
        if [ -n "${waiting[$p]:-}" ]; then
          spare+=("${cost[$p]:-5} $p 0 $repeat $filter")
        else
          queue+=("${cost[$p]:-5} $p 0 $repeat $filter")
        fi
        continue
      fi
      # The patterns, the costliest first, each into the shard of least cost so far.
      shards=$((2 * jobs)) sums=() filters=()
      while read -r c pattern; do
        least=0
        for ((i = 1; i < shards; ++i)); do
          if [ "${sums[i]:-0}" -lt "${sums[least]:-0}" ]; then least=$i; fi
        done
        sums[least]=$((${sums[least]:-0} + c))
        filters[least]=${filters[least]:+${filters[least]}:}$pattern
      done < <(for pattern in "${patterns[@]}"; do echo "${cost[$p $pattern]:-5} $pattern"; done |
        sort -rn)
      for i in "${!filters[@]}"; do queue+=("${sums[i]} $p $i $repeat ${filters[i]}"); done
    done
    run_shard() { # run_shard PROGRAM SHARD REPEAT FILTER
      local log="build-tsan/tests/$1.shard$2.log" rc=0 start=${EPOCHREALTIME/./}
      (cd "build-tsan/tests/$(dirname "$1")" &&
        timeout -k 10 "$limit" "./$(basename "$1")" --gtest_filter="$4" --gtest_shuffle \
          --gtest_random_seed="$seed" --gtest_repeat="$3") > "$log" 2>&1 || rc=$?
      {
        [ $rc != 124 ] || echo "tsan: timed out after $limit s: the last test started above hung"
        echo "tsan: shard took $(((${EPOCHREALTIME/./} - start) / 1000)) ms"
        echo "exit $rc"
      } >> "$log"
    }
    mapfile -t queue < <(printf '%s\n' "${queue[@]}" | sort -rn -k1,1)
    start=$(date +%s) running=0 lane=
    # The programs that mostly wait (a "waiting" line in tests/tsan_costs.txt) one after another on
    # a job beside those of the cores, as the other test steps' waiting tests (check_spare): each
    # held a core's job idle for most of its run.
    if [ "${#spare[@]}" -gt 0 ]; then
      (
        for item in "${spare[@]}"; do
          read -r c p i repeat filter <<< "$item"
          run_shard "$p" "$i" "$repeat" "$filter"
        done
      ) &
      lane=$!
    fi
    for item in "${queue[@]}"; do
      read -r c p i repeat filter <<< "$item"
      while [ "$running" -ge "$jobs" ]; do
        ended=
        wait -n -p ended || true
        if [ -z "$ended" ] || [ "$ended" != "$lane" ]; then running=$((running - 1)); fi
      done
      run_shard "$p" "$i" "$repeat" "$filter" &
      running=$((running + 1))
    done
    wait
    total=0
    for p in $tsan_programs; do
      n=0 ms=0 repeat=${tsan_repeat[$p]:-2}
      for log in "build-tsan/tests/$p".shard*.log; do
        if [ "$(tail -1 "$log")" != "exit 0" ]; then
          cat "$log"; echo "tsan: $p failed ($log, seed $seed)"; failed=1
        fi
        # Each run reports its count: the tests of one run.
        k=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
        t=$(sed -n 's/^tsan: shard took \([0-9]*\) ms$/\1/p' "$log")
        n=$((n + ${k:-0})) ms=$((ms + ${t:-0}))
      done
      echo "tsan: $p: $n tests, $repeat run(s), in $((ms / 1000)) s"
      total=$((total + n))
    done
    echo "tsan: ${#queue[@]} shards, $jobs at a time, and ${#spare[@]} that mostly wait beside them," \
      "in $(($(date +%s) - start)) s"
    # The copies share the card's read-only files by hard links, as in the other test steps.
    bash tests/harness/sample_card.sh check "$NAVI_SAMPLE_CARD" || failed=1
    [ "$failed" = 0 ] || exit 1
    echo "tsan: $total passed, 0 failed" ;;
  fuzz-build)
    fuzz_build ;;
  fuzz-seeds)
    # fuzz-seeds [NAME]: each target's seeds, kept for its runs while its program and the card
    # are the same (CI writes them beside its test steps), `jobs` targets at a time; the
    # fuzz tree is built only when there is none (a run builds it afresh and writes the seeds
    # again if a program changed).
    [ -f build-fuzz/fuzz_targets.txt ] || fuzz_build
    fuzz_card
    targets=$(fuzz_targets "${1:-all}")
    for t in $targets; do
      fuzz_seeds "$t" &
      if [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; then wait -n || true; fi
    done
    wait
    for t in $targets; do
      [ -f "build-fuzz/runs/$t/seeds.key" ] || { echo "fuzz: $t wrote no seeds"; exit 1; }
    done
    echo "fuzz: the seeds of $(echo "$targets" | wc -w) targets" ;;
  fuzz-reach)
    # fuzz-reach [NAME]: the reach figures of each target (docs/testing.md's table), a table row
    # each: libFuzzer's edges of an empty input with the target's files withheld, of its seeds,
    # and of the mutated inputs its runs kept (build-fuzz/runs/NAME/corpus), the last two also
    # behind the digests (fuzz_behind) for a target that fixes digests.
    [ -f build-fuzz/fuzz_targets.txt ] || fuzz_build
    fuzz_card
    echo "| target | empty, files withheld | seeds | seeds, behind the digests | mutated inputs | mutated, behind the digests |"
    echo "|---|---|---|---|---|---|"
    for t in $(fuzz_targets "${1:-all}"); do
      d="build-fuzz/runs/$t"
      fuzz_seeds "$t" >&2 || exit 1
      row="| \`$t\` |" fixes=0
      rm -rf "$d/empty"; mkdir -p "$d/empty"; : > "$d/empty/empty"
      fuzz_replay "$t" "$d/reach.log" "$d/empty" NAVI_FUZZ_WITHHOLD_FILES=1 >&2 || exit 1
      row+=" $(fuzz_edges "$d/reach.log") |"
      rm -rf "$d/empty"
      for dir in seeds corpus; do
        if [ "$dir" = corpus ] && [ -z "$(ls -A "$d/corpus" 2>/dev/null)" ]; then
          row+=" — | — |"; continue
        fi
        fuzz_replay "$t" "$d/reach.log" "$d/$dir" >&2 || exit 1
        row+=" $(fuzz_edges "$d/reach.log") |"
        [ "$dir" = corpus ] || fixes=$(fuzz_fixes "$d/reach.log")
        if [ "$fixes" -gt 0 ]; then
          row+=" $(fuzz_behind "$t" "$d/$dir") |" || exit 1
        else
          row+=" — |"
        fi
      done
      rm -f "$d/reach.log"
      echo "$row"
    done ;;
  fuzz)
    # fuzz [NAME] [SECONDS]: clang with ASan + UBSan into build-fuzz/ (the targets and what they
    # link only), seeds from the kit and the sample card, NAVI_FUZZ_PARALLEL targets at a time
    # (the build jobs), corpora kept in build-fuzz/runs/.
    name=all secs=60
    if [ $# -gt 0 ] && ! [[ $1 =~ ^[0-9]+$ ]]; then name=$1; shift; fi
    if [ $# -gt 0 ]; then secs=$1; fi
    fuzz_build
    fuzz_card
    targets=$(fuzz_targets "$name")
    parallel=${NAVI_FUZZ_PARALLEL:-$jobs}
    mkdir -p build-fuzz/runs; rm -f build-fuzz/runs/failed.*
    export ASAN_OPTIONS=$fuzz_asan UBSAN_OPTIONS=$fuzz_ubsan
    fuzz_one() { # fuzz_one NAME: seeds, a run of $secs s, findings with their reproduce command
      local t=$1 d="build-fuzz/runs/$1" bin kept=()
      bin=$(fuzz_bin "$t")
      # The inputs of the findings mended so far, kept in the tree, run first with the seeds.
      [ -d "tests/fuzz/findings/$t" ] && kept=("tests/fuzz/findings/$t")
      mkdir -p "$d/corpus" "$d/findings"
      fuzz_seeds "$t" || return 1
      # What the run finds is newer than this (the seeds may be older: written before the run).
      touch "$d/started"; : > "$d/log"
      # The seconds are counted from the end of the replay of the seeds and corpus (libFuzzer's
      # INITED line): its own limit counts whole seconds from the process's start, the replay
      # included (5 s took 6). The stop file ends the run as that limit does, with the exit's
      # leak check; the limit is left as a backstop for a replay that never ends.
      # The new functions each input reaches are not listed: naming them started the symbolizer
      # in most targets (some 6 CPU s a run).
      rm -f "$d/stop"
      "$bin" -max_total_time=$((secs + 120)) -stop_file="$d/stop" -timeout=25 -rss_limit_mb=4096 \
        -print_final_stats=1 -print_funcs=0 -artifact_prefix="$d/findings/" "$d/corpus" \
        "$d/seeds" "${kept[@]}" >>"$d/log" 2>&1 &
      local pid=$! rc=0 inited= line part= log nap
      # The log's lines read as they come and a pause that is a read timing out on a pipe nobody
      # writes, in this shell: a sed and a sleep started every 50 ms took some 15 CPU s a run.
      rm -f "$d/nap"; mkfifo "$d/nap"; exec {nap}<>"$d/nap" {log}<"$d/log"; rm -f "$d/nap"
      while [ -z "$inited" ] && kill -0 "$pid" 2>/dev/null; do
        while IFS= read -r -u "$log" line; do
          line=$part$line part=
          if [[ $line =~ ^#([0-9]+)[[:space:]]*INITED\  ]]; then inited=${BASH_REMATCH[1]}; break; fi
        done
        [ -n "$inited" ] || { part+=$line; read -rt 0.05 -u "$nap" _ || true; }
      done
      exec {nap}>&- {log}<&-
      if [ -n "$inited" ]; then sleep "$secs"; echo stop > "$d/stop"; fi
      wait "$pid" || rc=$?
      rm -f "$d/stop"
      local runs found
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$d/log" | tail -1)
      found=$(find "$d/findings" -type f ! -name '*.txt' -newer "$d/started" | sort)
      if [ -n "$found" ]; then
        for f in $found; do
          echo "$bin $f" > "$f.txt"
          echo "fuzz: $t FOUND $(basename "$f"); reproduce: $bin $f"
        done
        grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$d/log" || true
        return 1
      fi
      # A report with no input to keep (a leak the exit's check found) ends the run with an error.
      if [ "$rc" != 0 ]; then
        grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$d/log" || tail -5 "$d/log"
        echo "fuzz: $t ended with status $rc (log: $d/log)"; return 1
      fi
      if [ -z "$inited" ]; then
        echo "fuzz: $t replayed its seeds for the whole run and fuzzed nothing (log: $d/log)"; return 1
      fi
      # Allocations an input leaves behind (state kept from one input to the next) make libFuzzer
      # give up its leak check for the rest of the run: a leak would go unseen.
      if grep -q 'libFuzzer disabled leak detection' "$d/log"; then
        echo "fuzz: $t leaves allocations behind from one input to the next, so its leak check stopped (log: $d/log)"
        return 1
      fi
      runs=$((${runs:-0} - inited))
      if [ "$runs" -le 0 ]; then echo "fuzz: $t ran no input after its seeds (log: $d/log)"; return 1; fi
      echo "fuzz: $t ran $runs inputs in ${secs} s after its seeds, nothing found"
    }
    failed=0 running=0
    for t in $targets; do
      fuzz_one "$t" || echo "$t" >> build-fuzz/runs/failed.$$ &
      running=$((running + 1))
      if [ "$running" -ge "$parallel" ]; then wait -n || true; running=$((running - 1)); fi
    done
    wait
    if [ -s "build-fuzz/runs/failed.$$" ]; then
      echo "fuzz: findings in $(tr '\n' ' ' < "build-fuzz/runs/failed.$$")(files under build-fuzz/runs/NAME/findings/, logs in build-fuzz/runs/NAME/log)"
      rm -f "build-fuzz/runs/failed.$$"; exit 1
    fi
    echo "fuzz: $(echo "$targets" | wc -w) targets, nothing found" ;;
  run)
    # run [CARD] [-- launcher options]: options may come without a card.
    card=
    if [ $# -gt 0 ] && [ "$1" != "--" ]; then card=$1; shift; fi
    if [ "${1:-}" = "--" ]; then shift; fi
    build build
    if [ -z "$card" ]; then
      # The run card has the traffic and one-key services on, answered by the services' server.
      card=build/card
      if ! bash build/tools/make_sample_card "$card" --traffic --vks; then
        echo "navi: no sample card (its map needs the OpenStreetMap extract, above); a card" \
             "without roads: build/tools/make_sample_card build/card-empty --empty-map &&" \
             "scripts/navi.sh run build/card-empty" >&2
        exit 1
      fi
    fi
    # A card with a service on names its hosts in NETSTANDIN.TXT: the services' server answers
    # them on a free loopback port from the replies beside the card (tools/svcserver), and ends
    # with this process (the launcher, after the exec below); its requests go to build/run-svc.log.
    hosts=$(sed -n 's/^# hosts //p' "$card/NETSTANDIN.TXT" 2>/dev/null || true)
    if [ -n "$hosts" ]; then
      port_file=$(mktemp)
      python3 tools/svcserver/svcserver.py --root "${card%/}.web" --port-file "$port_file" \
        --log build/run-svc.log --parent $$ > /dev/null &
      for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.1; done
      port=$(cat "$port_file"); rm -f "$port_file"
      if [ -z "$port" ]; then echo "navi: the services' server did not start" >&2; exit 1; fi
      bash tools/svcserver/point_card.sh "$card" "$port" > /dev/null
      echo "navi: the services' server answers $hosts on 127.0.0.1:$port (log: build/run-svc.log)"
    fi
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      # No display: run headless for a few seconds and keep every frame, and in the log every
      # sound clip; a tap (which waits for the start-up to be through) takes the start-up
      # notice away, so the frames end on the main map.
      rm -rf build/frames
      rc=0
      build/host/navi_launcher --card "$card" --backend headless --dump build/frames \
        --log build/run-log --tap 400,240@500 --quit-after 9000 "$@" || rc=$?
      echo "navi: no display, so the run was headless: its $(find build/frames -name '*.bmp' 2>/dev/null |
        wc -l) frames are in build/frames, its log in build/run-log (debug_output.log; the" \
        "sound clips in sound/)"
      exit $rc
    fi
    exec build/host/navi_launcher --card "$card" --backend sdl "$@" ;;
  screenshots)
    build build
    bash tools/framekit/screenshots.sh build docs/img ;;
  *)
    echo "usage: scripts/navi.sh test|sanitize|tsan|fuzz [NAME] [SECONDS]|run [CARD]|screenshots|format|format-check|gcc-build" \
         "(steps: build|check|sanitize-build|sanitize-check|tsan-build|tsan-check|fuzz-build|fuzz-seeds|fuzz-reach)" >&2
    exit 2 ;;
esac
