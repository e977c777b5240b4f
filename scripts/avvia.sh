#!/usr/bin/env bash
# Installs what is missing, builds the Release application with its speech service
# and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/prepara.sh"
cd "$RADICE"
cmake --preset release >/dev/null
cmake --build --preset release --target velanto velanto-voce
exec "$RADICE/build/release/Velanto/velanto" "$@"
