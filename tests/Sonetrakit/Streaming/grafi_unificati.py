#!/usr/bin/python3
# Writes, into the folder given as the only argument, the models of the
# Streaming tests as small ONNX graphs in Linux bundle form: a unified model set
# with the recognisers' tensor contract (one streaming encoder per latency of the
# catalogue, the offline encoder, the prediction network, the one-step joint and
# a vocabulary) and, at the end, the option-choice classifier.
#
# The audio is tone-coded: an encoder frame of 1280 samples carries a symbol of
# two bits, each bit a 1 kHz tone over one half of the frame (640 samples). The
# normalised mel keeps the on/off pattern of the bands around 1 kHz, whatever the
# tone's level (far bands see the broadband edges of the halves more than the
# tone), so each encoder reads the mean of bands 40-44 in two mel frames whose 400-sample windows
# lie wholly inside one half (frames 8t + 2 and 8t + 6) and outputs the symbol
# b0 + 2 b1 as its one channel; its length is the mel length / 8.
# The prediction network outputs the token it is fed and passes its state
# through; the joint maps the frame's symbol to a token through a table (symbol
# 0 is blank) and answers blank when that token is the one just emitted, so a
# symbol is emitted once on its frame.
import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from bundle_linux import bundle, modello  # noqa: E402

uscita = sys.argv[1]
os.makedirs(uscita, exist_ok=True)
T = helper.make_tensor_value_info
F32, I32 = TensorProto.FLOAT, TensorProto.INT32
BANDE, STRATI, P, BLANK = 128, 2, 640, 1024
TOKEN = [BLANK, 5, 6, 7]
PROB = [0.0, 0.9, 0.8, 0.7]


def costante(nome, valore, tipo=np.float32):
    return numpy_helper.from_array(np.asarray(valore, dtype=tipo), nome)


def descritto(nome, tipo, forma):
    return {"name": nome, "type": tipo, "shape": forma}


def encoder(nome, mel_frames):
    frames = (mel_frames - 1) // 8
    m = modello([
        helper.make_node("Slice", ["mel", "bandaDa", "bandaA", "asseBande"], ["banda"]),
        helper.make_node("ReduceMean", ["banda"], ["media"], axes=[1], keepdims=1),
        helper.make_node("Slice", ["media", "da", "a", "asse"], ["tagliato"]),
        helper.make_node("Reshape", ["tagliato", "forma8"], ["blocchi"]),
        helper.make_node("Gather", ["blocchi", "due"], ["primo"], axis=2),
        helper.make_node("Gather", ["blocchi", "sei"], ["secondo"], axis=2),
        helper.make_node("Greater", ["primo", "soglia"], ["b0"]),
        helper.make_node("Greater", ["secondo", "soglia"], ["b1"]),
        helper.make_node("Cast", ["b0"], ["f0"], to=F32),
        helper.make_node("Cast", ["b1"], ["f1"], to=F32),
        helper.make_node("Mul", ["f1", "duef"], ["f1x2"]),
        helper.make_node("Add", ["f0", "f1x2"], ["simbolo"]),
        helper.make_node("Reshape", ["simbolo", "formaEnc"], ["encoder"]),
        helper.make_node("Div", ["mel_length", "otto"], ["encoder_length"]),
    ], [T("mel", F32, [1, BANDE, mel_frames]), T("mel_length", I32, [1])],
        [T("encoder", F32, [1, 1, frames]), T("encoder_length", I32, [1])],
        [costante("bandaDa", [40], np.int64), costante("bandaA", [45], np.int64), costante("asseBande", [1], np.int64),
         costante("da", [0], np.int64), costante("a", [frames * 8], np.int64), costante("asse", [2], np.int64),
         costante("forma8", [1, frames, 8], np.int64), costante("due", 2, np.int64), costante("sei", 6, np.int64),
         costante("soglia", 0.5), costante("duef", 2.0), costante("formaEnc", [1, 1, frames], np.int64),
         costante("otto", [8], np.int32)])
    bundle(uscita, nome, m, {
        "inputs": [descritto("mel", "Float32", [1, BANDE, mel_frames]), descritto("mel_length", "Int32", [1])],
        "outputs": [descritto("encoder", "Float32", [1, 1, frames]), descritto("encoder_length", "Int32", [1])]})


for tag, finestra in (("70_2_2", 94720), ("70_7_1", 99840), ("70_7_7", 107520), ("70_13_13", 122880)):
    encoder("parakeet_unified_encoder_streaming_%s_int8.mlmodelc" % tag, finestra // 160 + 1)
encoder("parakeet_unified_encoder_int8.mlmodelc", 240000 // 160 + 1)

decoder = modello([
    helper.make_node("Cast", ["targets"], ["token"], to=F32),
    helper.make_node("Reshape", ["token", "forma"], ["decoder"]),
    helper.make_node("Identity", ["h_in"], ["h_out"]),
    helper.make_node("Identity", ["c_in"], ["c_out"]),
    helper.make_node("Identity", ["target_length"], ["inutile"]),
], [T("targets", I32, [1, 1]), T("target_length", I32, [1]), T("h_in", F32, [STRATI, 1, P]),
    T("c_in", F32, [STRATI, 1, P])],
    [T("decoder", F32, [1, 1, 1]), T("h_out", F32, [STRATI, 1, P]), T("c_out", F32, [STRATI, 1, P])],
    [costante("forma", [1, 1, 1], np.int64)])
bundle(uscita, "parakeet_unified_decoder.mlmodelc", decoder, {
    "inputs": [descritto("targets", "Int32", [1, 1]), descritto("target_length", "Int32", [1]),
               descritto("h_in", "Float32", [STRATI, 1, P]), descritto("c_in", "Float32", [STRATI, 1, P])],
    "outputs": [descritto("decoder", "Float32", [1, 1, 1]), descritto("h_out", "Float32", [STRATI, 1, P]),
                descritto("c_out", "Float32", [STRATI, 1, P])]})

joint = modello([
    helper.make_node("Reshape", ["encoder_step", "uno"], ["s"]),
    helper.make_node("Cast", ["s"], ["indice"], to=TensorProto.INT64),
    helper.make_node("Gather", ["tabella", "indice"], ["candidato"], axis=0),
    helper.make_node("Gather", ["probabilita", "indice"], ["token_prob"], axis=0),
    helper.make_node("Reshape", ["decoder_step", "uno"], ["u"]),
    helper.make_node("Cast", ["u"], ["ultimo"], to=I32),
    helper.make_node("Equal", ["candidato", "ultimo"], ["ripetuto"]),
    helper.make_node("Where", ["ripetuto", "blank", "candidato"], ["token_id"]),
], [T("encoder_step", F32, [1, 1, 1]), T("decoder_step", F32, [1, 1, 1])],
    [T("token_id", I32, [1]), T("token_prob", F32, [1])],
    [costante("uno", [1], np.int64), costante("tabella", TOKEN, np.int32), costante("probabilita", PROB),
     costante("blank", [BLANK], np.int32)])
bundle(uscita, "parakeet_unified_joint_decision_single_step.mlmodelc", joint, {
    "inputs": [descritto("encoder_step", "Float32", [1, 1, 1]), descritto("decoder_step", "Float32", [1, 1, 1])],
    "outputs": [descritto("token_id", "Int32", [1]), descritto("token_prob", "Float32", [1])]})

with open(os.path.join(uscita, "vocab.json"), "w") as f:
    json.dump({"5": "\u2581uno", "6": "\u2581due", "7": "\u2581tre", "8": "<unk>"}, f)

# The option-choice classifier: an option's logit is the number of byte
# positions (of its first 96) where it agrees with the context; the model's own
# probabilities are the softmax over the present slots, exactly 0 elsewhere.
# Variants: mass 0.0001 on every padded slot; a fourth, unused input. The good
# model is also written as a package (no form marker) to be compiled at load.
def classificatore(nome, massa=False, quarto=False, pacchetto=False):
    nodi = [
        helper.make_node("Slice", ["context_ids", "da0", "a96", "asse1"], ["contesto96"]),
        helper.make_node("Unsqueeze", ["contesto96", "asse1"], ["contesto"]),
        helper.make_node("Equal", ["option_ids", "contesto"], ["uguali"]),
        helper.make_node("Greater", ["option_ids", "zeroI"], ["presenti"]),
        helper.make_node("And", ["uguali", "presenti"], ["accordo"]),
        helper.make_node("Cast", ["accordo"], ["accordoF"], to=F32),
        helper.make_node("ReduceSum", ["accordoF", "asse2"], ["logits"], keepdims=0),
        helper.make_node("Cast", ["option_mask"], ["maschera"], to=F32),
        helper.make_node("Sub", ["maschera", "unoF"], ["fuori"]),
        helper.make_node("Mul", ["fuori", "grande"], ["penalita"]),
        helper.make_node("Add", ["logits", "penalita"], ["mascherati"]),
        helper.make_node("Softmax", ["mascherati"], ["softmax" if massa else "probabilities"], axis=1),
    ]
    if massa:
        nodi += [helper.make_node("Sub", ["unoF", "maschera"], ["vuoti"]),
                 helper.make_node("Mul", ["vuoti", "briciola"], ["extra"]),
                 helper.make_node("Add", ["softmax", "extra"], ["probabilities"])]
    ingressi = [T("context_ids", I32, [1, 224]), T("option_ids", I32, [1, 32, 96]), T("option_mask", I32, [1, 32])]
    descritti = [descritto("context_ids", "Int32", [1, 224]), descritto("option_ids", "Int32", [1, 32, 96]),
                 descritto("option_mask", "Int32", [1, 32])]
    if quarto:
        ingressi.append(T("lingua", I32, [1]))
        descritti.append(descritto("lingua", "Int32", [1]))
    m = modello(nodi, ingressi, [T("logits", F32, [1, 32]), T("probabilities", F32, [1, 32])],
                [costante("da0", [0], np.int64), costante("a96", [96], np.int64), costante("asse1", [1], np.int64),
                 costante("asse2", [2], np.int64), costante("zeroI", 0, np.int32), costante("unoF", 1.0),
                 costante("grande", 10000.0), costante("briciola", 0.0001)])
    bundle(uscita, nome, m, {"inputs": descritti, "outputs": [descritto("logits", "Float32", [1, 32]),
                                                             descritto("probabilities", "Float32", [1, 32])]})
    if pacchetto:
        os.remove(os.path.join(uscita, nome, "coremldata.bin"))


classificatore("qor_s1_forms_fp16_options32.mlmodelc")
classificatore("qor_s1_forms_fp16_options32.mlpackage", pacchetto=True)
classificatore("QorMassaNascosta.mlmodelc", massa=True)
classificatore("QorQuattroIngressi.mlmodelc", quarto=True)
