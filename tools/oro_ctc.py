#!/usr/bin/python3
"""Golden values for the CTC decoders and the BPE tokenizer, by exhaustive
enumeration and a separate reading of the formats, in plain Python.

Writes tests/Sonetrakit/Ctc/dati/oro-ctc.json from the ARPA file and the
tokenizer.json beside it:
- "beam": log-probability matrices (3 classes, up to 6 frames) and the text of
  the prefix with the greatest total score over all frame paths: the paths'
  probabilities summed per collapsed prefix, plus the language-model score of
  the prefix's words (weight times the bigram score with back-off, plus the
  word bonus per word). Cases are kept only when the best prefix leads the
  second by a clear margin, so the search has no ties to break.
- "bpe": texts and their ids: lower case, NFKC, spaces to the word marker,
  one symbol per code point (the texts have no combining sequences), merges
  by lowest rank, leftmost, left to right without overlap.
Run by hand:  /usr/bin/python3 tools/oro_ctc.py
"""
import itertools
import json
import math
import pathlib
import random
import unicodedata

DATI = pathlib.Path(__file__).resolve().parent.parent / "tests/Sonetrakit/Ctc/dati"
MARK = "\u2581"
LN10 = math.log(10.0)
UNK = -23.026


def read_arpa(path):
    uni, bi, section = {}, {}, None
    for line in path.read_text().splitlines():
        line = line.strip()
        if not line or line.startswith("\\data\\") or line.startswith("ngram "):
            continue
        if line == "\\end\\":
            break
        if line.startswith("\\"):
            section = line
            continue
        f = line.split("\t")
        if section == "\\1-grams:":
            uni[f[1]] = (float(f[0]) * LN10, float(f[2]) * LN10 if len(f) > 2 else 0.0)
        elif section == "\\2-grams:":
            bi[(f[1], f[2])] = float(f[0]) * LN10
    return uni, bi


def score(lm, word, prev):
    uni, bi = lm
    back = 0.0
    if prev is not None:
        if (prev, word) in bi:
            return bi[(prev, word)]
        if prev in uni:
            back = uni[prev][1]
    return back + (uni[word][0] if word in uni else UNK)


def words_of(prefix, vocab):
    words, cur = [], None
    for t in prefix:
        piece = vocab[t]
        if piece.startswith(MARK):
            if cur:
                words.append(cur)
            cur = piece[1:]
        else:
            cur = (cur or "") + piece
    if cur:
        words.append(cur)
    return words


def lm_part(prefix, vocab, lm, weight, bonus):
    if lm is None:
        return 0.0
    total, prev = 0.0, None
    for w in words_of(prefix, vocab):
        total += weight * score(lm, w, prev) + bonus
        prev = w
    return total


def collapse(path, blank):
    out, last = [], None
    for t in path:
        if t != last and t != blank:
            out.append(t)
        last = t
    return tuple(out)


def best_text(rows, vocab, blank, lm, weight, bonus):
    mass = {}
    for path in itertools.product(range(len(rows[0])), repeat=len(rows)):
        p = sum(rows[i][t] for i, t in enumerate(path))
        key = collapse(path, blank)
        mass[key] = mass.get(key, 0.0) + math.exp(p)
    ranked = sorted(((math.log(m) + lm_part(k, vocab, lm, weight, bonus), k) for k, m in mass.items()),
                    reverse=True)
    (s1, k1), (s2, _) = ranked[0], ranked[1]
    text = "".join(vocab[t] for t in k1).replace(MARK, " ").strip(" \t")
    return text, s1 - s2


def log_softmax(xs):
    m = max(xs)
    s = math.log(sum(math.exp(x - m) for x in xs))
    return [x - m - s for x in xs]


def bpe_encode(text, tok, marker):
    vocab, merges = tok["model"]["vocab"], tok["model"]["merges"]
    added = {a["content"]: a["id"] for a in tok.get("added_tokens", [])}
    ranks = {}
    for i, m in enumerate(merges):
        left, _, right = m.lstrip(" ").partition(" ")
        if left and right:
            ranks.setdefault((left, right), i)
    s = unicodedata.normalize("NFKC", text.lower()).replace(" ", MARK)
    if marker:
        s = MARK + s
    sym = list(s)
    while len(sym) >= 2:
        pairs = [(ranks[(a, b)], i) for i, (a, b) in enumerate(zip(sym, sym[1:])) if (a, b) in ranks]
        if not pairs:
            break
        _, at = min(pairs)
        best = (sym[at], sym[at + 1])
        out, i = [], 0
        while i < len(sym):
            if i + 1 < len(sym) and (sym[i], sym[i + 1]) == best:
                out.append(sym[i] + sym[i + 1])
                i += 2
            else:
                out.append(sym[i])
                i += 1
        sym = out
    unk = added.get("<unk>", vocab.get("<unk>", 0))
    return [added.get(x, vocab.get(x, unk)) for x in sym]


def main():
    rng = random.Random(20261218)
    lm = read_arpa(DATI / "bigrammi.arpa")
    vocab = {0: "<b>", 1: MARK + "a", 2: "b"}
    beam = []
    settings = [(None, 0.0, 0.0), (lm, 0.5, 0.0), (lm, 1.0, 1.5), (lm, 0.3, -0.7)]
    while len(beam) < 24:
        frames = rng.randint(1, 6)
        rows = [log_softmax([rng.gauss(0, 2.0) for _ in range(3)]) for _ in range(frames)]
        rows = [[float(f"{x:.6f}") for x in r] for r in rows]
        model, weight, bonus = settings[len(beam) % len(settings)]
        text, margin = best_text(rows, vocab, 0, model, weight, bonus)
        if margin < 1e-3:
            continue
        beam.append({"rows": rows, "lm": model is not None, "lmWeight": weight, "wordBonus": bonus, "text": text})

    tok = json.loads((DATI / "tokenizer.json").read_text())
    texts = ["Hello World", "hello", "", "ﬁne Ｈello", "x² café", "CAFÉ", "lo lo lo", "ciao  mondo"]
    bpe = [{"text": t, "marker": m, "ids": bpe_encode(t, tok, m)} for t in texts for m in (True, False)]

    out = {"note": "written by tools/oro_ctc.py", "vocabulary": {str(k): v for k, v in vocab.items()},
           "blankId": 0, "beam": beam, "bpe": bpe}
    (DATI / "oro-ctc.json").write_text(json.dumps(out, ensure_ascii=False, indent=1) + "\n")


main()
