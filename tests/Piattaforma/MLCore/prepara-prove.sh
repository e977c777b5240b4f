#!/usr/bin/env bash
# The model layer's test material, once per run: ONNX Runtime's library taken
# from the npm package the set-up step cached, and the small graphs written by
# grafi.py. Arguments: destination folder, npm cache folder.
set -euo pipefail
DEST="$1"; NPM="$2"
QUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$DEST"
# The version the speech service pins, so both use the same runtime.
VERSIONE="$(awk '$1 == "onnxruntime-node" {print $2}' "$QUI/../../../Servizi/Voce/pacchetti-npm.txt")"
TGZ="$NPM/onnxruntime-node-$VERSIONE.tgz"
[[ -f "$TGZ" ]] || { echo "manca $TGZ: eseguire scripts/prepara.sh" >&2; exit 1; }
if [[ ! -s "$DEST/libonnxruntime.so.1" || "$TGZ" -nt "$DEST/libonnxruntime.so.1" ]]; then
  tar -xzf "$TGZ" -O package/bin/napi-v6/linux/x64/libonnxruntime.so.1 > "$DEST/libonnxruntime.so.1.tmp"
  mv "$DEST/libonnxruntime.so.1.tmp" "$DEST/libonnxruntime.so.1"
fi
rm -rf "$DEST/grafi"
/usr/bin/python3 "$QUI/grafi.py" "$DEST/grafi"
