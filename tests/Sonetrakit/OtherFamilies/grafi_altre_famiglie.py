#!/usr/bin/python3
# Writes, into the folder given as the only argument, small ONNX graphs in Linux
# bundle form with the model contracts of the FSMN voice activity detector, the
# CAM++ voice print, the LocalVQE enhancer, the Cohere recogniser (cohere/, see
# its function further on) and the Nemotron Transcribe Lite recogniser (ntl/, the
# last function), each with a planted behaviour:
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


# Canary: tone-coded frames of 1280 samples. The preprocessor gives each frame
# its energy at the 20 symbol bins (bin 8 + 4c of a 1280-point DFT) with the
# real lengths (samples / 160 + 1 features, (features + 7) / 8 frames); the
# encoder turns a frame's loudest bin into a one-hot channel at the symbol's id,
# channels first; the decoder counts the filled "decoder_mask" positions p and
# answers, at position p − 1 only, one-hot for the id of frame 2 (p − 10), or
# the end of text (3) when that frame is silent or past the encoder mask; at
# every other position it answers id 7. The projection passes the 1024 values on.
CANARY_SIMBOLI = 20
CANARY_LUNGHEZZA = 128


def canary_id(c):
    return 100 + 5 * c


def canary():
    K, NT, D, L = CANARY_SIMBOLI, 188, 1024, CANARY_LUNGHEZZA
    I32 = TensorProto.INT32
    n = np.arange(1280)
    nuclei = np.concatenate([np.cos(2 * np.pi * (8 + 4 * c) * n / 1280)[None] for c in range(K)] +
                            [np.sin(2 * np.pi * (8 + 4 * c) * n / 1280)[None] for c in range(K)])[:, None, :]
    i64 = lambda nome, v: numpy_helper.from_array(np.array(v, np.int64), nome)  # noqa: E731
    i32 = lambda nome, v: numpy_helper.from_array(np.array(v, np.int32), nome)  # noqa: E731
    pre = modello(
        [helper.make_node("Pad", ["audio_signal", "bordi"], ["lungo"]),
         helper.make_node("Unsqueeze", ["lungo", "asse1"], ["onda"]),
         helper.make_node("Conv", ["onda", "nuclei"], ["parti"], strides=[1280]),
         helper.make_node("Mul", ["parti", "parti"], ["quadrati"]),
         helper.make_node("Reshape", ["quadrati", "coppie"], ["divise"]),
         helper.make_node("ReduceSum", ["divise", "asse1"], ["processed"], keepdims=0),
         helper.make_node("Div", ["audio_length", "hop"], ["passi"]),
         helper.make_node("Add", ["passi", "uno32"], ["processed_length"])],
        [T("audio_signal", F32, [1, 240000]), T("audio_length", I32, [1])],
        [T("processed", F32, [1, K, NT]), T("processed_length", I32, [1])],
        [i64("bordi", [0, 0, 0, 640]), i64("asse1", [1]), costante("nuclei", nuclei),
         i64("coppie", [1, 2, K, NT]), i32("hop", [160]), i32("uno32", [1])])
    bundle("canary", "Preprocessor.mlmodelc", pre, {
        "inputs": [campo("audio_signal", [1, 240000]), campo("audio_length", [1], type="Int32")],
        "outputs": [campo("processed", [1, K, NT]), campo("processed_length", [1], type="Int32")]})

    verso_id = np.zeros((K, D), np.float32)
    for c in range(K):
        verso_id[c, canary_id(c)] = 1
    enc = modello(
        [helper.make_node("ReduceMax", ["features"], ["massimo"], axes=[1], keepdims=1),
         helper.make_node("Equal", ["features", "massimo"], ["uguale"]),
         helper.make_node("Greater", ["massimo", "soglia"], ["sonoro"]),
         helper.make_node("And", ["uguale", "sonoro"], ["scelta"]),
         helper.make_node("Cast", ["scelta"], ["uno_caldo"], to=TensorProto.FLOAT),
         helper.make_node("Transpose", ["uno_caldo"], ["per_tempo"], perm=[0, 2, 1]),
         helper.make_node("MatMul", ["per_tempo", "verso_id"], ["canali"]),
         helper.make_node("Transpose", ["canali"], ["encoder"], perm=[0, 2, 1]),
         helper.make_node("Add", ["features_length", "sette"], ["arrotondata"]),
         helper.make_node("Div", ["arrotondata", "otto"], ["encoder_length"])],
        [T("features", F32, [1, K, NT]), T("features_length", I32, [1])],
        [T("encoder", F32, [1, D, NT]), T("encoder_length", I32, [1])],
        [costante("soglia", 1000.0), costante("verso_id", verso_id), i32("sette", [7]), i32("otto", [8])])
    for stem in ("EncoderInt4", "Encoder", "EncoderInt8"):
        bundle("canary", stem + ".mlmodelc", enc, {
            "inputs": [campo("features", [1, K, NT]), campo("features_length", [1], type="Int32")],
            "outputs": [campo("encoder", [1, D, NT]), campo("encoder_length", [1], type="Int32")]})

    fine = np.zeros((1, D), np.float32)
    fine[0, 3] = 1
    sbagliato = np.zeros((1, D), np.float32)
    sbagliato[0, 7] = 1
    dec = modello(
        [helper.make_node("ReduceSum", ["decoder_mask"], ["pieni"], keepdims=0),
         helper.make_node("Sub", ["pieni", "dieci"], ["passo"]),
         helper.make_node("Mul", ["passo", "due"], ["quadro_f"]),
         helper.make_node("Less", ["quadro_f", "tf"], ["dentro"]),
         helper.make_node("Min", ["quadro_f", "ultimo"], ["limitato"]),
         helper.make_node("Cast", ["limitato"], ["quadro"], to=TensorProto.INT64),
         helper.make_node("Gather", ["encoder_embeddings", "quadro"], ["riga"], axis=1),
         helper.make_node("Gather", ["encoder_mask", "quadro"], ["valido_m"], axis=1),
         helper.make_node("Cast", ["dentro"], ["dentro_f"], to=TensorProto.FLOAT),
         helper.make_node("Mul", ["valido_m", "dentro_f"], ["valido"]),
         helper.make_node("Mul", ["riga", "valido"], ["risposta_m"]),
         helper.make_node("ReduceMax", ["risposta_m"], ["suona"], axes=[1], keepdims=1),
         helper.make_node("Sub", ["uno", "suona"], ["muto"]),
         helper.make_node("Mul", ["muto", "fine"], ["parte_fine"]),
         helper.make_node("Add", ["risposta_m", "parte_fine"], ["risposta"]),
         helper.make_node("Sub", ["pieni", "uno"], ["ultima"]),
         helper.make_node("Equal", ["posizioni", "ultima"], ["qui_b"]),
         helper.make_node("Cast", ["qui_b"], ["qui"], to=TensorProto.FLOAT),
         helper.make_node("Sub", ["uno", "qui"], ["altrove"]),
         helper.make_node("Mul", ["qui", "risposta"], ["a"]),
         helper.make_node("Mul", ["altrove", "sbagliato"], ["b"]),
         helper.make_node("Add", ["a", "b"], ["piatto"]),
         helper.make_node("Unsqueeze", ["piatto", "zero"], ["decoder"])],
        [T("input_ids", I32, [1, L]), T("decoder_mask", F32, [1, L]),
         T("encoder_embeddings", F32, [1, NT, D]), T("encoder_mask", F32, [1, NT])],
        [T("decoder", F32, [1, L, D])],
        [costante("dieci", 10.0), costante("due", 2.0), costante("tf", float(NT)), costante("ultimo", float(NT - 1)),
         costante("uno", 1.0), costante("fine", fine), costante("sbagliato", sbagliato),
         costante("posizioni", np.arange(L, dtype=np.float32)[:, None]), i64("zero", [0])])
    for stem in ("DecoderInt4", "Decoder", "DecoderInt8"):
        bundle("canary", stem + ".mlmodelc", dec, {
            "inputs": [campo("input_ids", [1, L], type="Int32"), campo("decoder_mask", [1, L]),
                       campo("encoder_embeddings", [1, NT, D]), campo("encoder_mask", [1, NT])],
            "outputs": [campo("decoder", [1, L, D])]})

    proj = modello([helper.make_node("Identity", ["hidden"], ["logits"])],
                   [T("hidden", F32, [1, D])], [T("logits", F32, [1, D])], [])
    bundle("canary", "Projection.mlmodelc", proj, {
        "inputs": [campo("hidden", [1, D])], "outputs": [campo("logits", [1, D])]})
    parole = {str(canary_id(c)): "\u2581w%d" % c for c in range(K)}
    with open(os.path.join(uscita, "canary", "vocab.json"), "w") as f:
        json.dump(parole, f)


canary()


# Cohere: an encoder whose hidden states are the first four mel rows over its
# 438 frames, and a cache-external decoder (16 half-precision slots per cache,
# static attention mask) that writes the fed id into slot position_id of every
# cache and chooses from what its caches hold: with n the filled slots of the
# emptiest cache, n = 9 gives the language id read from slot 4 of v_cache_7
# plus the open frames of the encoder mask, n >= 10 the script 20, 21, 22, 23
# and then the end id 3. A pipeline that does not carry the caches never gets
# past the prompt.
def cohere():
    F16 = TensorProto.FLOAT16
    I32 = TensorProto.INT32
    C = 16
    i64 = lambda nome, v: numpy_helper.from_array(np.array(v, np.int64), nome)  # noqa: E731
    enc = modello(
        [helper.make_node("Slice", ["input_features", "da", "a", "assi"], ["righe"]),
         helper.make_node("Transpose", ["righe"], ["hidden_states"], perm=[0, 2, 1])],
        [T("input_features", F32, [1, 128, 3500]), T("feature_length", I32, [1])],
        [T("hidden_states", F32, [1, 438, 4])],
        [i64("da", [0, 0]), i64("a", [4, 438]), i64("assi", [1, 2])])
    bundle("cohere", "cohere_encoder.mlmodelc", enc, {
        "inputs": [campo("input_features", [1, 128, 3500]), campo("feature_length", [1], type="Int32")],
        "outputs": [campo("hidden_states", [1, 438, 4])]})
    nomi = ["%s_cache_%d" % (kv, l) for l in range(8) for kv in ("k", "v")]
    nodi = [helper.make_node("Cast", ["position_id"], ["pos"], to=TensorProto.INT64),
            helper.make_node("Reshape", ["pos", "uno_d"], ["pos1"]),
            helper.make_node("Equal", ["slot", "pos1"], ["qui"]),
            helper.make_node("Cast", ["qui"], ["qui16"], to=F16),
            helper.make_node("Reshape", ["qui16", "forma_slot"], ["qui4"]),
            helper.make_node("Cast", ["input_id"], ["id16"], to=F16),
            helper.make_node("Reshape", ["id16", "forma_uno"], ["id4"]),
            helper.make_node("Mul", ["qui4", "id4"], ["scritto"])]
    pieni = []
    for n in nomi:
        nodi += [helper.make_node("Add", [n, "scritto"], [n + "_out"]),
                 helper.make_node("Slice", [n, "zero4", "fine4", "assi4"], [n + "_col"]),
                 helper.make_node("Equal", [n + "_col", "zero16"], [n + "_vuoto"]),
                 helper.make_node("Not", [n + "_vuoto"], [n + "_pieno"]),
                 helper.make_node("Cast", [n + "_pieno"], [n + "_pienof"], to=F32),
                 helper.make_node("ReduceSum", [n + "_pienof"], [n + "_n"], keepdims=1)]
        pieni.append(n + "_n")
    nodi += [helper.make_node("Concat", pieni, ["tutti"], axis=0),
             helper.make_node("ReduceMin", ["tutti"], ["n"], keepdims=0),
             helper.make_node("Cast", ["n"], ["ni"], to=TensorProto.INT64),
             helper.make_node("Gather", ["copione", "ni"], ["dal_copione"]),
             helper.make_node("Slice", ["v_cache_7", "quattro_da", "quattro_a", "assi4"], ["lingua16"]),
             helper.make_node("Cast", ["lingua16"], ["lingua4"], to=F32),
             helper.make_node("ReduceSum", ["lingua4"], ["lingua"], keepdims=0),
             helper.make_node("Equal", ["cross_attention_mask", "zero16"], ["aperto"]),
             helper.make_node("Cast", ["aperto"], ["apertof"], to=F32),
             helper.make_node("ReduceSum", ["apertof"], ["aperti"], keepdims=0),
             helper.make_node("Add", ["aperti", "lingua"], ["primo"]),
             helper.make_node("Equal", ["n", "nove"], ["e_primo"]),
             helper.make_node("Cast", ["e_primo"], ["e_primof"], to=F32),
             helper.make_node("Mul", ["e_primof", "primo"], ["parte_primo"]),
             helper.make_node("Add", ["dal_copione", "parte_primo"], ["scelta"]),
             helper.make_node("Sub", ["indici", "scelta"], ["distanza"]),
             helper.make_node("Abs", ["distanza"], ["lontano"]),
             helper.make_node("Neg", ["lontano"], ["piatti"]),
             helper.make_node("Reshape", ["piatti", "forma_logits"], ["logits"])]
    copione = np.zeros(C + 1, np.float32)
    copione[10:] = 3
    copione[10:14] = [20, 21, 22, 23]
    iniziali = [i64("uno_d", [1]), i64("slot", np.arange(C)), i64("forma_slot", [1, 1, C, 1]),
                i64("forma_uno", [1, 1, 1, 1]), i64("zero4", [0, 0, 0, 0]), i64("fine4", [1, 1, C, 1]),
                i64("assi4", [0, 1, 2, 3]), i64("quattro_da", [0, 0, 4, 0]), i64("quattro_a", [1, 1, 5, 1]),
                numpy_helper.from_array(np.array(0, np.float16), "zero16"), costante("nove", 9.0),
                costante("copione", copione), costante("indici", np.arange(600, dtype=np.float32)),
                i64("forma_logits", [1, 1, 600])]
    ingressi = [T("input_id", I32, [1, 1]), T("position_id", I32, [1, 1]),
                T("encoder_hidden_states", F32, [1, 438, 4]), T("cross_attention_mask", F16, [1, 1, 1, 438]),
                T("attention_mask", F16, [1, 1, 1, C])] + [T(n, F16, [1, 8, C, 128]) for n in nomi]
    uscite = [T("logits", F32, [1, 1, 600])] + [T(n + "_out", F16, [1, 8, C, 128]) for n in nomi]
    dec = modello(nodi, ingressi, uscite, iniziali)
    mezza = lambda nome, forma: campo(nome, forma, type="Float16")  # noqa: E731
    bundle("cohere", "cohere_decoder_cache_external_v3.mlmodelc", dec, {
        "inputs": [campo("input_id", [1, 1], type="Int32"), campo("position_id", [1, 1], type="Int32"),
                   campo("encoder_hidden_states", [1, 438, 4]), mezza("cross_attention_mask", [1, 1, 1, 438]),
                   mezza("attention_mask", [1, 1, 1, C])] + [mezza(n, [1, 8, C, 128]) for n in nomi],
        "outputs": [campo("logits", [1, 1, 600])] + [mezza(n + "_out", [1, 8, C, 128]) for n in nomi]})
    with open(os.path.join(uscita, "cohere", "vocab.json"), "w") as f:
        json.dump({"20": "\u2581uno", "21": "\u2581due", "22": "<0xC3>", "23": "<0xA9>", "75": "\u2581lingua"}, f)


cohere()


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


# Nemotron Transcribe Lite (ntl/, the repository's layout): tone-coded encoder
# frames of 1280 samples. The model's own tables: a Blackman window and a
# filterbank whose band j (j < 10) is the power of DFT bin 16 + 14j alone; the
# encoder pools each 8 mel frames of the normalised features by their minimum
# (so a frame counts only when its tone fills it), zeroes frames past "enc_len"
# and writes band j at channel 640 + j, in half precision; the CTC head takes
# the loudest of those channels above 1 and gives its two planted slots, else
# (or past "enc_len") two blanks. The test holds the same tables.
NTL_BANDE = 10
NTL_BLANK = 23862
# Band -> (slot 0, slot 1); the test plants words from these.
NTL_SLOT = [(100, 100), (101, NTL_BLANK), (102, NTL_BLANK), (103, 104), (30000, 105), (-7, 106), (107, NTL_BLANK),
            (108, NTL_BLANK), (107, NTL_BLANK), (109, NTL_BLANK)]
NTL_VOCE = {100: "\u2581ciao", 101: "\u2581he", 102: "llo", 103: "<unk>", 104: "\u2581sera", 105: "\u2581a",
            106: "\u2581\u2581b", 107: "\u2581", 108: "c", 109: "\u2581fine"}


def nemotron_lite():
    I32 = TensorProto.INT32
    cartella = os.path.join(uscita, "ntl")
    i64 = lambda nome, v: numpy_helper.from_array(np.array(v, np.int64), nome)  # noqa: E731
    i32 = lambda nome, v: numpy_helper.from_array(np.array(v, np.int32), nome)  # noqa: E731
    maschera = [helper.make_node("Range", ["zero32", "seicento", "uno32"], ["indici"]),
                helper.make_node("Less", ["indici", "enc_len"], ["valido"])]
    costanti_maschera = [i32("zero32", 0), i32("seicento", 600), i32("uno32", 1)]
    enc = modello(
        [helper.make_node("Reshape", ["mel", "gruppi"], ["a_otto"]),
         helper.make_node("ReduceMin", ["a_otto"], ["minimi"], axes=[3], keepdims=0)] + maschera +
        [helper.make_node("Cast", ["valido"], ["valido_f"], to=TensorProto.FLOAT),
         helper.make_node("Mul", ["minimi", "valido_f"], ["tenuti"]),
         helper.make_node("Pad", ["tenuti", "bordi"], ["larghi"]),
         helper.make_node("Cast", ["larghi"], ["states"], to=TensorProto.FLOAT16)],
        [T("mel", F32, [1, 128, 4800]), T("enc_len", I32, [1])], [T("states", TensorProto.FLOAT16, [1, 1280, 600])],
        [i64("gruppi", [1, 128, 600, 8]), i64("bordi", [0, 640, 0, 0, 512, 0])] + costanti_maschera)
    bundle("ntl/coreml", "lite_encoder_w48.mlmodelc", enc, {
        "inputs": [campo("mel", [1, 128, 4800]), campo("enc_len", [1], type="Int32")],
        "outputs": [campo("states", [1, 1280, 600], type="Float16")]})
    primo = np.array([s[0] for s in NTL_SLOT] + [NTL_BLANK] * (128 - NTL_BANDE), np.int32)
    secondo = np.array([s[1] for s in NTL_SLOT] + [NTL_BLANK] * (128 - NTL_BANDE), np.int32)
    ctc = modello(
        [helper.make_node("Slice", ["states", "da", "a", "asse1"], ["bande"]),
         helper.make_node("ArgMax", ["bande"], ["banda"], axis=1, keepdims=0),
         helper.make_node("ReduceMax", ["bande"], ["picco"], axes=[1], keepdims=0),
         helper.make_node("Greater", ["picco", "soglia"], ["sonoro"])] + maschera +
        [helper.make_node("And", ["sonoro", "valido"], ["acceso"]),
         helper.make_node("Gather", ["primo", "banda"], ["id0"]),
         helper.make_node("Gather", ["secondo", "banda"], ["id1"]),
         helper.make_node("Where", ["acceso", "id0", "vuoto"], ["s0"]),
         helper.make_node("Where", ["acceso", "id1", "vuoto"], ["s1"]),
         helper.make_node("Unsqueeze", ["s0", "asse2"], ["c0"]),
         helper.make_node("Unsqueeze", ["s1", "asse2"], ["c1"]),
         helper.make_node("Concat", ["c0", "c1"], ["coppie"], axis=2),
         helper.make_node("Reshape", ["coppie", "piatta"], ["token_ids"])],
        [T("states", F32, [1, 1280, 600]), T("enc_len", I32, [1])], [T("token_ids", I32, [1, 1200])],
        [i64("da", [640]), i64("a", [768]), i64("asse1", [1]), i64("asse2", [2]), i64("piatta", [1, 1200]),
         costante("soglia", 1.0), numpy_helper.from_array(primo, "primo"),
         numpy_helper.from_array(secondo, "secondo"), i32("vuoto", NTL_BLANK)] + costanti_maschera)
    bundle("ntl/coreml", "lite_ctc_head_w48.mlmodelc", ctc, {
        "inputs": [campo("states", [1, 1280, 600]), campo("enc_len", [1], type="Int32")],
        "outputs": [campo("token_ids", [1, 1200], type="Int32")]})
    os.makedirs(os.path.join(cartella, "assets"), exist_ok=True)
    np.blackman(400).astype("<f4").tofile(os.path.join(cartella, "assets", "mel_window.bin"))
    banco = np.zeros((128, 257), "<f4")
    for j in range(NTL_BANDE):
        banco[j, 16 + 14 * j] = 1.0
    banco.tofile(os.path.join(cartella, "assets", "mel_filterbank.bin"))
    voci = ["\u2581t%d" % i for i in range(NTL_BLANK)]
    for i, v in NTL_VOCE.items():
        voci[i] = v
    with open(os.path.join(cartella, "assets", "vocab.json"), "w") as f:
        json.dump(voci, f)


nemotron_lite()
