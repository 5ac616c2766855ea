#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ and runs the whole test suite there, then the transfer tests once more
# against servers that list as IIS does (no MLSD, MS-DOS listings), whose listings are
# read on the sending's threads.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKIVO_SANITIZE=ON -DKIVO_WERROR=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)"
cd build-sanitize
# Qt keeps some allocations for the life of the process; leaks are not what this run looks for.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
ctest --output-on-failure -j"$(nproc)"
KIVO_TEST_FTP_LISTING=dos12 ctest --output-on-failure -R '^transfer_tests$'
