#!/usr/bin/python3
# Writes, into the folder given as the only argument, the diarizer's two models
# as small ONNX graphs in Linux bundle form, and a recording of two synthetic
# voices taking turns with the planted turns beside it.
#
# The graphs follow the models' geometry: 10 s of 16 kHz audio, 589 frames of
# 270 samples with a 1024-sample analysis window, 7 powerset classes, 256-value
# embeddings. They tell the voices apart by pitch: the energy around 60-170 Hz
# against 250-400 Hz, from a bank of windowed sinusoids run as a convolution.
# A low voice (about 75 Hz) is local speaker 0, a high one (about 300 Hz)
# local speaker 1; quiet frames are nobody.
import json
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bundle_linux import bundle, costante, modello  # noqa: E402

uscita = sys.argv[1]
os.makedirs(uscita, exist_ok=True)
SR, FINESTRA, PASSO, CAMPIONI, FRAME = 16000, 1024, 270, 160000, 589
BASSE = np.arange(60, 171, 10)
MEDIE = np.arange(250, 401, 10)
SOGLIA_RAPPORTO = -3.5      # log(low / mid) between the two voices
SOGLIA_ENERGIA = np.log(1e-3)  # mean power of a frame with speech
T = helper.make_tensor_value_info
F32 = TensorProto.FLOAT


def banco():
    t = np.arange(FINESTRA) / SR
    h = np.hanning(FINESTRA)
    righe = [f(2 * np.pi * q * t) * h for q in np.concatenate([BASSE, MEDIE]) for f in (np.cos, np.sin)]
    w = np.stack(righe).astype(np.float32)[:, None, :]
    # Band sums of the squared outputs: [2, C, 1].
    s = np.zeros((2, w.shape[0], 1), np.float32)
    s[0, :2 * len(BASSE), 0] = 1
    s[1, 2 * len(BASSE):, 0] = 1
    return w, s


def nodi_bande(ingresso, prefisso):
    """[n, 1, samples] -> band energies [n, 2, FRAME] (low, mid)."""
    return [
        helper.make_node("Conv", [ingresso, "banco"], [prefisso + "c"], strides=[PASSO]),
        helper.make_node("Mul", [prefisso + "c", prefisso + "c"], [prefisso + "p"]),
        helper.make_node("Conv", [prefisso + "p", "somme"], [prefisso + "bande"]),
    ]


w, s = banco()

# Segmentation: band energies and frame power, smoothed over 15 frames, in the log
# domain, mapped linearly onto the 7 classes.
pesi = np.zeros((3, 7), np.float32)
pesi[0, 1], pesi[1, 1] = 1, -1      # class 1: low voice
pesi[0, 2], pesi[1, 2] = -1, 1      # class 2: high voice
pesi[2, 0] = -10                    # class 0: quiet
scarti = np.array([10 * SOGLIA_ENERGIA, -SOGLIA_RAPPORTO, SOGLIA_RAPPORTO, -1e3, -1e3, -1e3, -1e3], np.float32)
seg = modello(
    nodi_bande("audio", "s_") + [
        helper.make_node("Mul", ["audio", "audio"], ["quad"]),
        helper.make_node("Conv", ["quad", "media"], ["potenza"], strides=[PASSO]),
        helper.make_node("Concat", ["s_bande", "potenza"], ["tre"], axis=1),
        helper.make_node("AveragePool", ["tre"], ["liscio"], kernel_shape=[15], pads=[7, 7], strides=[1],
                         count_include_pad=0),
        helper.make_node("Add", ["liscio", "eps"], ["positivo"]),
        helper.make_node("Log", ["positivo"], ["logaritmi"]),
        helper.make_node("Transpose", ["logaritmi"], ["perframe"], perm=[0, 2, 1]),
        helper.make_node("MatMul", ["perframe", "pesi"], ["lineare"]),
        helper.make_node("Add", ["lineare", "scarti"], ["segments"]),
    ],
    [T("audio", F32, [1, 1, CAMPIONI])], [T("segments", F32, [1, FRAME, 7])],
    [numpy_helper.from_array(w, "banco"), numpy_helper.from_array(s, "somme"),
     costante("media", np.full((1, 1, FINESTRA), 1.0 / FINESTRA)),
     costante("eps", np.array([1e-6, 1e-6, 1e-10]).reshape(1, 3, 1)),
     costante("pesi", pesi), costante("scarti", scarti)])
bundle(uscita, "pyannote_segmentation.mlmodelc", seg, {
    "inputs": [{"name": "audio", "type": "Float32", "shape": [1, 1, CAMPIONI]}],
    "outputs": [{"name": "segments", "type": "Float32", "shape": [1, FRAME, 7]}],
    "metadata": {"frameStepSamples": str(PASSO), "receptiveFieldSamples": "991"}})

# Embedding: the masked band energies of row r, their log ratio against the
# threshold, one axis per side, spread over 256 values by two fixed directions.
rng = np.random.default_rng(7)
direzioni = rng.standard_normal((2, 256))
direzioni = (8 * direzioni / np.linalg.norm(direzioni, axis=1, keepdims=True)).astype(np.float32)
emb = modello(
    [helper.make_node("Unsqueeze", ["waveform", "asse1"], ["onde"])] + nodi_bande("onde", "e_") + [
        helper.make_node("Unsqueeze", ["mask", "asse1"], ["maschere"]),
        helper.make_node("Mul", ["e_bande", "maschere"], ["mascherate"]),
        helper.make_node("ReduceSum", ["mascherate", "asse2"], ["totali"], keepdims=0),
        helper.make_node("Add", ["totali", "eps2"], ["totalipos"]),
        helper.make_node("Log", ["totalipos"], ["logtot"]),
        helper.make_node("MatMul", ["logtot", "differenza"], ["rapporto"]),
        helper.make_node("MatMul", ["rapporto", "lati"], ["lati_r"]),
        helper.make_node("Add", ["lati_r", "soglie"], ["distanze"]),
        helper.make_node("Relu", ["distanze"], ["positivi"]),
        helper.make_node("MatMul", ["positivi", "direzioni"], ["embedding"]),
    ],
    [T("waveform", F32, [3, CAMPIONI]), T("mask", F32, [3, FRAME])], [T("embedding", F32, [3, 256])],
    [numpy_helper.from_array(w, "banco"), numpy_helper.from_array(s, "somme"),
     costante("asse1", [1], np.int64), costante("asse2", [2], np.int64), costante("eps2", 1e-6),
     costante("differenza", [[1], [-1]]), costante("lati", [[1, -1]]),
     costante("soglie", [-SOGLIA_RAPPORTO, SOGLIA_RAPPORTO]), numpy_helper.from_array(direzioni, "direzioni")])
bundle(uscita, "wespeaker_v2.mlmodelc", emb, {
    "inputs": [{"name": "waveform", "type": "Float32", "shape": [3, CAMPIONI]},
               {"name": "mask", "type": "Float32", "shape": [3, FRAME]}],
    "outputs": [{"name": "embedding", "type": "Float32", "shape": [3, 256]}]})

# Models whose outputs disagree with their description: 9 classes where 7 are
# declared, 128 embedding values where 256 are.
nove = modello([helper.make_node("Slice", ["audio", "zero", "fine9", "asse2"], ["pezzo"]),
                helper.make_node("Reshape", ["pezzo", "forma9"], ["segments"])],
               [T("audio", F32, [1, 1, CAMPIONI])], [T("segments", F32, [1, FRAME, 9])],
               [costante("zero", [0], np.int64), costante("fine9", [FRAME * 9], np.int64),
                costante("asse2", [2], np.int64), costante("forma9", [1, FRAME, 9], np.int64)])
bundle(uscita, "nove_classi.mlmodelc", nove, {
    "inputs": [{"name": "audio", "type": "Float32", "shape": [1, 1, CAMPIONI]}],
    "outputs": [{"name": "segments", "type": "Float32", "shape": [1, FRAME, 7]}]})
corto = modello([helper.make_node("Slice", ["waveform", "zero", "fine128", "asse1"], ["inizio"]),
                 helper.make_node("ReduceSum", ["mask", "asse1"], ["attivita"], keepdims=1),
                 helper.make_node("Add", ["inizio", "attivita"], ["embedding"])],
                [T("waveform", F32, [3, CAMPIONI]), T("mask", F32, [3, FRAME])], [T("embedding", F32, [3, 128])],
                [costante("zero", [0], np.int64), costante("fine128", [128], np.int64),
                 costante("asse1", [1], np.int64)])
bundle(uscita, "embedding_corto.mlmodelc", corto, {
    "inputs": [{"name": "waveform", "type": "Float32", "shape": [3, CAMPIONI]},
               {"name": "mask", "type": "Float32", "shape": [3, FRAME]}],
    "outputs": [{"name": "embedding", "type": "Float32", "shape": [3, 256]}]})

# The recording: two espeak-ng voices taking turns, 0.6 s apart, at 16 kHz.
VOCI = {"A": ["-v", "en", "-p", "10"], "B": ["-v", "en+f3", "-p", "90"]}
TURNI = [("A", "Good morning everyone, let us start with the budget review for this year."),
         ("B", "Thank you, I have prepared the numbers for the third quarter."),
         ("A", "Very good. Please tell us about the travel costs first."),
         ("B", "Travel costs went down by twelve percent since the spring."),
         ("A", "That is better than we expected, well done."),
         ("B", "The next item is the new office in the north.")]


def voce(parlante, testo, cartella):
    grezzo = os.path.join(cartella, "grezzo.wav")
    a16 = os.path.join(cartella, "a16.wav")
    subprocess.run(["espeak-ng", *VOCI[parlante], "-s", "150", "-w", grezzo, testo], check=True)
    # -D: no dither, so every run writes the same recording (the graphs fitted on it too).
    subprocess.run(["sox", "-D", grezzo, "-r", str(SR), "-b", "16", a16], check=True)
    with wave.open(a16) as f:
        x = np.frombuffer(f.readframes(f.getnframes()), np.int16).astype(np.float32) / 32768.0
    sopra = np.flatnonzero(np.abs(x) > 0.01)
    return x[sopra[0]:sopra[-1] + 1]


pausa = np.zeros(int(0.6 * SR), np.float32)
pezzi, turni, t = [pausa], [], len(pausa)
with tempfile.TemporaryDirectory() as tmp:
    for parlante, testo in TURNI:
        x = voce(parlante, testo, tmp)
        turni.append({"speaker": parlante, "start": t / SR, "end": (t + len(x)) / SR})
        pezzi += [x, pausa]
        t += len(x) + len(pausa)
np.concatenate(pezzi).astype("<f4").tofile(os.path.join(uscita, "registrazione.f32"))
with open(os.path.join(uscita, "turni.json"), "w") as f:
    json.dump(turni, f, indent=1)

# The streaming diarizers' graphs, fitted on this recording.
import grafi_flusso  # noqa: E402

grafi_flusso.scrivi(uscita)
