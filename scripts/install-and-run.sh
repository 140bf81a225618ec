#!/usr/bin/env bash
# Installs what Dovra needs, builds it and starts it. Arguments go to dovra
# (for example "/d:/path/to/data" or a server alias).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOVRA_TESTS=OFF -DDOVRA_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target dovra
exec build/release/dovra "$@"
