#!/usr/bin/python3
"""Golden values for the clustering tests, from Debian's SciPy and NumPy.

Writes tests/Sonetrakit/Clustering/oro-raggruppamento.json: a tie-free point
set with SciPy's centroid linkage (chosen without inversions, so SciPy's
distance-sorted rows are also the merge order), and score matrices with
SciPy's optimal assignment totals. Run by hand; CI reads the committed file.
"""
import json
import pathlib

import numpy as np
from scipy.cluster.hierarchy import linkage
from scipy.optimize import linear_sum_assignment

rng = np.random.default_rng(20261217)
uscita = {"linkage": [], "assegnazioni": []}

for n, dim in ((12, 2), (40, 3), (64, 8)):
    while True:
        punti = rng.normal(size=(n, dim))
        z = linkage(punti, method="centroid")
        if np.all(np.diff(z[:, 2]) > 1e-9):
            break
    uscita["linkage"].append({"punti": punti.tolist(), "z": z.tolist()})

for righe, colonne in ((3, 3), (5, 7), (8, 4), (9, 9)):
    punteggi = rng.uniform(-1, 1, size=(righe, colonne))
    r, c = linear_sum_assignment(punteggi, maximize=True)
    uscita["assegnazioni"].append({"punteggi": punteggi.tolist(), "totale": float(punteggi[r, c].sum())})

dest = pathlib.Path(__file__).resolve().parent.parent / "tests/Sonetrakit/Clustering/oro-raggruppamento.json"
dest.write_text(json.dumps(uscita, indent=1) + "\n")
print(dest)
