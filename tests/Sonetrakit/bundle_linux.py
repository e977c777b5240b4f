# What the speech package's fixture scripts share: an opset-17 ONNX model from
# nodes, and a bundle in Linux form (model.onnx, descrizione.json and the
# coremldata.bin marker that names the ONNX form) written into a folder.
import json
import os

import numpy as np
from onnx import helper, numpy_helper, save

MARCATORE = "SONETRAKIT-ONNX-MODEL v1\n"


def costante(nome, valore, tipo=np.float32):
    return numpy_helper.from_array(np.asarray(valore, dtype=tipo), nome)


def modello(nodi, ingressi, uscite, iniziali):
    g = helper.make_graph(nodi, "g", ingressi, uscite, initializer=iniziali)
    m = helper.make_model(g, opset_imports=[helper.make_opsetid("", 17)], producer_name="velanto-prove")
    m.ir_version = 8
    return m


def bundle(cartella, nome, m, descrizione):
    d = os.path.join(cartella, nome)
    os.makedirs(d, exist_ok=True)
    save(m, os.path.join(d, "model.onnx"))
    with open(os.path.join(d, "descrizione.json"), "w") as f:
        json.dump(descrizione, f)
    with open(os.path.join(d, "coremldata.bin"), "w") as f:
        f.write(MARCATORE)
