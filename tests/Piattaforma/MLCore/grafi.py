#!/usr/bin/python3
# Writes the small ONNX graphs the model layer's tests load, each as a Linux
# bundle (model.onnx, descrizione.json, coremldata.bin) or package, into the
# folder given as the only argument. Debian's python3-onnx, opset 17.
import json
import os
import sys

from onnx import TensorProto, helper, numpy_helper, save
import numpy as np

uscita = sys.argv[1]
os.makedirs(uscita, exist_ok=True)
MARCATORE = "SONETRAKIT-ONNX-MODEL v1\n"


def modello(nodi, ingressi, uscite, iniziali=()):
    g = helper.make_graph(nodi, "g", ingressi, uscite, initializer=list(iniziali))
    m = helper.make_model(g, opset_imports=[helper.make_opsetid("", 17)], producer_name="velanto-prove")
    m.ir_version = 8
    return m


def bundle(nome, m, descrizione, marcatore=True):
    d = os.path.join(uscita, nome)
    os.makedirs(d, exist_ok=True)
    if m is not None:
        save(m, os.path.join(d, "model.onnx"))
    if descrizione is not None:
        with open(os.path.join(d, "descrizione.json"), "w") as f:
            json.dump(descrizione, f)
    if marcatore:
        with open(os.path.join(d, "coremldata.bin"), "w") as f:
            f.write(MARCATORE)
    return d


T = helper.make_tensor_value_info
F32, F16, F64, I32, I64, B = (TensorProto.FLOAT, TensorProto.FLOAT16, TensorProto.DOUBLE, TensorProto.INT32,
                              TensorProto.INT64, TensorProto.BOOL)

# y = 2x + 1 on [1, 4]
somma = modello(
    [helper.make_node("Mul", ["x", "due"], ["t"]), helper.make_node("Add", ["t", "uno"], ["y"])],
    [T("x", F32, [1, 4])], [T("y", F32, [1, 4])],
    [numpy_helper.from_array(np.array(2, np.float32), "due"), numpy_helper.from_array(np.array(1, np.float32), "uno")])
desc_somma = {"inputs": [{"name": "x", "type": "Float32", "shape": [1, 4]}],
              "outputs": [{"name": "y", "type": "Float32", "shape": [1, 4]}],
              "metadata": {"autore": "prove"}}
bundle("somma.mlmodelc", somma, desc_somma)

# A running sum kept in a state: h' = h + x, y = h'
stato = modello([helper.make_node("Add", ["h_in", "x"], ["h_out"]), helper.make_node("Identity", ["h_out"], ["y"])],
                [T("x", F32, [1, 4]), T("h_in", F32, [1, 4])], [T("y", F32, [1, 4]), T("h_out", F32, [1, 4])])
bundle("stato.mlmodelc", stato, {
    "inputs": [{"name": "x", "type": "Float32", "shape": [1, 4]}],
    "outputs": [{"name": "y", "type": "Float32", "shape": [1, 4]}],
    "states": [{"name": "h", "type": "Float32", "shape": [1, 4], "graphInput": "h_in", "graphOutput": "h_out"}]})

# A half-precision graph: y = x * x; described as Float32 in, Float32 and Float16 out.
mezza = modello([helper.make_node("Mul", ["x", "x"], ["y"]), helper.make_node("Identity", ["y"], ["y16"])],
                [T("x", F16, [2, 3])], [T("y", F16, [2, 3]), T("y16", F16, [2, 3])])
bundle("mezza.mlmodelc", mezza, {
    "inputs": [{"name": "x", "type": "Float32", "shape": [2, 3]}],
    "outputs": [{"name": "y", "type": "Float32", "shape": [2, 3]}, {"name": "y16", "type": "Float16", "shape": [2, 3]}]})

# Token ids in int64: next = ids + 1, count = number of ids; described as Int32.
interi = modello([helper.make_node("Add", ["ids", "uno"], ["next"]),
                  helper.make_node("Shape", ["ids"], ["forma"], start=1)],
                 [T("ids", I64, [1, "n"])], [T("next", I64, [1, "n"]), T("forma", I64, [1])],
                 [numpy_helper.from_array(np.array(1, np.int64), "uno")])
bundle("interi.mlmodelc", interi, {
    "inputs": [{"name": "ids", "type": "Int32", "shape": [1, -1], "ranges": [[1, 0], [1, 63]]}],
    "outputs": [{"name": "next", "type": "Int32", "shape": [1, -1]}, {"name": "count", "type": "Int32", "shape": [1],
                                                                      "graphName": "forma"}]})

# Rows summed, batch size free: [n, 3] -> [n]; the description enumerates n in {1, 2, 4}.
righe = modello([helper.make_node("ReduceSum", ["x", "assi"], ["s"], keepdims=0)],
                [T("x", F32, ["n", 3])], [T("s", F32, ["n"])],
                [numpy_helper.from_array(np.array([1], np.int64), "assi")])
bundle("righe.mlmodelc", righe, {
    "inputs": [{"name": "x", "type": "Float32", "shape": [-1, 3], "shapes": [[1, 3], [2, 3], [4, 3]]}],
    "outputs": [{"name": "s", "type": "Float32", "shape": [-1]}]})

# Doubles and booleans: half = x / 2, positive = x > 0 (described as Int32).
doppio = modello([helper.make_node("Mul", ["x", "mezzo"], ["half"]),
                  helper.make_node("Greater", ["x", "zero"], ["positive"])],
                 [T("x", F64, [3])], [T("half", F64, [3]), T("positive", B, [3])],
                 [numpy_helper.from_array(np.array(0.5, np.float64), "mezzo"),
                  numpy_helper.from_array(np.array(0, np.float64), "zero")])
bundle("doppio.mlmodelc", doppio, {
    "inputs": [{"name": "x", "type": "Float64", "shape": [3]}],
    "outputs": [{"name": "half", "type": "Float64", "shape": [3]}, {"name": "positive", "type": "Int32", "shape": [3]}]})

# Bad bundles.
d = bundle("rotto.mlmodelc", None, desc_somma)
with open(os.path.join(d, "model.onnx"), "wb") as f:
    f.write(somma.SerializeToString()[:40] + b"\xff\xff\xff\xff rotto")
bundle("senzadescrizione.mlmodelc", somma, None)
bundle("disaccordo.mlmodelc", somma, {"inputs": [{"name": "x", "type": "Float32", "shape": [1, 5]}],
                                      "outputs": [{"name": "y", "type": "Float32", "shape": [1, 4]}]})
bundle("nomealtro.mlmodelc", somma, {"inputs": [{"name": "z", "type": "Float32", "shape": [1, 4]}],
                                     "outputs": [{"name": "y", "type": "Float32", "shape": [1, 4]}]})
bundle("tipoaltro.mlmodelc", somma, {"inputs": [{"name": "x", "type": "Int32", "shape": [1, 4]}],
                                     "outputs": [{"name": "y", "type": "Float32", "shape": [1, 4]}]})
# A compiled Core ML bundle: no graph, binary marker.
d = os.path.join(uscita, "coreml.mlmodelc")
os.makedirs(os.path.join(d, "weights"), exist_ok=True)
with open(os.path.join(d, "coremldata.bin"), "wb") as f:
    f.write(bytes(range(64)))
with open(os.path.join(d, "model.mil"), "w") as f:
    f.write("program(1.0)\n")
with open(os.path.join(d, "weights", "weight.bin"), "wb") as f:
    f.write(b"\0" * 64)
# Packages: the ONNX form without its marker, and a Core ML package.
bundle("somma.mlpackage", somma, desc_somma, marcatore=False)
d = os.path.join(uscita, "coreml.mlpackage", "Data", "com.apple.CoreML")
os.makedirs(d, exist_ok=True)
with open(os.path.join(d, "model.mlmodel"), "wb") as f:
    f.write(b"\x08\x04")
# A model with named functions: the top-level graph (2x + 1) and two
# sub-bundles with graphs and shapes of their own (3x on [1, 4], x - 1 on [1, 2]).
def scala(k, n):
    return modello([helper.make_node("Mul", ["x", "k"], ["y"])], [T("x", F32, [1, n])], [T("y", F32, [1, n])],
                   [numpy_helper.from_array(np.array(k, np.float32), "k")])


meno = modello([helper.make_node("Sub", ["x", "uno"], ["y"])], [T("x", F32, [1, 2])], [T("y", F32, [1, 2])],
               [numpy_helper.from_array(np.array(1, np.float32), "uno")])
desc_due = {"inputs": [{"name": "x", "type": "Float32", "shape": [1, 2]}],
            "outputs": [{"name": "y", "type": "Float32", "shape": [1, 2]}]}
for nome, marcatore in (("funzioni.mlmodelc", True), ("funzioni.mlpackage", False)):
    bundle(nome, somma, desc_somma, marcatore=marcatore)
    bundle(os.path.join(nome, "functions", "triplo"), scala(3, 4), desc_somma, marcatore=False)
    bundle(os.path.join(nome, "functions", "meno"), meno, desc_due, marcatore=False)
with open(os.path.join(uscita, "pronto"), "w") as f:
    f.write("1\n")
