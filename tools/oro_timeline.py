#!/usr/bin/python3
"""Golden segments of the streaming diarizers' speaker timeline.

Writes tests/Sonetrakit/Diarizer/oro-timeline.json. The segments are worked out
here over the whole sequence, not frame by frame with carried state: hysteresis
runs first, then runs shorter than the minimum are dropped, kept runs are padded
and merged while the gap to the segment before stays within the minimum silence,
and a segment counts as closed once finalized frames prove that no later run can
reach it (a run starting beyond its reach, or the end of a finalized block far
enough behind). Each chunk's tentative frames replace the previous chunk's, so
the tentative segments are those of the finalized frames plus this chunk's
tentative frames, with a run still open at their end closed there.

Probabilities are multiples of 1/128 never equal to a threshold. Run by hand
with Debian's interpreter; CI reads the committed file.
"""
import json
import math
import pathlib
import random

ON, OFF = 0.625, 0.375
CLAMP_LO, CLAMP_HI = 0.000001, 0.999999


def activity(p, logits):
    if not logits:
        return p
    c = min(max(p, CLAMP_LO), CLAMP_HI)
    return math.log(c / (1 - c))


def runs_of(column):
    """Hysteresis runs (start, end, probabilities, open) of one slot."""
    runs, start, values = [], None, []
    for f, p in enumerate(column):
        if start is None:
            if p > ON:
                start, values = f, [p]
        elif p >= OFF:
            values.append(p)
        else:
            runs.append((start, f, values, False))
            start = None
    if start is not None:
        runs.append((start, len(column), values, True))
    return runs


def segments_of(column, cfg):
    """Segments of one slot: dicts with start, end, values, runs (their (start, end)), closed_at."""
    segs, cur = [], None
    for start, end, values, is_open in runs_of(column):
        padded = start - cfg["onsetPad"]
        kept = end - start >= cfg["minOn"]
        if cur is not None and padded <= cur["end"] + cfg["minOff"]:
            cur["touching"].append((start, end, is_open))
            if kept:
                cur["end"] = end + cfg["offsetPad"]
                cur["values"] += values
            continue
        if cur is not None:
            cur["closed_at"] = start
            segs.append(cur)
            cur = None
        if kept:
            cur = {"start": padded, "end": end + cfg["offsetPad"], "values": list(values),
                   "touching": [(start, end, is_open)], "closed_at": None}
    if cur is not None:
        segs.append(cur)
    return segs


def final_at(seg, chunk_ends, cfg):
    """The chunk (its index) at whose end the segment closes for good, or None."""
    reach = cfg["minOff"] + cfg["onsetPad"] + cfg["offsetPad"]
    for i, n in enumerate(chunk_ends):
        if seg["closed_at"] is not None and seg["closed_at"] < n:
            return i
        busy = any(s < n <= e or (is_open and s < n) for s, e, is_open in seg["touching"])
        last_end = max(e for _, e, _ in seg["touching"])
        if not busy and last_end < n and seg["end"] < n - reach:
            return i
    return None


def row(seg, slot, logits):
    acts = [activity(p, logits) for p in seg["values"]]
    return [slot, seg["start"], seg["end"], sum(acts) / len(acts) if acts else 0.0]


def case(rng, cfg, slots, chunks):
    frames, ends, out = [], [], []
    # The real sequence, slot by slot, as alternating speech and silence.
    total = sum(f for f, _ in chunks)
    seq = [[0.0] * slots for _ in range(total)]
    for s in range(slots):
        f = rng.randrange(0, 4)
        while f < total:
            n = rng.randrange(1, 7)
            for i in range(f, min(total, f + n)):
                seq[i][s] = rng.choice([80, 90, 100, 120, 60, 70]) / 128  # 60, 70: keep speaking, never start
            f += n + rng.randrange(1, 8)
            for i in range(f - 2, min(total, f)):
                if 0 <= i < total and seq[i][s] == 0 and rng.random() < 0.5:
                    seq[i][s] = rng.choice([10, 30, 60, 70]) / 128
    n = 0
    for fin, ten in chunks:
        block = seq[n:n + fin]
        n += fin
        ends.append(n)
        frames.extend(block)
        tentative = [[rng.choice([0, 20, 60, 90, 110]) / 128 for _ in range(slots)] for _ in range(ten)]
        view = frames + tentative
        fin_rows, ten_rows = [], []
        for s in range(slots):
            for seg in segments_of([fr[s] for fr in view], cfg):
                at = final_at(seg, ends, cfg)
                if at == len(ends) - 1:
                    fin_rows.append(row(seg, s, cfg["logits"]))
                elif at is None:
                    ten_rows.append(row(seg, s, cfg["logits"]))
        out.append({"finalized": [v for fr in block for v in fr],
                    "tentative": [v for fr in tentative for v in fr],
                    "finalizedSegments": fin_rows, "tentativeSegments": ten_rows})
    return {"config": cfg, "slots": slots, "chunks": out}


def main():
    rng = random.Random(20261218)
    configs = [
        {"onsetPad": 0, "offsetPad": 0, "minOn": 0, "minOff": 0, "logits": False},
        {"onsetPad": 1, "offsetPad": 1, "minOn": 2, "minOff": 2, "logits": False},
        {"onsetPad": 2, "offsetPad": 0, "minOn": 3, "minOff": 4, "logits": True},
        {"onsetPad": 0, "offsetPad": 3, "minOn": 1, "minOff": 0, "logits": False},
        {"onsetPad": 1, "offsetPad": 2, "minOn": 0, "minOff": 6, "logits": True},
    ]
    cases = []
    for cfg in configs:
        chunks = [(rng.randrange(0, 13), rng.randrange(0, 9)) for _ in range(14)]
        cases.append(case(rng, dict(cfg, onset=ON, offset=OFF), 3, chunks))
    path = pathlib.Path(__file__).resolve().parent.parent / "tests/Sonetrakit/Diarizer/oro-timeline.json"
    path.write_text(json.dumps({"madeBy": "tools/oro_timeline.py", "cases": cases}, separators=(",", ":")) + "\n")


if __name__ == "__main__":
    main()
