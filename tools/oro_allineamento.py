#!/usr/bin/python3
"""Golden column alignments of the whole-recording Sortformer diarizer.

Writes tests/Sonetrakit/Diarizer/oro-allineamento.json: pairs of blocks (the
accumulated frames and a new window's first frames, m × 4, frame-major) and,
for each, where every new column goes: the assignment of new columns to
accumulated ones that maximises the summed products over the frames, found by
trying every assignment with itertools (scipy's linear_sum_assignment gives the
same on this tie-free data). Run by hand with Debian's interpreter
(python3-numpy); CI reads the committed file.
"""
import itertools
import json
import pathlib

import numpy as np

rng = np.random.default_rng(20261218)
S = 4
cases = []
for m in (1, 3, 8, 25, 100):
    for _ in range(4):
        a = rng.uniform(0, 1, size=(m, S)).astype(np.float32)
        q = rng.permutation(S)
        b = (a[:, q] + rng.normal(scale=0.3, size=(m, S))).clip(0, 1).astype(np.float32)
        c = a.astype(np.float64).T @ b.astype(np.float64)  # c[i][j]: accumulated i against new j
        scores = {p: sum(c[i][p[i]] for i in range(S)) for p in itertools.permutations(range(S))}
        ordered = sorted(scores.values(), reverse=True)
        if ordered[0] - ordered[1] < 1e-3:
            continue  # keep the data tie-free
        best = max(scores, key=scores.get)
        target = [0] * S
        for i, j in enumerate(best):
            target[j] = i  # new column j is written to accumulated column i
        cases.append({"m": m, "a": [float(str(np.float32(v))) for v in a.reshape(-1)],
                      "b": [float(str(np.float32(v))) for v in b.reshape(-1)], "target": target})
path = pathlib.Path(__file__).resolve().parent.parent / "tests/Sonetrakit/Diarizer/oro-allineamento.json"
path.write_text(json.dumps({"madeBy": "tools/oro_allineamento.py", "cases": cases}, separators=(",", ":")) + "\n")
