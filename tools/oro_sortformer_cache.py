#!/usr/bin/python3
"""Golden states of the streaming Sortformer speaker cache and FIFO, from NumPy.

Writes tests/Sonetrakit/Diarizer/oro-sortformer-cache.json:
- "compress": speaker caches over capacity with their predictions, and the
  compressed cache the scores choose (whole-array NumPy: scores, masks, boosts
  by stable sorts, selection by a lexicographic sort over speaker-major indices);
- "stream": a run of chunks (embeddings and the model's predictions, given) with
  the state after each update: FIFO, cache, their predictions, mean silence.

Probabilities are drawn uniformly, so no two scores tie. Run by hand with
Debian's interpreter (python3-numpy); CI reads the committed file.
"""
import json
import pathlib

import numpy as np

f32 = np.float32
LN2 = f32(0.6931472)
MAX_INDEX = 99999


def compress(cache, preds, mean_sil, K, S, tau=0.25, latest=0.05, strong_r=0.75, weak_r=1.5, minpos_r=0.5):
    L, N = preds.shape
    Q = K // N - S
    strong = int(f32(strong_r) * f32(Q))
    weak = int(f32(weak_r) * f32(Q))
    minpos = int(f32(minpos_r) * f32(Q))
    tau = f32(tau)
    lp = np.log(np.maximum(preds, tau))
    lq = np.log(f32(1) - np.minimum(np.maximum(preds, f32(0)), f32(1) - tau))
    scores = (lp - lq + LN2 + lq.sum(axis=1, keepdims=True, dtype=f32)).astype(f32)
    positive = ((preds > 0.5) & (scores > 0)).sum(axis=0)
    scores[preds <= 0.5] = -np.inf
    scores[(preds > 0.5) & (scores <= 0) & (positive[None, :] >= minpos)] = -np.inf
    scores[K:, :] += f32(latest)
    for s in range(N):
        for count, bonus in ((strong, f32(2) * LN2), (weak, LN2)):
            if count < 1:
                continue
            col = scores[:, s]
            live = np.flatnonzero(col != -np.inf)
            order = live[np.lexsort((live, -col[live]))][:min(L, count)]
            col[order] += bonus
    full = np.vstack([scores, np.full((S, N), np.inf, f32)])
    flat = full.T.reshape(-1)  # index t = frame + (L + S) * speaker
    t = np.arange(flat.size)
    chosen = t[np.lexsort((t, -flat))][:K]
    chosen = np.where(flat[chosen] == -np.inf, MAX_INDEX, chosen)
    chosen = np.sort(np.concatenate([chosen, np.full(K - chosen.size, MAX_INDEX)]))
    new_cache = np.zeros((K, cache.shape[1]), f32)
    new_preds = np.zeros((K, N), f32)
    for j, i in enumerate(chosen):
        frame = i % (L + S) if i != MAX_INDEX else L
        if frame >= L:
            new_cache[j] = mean_sil
        else:
            new_cache[j] = cache[frame]
            new_preds[j] = preds[frame]
    return new_cache, new_preds


def short(values):
    """Shortest decimal text that reads back as the same 32-bit float."""
    return [float(str(f32(v))) for v in np.asarray(values, f32).reshape(-1)]


def random_preds(rng, L, N, silent=0.15):
    p = rng.uniform(0.0, 0.45, size=(L, N)).astype(f32)
    for f in range(L):
        r = rng.uniform()
        if r < silent:
            p[f] = rng.uniform(0.0, 0.04, size=N)
        else:
            p[f, rng.integers(N)] = rng.uniform(0.55, 0.999)
            if r > 0.85:
                p[f, rng.integers(N)] = rng.uniform(0.55, 0.999)
    return p.astype(f32)


def stream_case(rng, D, N, C, lc, rc, fifo_len, K, period, S, chunks):
    state = dict(spkcache=np.zeros((0, D), f32), spkcache_preds=None, fifo=np.zeros((0, D), f32),
                 fifo_preds=None, mean=np.zeros(D, f32), count=0)
    steps = []
    for _ in range(chunks):
        S0, F0 = len(state["spkcache"]), len(state["fifo"])
        W = lc + C + rc
        emb = rng.normal(size=(W, D)).astype(f32)
        preds = random_preds(rng, S0 + F0 + W, N, silent=0.3)
        if F0 > 0:
            state["fifo_preds"] = preds[S0:S0 + F0].copy()
        J = S0 + F0 + lc
        confirmed, tentative = preds[J:J + C], preds[J + C:J + C + rc]
        state["fifo"] = np.vstack([state["fifo"], emb[lc:lc + C]])
        state["fifo_preds"] = confirmed.copy() if state["fifo_preds"] is None else np.vstack(
            [state["fifo_preds"], confirmed])
        if len(state["fifo"]) > fifo_len:
            pop = min(max(period, len(state["fifo"]) - fifo_len), len(state["fifo"]))
            pe, pp = state["fifo"][:pop], state["fifo_preds"][:pop]
            for e, p in zip(pe, pp):
                if p.sum(dtype=f32) < f32(0.2):
                    n = f32(state["count"])
                    state["mean"] = ((state["mean"] * n + e) / (n + f32(1))).astype(f32)
                    state["count"] += 1
            state["fifo"], state["fifo_preds"] = state["fifo"][pop:], state["fifo_preds"][pop:]
            state["spkcache"] = np.vstack([state["spkcache"], pe])
            if state["spkcache_preds"] is not None:
                state["spkcache_preds"] = np.vstack([state["spkcache_preds"], pp])
            if len(state["spkcache"]) > K:
                if state["spkcache_preds"] is None:
                    state["spkcache_preds"] = np.vstack([preds[:S0], pp])
                state["spkcache"], state["spkcache_preds"] = compress(
                    state["spkcache"], state["spkcache_preds"], state["mean"], K, S)
        fl = lambda a: [] if a is None else short(a)
        steps.append({"chunk": fl(emb), "preds": fl(preds), "confirmed": fl(confirmed), "tentative": fl(tentative),
                      "spkcache": fl(state["spkcache"]), "spkcachePreds": fl(state["spkcache_preds"]),
                      "hasSpkcachePreds": state["spkcache_preds"] is not None,
                      "fifo": fl(state["fifo"]), "fifoPreds": fl(state["fifo_preds"]),
                      "meanSilence": fl(state["mean"]), "silenceFrameCount": state["count"]})
    return {"D": D, "N": N, "chunkLen": C, "left": lc, "right": rc, "fifoLen": fifo_len, "spkcacheLen": K,
            "period": period, "silPerSpk": S, "steps": steps}


def main():
    rng = np.random.default_rng(20261218)
    out = {"madeBy": "tools/oro_sortformer_cache.py", "compress": [], "stream": []}
    for L, K, S, D, silent in ((27, 20, 2, 3, 0.15), (40, 24, 3, 2, 0.6), (30, 16, 1, 2, 0.1), (50, 20, 0, 2, 0.2)):
        preds = random_preds(rng, L, 4, silent)
        cache = rng.normal(size=(L, D)).astype(f32)
        mean = rng.normal(size=D).astype(f32)
        nc, npred = compress(cache, preds, mean, K, S)
        out["compress"].append({"K": K, "S": S, "D": D, "preds": short(preds), "cache": short(cache),
                                "meanSilence": short(mean), "newCache": short(nc), "newPreds": short(npred)})
    out["stream"].append(stream_case(rng, D=2, N=4, C=3, lc=1, rc=2, fifo_len=6, K=12, period=4, S=1, chunks=14))
    path = pathlib.Path(__file__).resolve().parent.parent / "tests/Sonetrakit/Diarizer/oro-sortformer-cache.json"
    path.write_text(json.dumps(out, separators=(",", ":")) + "\n")


if __name__ == "__main__":
    main()
