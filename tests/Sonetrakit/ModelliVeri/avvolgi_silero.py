#!/usr/bin/python3
"""Wraps the Silero VAD graph (its 16 kHz branch, 576 samples a window) into the
detector's geometry: 4160 samples (64 of context and 4096 new ones) are eight
consecutive windows run in turn with the recurrent state carried; the chunk's
probability is the largest of the eight; the state is split into hidden and cell
vectors of [1, 128] each. Arguments: the Silero graph, the graph to write."""
import sys

import onnx
from onnx import TensorProto, helper, numpy_helper
import numpy as np

sorgente, destinazione = sys.argv[1], sys.argv[2]
m = onnx.load(sorgente)
g = m.graph
se = [n for n in g.node if n.op_type == "If"][0]
ramo16k = [a.g for a in se.attribute if a.name == "then_branch"][0]
iniziali = {i.name: i for i in g.initializer}

prodotti = set()
for n in ramo16k.node:
    prodotti.update(o for o in n.output if o)
usati = set()
for n in ramo16k.node:
    usati.update(i for i in n.input if i)
uscitaP, uscitaS = ramo16k.output[0].name, ramo16k.output[1].name

nodi = []
costanti = [i for k, i in iniziali.items() if k in usati]
costanti += list(ramo16k.initializer)


def c(nome, valori, tipo=np.int64):
    costanti.append(numpy_helper.from_array(np.array(valori, dtype=tipo), nome))
    return nome


nodi.append(helper.make_node("Concat", ["hidden_state", "cell_state"], ["stato_hc"], axis=0))
nodi.append(helper.make_node("Unsqueeze", ["stato_hc", c("asse1", [1])], ["stato_0"]))
probabilita = []
for k in range(8):
    nodi.append(helper.make_node("Slice", ["audio_input", c(f"da_{k}", [k * 512]), c(f"a_{k}", [k * 512 + 576]),
                                           c(f"asse_{k}", [1])], [f"finestra_{k}"]))
    rinomina = {"input": f"finestra_{k}", "state": f"stato_{k}"}
    for p in prodotti:
        rinomina[p] = f"{p}__f{k}"
    rinomina[uscitaS] = f"stato_{k + 1}"
    rinomina[uscitaP] = f"prob_{k}"
    for n in ramo16k.node:
        copia = onnx.NodeProto()
        copia.CopyFrom(n)
        copia.name = f"{n.name}__f{k}"
        for i, x in enumerate(copia.input):
            if x in rinomina:
                copia.input[i] = rinomina[x]
        for i, x in enumerate(copia.output):
            if x in rinomina:
                copia.output[i] = rinomina[x]
        nodi.append(copia)
    probabilita.append(f"prob_{k}")
nodi.append(helper.make_node("Max", probabilita, ["vad_output"]))
nodi.append(helper.make_node("Gather", ["stato_8", c("indice0", 0)], ["new_hidden_state"], axis=0))
nodi.append(helper.make_node("Gather", ["stato_8", c("indice1", 1)], ["new_cell_state"], axis=0))

grafo = helper.make_graph(
    nodi, "vad256",
    [helper.make_tensor_value_info("audio_input", TensorProto.FLOAT, [1, 4160]),
     helper.make_tensor_value_info("hidden_state", TensorProto.FLOAT, [1, 128]),
     helper.make_tensor_value_info("cell_state", TensorProto.FLOAT, [1, 128])],
    [helper.make_tensor_value_info("vad_output", TensorProto.FLOAT, [1, 1]),
     helper.make_tensor_value_info("new_hidden_state", TensorProto.FLOAT, [1, 128]),
     helper.make_tensor_value_info("new_cell_state", TensorProto.FLOAT, [1, 128])],
    costanti)
nuovo = helper.make_model(grafo, opset_imports=list(m.opset_import))
nuovo.ir_version = m.ir_version
onnx.save(nuovo, destinazione + ".tmp")
import os
os.replace(destinazione + ".tmp", destinazione)
