#!/usr/bin/env bash
# Writes PNG pictures of the splash and of the main window in each idle state, at 100%
# and 200% screen scale, into the folder given (screenshots/ by default).
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-screenshots}")"
scripts/install-deps.sh
scripts/build.sh -DKIVO_TESTS=ON
mkdir -p "$out"
for scale in 1 2; do
  QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale build/tests/kivo_screenshots "$out" "@${scale}x"
done
ls "$out"
