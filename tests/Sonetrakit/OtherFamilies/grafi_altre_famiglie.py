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
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bundle_linux import costante, modello  # noqa: E402
from bundle_linux import bundle as bundle_in  # noqa: E402

uscita = sys.argv[1]
T = helper.make_tensor_value_info
F32 = TensorProto.FLOAT
POTENZA_K = 1.0e6


def bundle(cartella, nome, m, descrizione):
    bundle_in(os.path.join(uscita, cartella), nome, m, descrizione)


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


# The two families with a 60 ms feature frame: each frame's 560 values are the
# mean of its 960 samples (× 32768 by the caller).
def preprocessore_60ms(cartella, nome):
    m = modello(
        [helper.make_node("Unsqueeze", ["waveform", "asse1"], ["onda"]),
         helper.make_node("Conv", ["onda", "media"], ["bande"], strides=[960]),
         helper.make_node("Transpose", ["bande"], ["features"], perm=[0, 2, 1])],
        [T("waveform", F32, [1, "n"])], [T("features", F32, [1, "t", 560])],
        [numpy_helper.from_array(np.array([1], np.int64), "asse1"), costante("media", np.full((560, 1, 960), 1.0 / 960))])
    bundle(cartella, nome, m, {"inputs": [campo("waveform", [1, -1])], "outputs": [campo("features", [1, -1, 560])]})


def fetta(nome, da, a, asse):
    return [numpy_helper.from_array(np.array([da], np.int64), nome + "_da"),
            numpy_helper.from_array(np.array([a], np.int64), nome + "_a"),
            numpy_helper.from_array(np.array([asse], np.int64), nome + "_asse")]


def nodo_fetta(ingresso, nome, uscita):
    return helper.make_node("Slice", [ingresso, nome + "_da", nome + "_a", nome + "_asse"], [uscita])


I32 = TensorProto.INT32

# Paraformer: the encoder frame is the feature frame's first 512 values; its weight
# is the frame's mean sample (loud 60 ms frames weigh as much as their amplitude);
# the decoder answers at position k the planted id 3 + min(k, 4), whatever it is given.
preprocessore_60ms("paraformer", "ParaformerPreprocessor.mlmodelc")
m = modello([nodo_fetta("speech", "c512", "enc_out")],
            [T("speech", F32, [1, "b", 560]), T("speech_lengths", I32, [1])], [T("enc_out", F32, [1, "b", 512])],
            fetta("c512", 0, 512, 2))
bundle("paraformer", "ParaformerEncoder.mlmodelc", m, {
    "inputs": [campo("speech", [1, -1, 560]), campo("speech_lengths", [1], type="Int32")],
    "outputs": [campo("enc_out", [1, -1, 512])]})
m = modello([nodo_fetta("enc_out", "c1", "primo"), helper.make_node("Mul", ["primo", "scala"], ["pesi"]),
             helper.make_node("Reshape", ["pesi", "piatta"], ["alphas"])],
            [T("enc_out", F32, [1, "t", 512])], [T("alphas", F32, [1, "t"])],
            fetta("c1", 0, 1, 2) + [costante("scala", 1.0 / 32768), numpy_helper.from_array(np.array([1, -1], np.int64), "piatta")])
bundle("paraformer", "ParaformerCifAlphas.mlmodelc", m, {
    "inputs": [campo("enc_out", [1, -1, 512])], "outputs": [campo("alphas", [1, -1])]})
V_PARA = 8
tavola = np.full((1, 128, V_PARA), -5.0)
for k in range(128):
    tavola[0, k, 3 + min(k, 4)] = 5.0
m = modello([nodo_fetta("ac", "cv", "parte"), helper.make_node("Mul", ["parte", "zero_f"], ["nulla"]),
             helper.make_node("Add", ["nulla", "tavola"], ["logits"])],
            [T("enc", F32, [1, 512, 512]), T("elen", I32, [1]), T("ac", F32, [1, 128, 512]), T("tn", I32, [1])],
            [T("logits", F32, [1, 128, V_PARA])],
            fetta("cv", 0, V_PARA, 2) + [costante("zero_f", 0.0), costante("tavola", tavola)])
bundle("paraformer", "ParaformerDecoder.mlmodelc", m, {
    "inputs": [campo("enc", [1, 512, 512]), campo("elen", [1], type="Int32"), campo("ac", [1, 128, 512]),
               campo("tn", [1], type="Int32")],
    "outputs": [campo("logits", [1, 128, V_PARA])]})
with open(os.path.join(uscita, "paraformer", "vocab.json"), "w") as f:
    f.write('{"0": "<blank>", "1": "<s>", "2": "</s>", "3": "你", "4": "好", "5": "世", "6": "界", "7": "\\u2581ok"}')

# SenseVoice: four planted prompt frames (en; NEUTRAL; Speech and BGM level;
# withitn), then one frame per feature frame whose logits are −(x − centre)², x the
# frame's mean sample: silence is blank, 0.3 is "ciao", 0.6 is "mondo".
preprocessore_60ms("sensevoice", "SenseVoicePreprocessor.mlmodelc")
V_SV = 12
centri = np.full((1, 1, V_SV), 5.0)
centri[0, 0, 0], centri[0, 0, 10], centri[0, 0, 11] = 0.0, 0.3, 0.6
prompt = np.full((1, 4, V_SV), -10.0)
prompt[0, 0, [1, 2, 3]] = [1.0, 3.0, 0.0]
prompt[0, 1, [4, 5, 6]] = [0.5, 2.5, 0.5]
prompt[0, 2, [7, 8]] = [2.0, 2.0]
prompt[0, 3, 9] = 5.0
m = modello([nodo_fetta("speech", "c1", "primo"), helper.make_node("Mul", ["primo", "scala"], ["x"]),
             helper.make_node("Sub", ["x", "centri"], ["d"]), helper.make_node("Mul", ["d", "d"], ["q"]),
             helper.make_node("Neg", ["q"], ["parlato"]),
             helper.make_node("Concat", ["prompt", "parlato"], ["ctc_logits"], axis=1)],
            [T("speech", F32, [1, "b", 560]), T("speech_lengths", I32, [1]), T("language", I32, [1]),
             T("textnorm", I32, [1])], [T("ctc_logits", F32, [1, "t", V_SV])],
            fetta("c1", 0, 1, 2) + [costante("scala", 1.0 / 32768), costante("centri", centri),
                                    costante("prompt", prompt)])
bundle("sensevoice", "SenseVoiceSmall.mlmodelc", m, {
    "inputs": [campo("speech", [1, -1, 560], shapes=[[1, b, 560] for b in (128, 256)]),
               campo("speech_lengths", [1], type="Int32"), campo("language", [1], type="Int32"),
               campo("textnorm", [1], type="Int32")],
    "outputs": [campo("ctc_logits", [1, -1, V_SV])]})
with open(os.path.join(uscita, "sensevoice", "vocab.json"), "w") as f:
    f.write('["<blank>", "<|zh|>", "<|en|>", "<|yue|>", "<|HAPPY|>", "<|NEUTRAL|>", "<|SAD|>", "<|Speech|>",'
            ' "<|BGM|>", "<|withitn|>", "\\u2581ciao", "\\u2581mondo"]')

# The repository holds both precisions: the int8 files are the same graphs.
import shutil  # noqa: E402
for nome in ("ParaformerEncoder", "ParaformerDecoder"):
    shutil.copytree(os.path.join(uscita, "paraformer", nome + ".mlmodelc"),
                    os.path.join(uscita, "paraformer", nome + "_int8.mlmodelc"), dirs_exist_ok=True)
