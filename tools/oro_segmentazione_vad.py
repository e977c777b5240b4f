#!/usr/bin/python3
"""Reference speech segmentation of the voice activity detector, written apart
from the C++ code: per-chunk probabilities (4096-sample chunks at 16 kHz) and a
configuration give padded speech ranges in samples. Writes the cases and their
expected ranges as JSON (tests/Sonetrakit/ModelliVeri/segmentazione-vad.json).
Probabilities are drawn from values at least 0.03 from every threshold used, so
single and double precision take the same decisions."""
import json
import math
import sys

import numpy as np

CHUNK = 4096
RATE = 16000
PALETTE = [0.05, 0.2, 0.35, 0.45, 0.62, 0.77, 0.92, 0.99]


def samples(seconds):
    return int(seconds * RATE)


def segment(probs, length, cfg, threshold):
    neg = cfg.get("negativeThreshold")
    low = neg if neg is not None else max(0.01, threshold - cfg["negativeThresholdOffset"])
    min_speech = samples(cfg["minSpeechDuration"])
    min_silence = samples(cfg["minSilenceDuration"])
    pad = samples(cfg["speechPadding"])
    min_pause = samples(cfg["minSilenceAtMaxSpeech"])
    max_speech = None
    if cfg["maxSpeechDuration"] is not None:
        max_speech = max(0, samples(cfg["maxSpeechDuration"]) - CHUNK - 2 * pad)
    speeches, pauses = [], []
    in_speech, begin, pause_at, pause_low = False, 0, None, None

    def keep(end):
        if begin < end and end - begin >= min_speech:
            speeches.append([begin, min(end, length)])

    for i, p in enumerate(probs):
        here = i * CHUNK
        if p >= threshold:
            if pause_at is not None:
                if here - pause_at > min_pause:
                    pauses.append((pause_at, here - pause_at, 1.0 if pause_low is None else pause_low))
                pause_at = pause_low = None
            if not in_speech:
                in_speech, begin = True, here
                continue
        elif not in_speech:
            continue
        if max_speech is not None and here - begin > max_speech:
            preferred = [c for c in pauses if c[2] <= cfg["silenceThresholdForSplit"]]
            chosen = None
            if preferred:
                chosen = max(preferred, key=lambda c: (c[1], -c[0]))
            elif pauses:
                chosen = max(pauses, key=lambda c: (c[1], -c[0])) if cfg["useMaxPossibleSilenceAtMaxSpeech"] \
                    else pauses[-1]
            keep(chosen[0] if chosen else here)
            pauses = []
            if chosen is None or chosen[0] + chosen[1] >= here:
                in_speech, pause_at, pause_low = False, None, None
                continue
            begin = chosen[0] + chosen[1]
            if p < low:
                pause_at, pause_low = here, p
                if min_silence == 0:
                    keep(pause_at)
                    pauses = []
                    in_speech, pause_at, pause_low = False, None, None
            else:
                pause_at = pause_low = None
            continue
        if p >= low:
            continue
        if pause_at is None:
            pause_at = here
        pause_low = p if pause_low is None else min(pause_low, p)
        if here - pause_at >= min_silence:
            keep(pause_at)
            pauses = []
            in_speech, pause_at, pause_low = False, None, None
    if in_speech and begin < length and length - begin >= min_speech:
        speeches.append([begin, length])
    if speeches:
        speeches[0][0] = max(0, speeches[0][0] - pad)
        for a, b in zip(speeches, speeches[1:]):
            gap = b[0] - a[1]
            step = int(gap / 2) if gap < 2 * pad else pad
            a[1] = min(a[1] + step, length)
            b[0] = max(0, b[0] - step)
        speeches[-1][1] = min(speeches[-1][1] + pad, length)
    out = []
    for s, e in speeches:
        s = min(max(s, 0), length)
        e = min(max(e, s), length)
        if s < e:
            out.append([s, e])
    return out


def base(**over):
    cfg = {"minSpeechDuration": 0.15, "minSilenceDuration": 0.75, "maxSpeechDuration": 14.0, "speechPadding": 0.1,
           "silenceThresholdForSplit": 0.3, "negativeThreshold": None, "negativeThresholdOffset": 0.15,
           "minSilenceAtMaxSpeech": 0.098, "useMaxPossibleSilenceAtMaxSpeech": True}
    cfg.update(over)
    return cfg


CONFIGS = [
    base(),
    base(maxSpeechDuration=3.0),
    base(maxSpeechDuration=3.0, useMaxPossibleSilenceAtMaxSpeech=False, silenceThresholdForSplit=0.5),
    base(maxSpeechDuration=2.5, minSilenceDuration=0.0),
    base(minSilenceDuration=0.512, speechPadding=0.3),
    base(negativeThreshold=0.4),
    base(minSilenceAtMaxSpeech=0.256, maxSpeechDuration=4.0, minSpeechDuration=0.5),
    base(maxSpeechDuration=None, speechPadding=0.5),
]


def draw(rng, n):
    probs, speaking = [], bool(rng.integers(2))
    while len(probs) < n:
        run = int(rng.integers(1, 14 if speaking else 7))
        for _ in range(run):
            if speaking:
                probs.append(float(rng.choice(PALETTE[5:] if rng.random() < 0.85 else PALETTE[3:5])))
            else:
                probs.append(float(rng.choice(PALETTE[:3] if rng.random() < 0.8 else PALETTE[3:6])))
        speaking = not speaking
    return probs[:n]


def main():
    rng = np.random.default_rng(48)
    cases = []
    for k, cfg in enumerate(CONFIGS):
        for _ in range(6):
            n = int(rng.integers(20, 160))
            probs = draw(rng, n)
            length = n * CHUNK - int(rng.integers(0, CHUNK))
            cases.append({"config": cfg, "threshold": 0.85, "length": length, "probabilities": probs,
                          "ranges": segment(probs, length, cfg, 0.85 if cfg["negativeThreshold"] is None
                                            else min(1.0, cfg["negativeThreshold"] + cfg["negativeThresholdOffset"]))})
    doc = {"generatedBy": "tools/oro_segmentazione_vad.py", "cases": cases}
    with open(sys.argv[1], "w") as f:
        json.dump(doc, f, separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    main()
