#!/usr/bin/env bash
# The model layer's test material, once per run: ONNX Runtime's library taken
# from the npm package the set-up step cached, and the small graphs written by
# grafi.py. Arguments: destination folder, npm cache folder.
set -euo pipefail
DEST="$1"; NPM="$2"
QUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$DEST"
if [[ ! -s "$DEST/libonnxruntime.so.1" ]]; then
  TGZ="$NPM/onnxruntime-node-1.30.0.tgz"
  [[ -f "$TGZ" ]] || { echo "manca $TGZ: eseguire scripts/prepara.sh" >&2; exit 1; }
  tar -xzf "$TGZ" -O package/bin/napi-v6/linux/x64/libonnxruntime.so.1 > "$DEST/libonnxruntime.so.1.tmp"
  mv "$DEST/libonnxruntime.so.1.tmp" "$DEST/libonnxruntime.so.1"
fi
rm -rf "$DEST/grafi"
/usr/bin/python3 "$QUI/grafi.py" "$DEST/grafi"
