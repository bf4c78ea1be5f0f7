#!/usr/bin/env bash
# Retrains the recogniser's built-in model from hanzi-writer-data and writes hwr/model/: the
# blob the library compiles in (hwr_model.bin), its summary (hwr_model.txt) and the data's
# licence (ARPHICPL.TXT). Deterministic: the same blob on every run (the renderings are seeded,
# numpy runs single-threaded). Run it on the cores left to heavy work, e.g.
#   taskset -c 2-7 bash tools/hwrkit/retrain_hwr_model.sh [BUILD]
# BUILD is a configured build tree (default build/); the intermediate files go to
# BUILD/hwr-training. 40 writings are rendered per class (kHwrTrainingRenderings, which the
# test that re-derives templates from the committed projection renders again).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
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
step "training the projection"
"$python" tools/hwrkit/train_hwr_model.py "$work/features.bin" "$work/layout.txt" \
  "$work/trained.bin"
step "templates and the blob"
"$build/tools/hwrkit/make_hwr_model" finish "$work/layout.txt" "$work/features.bin" \
  "$work/trained.bin" hwr/model/hwr_model.bin hwr/model/hwr_model.txt
cp "$data/ARPHICPL.TXT" hwr/model/ARPHICPL.TXT
cores=$("$python" -c "import os; print(len(os.sched_getaffinity(0)))")
echo "Training time: $(($(date +%s) - start)) s on $cores cores (numpy on one)." >> hwr/model/hwr_model.txt
step "done: hwr/model/ (sha256 $(sha256sum hwr/model/hwr_model.bin | cut -c1-16))"
