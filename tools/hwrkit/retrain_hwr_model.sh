#!/usr/bin/env bash
# Retrains the recogniser's built-in model from hanzi-writer-data and writes hwr/model/: the
# blob the library compiles in (hwr_model.bin), its summary (hwr_model.txt) and the data's
# licence (ARPHICPL.TXT). Deterministic: the same blob on every run (the renderings are seeded,
# numpy runs single-threaded). Run it on the cores left to heavy work, e.g.
#   taskset -c 2-7 bash tools/hwrkit/retrain_hwr_model.sh [--keep-projection] [BUILD]
# BUILD is a configured build tree (default build/); the intermediate files go to
# BUILD/hwr-training. 40 writings are rendered per class (kHwrTrainingRenderings, which the
# test that re-derives templates from the committed projection renders again).
# --keep-projection: no new projection; every template is derived again under the one the
# committed blob holds. A change to some classes' writings (the kit's symbols) then leaves the
# other classes' templates as they were, where a new projection moves them all a little (the
# Chinese figures by a tenth of a point or two either way).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
keep=0
if [ "${1:-}" = --keep-projection ]; then
  keep=1
  shift
fi
build=${1:-build}
renderings=40
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1
python=/usr/bin/python3 # Debian's, with python3-numpy and python3-jieba
start=$(date +%s)
data=$(bash scripts/fetch_hanzi_writer_data.sh)
cmake --build "$build" --target make_hwr_model > /dev/null
work="$build/hwr-training"
mkdir -p "$work"
step() { echo "retrain: $1 ($(($(date +%s) - start)) s)"; }
step "class layout"
"$python" tools/hwrkit/hwr_layout.py "$data" "$work/layout.txt"
step "rendering $renderings writings per class and recording their features"
"$build/tools/hwrkit/make_hwr_model" features "$work/layout.txt" "$data" "$renderings" \
  "$work/features.bin"
if [ "$keep" = 1 ]; then
  step "the projection of the committed blob"
  "$build/tools/hwrkit/make_hwr_model" projection hwr/model/hwr_model.bin "$work/trained.bin"
  trained=$(grep '^Training time:' hwr/model/hwr_model.txt || true) # the projection's training
else
  step "training the projection"
  "$python" tools/hwrkit/train_hwr_model.py "$work/features.bin" "$work/layout.txt" \
    "$work/trained.bin"
fi
step "templates and the blob"
"$build/tools/hwrkit/make_hwr_model" finish "$work/layout.txt" "$work/features.bin" \
  "$work/trained.bin" hwr/model/hwr_model.bin hwr/model/hwr_model.txt
cp "$data/ARPHICPL.TXT" hwr/model/ARPHICPL.TXT
cores=$("$python" -c "import os; print(len(os.sched_getaffinity(0)))")
if [ "$keep" = 1 ]; then
  [ -z "$trained" ] || echo "$trained" >> hwr/model/hwr_model.txt
  echo "Templates derived again under that projection (--keep-projection):" \
    "$(($(date +%s) - start)) s on $cores cores." >> hwr/model/hwr_model.txt
else
  echo "Training time: $(($(date +%s) - start)) s on $cores cores (numpy on one)." >> hwr/model/hwr_model.txt
fi
step "done: hwr/model/ (sha256 $(sha256sum hwr/model/hwr_model.bin | cut -c1-16))"
