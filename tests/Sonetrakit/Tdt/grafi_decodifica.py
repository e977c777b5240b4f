#!/usr/bin/python3
# Writes, into the folder given as the only argument, the decoding loop's two
# networks as small ONNX graphs in Linux bundle form, with the tensor names,
# types and shapes the loop uses (encoder width 1024, prediction width 640).
#
# Decoder.mlmodelc: counts its runs in the hidden state (h_out = h_in + 1), adds
# the token it is fed to the cell state (c_out = c_in + targets) and outputs the
# first hidden row, so its output tells which run made it.
# JointDecision.mlmodelc: reads the frame index from channel 0 of encoder_step,
# the table number from channel 1 and the run count from decoder_step, and
# gathers token, probability, duration class and top-K lists from the decision
# tables of decodifica-casi.json beside this script.
# JointSenzaTopK.mlmodelc: the same without the top-K outputs.
import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from grafi_onnx import bundle, modello  # noqa: E402

uscita = sys.argv[1]
os.makedirs(uscita, exist_ok=True)
H, P, STRATI = 1024, 640, 2
T = helper.make_tensor_value_info
F32, I32 = TensorProto.FLOAT, TensorProto.INT32

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "decodifica-casi.json")) as f:
    casi = json.load(f)
FR, CN, K = casi["frames"], casi["counts"], casi["topK"]


def costante(nome, valore, tipo=np.float32):
    return numpy_helper.from_array(np.asarray(valore, dtype=tipo), nome)


def descritto(nome, tipo, forma):
    return {"name": nome, "type": tipo, "shape": forma}


decoder = modello([
    helper.make_node("Add", ["h_in", "uno"], ["h_out"]),
    helper.make_node("Cast", ["targets"], ["token"], to=F32),
    helper.make_node("Cast", ["target_length"], ["lunghezza"], to=F32),
    helper.make_node("Mul", ["lunghezza", "zero"], ["nulla"]),
    helper.make_node("Add", ["c_in", "token"], ["somma"]),
    helper.make_node("Add", ["somma", "nulla"], ["c_out"]),
    helper.make_node("Slice", ["h_out", "da0", "a1", "asse0"], ["riga"]),
    helper.make_node("Reshape", ["riga", "formaDecoder"], ["decoder"]),
], [T("targets", I32, [1, 1]), T("target_length", I32, [1]), T("h_in", F32, [STRATI, 1, P]),
    T("c_in", F32, [STRATI, 1, P])],
   [T("decoder", F32, [1, P, 1]), T("h_out", F32, [STRATI, 1, P]), T("c_out", F32, [STRATI, 1, P])],
   [costante("uno", 1.0), costante("zero", 0.0), costante("da0", [0], np.int64), costante("a1", [1], np.int64),
    costante("asse0", [0], np.int64), costante("formaDecoder", [1, P, 1], np.int64)])
bundle(uscita, "Decoder.mlmodelc", decoder, {
    "inputs": [descritto("targets", "Int32", [1, 1]), descritto("target_length", "Int32", [1]),
               descritto("h_in", "Float32", [STRATI, 1, P]), descritto("c_in", "Float32", [STRATI, 1, P])],
    "outputs": [descritto("decoder", "Float32", [1, P, 1]), descritto("h_out", "Float32", [STRATI, 1, P]),
                descritto("c_out", "Float32", [STRATI, 1, P])]})

# Rows (table, frame, count) of [token, probability, class, K ids, K logits].
righe = np.zeros((len(casi["tables"]) * FR * CN, 3 + 2 * K), np.float32)
for n, tabella in enumerate(casi["tables"]):
    blocco = righe[n * FR * CN:(n + 1) * FR * CN]
    blocco[:, :3] = tabella["default"]
    for cella in tabella["cells"]:
        riga = blocco[cella[0] * CN + cella[1]]
        riga[:3] = cella[2:5]
        if len(cella) > 5:
            riga[3:3 + K], riga[3 + K:] = cella[5], cella[6]


def joint(conTopK):
    nodi = [
        helper.make_node("Reshape", ["encoder_step", "piatto"], ["enc"]),
        helper.make_node("Reshape", ["decoder_step", "piatto"], ["dec"]),
        helper.make_node("Gather", ["enc", "i0"], ["frame"], axis=0),
        helper.make_node("Gather", ["enc", "i1"], ["tabella"], axis=0),
        helper.make_node("Gather", ["dec", "i0"], ["conteggio"], axis=0),
        helper.make_node("Min", ["frame", "ultimoFrame"], ["frameC"]),
        helper.make_node("Min", ["conteggio", "ultimoConteggio"], ["conteggioC"]),
        helper.make_node("Mul", ["tabella", "fr"], ["a"]),
        helper.make_node("Add", ["a", "frameC"], ["b"]),
        helper.make_node("Mul", ["b", "cn"], ["c"]),
        helper.make_node("Add", ["c", "conteggioC"], ["indiceF"]),
        helper.make_node("Cast", ["indiceF"], ["indice"], to=TensorProto.INT64),
        helper.make_node("Gather", ["righe", "indice"], ["riga"], axis=0),
    ]
    colonne = [("token_id", 0, 1, True, [1, 1, 1]), ("token_prob", 1, 2, False, [1, 1, 1]),
               ("duration", 2, 3, True, [1, 1, 1])]
    if conTopK:
        colonne += [("top_k_ids", 3, 3 + K, True, [1, 1, K]), ("top_k_logits", 3 + K, 3 + 2 * K, False, [1, 1, K])]
    iniziali = [costante("piatto", [-1], np.int64), costante("i0", [0], np.int64), costante("i1", [1], np.int64),
                costante("ultimoFrame", [FR - 1]), costante("ultimoConteggio", [CN - 1]), costante("fr", [FR]),
                costante("cn", [CN]), numpy_helper.from_array(righe, "righe"), costante("asse1", [1], np.int64)]
    uscite, descritte = [], []
    for nome, da, a, intero, forma in colonne:
        iniziali += [costante(nome + "_da", [da], np.int64), costante(nome + "_a", [a], np.int64),
                     costante(nome + "_forma", forma, np.int64)]
        nodi.append(helper.make_node("Slice", ["riga", nome + "_da", nome + "_a", "asse1"], [nome + "_col"]))
        sorgente = nome + "_col"
        if intero:
            nodi.append(helper.make_node("Cast", [sorgente], [nome + "_int"], to=I32))
            sorgente = nome + "_int"
        nodi.append(helper.make_node("Reshape", [sorgente, nome + "_forma"], [nome]))
        uscite.append(T(nome, I32 if intero else F32, forma))
        descritte.append(descritto(nome, "Int32" if intero else "Float32", forma))
    m = modello(nodi, [T("encoder_step", F32, [1, H, 1]), T("decoder_step", F32, [1, P, 1])], uscite, iniziali)
    return m, {"inputs": [descritto("encoder_step", "Float32", [1, H, 1]),
                          descritto("decoder_step", "Float32", [1, P, 1])], "outputs": descritte}


for nome, conTopK in (("JointDecision.mlmodelc", True), ("JointSenzaTopK.mlmodelc", False)):
    m, d = joint(conTopK)
    bundle(uscita, nome, m, d)
