#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build-fuzz/ and runs each for a
# bounded time (seconds, default 60), starting from the seeds in fuzz/corpus/. Whatever a
# target finds is written to build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/install-deps.sh
command -v clang++ >/dev/null || { apt-get install -y -qq clang >/dev/null; }
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_FUZZ=ON \
  -DKIVO_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_card_text fuzz_card_files fuzz_soap_answer fuzz_ftp_listing
for target in card_text card_files soap_answer ftp_listing; do
  work="build-fuzz/corpus/$target" findings="build-fuzz/findings/$target"
  mkdir -p "$work" "$findings"
  echo "== fuzz_$target for ${seconds}s"
  build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=65536 \
    -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target" 2>&1 | grep -E '^Done|ERROR|SUMMARY' || true
done
