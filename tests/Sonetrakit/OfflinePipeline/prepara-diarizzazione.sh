#!/usr/bin/env bash
# The offline diarizer's test material, once per run: the generated model
# folders and the espeak-ng recordings (two speakers, one speaker).
# Argument: destination folder.
set -euo pipefail
DEST="$1"
QUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$DEST"
/usr/bin/python3 "$QUI/grafi_diarizzazione.py" "$DEST/modelli"
/usr/bin/python3 "$QUI/registrazione.py" "$DEST/due"
/usr/bin/python3 "$QUI/registrazione.py" "$DEST/uno" uno
