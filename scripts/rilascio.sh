#!/usr/bin/env bash
# Makes the release files of this build for the self-update: the installed tree as
# Velanto-<version>-linux-x86_64.tar.gz, its SHA-256 file, and the detached Ed25519
# signature of the 32 digest bytes (the key whose public half the application holds).
#   scripts/rilascio.sh <release build folder> <private key, PEM> <output folder>
set -euo pipefail
costruzione=$1 chiave=$2 uscita=$3
versione=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$costruzione/CMakeCache.txt")
[[ -n "$versione" ]] || { echo "rilascio: versione non trovata in $costruzione" >&2; exit 1; }
albero=$(mktemp -d)
trap 'rm -rf "$albero"' EXIT
cmake --install "$costruzione" --prefix "$albero" >/dev/null
mkdir -p "$uscita"
nome="Velanto-$versione-linux-x86_64.tar.gz"
tar -czf "$uscita/$nome" --owner=0 --group=0 -C "$albero" .
(cd "$uscita" && sha256sum "$nome" >"$nome.sha256")
openssl dgst -sha256 -binary -out "$albero/digest" "$uscita/$nome"
openssl pkeyutl -sign -rawin -inkey "$chiave" -in "$albero/digest" -out "$uscita/$nome.sig"
echo "rilascio: $uscita/$nome, .sha256 e .sig"
