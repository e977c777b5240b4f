#!/usr/bin/python3
# A two-speaker recording for the offline diarizer's tests: two espeak-ng voices,
# one kept below 900 Hz and one above 2500 Hz (so that fixed spectral features
# tell them apart), taking turns with one overlap, at 16 kHz mono 16-bit, and
# the planted turns. Arguments: output folder, then optionally "uno" for one
# speaker only.
import json
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

uscita = sys.argv[1]
solo_uno = len(sys.argv) > 2 and sys.argv[2] == "uno"
os.makedirs(uscita, exist_ok=True)
FREQ = 16000

FRASI = {
    "A": ["The quarterly numbers look strong and the team delivered the new release on time.",
          "Next we will plan the migration of the billing system to the new servers."],
    "B": ["I agree, but we should review the budget before the next meeting starts.",
          "Please send me the final report so that I can share it with the board."],
}
VOCI = {"A": (["-v", "en+m3", "-p", "15"], "-900"), "B": (["-v", "en+f3", "-p", "85"], "2500")}


def voce(chi, testo, cartella):
    grezzo = os.path.join(cartella, "grezzo.wav")
    pronto = os.path.join(cartella, "pronto.wav")
    argomenti, filtro = VOCI[chi]
    subprocess.run(["espeak-ng", *argomenti, "-s", "165", "-w", grezzo, testo], check=True)
    subprocess.run(["sox", grezzo, "-r", str(FREQ), "-b", "16", pronto, "sinc", filtro,
                    "silence", "1", "0.02", "0.5%", "reverse", "silence", "1", "0.02", "0.5%", "reverse",
                    "norm", "-3"], check=True)
    with wave.open(pronto) as w:
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0


with tempfile.TemporaryDirectory() as tmp:
    pezzi = [("A", voce("A", FRASI["A"][0], tmp)), ("B", voce("B", FRASI["B"][0], tmp)),
             ("A", voce("A", FRASI["A"][1], tmp)), ("B", voce("B", FRASI["B"][1], tmp))]
if solo_uno:
    pezzi = [p for p in pezzi if p[0] == "A"]

turni = []
t = 1.0
for i, (chi, x) in enumerate(pezzi):
    durata = len(x) / FREQ
    turni.append({"speaker": chi, "start": t, "end": t + durata})
    # The first hand-over overlaps by one second, the others leave a pause.
    t = t + durata + (-1.0 if i == 0 and not solo_uno else 1.2)
fine = max(p["end"] for p in turni) + 2.0
mix = np.zeros(int(round(fine * FREQ)))
for (chi, x), p in zip(pezzi, turni):
    a = int(round(p["start"] * FREQ))
    mix[a:a + len(x)] += x
mix = np.clip(mix, -1.0, 32767 / 32768)
with wave.open(os.path.join(uscita, "registrazione.wav"), "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(FREQ)
    w.writeframes((np.round(mix * 32768)).astype("<i2").tobytes())
with open(os.path.join(uscita, "turni.json"), "w") as f:
    json.dump({"turni": turni, "durata": fine}, f)
