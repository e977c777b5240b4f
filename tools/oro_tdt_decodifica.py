#!/usr/bin/python3
# Expected results of the token-and-duration decoding loop's tests, from a model
# of the loop written apart from the C++ one. It reads the decision tables and
# calls of tests/Sonetrakit/Tdt/decodifica-casi.json and writes
# tests/Sonetrakit/Tdt/oro-decodifica.json.
#
# The networks are those the test fixture generates: the prediction network
# counts its runs in h (h_out = h_in + 1) and adds the token it is fed to c; its
# output is the count after the run. The joint network answers the table's
# cell at (table, frame, count), the table's default elsewhere.
#
# Each case is also run with the committed state read literally (the prediction
# output the call started with, not the last one), so that the tests can show
# which cases tell the two readings apart.
import json
import os
import sys

import numpy as np

RADICE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CASI = os.path.join(RADICE, "tests/Sonetrakit/Tdt/decodifica-casi.json")
ORO = os.path.join(RADICE, "tests/Sonetrakit/Tdt/oro-decodifica.json")
F32 = np.float32


class Errore(Exception):
    pass


def configurazione(caso):
    c = {"maxSymbolsPerStep": 10, "durationBins": [0, 1, 2, 3, 4], "maxTokensPerChunk": 150,
         "consecutiveBlankLimit": 5}
    c.update(caso.get("config", {}))
    return c


def decisore(doc, tabella):
    t = doc["tables"][tabella]
    celle = {(c[0], c[1]): c[2:5] for c in t["cells"]}

    def decidi(frame, conteggio):
        frame = min(frame, doc["frames"] - 1)
        conteggio = min(conteggio, doc["counts"] - 1)
        token, p, classe = celle.get((frame, conteggio), t["default"])
        return int(token), F32(p), int(classe)
    return decidi


def limita(p):
    if not np.isfinite(p):
        return F32(0)
    p = min(p, F32(1))
    return F32(0) if p < 0 else F32(p)


def durata(classe, bins):
    if classe < 0 or classe >= len(bins):
        raise Errore("Duration bin index out of range: %d" % classe)
    return bins[classe]


def chiama(doc, cfg, stato, a, letterale, tempo):
    blank = doc["blankId"]
    ip = {"y": [], "ts": [], "dur": [], "conf": [], "supY": [], "supTs": [], "last": None, "score": F32(0)}
    enc = a["encoderSequenceLength"]
    if enc < 2:
        return ip
    conteggioVista = min(tempo if tempo is not None else enc, enc)
    F = min(enc, a["audioFrameCount"])
    L = F - 1
    if a.get("startFrameOverride") is not None:
        s = a["startFrameOverride"]
    elif stato["timeJump"] is None:
        s = a["startFrameShift"]
    elif stato["timeJump"] == 0 and a["startFrameShift"] == 0:
        s = 25
    else:
        s = max(0, stato["timeJump"] + a["startFrameShift"])
    if s >= F:
        return ip
    decidi0 = decisore(doc, a["table"])
    inizioPredizione = stato["predictorOutput"]
    ultimaPredizione = [stato["predictorOutput"]]

    def predici(k):
        stato["h"] += 1
        stato["c"] += k
        ultimaPredizione[0] = stato["h"]
        return stato["h"]

    def decidi(frame, proiezione):
        if frame < 0 or frame >= conteggioVista:
            raise Errore("Encoder frame index out of range: %d" % frame)
        return decidi0(frame, proiezione)

    t, e, n, c = s, -1, 0, 0
    ultimo = stato["lastToken"]
    cache = stato["predictorOutput"]
    suppr = a.get("suppressBeforeFrame")

    def emetti(k, p, ts, d):
        nonlocal cache
        if suppr is not None and ts < suppr:
            ip["supY"].append(k)
            ip["supTs"].append(ts)
        else:
            ip["y"].append(k)
            ip["score"] = F32(ip["score"] + p)
            ip["ts"].append(ts)
            ip["conf"].append(float(p))
            ip["dur"].append(d)
        ip["last"] = k
        cache = predici(k)
        stato["predictorOutput"] = cache

    if stato["lastToken"] is None and stato["predictorOutput"] is None:
        stato["h"], stato["c"] = 0, 0
        cache = predici(blank)
        stato["predictorOutput"] = cache
    while t < F:
        proiezione = cache if cache is not None else predici(ultimo if ultimo is not None else blank)
        k, p, cl = decidi(min(t, L), proiezione)
        p, d = limita(p), durata(cl, cfg["durationBins"])
        if k == blank:
            av = 1 if d == 0 else d
        elif d == 0:
            av = 1 if (t == e and n > 0) else 0
        else:
            av = d
        t2 = t + av
        while k == blank and t2 < F:
            t = t2
            k, p, cl = decidi(min(t, L), proiezione)
            p, d = limita(p), durata(cl, cfg["durationBins"])
            av = (1 if d == 0 else d) if k == blank else d
            t2 = t + av
        if t2 >= F:
            t = t2
            break
        c += 1
        if c > cfg["maxTokensPerChunk"]:
            t = t2
            break
        emetti(k, p, a["timestampFrameOffset"] + t, av)
        forza = False
        if t == e:
            n += 1
            forza = n >= cfg["maxSymbolsPerStep"]
        elif cfg["maxSymbolsPerStep"] <= 1:
            forza = True
        else:
            n, e = 1, t
        ultimo = k
        if forza:
            t2, e, n = min(t2 + 1, L), -1, 0
        t = t2
    if a["isLastChunk"]:
        f, b = t, 0
        dare = ultimo if ultimo is not None else blank
        C = conteggioVista - 1
        i = 0
        while i < cfg["maxSymbolsPerStep"] and b < cfg["consecutiveBlankLimit"]:
            proiezione = cache if cache is not None else predici(dare)
            sonde = [min(C, f), min(C, L), min(C, max(0, F - 2))]
            k, p, cl = decidi(sonde[i % 3], proiezione)
            p, d = limita(p), durata(cl, cfg["durationBins"])
            if k == blank:
                b += 1
            else:
                emetti(k, p, a["timestampFrameOffset"] + min(L, f), d)
                dare, ultimo, b = k, k, 0
            f = min(f + (1 if d < 2 else d), F)
            i += 1
        stato["predictorOutput"] = None
        ultimaPredizione[0] = None
    stato["predictorOutput"] = inizioPredizione if letterale else ultimaPredizione[0]
    stato["lastToken"] = ultimo
    if ultimo is not None and ultimo in a.get("punctuation", []):
        stato["predictorOutput"] = None
    stato["timeJump"] = None if a["isLastChunk"] else t - F
    return ip


def esegui(doc, caso, letterale):
    cfg = configurazione(caso)
    iniziale = caso.get("state", {})
    stato = {"h": iniziale.get("h", 0), "c": iniziale.get("c", 0), "lastToken": iniziale.get("lastToken"),
             "predictorOutput": iniziale.get("predictorOutput"), "timeJump": iniziale.get("timeJump")}
    esiti = []
    for a in caso["calls"]:
        try:
            ip = chiama(doc, cfg, stato, a, letterale, caso.get("timeDimension"))
        except Errore as e:
            esiti.append({"error": str(e)})
            break
        ip["score"] = float(ip["score"])
        esiti.append({"hypothesis": ip, "state": dict(stato)})
    return esiti


def main():
    with open(CASI) as f:
        doc = json.load(f)
    oro = {"madeBy": "tools/oro_tdt_decodifica.py", "cases": []}
    for caso in doc["cases"]:
        oro["cases"].append({"name": caso["name"], "calls": esegui(doc, caso, False),
                             "literalReading": esegui(doc, caso, True)})
    with open(sys.argv[1] if len(sys.argv) > 1 else ORO, "w") as f:
        json.dump(oro, f, indent=1)
        f.write("\n")


main()
