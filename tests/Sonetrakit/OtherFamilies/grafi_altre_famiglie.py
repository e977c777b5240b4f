#!/usr/bin/python3
# Writes, into the folder given as the only argument, small ONNX graphs in Linux
# bundle form with the model contracts of the FSMN voice activity detector, the
# CAM++ voice print and the LocalVQE enhancer, each with a planted behaviour:
#   fsmn/      the preprocessor gives each 160-sample frame its mean power (in all
#              400 values), the scorer K / (K + power): loud frames score low;
#   campplus/  the preprocessor projects each 160-sample frame on 80 fixed
#              cosines; the network's print is a fixed map of each bin's mean
#              square over the frames, which is its variance once the means are
#              removed (the formulas are those of tools/oro_campplus.py);
#   localvqe/  the block's mic − ref, delayed by 256 samples through a state
#              "ritardo" that carries the last 256 samples, for 256- and
#              4096-sample blocks.
import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper, save

uscita = sys.argv[1]
MARCATORE = "SONETRAKIT-ONNX-MODEL v1\n"
T = helper.make_tensor_value_info
F32 = TensorProto.FLOAT
POTENZA_K = 1.0e6


def costante(nome, valore):
    return numpy_helper.from_array(np.asarray(valore, dtype=np.float32), nome)


def modello(nodi, ingressi, uscite, iniziali):
    g = helper.make_graph(nodi, "g", ingressi, uscite, initializer=iniziali)
    m = helper.make_model(g, opset_imports=[helper.make_opsetid("", 17)], producer_name="velanto-prove")
    m.ir_version = 8
    return m


def bundle(cartella, nome, m, descrizione):
    d = os.path.join(uscita, cartella, nome)
    os.makedirs(d, exist_ok=True)
    save(m, os.path.join(d, "model.onnx"))
    with open(os.path.join(d, "descrizione.json"), "w") as f:
        json.dump(descrizione, f)
    with open(os.path.join(d, "coremldata.bin"), "w") as f:
        f.write(MARCATORE)


def campo(nome, forma, **altro):
    c = {"name": nome, "type": "Float32", "shape": forma}
    c.update(altro)
    return c


# FSMN.
pre = modello(
    [helper.make_node("Unsqueeze", ["waveform", "asse1"], ["onda"]),
     helper.make_node("Mul", ["onda", "onda"], ["quadrati"]),
     helper.make_node("Conv", ["quadrati", "media"], ["potenze"], strides=[160]),
     helper.make_node("Transpose", ["potenze"], ["features"], perm=[0, 2, 1])],
    [T("waveform", F32, [1, "n"])], [T("features", F32, [1, "t", 400])],
    [numpy_helper.from_array(np.array([1], np.int64), "asse1"),
     costante("media", np.full((400, 1, 160), 1.0 / 160))])
bundle("fsmn", "FsmnVadPreprocessor.mlmodelc", pre, {
    "inputs": [campo("waveform", [1, -1])], "outputs": [campo("features", [1, -1, 400])]})
scorer = modello(
    [helper.make_node("Slice", ["feats", "zero", "uno", "asse2"], ["potenza"]),
     helper.make_node("Add", ["potenza", "k"], ["somma"]),
     helper.make_node("Div", ["k", "somma"], ["punteggio"]),
     helper.make_node("Sub", ["uno_f", "punteggio"], ["complemento"]),
     helper.make_node("Concat", ["punteggio", "complemento"], ["scores"], axis=2)],
    [T("feats", F32, [1, "d", 400])], [T("scores", F32, [1, "d", 2])],
    [numpy_helper.from_array(np.array([0], np.int64), "zero"), numpy_helper.from_array(np.array([1], np.int64), "uno"),
     numpy_helper.from_array(np.array([2], np.int64), "asse2"), costante("k", POTENZA_K), costante("uno_f", 1.0)])
bundle("fsmn", "FsmnVad.mlmodelc", scorer, {
    "inputs": [campo("feats", [1, -1, 400], shapes=[[1, d, 400] for d in (512, 1024, 2048, 3072)])],
    "outputs": [campo("scores", [1, -1, 2])]})

# CAM++: the same formulas as tools/oro_campplus.py.
k = np.arange(160)
proiezioni = np.stack([np.cos(0.05 * (c + 1) * k + 0.3 * c) / 160 for c in range(80)])[:, None, :]
f, e = np.meshgrid(np.arange(80), np.arange(192), indexing="ij")
mappa = np.sin(0.7 * f + 0.13 * e + 0.2)
pre = modello(
    [helper.make_node("Unsqueeze", ["waveform", "asse1"], ["onda"]),
     helper.make_node("Conv", ["onda", "proiezioni"], ["bande"], strides=[160]),
     helper.make_node("Transpose", ["bande"], ["features"], perm=[0, 2, 1])],
    [T("waveform", F32, [1, "n"])], [T("features", F32, [1, "t", 80])],
    [numpy_helper.from_array(np.array([1], np.int64), "asse1"), costante("proiezioni", proiezioni)])
bundle("campplus", "CamPlusPreprocessor_v2.mlmodelc", pre, {
    "inputs": [campo("waveform", [1, -1])], "outputs": [campo("features", [1, -1, 80])]})
rete = modello(
    [helper.make_node("Mul", ["feats", "feats"], ["quadrati"]),
     helper.make_node("ReduceMean", ["quadrati"], ["varianze"], axes=[1], keepdims=0),
     helper.make_node("MatMul", ["varianze", "mappa"], ["embedding"])],
    [T("feats", F32, [1, "t", 80])], [T("embedding", F32, [1, 192])],
    [costante("mappa", mappa)])
bundle("campplus", "CamPlusPlus_v2.mlmodelc", rete, {
    "inputs": [campo("feats", [1, -1, 80])], "outputs": [campo("embedding", [1, 192])]})

# LocalVQE: enhanced = the last 256 samples of [state, mic − ref] up to the block's
# length; the new state is the last 256 of them.
for blocco in (256, 4096):
    m = modello(
        [helper.make_node("Sub", ["mic", "ref"], ["differenza"]),
         helper.make_node("Reshape", ["differenza", "piatta"], ["riga"]),
         helper.make_node("Concat", ["in_ritardo", "riga"], ["tutto"], axis=1),
         helper.make_node("Slice", ["tutto", "zero", "fine", "asse1"], ["enhanced"]),
         helper.make_node("Slice", ["tutto", "ultimi", "grande", "asse1"], ["out_ritardo"])],
        [T("mic", F32, [1, 1, blocco]), T("ref", F32, [1, 1, blocco]), T("in_ritardo", F32, [1, 256])],
        [T("enhanced", F32, [1, blocco]), T("out_ritardo", F32, [1, 256])],
        [numpy_helper.from_array(np.array([1, blocco], np.int64), "piatta"),
         numpy_helper.from_array(np.array([0], np.int64), "zero"),
         numpy_helper.from_array(np.array([blocco], np.int64), "fine"),
         numpy_helper.from_array(np.array([1], np.int64), "asse1"),
         numpy_helper.from_array(np.array([blocco], np.int64), "ultimi"),
         numpy_helper.from_array(np.array([blocco + 256], np.int64), "grande")])
    nome = "localvqe-v1.3-4.8M-%s.mlmodelc" % ("16ms" if blocco == 256 else "256ms")
    bundle("localvqe", nome, m, {
        "inputs": [campo("mic", [1, 1, blocco]), campo("ref", [1, 1, blocco]), campo("in_ritardo", [1, 256])],
        "outputs": [campo("enhanced", [1, blocco]), campo("out_ritardo", [1, 256])]})
