#!/usr/bin/env bash
# Installs what is missing, builds Kivo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DKIVO_TESTS=OFF
exec build/src/app/kivo "$@"
