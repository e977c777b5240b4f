#!/usr/bin/python3
# Writes, into the folder given as the only argument, two CTC model folders in
# Linux bundle form with the real input and output contract (15 s of 16 kHz
# audio, 1501 mel frames, 188 encoder frames), and their vocabulary and
# tokenizer files.
#
# Tone-coded audio: each 1280-sample encoder frame carries one sinusoid, and
# the sinusoid's DFT bin over a 160-sample hop names the token (silence is the
# blank). The mel model is a DFT-kernel convolution at the 160-sample hop
# giving the log power of each token's bin; the encoder averages 8 mel frames
# and maps the log powers to one logit per token, the blank a constant.
#   f32/: audio [1, 240000] Float32, mel_length output, CTC head [1, 188, V] raw logits.
#   f16/: audio [240000] declared Float16, no mel_length output, CTC head
#         [1, V, 1, 188] Float16 after a softmax, and an input_1 flag.
import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bundle_linux import bundle, costante, modello  # noqa: E402

uscita = sys.argv[1]
CAMPIONI, PASSO, MEL, ENC = 240000, 160, 1501, 188
TOKEN = 6                  # ids 0..5; the blank is 6, the vocabulary's entry count
V = TOKEN + 1
BIN = [8 + 5 * v for v in range(TOKEN)]  # 800 Hz, 1300 Hz, ...
SOGLIA_BLANK = 0.0         # log power of a bin with no tone is about -20.7, with one about 7.4
T = helper.make_tensor_value_info
F32, F16, I32 = TensorProto.FLOAT, TensorProto.FLOAT16, TensorProto.INT32


def kernel():
    t = np.arange(PASSO)
    righe = [f(2 * np.pi * k * t / PASSO) for k in BIN for f in (np.cos, np.sin)]
    w = np.stack(righe).astype(np.float32)[:, None, :]
    s = np.zeros((TOKEN, 2 * TOKEN, 1), np.float32)
    for v in range(TOKEN):
        s[v, 2 * v:2 * v + 2, 0] = 1
    return w, s


def mel(rango_audio, con_lunghezza):
    w, s = kernel()
    nodi = [
        helper.make_node("Reshape", ["audio", "forma"], ["onda"]),
        helper.make_node("Pad", ["onda", "margini"], ["estesa"]),   # one more hop at the end: 1501 frames
        helper.make_node("Conv", ["estesa", "dft"], ["c"], strides=[PASSO]),
        helper.make_node("Mul", ["c", "c"], ["p"]),
        helper.make_node("Conv", ["p", "somme"], ["bande"]),
        helper.make_node("Add", ["bande", "eps"], ["pos"]),
        helper.make_node("Log", ["pos"], ["melspectrogram_features"]),
    ]
    iniziali = [costante("forma", [1, 1, CAMPIONI], np.int64), costante("margini", [0, 0, 0, 0, 0, PASSO], np.int64),
                numpy_helper.from_array(w, "dft"), numpy_helper.from_array(s, "somme"), costante("eps", 1e-9)]
    uscite = [T("melspectrogram_features", F32, [1, TOKEN, MEL])]
    desc_uscite = [{"name": "melspectrogram_features", "type": "Float32", "shape": [1, TOKEN, MEL]}]
    if con_lunghezza:
        nodi += [helper.make_node("Div", ["audio_length", "passo"], ["q"]),
                 helper.make_node("Add", ["q", "uno"], ["mel_length"])]
        iniziali += [costante("passo", [PASSO], np.int32), costante("uno", [1], np.int32)]
        uscite.append(T("mel_length", I32, [1]))
        desc_uscite.append({"name": "mel_length", "type": "Int32", "shape": [1]})
    forma_audio = [1, CAMPIONI] if rango_audio == 2 else [CAMPIONI]
    m = modello(nodi, [T("audio", F32, forma_audio), T("audio_length", I32, [1])], uscite, iniziali)
    tipo_audio = "Float32" if rango_audio == 2 else "Float16"
    return m, {"inputs": [{"name": "audio", "type": tipo_audio, "shape": forma_audio},
                          {"name": "audio_length", "type": "Int32", "shape": [1]}],
               "outputs": desc_uscite}


def encoder(rango4):
    pesi = np.zeros((TOKEN, V), np.float32)
    for v in range(TOKEN):
        pesi[v, v] = 1
    scarti = np.zeros(V, np.float32)
    scarti[TOKEN] = SOGLIA_BLANK
    nodi = [
        helper.make_node("AveragePool", ["melspectrogram_features"], ["medie"], kernel_shape=[8], strides=[8],
                         ceil_mode=1),
        helper.make_node("Transpose", ["medie"], ["perframe"], perm=[0, 2, 1]),
        helper.make_node("MatMul", ["perframe", "pesi"], ["lineare"]),
        helper.make_node("Add", ["lineare", "scarti"], ["logit"]),   # [1, 188, V]
    ]
    ingressi = [T("melspectrogram_features", F32, [1, TOKEN, MEL]), T("mel_length", I32, [1])]
    desc_ingressi = [{"name": "melspectrogram_features", "type": "Float32", "shape": [1, TOKEN, MEL]},
                     {"name": "mel_length", "type": "Int32", "shape": [1]}]
    if not rango4:
        nodi[-1].output[0] = "ctc_head_raw_output"
        uscite = [T("ctc_head_raw_output", F32, [1, ENC, V])]
        desc_uscite = [{"name": "ctc_head_raw_output", "type": "Float32", "shape": [1, ENC, V]}]
    else:
        nodi += [helper.make_node("Softmax", ["logit"], ["prob"], axis=2),
                 helper.make_node("Transpose", ["prob"], ["trasposta"], perm=[0, 2, 1]),
                 helper.make_node("Unsqueeze", ["trasposta", "asse2"], ["quattro"]),
                 helper.make_node("Cast", ["quattro"], ["ctc_head_output"], to=F16)]
        ingressi.append(T("input_1", F16, [1, 1, 1, 1]))
        desc_ingressi.append({"name": "input_1", "type": "Float16", "shape": [1, 1, 1, 1]})
        uscite = [T("ctc_head_output", F16, [1, V, 1, ENC])]
        desc_uscite = [{"name": "ctc_head_output", "type": "Float16", "shape": [1, V, 1, ENC]}]
    iniziali = [costante("pesi", pesi), costante("scarti", scarti), costante("asse2", [2], np.int64)]
    return modello(nodi, ingressi, uscite, iniziali), {"inputs": desc_ingressi, "outputs": desc_uscite}


# The tokenizer: merges that give the planted ids for "Velanto" (▁ve lan to ->
# 3, 1, 4) and "Sonetra" (▁so ne tra -> 5, 0, 2), from single characters.
MARK = "\u2581"
pezzi = {"ne": 0, "lan": 1, "tra": 2, MARK + "ve": 3, "to": 4, MARK + "so": 5}
lettere = sorted(set("velantosr" + MARK))
vocab = dict(pezzi)
for i, c in enumerate(lettere):
    vocab[c] = 100 + i
merges = [MARK + " v", MARK + "v e", "l a", "la n", "t o", MARK + " s", MARK + "s o", "n e", "t r", "tr a"]
tokenizer = {"version": "1.0", "added_tokens": [{"id": 99, "content": "<unk>", "special": True}],
             "model": {"type": "BPE", "vocab": vocab, "merges": merges}}

for cartella, rango_audio, lunghezza, rango4 in (("f32", 2, True, False), ("f16", 1, False, True)):
    m, d = mel(rango_audio, lunghezza)
    bundle(os.path.join(uscita, cartella), "MelSpectrogram.mlmodelc", m, d)
    m, d = encoder(rango4)
    bundle(os.path.join(uscita, cartella), "AudioEncoder.mlmodelc", m, d)
    with open(os.path.join(uscita, cartella, "vocab.json"), "w") as f:
        json.dump({str(i): p for p, i in pezzi.items()}, f, ensure_ascii=False)
    with open(os.path.join(uscita, cartella, "tokenizer.json"), "w") as f:
        json.dump(tokenizer, f, ensure_ascii=False)
