#!/usr/bin/env bash
# Installs what is missing, builds the Release application with its speech service
# and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/prepara.sh"
cd "$RADICE"
# A configured tree re-configures itself when a CMake file changes; only a new
# preset (or no tree yet) needs the full configure, which takes seconds.
if [[ ! -f build/release/CMakeCache.txt || CMakePresets.json -nt build/release/CMakeCache.txt ]]; then
  cmake --preset release >/dev/null
fi
cmake --build --preset release --target velanto velanto-voce
exec "$RADICE/build/release/Velanto/velanto" "$@"
