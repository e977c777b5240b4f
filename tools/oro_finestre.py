#!/usr/bin/python3
"""Golden window plans for the long-audio runner, from a NumPy model of the
planning written apart from the C++ code.

Writes tests/Sonetrakit/Tdt/oro-finestre.json: planted level envelopes (whole
80 ms frames at dyadic levels, so every sum of squares is exact in float and
double alike) with the windows and frames the planner must give for them
under each model kind. Run by hand; CI reads the committed file.
"""
import json
import math
import pathlib

import numpy as np

F = 1280
f32 = np.float32


class Pianificatore:
    def __init__(self, x, overlap=2.0, mel_context=1280, warmup_frames=0):
        self.x = x.astype(np.float32)
        self.n = len(x)
        self.overlap = overlap
        self.mel_context = mel_context
        self.warmup_frames = warmup_frames

    def leggi(self, da, quanti):
        b = np.zeros(quanti, np.float32)
        a = max(da, 0)
        fine = min(da + quanti, self.n)
        if fine > a:
            b[a - da:fine - da] = self.x[a:fine]
        return b

    def stride(self, chunk):
        ov = int(self.overlap * 16000)
        ov = min(ov, chunk // 2) // F * F
        return max(chunk - ov, F) // F * F

    def geometria(self, mel, v3):
        ctx = self.mel_context if mel else 0
        chunk = max(240000 - ctx - 160, F) // F * F
        warm = self.warmup_frames * F if (not mel and v3) else 0
        return chunk, self.stride(chunk), ctx, warm

    def rms(self, a, b):
        seg = self.leggi(a, b - a).astype(np.float64)
        return math.sqrt(float(np.sum(seg * seg)) / len(seg))

    def fine_silenzio(self):
        e = self.n
        if e < 1:
            return e
        while True:
            a = max(e - F, 0)
            if self.rms(a, e) >= 0.0005:
                return e
            if e <= F:
                return self.n
            e = a

    def energie(self):
        blocchi = -(-self.n // F)
        e = []
        for b in range(blocchi):
            s = f32(0)
            for v in self.leggi(b * F, F):
                s = f32(s + f32(v * v))
            e.append(s)
        return e

    def livello(self, c, h=F):
        a, b = max(c - h, 0), min(c + h, self.n)
        if b <= a:
            return f32(0)
        seg = self.leggi(a, b - a).astype(np.float64)
        return f32(float(np.sum(seg * seg)) / (b - a))

    def in_parlato(self, p):
        for k in range(10):
            a = p + 320 * k
            if a + 320 > self.n:
                return True
            if self.rms(a, a + 320) >= 0.003:
                return True
        return False

    def taglio_pausa(self, prev, chunk, e):
        fine = min(self.n, prev + chunk)
        s_end = fine - F
        s_from = max(prev + chunk - 80000, prev + F)
        if s_from >= s_end:
            return None
        livelli = []
        i = (prev + F) // F
        while i * F <= s_end and i < len(e):
            livelli.append((i * F, f32(f32(e[i - 1] + e[i]) / f32(2560))))
            i += 1
        if not livelli:
            return None
        picco = max(l for _, l in livelli)
        if not picco > 0:
            return None
        cand = [(p, l) for p, l in livelli if p >= s_from]
        if len(cand) < 3:
            return None
        r = max(f32(f32(0.18) * np.sqrt(f32(picco))), f32(0.004))
        soglia = f32(r * r)
        quieti = [l <= soglia for _, l in cand]
        # Runs of quiet candidates from the latest backwards.
        j = len(cand) - 1
        while j >= 0:
            if not quieti[j]:
                j -= 1
                continue
            ultimo = j
            while j >= 0 and quieti[j]:
                j -= 1
            primo = j + 1
            if ultimo - primo + 1 >= 3:
                return cand[(primo + ultimo) // 2][0]
        return None

    def griglia(self, stride):
        d = [(0, False, False)]
        k = 1
        while k * stride < self.n:
            d.append((k * stride, False, False))
            k += 1
        return d

    def cerca(self, prev, d_frame, raggio, max_start, ultimo_frame):
        cand = []
        for v in range(max(1, d_frame - raggio), min(d_frame + raggio, ultimo_frame) + 1):
            p = v * F
            if prev < p <= max_start:
                cand.append((p, self.livello(p)))
        if not cand:
            return None
        migliore = cand[0]
        for c in cand[1:]:
            if c[1] < migliore[1]:
                migliore = c
        ordinati = sorted(l for _, l in cand)
        return migliore[0], migliore[1], ordinati[len(ordinati) // 2]

    def inizi(self, chunk, stride, warmup, pause):
        d = [(0, False, False)]
        e = self.energie() if pause else None
        if stride >= self.n:
            return d
        ultimo_frame = (self.n - 1) // F
        prev, nxt = 0, stride
        while nxt < self.n:
            if pause:
                c = self.taglio_pausa(prev, chunk, e)
                if c is not None:
                    d.append((c, False, True))
                    prev, nxt = c, c + stride
                    continue
            max_start = prev + chunk - 7680
            d_frame = nxt // F
            t = min(max_start, max(d_frame * F, prev + F))
            largo = self.cerca(prev, d_frame, 50, max_start, ultimo_frame)
            if largo is not None and largo[1] <= f32(f32(0.05) * largo[2]):
                b, _, med = largo
                scelta = (b, False, True)
                if warmup:
                    s = self.in_parlato(b)
                    scelta = (b, s, True)
                    if (s and med > 0 and b < t and b + chunk - 7680 < self.n
                            and self.livello(t) > f32(f32(0.8) * med)
                            and self.livello(b + chunk - 7680) > f32(f32(0.8) * med)):
                        scelta = (t, False, False)
            else:
                stretto = self.cerca(prev, d_frame, 6, max_start, ultimo_frame)
                inizio = stretto[0] if stretto is not None and stretto[1] <= f32(f32(0.35) * stretto[2]) else t
                scelta = (inizio, False, False)
            if scelta[0] <= prev:
                scelta = (min(prev + stride, self.n), scelta[1], False)
            d.append(scelta)
            prev = scelta[0]
            nxt += stride
        return d

    def finestre(self, d, geo, fine_eff, tagliata, scala):
        chunk, stride, ctx, warm_max = geo
        w = []
        prev_start = 0
        k = 0
        while True:
            if k < len(d):
                s, vuole, _ = d[k]
            else:
                s, vuole = prev_start + stride, False
            if s >= self.n:
                break
            warm = min(warm_max, s) if (vuole and k > 0) else 0
            # A window whose chunk reaches the end is the last one, also once
            # the back-fill has moved its end back to the end of the speech.
            ultima = s + max(chunk - warm, F) >= self.n
            if tagliata and ultima and s > 0:
                rem = min(fine_eff, self.n) - s
                if rem > 0:
                    back = (chunk - rem) // F * F
                    if back > 0:
                        warm = max(warm, min(back, s // F * F))
            nominale = s + max(chunk - warm, F)
            chunk_end = min(nominale, self.n)
            if s >= chunk_end:
                break
            audio_end = chunk_end
            if ultima and tagliata:
                audio_end = min(fine_eff, chunk_end)
            if scala and not ultima and k + 1 < len(d) and d[k + 1][2]:
                audio_end = min(audio_end, d[k + 1][0])
            if s >= audio_end:
                break
            contesto = 0 if (k == 0 or warm > 0) else ctx
            w.append([k, s, warm, contesto, chunk_end, audio_end, ultima])
            prev_start = s
            if ultima:
                break
            k += 1
        return w

    def piano(self, mel, versione, gradini):
        v3 = versione in ("v3", "ultra")
        geo = self.geometria(mel, v3)
        if versione is not None and not mel and v3:
            d = self.inizi(geo[0], geo[1], geo[3] > 0, gradini >= 1)
        else:
            d = self.griglia(geo[1])
        tagliata = v3 or versione == "tdtJa"
        fine = self.fine_silenzio() if tagliata else self.n
        w = self.finestre(d, geo, fine, tagliata, gradini >= 1)
        cornici = []
        for _, s, warm, ctx, _, audio_end, _ in w:
            back = max(warm, ctx) if warm > 0 else 0
            cornici.append([(s - back) // F, audio_end // F])
        return w, cornici


def inviluppo(rng, secondi, pause_ogni, pausa, coda):
    """Frames of speech at varied dyadic levels, pauses of `pausa` s every
    `pause_ogni` s, `coda` s of silence at the end."""
    frames = int(secondi / 0.08)
    livelli = np.zeros(frames, np.float32)
    livello = 0.0
    for f in range(frames):
        if f % 5 == 0:
            livello = rng.integers(2, 17) / 64.0  # one level per 0.4 s syllable
        t = f * 0.08
        if t >= secondi - coda:
            continue
        if pause_ogni and (t % pause_ogni) >= pause_ogni - pausa:
            continue
        livelli[f] = livello
    segmenti = []
    for f in range(frames):
        if segmenti and segmenti[-1][2] == float(livelli[f]) and segmenti[-1][1] == f * F:
            segmenti[-1][1] = (f + 1) * F
        else:
            segmenti.append([f * F, (f + 1) * F, float(livelli[f])])
    return frames * F, [s for s in segmenti if s[2] != 0]


def campioni(n, segmenti):
    x = np.zeros(n, np.float32)
    for a, b, v in segmenti:
        x[a:b] = v
    return x


rng = np.random.default_rng(20261218)
casi = []
for nome, secondi, ogni, pausa, coda, mel, versione, gradini, warmup in (
        ("v3 senza scala", 70.0, 8.0, 0.64, 3.0, False, "v3", 0, 0),
        ("v3 con scala", 70.0, 8.0, 0.64, 3.0, False, "v3", 1, 0),
        ("v3 prefisso di riscaldamento", 70.0, 8.0, 0.64, 3.0, False, "v3", 0, 7),
        ("v3 parlato continuo", 50.0, 0.0, 0.0, 0.0, False, "v3", 0, 0),
        ("v2 contesto mel", 50.0, 8.0, 0.64, 3.0, True, "v2", 0, 0),
        ("tdtJa coda lunga", 48.0, 8.0, 0.64, 20.0, False, "tdtJa", 0, 0),
        ("nessun modello", 33.0, 5.0, 0.4, 1.0, True, None, 0, 0),
        ("silenzio", 40.0, 0.0, 0.0, 40.0, False, "v3", 0, 0),
        ("un blocco", 15.0, 0.0, 0.0, 0.0, False, "v3", 0, 0),
):
    n, segmenti = inviluppo(rng, secondi, ogni, pausa, coda)
    p = Pianificatore(campioni(n, segmenti), warmup_frames=warmup)
    w, cornici = p.piano(mel, versione, gradini)
    casi.append({"nome": nome, "campioni": n, "segmenti": segmenti, "mel": mel, "versione": versione,
                 "gradini": gradini, "riscaldamento": warmup, "finestre": w, "cornici": cornici})

percorso = pathlib.Path(__file__).resolve().parent.parent / "tests/Sonetrakit/Tdt/oro-finestre.json"
percorso.write_text(json.dumps({"casi": casi}, separators=(",", ":")) + "\n")
print(percorso, sum(len(c["finestre"]) for c in casi), "windows")
