# What the speech package's graph fixtures share: an opset-17 ONNX model and
# the Linux bundle folder that holds it (graph, description, form marker).
import json
import os

from onnx import helper, save

MARCATORE = "SONETRAKIT-ONNX-MODEL v1\n"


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
