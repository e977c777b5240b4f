#!/usr/bin/python3
# Writes the offline diarizer's model folder ("speaker-diarization" with its
# four bundles and plda-parameters.json) as small ONNX graphs with the shipped
# models' geometry: 10 s windows at 16 kHz, 589 frames of 8 powerset classes,
# FBANK frames every 160 samples, 256-value embeddings, 128-value PLDA features.
# The graphs are fixed signal processing, not trained models: segmentation
# tells a voice below 900 Hz (local speaker 0) from one above 2500 Hz (local
# speaker 1) by band energies; the embedding is the mask-weighted mean of four
# log band energies projected to 256 values. Also writes, beside it, model
# folders whose graphs disagree with their descriptions.
# Argument: output folder. Debian's python3-onnx, opset 17.
import base64
import json
import os
import shutil
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from grafi_onnx import bundle, modello  # noqa: E402

radice = sys.argv[1]
F32 = TensorProto.FLOAT
T = helper.make_tensor_value_info
FREQ, CAMPIONI, FRAME, CLASSI, KERNEL, PASSO = 16000, 160000, 589, 8, 1024, 270
FB_FINESTRA, FB_PASSO = 400, 160
FB_FRAME = (CAMPIONI - FB_FINESTRA) // FB_PASSO + 1  # 998
rng = np.random.default_rng(20261217)


def iniziale(nome, valore):
    return numpy_helper.from_array(np.asarray(valore, dtype=np.float32), nome)


def banco(frequenze, lunghezza):
    # Hann-windowed cosine and sine kernels: their squared outputs summed over a
    # band give that band's energy.
    n = np.arange(lunghezza)
    hann = 0.5 - 0.5 * np.cos(2 * np.pi * n / lunghezza)
    return [hann * np.cos(2 * np.pi * f * n / FREQ) for f in frequenze] + \
           [hann * np.sin(2 * np.pi * f * n / FREQ) for f in frequenze]


def somma_bande(gruppi):
    # [kernels, bands]: 1 where a kernel belongs to a band.
    totale = sum(2 * len(g) for g in gruppi)
    m = np.zeros((totale, len(gruppi)), np.float32)
    riga = 0
    for b, g in enumerate(gruppi):
        m[riga:riga + 2 * len(g), b] = 1
        riga += 2 * len(g)
    return m


def segmentazione(forma_uscita=None):
    basse, alte = [150, 250, 350, 450, 600, 750], [3000, 3500, 4000, 4500, 5000, 5500]
    kernel = np.stack(banco(basse, KERNEL) + banco(alte, KERNEL))[:, None, :]
    # Thresholds per band on energies of audio normalised to -3 dBFS.
    soglie = np.log(np.array([0.01, 0.005], np.float32))
    # Scores: none 0, speaker 0 a, speaker 1 b, both a + b; classes never used far below.
    m = np.zeros((2, CLASSI), np.float32)
    m[0, 1] = m[1, 2] = m[0, 4] = m[1, 4] = 1
    bias = np.full(CLASSI, -1000.0, np.float32)
    bias[[0, 1, 2, 4]] = 0
    nodi = [
        helper.make_node("Conv", ["audio", "kernel"], ["c"], strides=[PASSO]),
        helper.make_node("Mul", ["c", "c"], ["p"]),
        helper.make_node("Transpose", ["p"], ["pt"], perm=[0, 2, 1]),
        helper.make_node("MatMul", ["pt", "bande"], ["e"]),
        helper.make_node("Transpose", ["e"], ["et"], perm=[0, 2, 1]),
        # About 0.15 s of smoothing bridges the pauses between words.
        helper.make_node("AveragePool", ["et"], ["es"], kernel_shape=[9], pads=[4, 4], count_include_pad=0),
        helper.make_node("Add", ["es", "eps"], ["ee"]),
        helper.make_node("Log", ["ee"], ["l"]),
        helper.make_node("Transpose", ["l"], ["lt"], perm=[0, 2, 1]),
        helper.make_node("Sub", ["lt", "soglie"], ["a"]),
        helper.make_node("MatMul", ["a", "classi"], ["s"]),
        helper.make_node("Add", ["s", "bias"], ["sb"]),
        helper.make_node("Mul", ["sb", "nitidezza"], ["log_probs" if forma_uscita is None else "lp"]),
    ]
    iniziali = [iniziale("kernel", kernel), iniziale("bande", somma_bande([basse, alte])), iniziale("eps", 1e-10),
                iniziale("soglie", soglie), iniziale("classi", m), iniziale("bias", bias),
                iniziale("nitidezza", 2.0)]
    uscita_grafo = T("log_probs", F32, ["n", FRAME, CLASSI])
    if forma_uscita is not None:
        nodi.append(helper.make_node("Unsqueeze", ["lp", "asse"], ["log_probs"]))
        iniziali.append(numpy_helper.from_array(np.array([3], np.int64), "asse"))
        uscita_grafo = T("log_probs", F32, ["n", FRAME, CLASSI, 1])
    g = modello(nodi, [T("audio", F32, ["n", 1, CAMPIONI])], [uscita_grafo], iniziali)
    d = {"inputs": [{"name": "audio", "type": "Float32", "shape": [-1, 1, CAMPIONI],
                     "ranges": [[1, 31], [1, 0], [CAMPIONI, 0]]}],
         "outputs": [{"name": "log_probs", "type": "Float32",
                      "shape": [-1, FRAME, CLASSI] if forma_uscita is None else [-1, FRAME, CLASSI, 1]}],
         "metadata": {"com.sonetrakit.frames": str(FRAME), "com.sonetrakit.classes": str(CLASSI)}}
    return g, d


BANDE_FB = [[200, 300], [500, 700], [3000, 3600], [4400, 5200]]


def fbank():
    kernel = np.stack(sum((banco(b, FB_FINESTRA) for b in BANDE_FB), []))[:, None, :]
    nodi = [
        helper.make_node("Conv", ["audio", "kernel"], ["c"], strides=[FB_PASSO]),
        helper.make_node("Mul", ["c", "c"], ["p"]),
        helper.make_node("Transpose", ["p"], ["pt"], perm=[0, 2, 1]),
        helper.make_node("MatMul", ["pt", "bande"], ["e"]),
        helper.make_node("Add", ["e", "eps"], ["ee"]),
        helper.make_node("Log", ["ee"], ["l"]),
        helper.make_node("Transpose", ["l"], ["lt"], perm=[0, 2, 1]),
        helper.make_node("Unsqueeze", ["lt", "asse"], ["fbank_features"]),
    ]
    # Kernels are grouped band by band: cos and sin of each band's frequencies.
    gruppi = np.zeros((2 * sum(len(b) for b in BANDE_FB), len(BANDE_FB)), np.float32)
    riga = 0
    for i, b in enumerate(BANDE_FB):
        gruppi[riga:riga + 2 * len(b), i] = 1
        riga += 2 * len(b)
    g = modello(nodi, [T("audio", F32, [1, 1, CAMPIONI])],
                [T("fbank_features", F32, [1, 1, len(BANDE_FB), FB_FRAME])],
                [iniziale("kernel", kernel), iniziale("bande", gruppi), iniziale("eps", 1.0),
                 numpy_helper.from_array(np.array([1], np.int64), "asse")])
    d = {"inputs": [{"name": "audio", "type": "Float32", "shape": [1, 1, CAMPIONI]}],
         "outputs": [{"name": "fbank_features", "type": "Float32", "shape": [1, 1, len(BANDE_FB), FB_FRAME]}]}
    return g, d


def ricampionamento(a, n):
    # [a, n]: linear interpolation with sample centres at half positions.
    r = np.zeros((a, n), np.float32)
    for i in range(n):
        pos = min(max((i + 0.5) * a / n - 0.5, 0), a - 1)
        basso = int(np.floor(pos))
        alto = min(a - 1, basso + 1)
        r[basso, i] += 1 - (pos - basso)
        r[alto, i] += pos - basso
    return r


def unitario(v):
    return v / np.linalg.norm(v)


R1, R2 = unitario(rng.normal(size=256)), unitario(rng.normal(size=256))


def embedding_senza_pesi():
    # Mean log band energies over the whole window: no speaker mask at all.
    proiezione = np.outer(np.array([1, 1, -1, -1], np.float32) / 2, R1)
    nodi = [helper.make_node("Reshape", ["fbank_features", "forma_f"], ["f"]),
            helper.make_node("ReduceMean", ["f"], ["m"], axes=[1], keepdims=0),
            helper.make_node("Unsqueeze", ["m", "zero"], ["mr"]),
            helper.make_node("MatMul", ["mr", "proiezione"], ["embedding"])]
    g = modello(nodi, [T("fbank_features", F32, [1, 1, len(BANDE_FB), FB_FRAME])], [T("embedding", F32, [1, 256])],
                [numpy_helper.from_array(np.array([len(BANDE_FB), FB_FRAME], np.int64), "forma_f"),
                 numpy_helper.from_array(np.array([0], np.int64), "zero"), iniziale("proiezione", proiezione)])
    d = {"inputs": [{"name": "fbank_features", "type": "Float32", "shape": [1, 1, len(BANDE_FB), FB_FRAME]}],
         "outputs": [{"name": "embedding", "type": "Float32", "shape": [1, 256]}]}
    return g, d


def embedding():
    # Mean and variance of each log band energy under the mask: the variance
    # survives the re-centring of the features, the mean carries the level.
    d_vett = np.array([1, 1, -1, -1], np.float32) / 2
    c_vett = np.array([1, -1, 1, -1], np.float32) / 2
    proiezione = np.outer(d_vett, R1) + 0.1 * np.outer(c_vett, R2)
    nodi = [
        helper.make_node("MatMul", ["weights", "ricampiona"], ["w"]),
        helper.make_node("Reshape", ["fbank_features", "forma_f"], ["f"]),
        helper.make_node("Mul", ["f", "f"], ["f2"]),
        helper.make_node("Transpose", ["w"], ["wt"], perm=[1, 0]),
        helper.make_node("MatMul", ["f", "wt"], ["num"]),
        helper.make_node("MatMul", ["f2", "wt"], ["num2"]),
        helper.make_node("ReduceSum", ["w"], ["den0"], keepdims=1),
        helper.make_node("Add", ["den0", "eps"], ["den"]),
        helper.make_node("Div", ["num", "den"], ["media"]),
        helper.make_node("Div", ["num2", "den"], ["momento"]),
        helper.make_node("Mul", ["media", "media"], ["media2"]),
        helper.make_node("Sub", ["momento", "media2"], ["varianza"]),
        helper.make_node("Add", ["media", "varianza"], ["tratti"]),
        helper.make_node("Transpose", ["tratti"], ["tt"], perm=[1, 0]),
        helper.make_node("MatMul", ["tt", "proiezione"], ["embedding"]),
    ]
    g = modello(nodi, [T("fbank_features", F32, [1, 1, len(BANDE_FB), FB_FRAME]), T("weights", F32, [1, FRAME])],
                [T("embedding", F32, [1, 256])],
                [iniziale("ricampiona", ricampionamento(FRAME, FB_FRAME)),
                 numpy_helper.from_array(np.array([len(BANDE_FB), FB_FRAME], np.int64), "forma_f"),
                 iniziale("eps", 1e-6), iniziale("proiezione", proiezione)])
    ingressi = [{"name": "fbank_features", "type": "Float32", "shape": [1, 1, len(BANDE_FB), FB_FRAME]},
                {"name": "weights", "type": "Float32", "shape": [1, FRAME]}]
    d = {"inputs": ingressi, "outputs": [{"name": "embedding", "type": "Float32", "shape": [1, 256]}]}
    return g, d


def plda(dimensione=128, descritta=None):
    q, _ = np.linalg.qr(rng.normal(size=(256, 256)))
    nodi = [helper.make_node("LpNormalization", ["embeddings"], ["u"], axis=1, p=2),
            helper.make_node("MatMul", ["u", "q"], ["r"]),
            helper.make_node("Mul", ["r", "scala"], ["rho"])]
    g = modello(nodi, [T("embeddings", F32, ["n", 256])], [T("rho", F32, ["n", dimensione])],
                [iniziale("q", q[:, :dimensione]), iniziale("scala", 24.0)])
    d = {"inputs": [{"name": "embeddings", "type": "Float32", "shape": [-1, 256], "ranges": [[1, 31], [256, 0]]}],
         "outputs": [{"name": "rho", "type": "Float32", "shape": [-1, descritta or dimensione]}]}
    return g, d


def cartella_modelli(nome, seg=None, emb=None, pl=None):
    c = os.path.join(radice, nome, "speaker-diarization")
    os.makedirs(c, exist_ok=True)
    bundle(c, "Segmentation.mlmodelc", *(seg or segmentazione()))
    bundle(c, "FBank.mlmodelc", *fbank())
    bundle(c, "Embedding.mlmodelc", *(emb or embedding()))
    bundle(c, "PldaRho.mlmodelc", *(pl or plda()))
    psi = np.linspace(4.0, 1.0, 128).astype("<f4")
    testo = base64.b64encode(psi.tobytes()).decode()
    # Line breaks inside the Base64 text, as real parameter files may have.
    testo = "\n".join(testo[i:i + 76] for i in range(0, len(testo), 76))
    with open(os.path.join(c, "plda-parameters.json"), "w") as f:
        json.dump({"tensors": {"psi": {"data_base64": testo, "shape": [128], "dtype": "float32"}}}, f)


shutil.rmtree(radice, ignore_errors=True)
cartella_modelli("buoni")
cartella_modelli("uscita-a-quattro-dimensioni", seg=segmentazione(forma_uscita=4))
cartella_modelli("plda-corto", pl=plda(64))
cartella_modelli("plda-descritto-male", pl=plda(64, descritta=128))
cartella_modelli("embedding-senza-pesi", emb=embedding_senza_pesi())
