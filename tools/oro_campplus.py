#!/usr/bin/python3
"""Reference CAM++ voice print of the test graphs of tests/Sonetrakit/OtherFamilies
(same formulas as grafi_altre_famiglie.py), computed with numpy in double
precision: samples × 32768, frames of 160 projected on 80 cosines, each bin's
mean over the frames removed, mean squares mapped to 192 values, unit length.
Writes the waveform's recipe and the expected print as JSON
(tests/Sonetrakit/OtherFamilies/campplus-oro.json)."""
import json
import sys

import numpy as np

N = 8000
ONDA = {"samples": N, "tones": [[0.3, 220.0, 0.0], [0.1, 1250.0, 0.5]], "offset": 0.05}


def onda():
    n = np.arange(N)
    x = np.full(N, ONDA["offset"], dtype=np.float64)
    for a, f, fase in ONDA["tones"]:
        x += a * np.sin(2 * np.pi * f * n / 16000 + fase)
    return x.astype(np.float32)


def impronta(x):
    k = np.arange(160)
    proiezioni = np.stack([np.cos(0.05 * (c + 1) * k + 0.3 * c) / 160 for c in range(80)])
    f, e = np.meshgrid(np.arange(80), np.arange(192), indexing="ij")
    mappa = np.sin(0.7 * f + 0.13 * e + 0.2)
    scalata = x.astype(np.float64) * 32768
    t = len(scalata) // 160
    caratteristiche = scalata[: t * 160].reshape(t, 160) @ proiezioni.T
    caratteristiche -= caratteristiche.mean(axis=0, keepdims=True)
    v = (caratteristiche ** 2).mean(axis=0) @ mappa
    return v / max(np.linalg.norm(v), 1e-9)


def main():
    doc = {"generatedBy": "tools/oro_campplus.py", "waveform": ONDA,
           "embedding": [round(float(v), 8) for v in impronta(onda())]}
    with open(sys.argv[1], "w") as f:
        json.dump(doc, f)
        f.write("\n")


if __name__ == "__main__":
    main()
