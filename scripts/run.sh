#!/usr/bin/env bash
# Installs what is missing, builds Kivo and starts it against a practice service on this
# machine, with a sample card. Options: --non-client, --service-down (see scripts/practice.py).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DKIVO_TESTS=OFF
exec /usr/bin/python3 scripts/practice.py "$@"
