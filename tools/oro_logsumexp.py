#!/usr/bin/python3
"""Golden values for the offline diarizer's per-frame normalisation, from
Debian's SciPy and NumPy.

Writes tests/Sonetrakit/OfflineDiarization/oro-logsumexp.json: rows of 32-bit
scores (as the segmentation model gives them: 8 powerset classes, and a few
other widths) with SciPy's logsumexp computed in double precision, and NumPy's
linear interpolation with sample centres at half positions for the frame
weight resampling. Run by hand; CI reads the committed file.
"""
import json
import pathlib

import numpy as np
from scipy.special import logsumexp

rng = np.random.default_rng(20261217)
uscita = {"logsumexp": [], "ricampiona": []}

righe = [rng.normal(scale=s, size=n).astype(np.float32) for n, s in ((8, 1.0), (8, 10.0), (8, 40.0), (3, 0.5), (1, 2.0))]
righe.append(np.array([-1000.0, 0.0, 3.5, -1000.0, 2.0, -1000.0, -1000.0, -1000.0], np.float32))
righe.append(np.array([0.0, 0.0], np.float32))
for r in righe:
    uscita["logsumexp"].append({"x": [float(v) for v in r], "lse": float(logsumexp(r.astype(np.float64)))})

for a, n in ((60, 100), (589, 256), (10, 4), (2, 4)):
    x = rng.uniform(0, 1, size=a).astype(np.float32)
    pos = np.clip((np.arange(n) + 0.5) * a / n - 0.5, 0, a - 1)
    uscita["ricampiona"].append({"x": [float(v) for v in x], "n": n,
                                 "y": [float(v) for v in np.interp(pos, np.arange(a), x.astype(np.float64))]})

dest = pathlib.Path(__file__).resolve().parent.parent / "tests/Sonetrakit/OfflineDiarization/oro-logsumexp.json"
dest.write_text(json.dumps(uscita) + "\n")
