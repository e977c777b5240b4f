#!/usr/bin/env bash
# Installs what is missing, builds the Release application and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/prepara.sh"
cd "$RADICE"
cmake --preset release >/dev/null
cmake --build --preset release --target velanto
exec "$RADICE/build/release/Velanto/velanto" "$@"
