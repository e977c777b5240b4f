#!/usr/bin/python3
"""Reference normalised log-mel of the Cohere front end, computed with numpy
(signals: tones plus a chirp that sweeps every band; float32 filter bank and window as the front end builds them, spectrum and
normalisation in double precision), for two configurations: the model's own
(CohereAsrConfig::melConfig(): window 400, power 2, log guard 2^-24, epsilon
1e-5 over MelSpec) and a second one that moves every value. Writes the
signals' recipes and the expected rows as JSON
(tests/Sonetrakit/OtherFamilies/cohere-mel-oro.json):

    /usr/bin/python3 tools/oro_cohere_mel.py
"""
import json
import os

import numpy as np

CASI = [
    {"name": "model", "sampleRate": 16000, "winLength": 400, "hopLength": 160, "nMels": 128, "fMin": 0.0,
     "fMax": 8000.0, "preemph": 0.97, "magPower": 2.0, "logZeroGuard": 2.0 ** -24, "cmvnEpsilon": 1e-5,
     "samples": 3300, "chirp": 0.01, "tones": [[0.3, 220.0, 0.0], [0.1, 1250.0, 0.5], [0.02, 5100.0, 1.0]]},
    {"name": "other", "sampleRate": 16000, "winLength": 300, "hopLength": 128, "nMels": 40, "fMin": 100.0,
     "fMax": 6000.0, "preemph": 0.0, "magPower": 1.0, "logZeroGuard": 1e-3, "cmvnEpsilon": 0.5,
     "samples": 2000, "chirp": 0.02, "tones": [[0.5, 440.0, 0.2], [0.05, 3000.0, 0.0]]},
]


def onda(c):
    n = np.arange(c["samples"])
    x = np.zeros(c["samples"])
    for a, f, fase in c["tones"]:
        x += a * np.sin(2 * np.pi * f * n / c["sampleRate"] + fase)
    x += c["chirp"] * np.sin(0.001 * n * n)  # energy in every band
    return x.astype(np.float32)


def f32(x):
    return np.float32(x)


def banco(sr, nfft, nmels, fmin, fmax):
    bins = nfft // 2 + 1
    f = (np.arange(bins, dtype=np.float32) * f32(sr) / f32(nfft)).astype(np.float32)
    passo = f32(0.068751775)

    def mel(h):
        return f32(15) + np.log(f32(h) / f32(1000)) / passo if h >= 1000 else f32(h) / f32(66.666664)

    def hz(m):
        return f32(1000) * np.exp((f32(m) - f32(15)) * passo) if m >= 15 else f32(m) * f32(66.666664)

    m0, m1 = mel(fmin), mel(fmax)
    h = [hz(m0 + f32(i) * (m1 - m0) / f32(nmels + 1)) for i in range(nmels + 2)]
    w = np.zeros((nmels, bins), np.float32)
    for b in range(nmels):
        l, c, r = h[b], h[b + 1], h[b + 2]
        for j in range(bins):
            if l <= f[j] <= r:
                w[b, j] = (f[j] - l) / max(f32(1e-10), c - l) if f[j] <= c else (r - f[j]) / max(f32(1e-10), r - c)
        w[b] *= f32(2) / (r - l)
    return w


def logmel(c, x):
    nfft = 1
    while True:
        nfft *= 2
        if nfft >= c["winLength"]:
            break
    wl = c["winLength"]
    i = np.arange(wl, dtype=np.float32)
    win = (f32(0.5) * (f32(1) - np.cos(f32(6.283185) * i / f32(wl - 1)))).astype(np.float32)
    pw = np.zeros(nfft, np.float32)
    s = (nfft - wl) // 2
    pw[s:s + wl] = win
    hop = c["hopLength"]
    valid = len(x) // hop
    y = x.copy()
    if c["preemph"] != 0 and len(x) >= 2:
        y[1:] = (x[1:] - f32(c["preemph"]) * x[:-1]).astype(np.float32)
    p = np.concatenate([np.zeros(nfft // 2, np.float32), y, np.zeros(nfft // 2, np.float32)])
    T = (len(p) - nfft) // hop + 1
    quadri = np.stack([p[t * hop:t * hop + nfft] * pw for t in range(T)]).astype(np.float64)
    spettro = np.abs(np.fft.rfft(quadri, axis=1)) ** c["magPower"]
    w = banco(c["sampleRate"], nfft, c["nMels"], c["fMin"], c["fMax"]).astype(np.float64)
    m = np.log(spettro @ w.T + c["logZeroGuard"]).T
    if valid > 1:
        v = m[:, :valid]
        media = v.mean(axis=1, keepdims=True)
        dev = v.std(axis=1, ddof=1, keepdims=True)
        m[:, :valid] = (v - media) / (dev + c["cmvnEpsilon"])
    m[:, valid:] = 0
    return m, valid


uscita = []
for c in CASI:
    m, valid = logmel(c, onda(c))
    d = dict(c)
    d["validFrames"] = valid
    d["mel"] = [[float("%.7g" % v) for v in riga] for riga in m]
    uscita.append(d)
percorso = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "Sonetrakit", "OtherFamilies",
                        "cohere-mel-oro.json")
with open(percorso, "w") as f:
    json.dump(uscita, f, separators=(",", ":"))
