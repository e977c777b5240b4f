#!/usr/bin/python3
# Gives the encoder of the planted-symbol transducer set (the folder given as
# the only argument, as tests/Sonetrakit/Tdt/grafi_tdt.py writes it) about
# 2.3 GFLOP of work per window, the order of a real encoder's: eight chained
# 1501 x 1501 matrix products over the mel, whose mean times zero is added to
# the symbols, so what the networks give back is unchanged. Debian's
# python3-onnx.
import os
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper

percorso = os.path.join(sys.argv[1], "Encoder.mlmodelc", "model.onnx")
m = onnx.load(percorso)
g = m.graph
caso = np.random.default_rng(20261219)
for nome in ("peso_a", "peso_b"):
    g.initializer.append(numpy_helper.from_array(caso.uniform(-0.01, 0.01, (1501, 1501)).astype(np.float32), nome))
g.initializer.append(numpy_helper.from_array(np.asarray(0.0, np.float32), "nulla"))
for n in g.node:
    if n.op_type == "Round" and n.input[0] == "scala":
        n.input[0] = "scala_calcolata"
indice = next(i for i, n in enumerate(g.node) if n.op_type == "Round")
PRODOTTI = 8
catena = [helper.make_node("MatMul", ["mel" if k == 0 else "prodotto_%d" % (k - 1), "peso_a" if k % 2 == 0 else "peso_b"],
                           ["prodotto_%d" % k]) for k in range(PRODOTTI)]
for k, n in enumerate(catena + [
        helper.make_node("ReduceMean", ["prodotto_%d" % (PRODOTTI - 1)], ["media_prodotto"], keepdims=0),
        helper.make_node("Mul", ["media_prodotto", "nulla"], ["zero_calcolato"]),
        helper.make_node("Add", ["scala", "zero_calcolato"], ["scala_calcolata"])]):
    g.node.insert(indice + k, n)
onnx.checker.check_model(m)
onnx.save(m, percorso)
