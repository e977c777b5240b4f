#!/usr/bin/python3
# Writes a transducer model set in the Linux bundle form into the folder given
# as the only argument: preprocessor, an encoder with two fixed-length
# functions (the ladder), prediction and joint networks with their feature
# names, types and shapes, and the vocabulary. The graphs compute little: the
# tests prove the road from the hub to loaded networks. Two more sets read
# planted symbols back, one of them with a ladder of its own (see below).
# Debian's python3-onnx, opset 17.
import json
import os
import shutil
import sys

from onnx import TensorProto, helper, numpy_helper, save
import numpy as np

uscita = sys.argv[1]
MARCATORE = "SONETRAKIT-ONNX-MODEL v1\n"
T = helper.make_tensor_value_info
F32, I32 = TensorProto.FLOAT, TensorProto.INT32
TIPI = {F32: "Float32", I32: "Int32"}


def bundle(cartella, nodi, ingressi, uscite, iniziali=(), marcatore=True):
    os.makedirs(cartella, exist_ok=True)
    g = helper.make_graph(nodi, "g", [T(n, t, s) for n, t, s in ingressi], [T(n, t, s) for n, t, s in uscite],
                          initializer=list(iniziali))
    m = helper.make_model(g, opset_imports=[helper.make_opsetid("", 17)], producer_name="velanto-prove")
    m.ir_version = 8
    save(m, os.path.join(cartella, "model.onnx"))
    descrizione = {"inputs": [{"name": n, "type": TIPI[t], "shape": s} for n, t, s in ingressi],
                   "outputs": [{"name": n, "type": TIPI[t], "shape": s} for n, t, s in uscite]}
    with open(os.path.join(cartella, "descrizione.json"), "w") as f:
        json.dump(descrizione, f)
    if marcatore:
        with open(os.path.join(cartella, "coremldata.bin"), "w") as f:
            f.write(MARCATORE)


def forma(nome, valori):
    return numpy_helper.from_array(np.array(valori, np.int64), nome)


def media_estesa(ingresso, uscita_, dims):
    """uscita = mean(ingresso) broadcast to dims."""
    return ([helper.make_node("ReduceMean", [ingresso], [uscita_ + "_m"], keepdims=0),
             helper.make_node("Expand", [uscita_ + "_m", uscita_ + "_forma"], [uscita_])],
            [forma(uscita_ + "_forma", dims)])


repo = os.path.join(uscita, "parakeet-tdt-0.6b-v3")
# Preprocessor: audio to mel (1501 frames for 15 s).
n, i = media_estesa("audio_signal", "mel", [1, 128, 1501])
bundle(os.path.join(repo, "Preprocessor.mlmodelc"), n + [helper.make_node("Identity", ["audio_length"], ["mel_length"])],
       [("audio_signal", F32, [1, 240000]), ("audio_length", I32, [1])],
       [("mel", F32, [1, 128, 1501]), ("mel_length", I32, [1])], i)


def encoder(cartella, mel_frames, frames, marcatore=True):
    n, i = media_estesa("mel", "encoder", [1, 1024, frames])
    bundle(cartella, n + [helper.make_node("Identity", ["mel_length"], ["encoder_length"])],
           [("mel", F32, [1, 128, mel_frames]), ("mel_length", I32, [1])],
           [("encoder", F32, [1, 1024, frames]), ("encoder_length", I32, [1])], i, marcatore)


# The encoder itself is the 15 s rung; a 10 s function is loaded apart.
encoder(os.path.join(repo, "Encoder.mlmodelc"), 1501, 188)
encoder(os.path.join(repo, "Encoder.mlmodelc", "functions", "enc_15000ms"), 1501, 188, False)
encoder(os.path.join(repo, "Encoder.mlmodelc", "functions", "enc_10000ms"), 1001, 126, False)

n, i = media_estesa("h_in", "decoder", [1, 640, 1])
bundle(os.path.join(repo, "Decoder.mlmodelc"),
       n + [helper.make_node("Identity", ["h_in"], ["h_out"]), helper.make_node("Identity", ["c_in"], ["c_out"])],
       [("targets", I32, [1, 1]), ("target_length", I32, [1]), ("h_in", F32, [2, 1, 640]), ("c_in", F32, [2, 1, 640])],
       [("decoder", F32, [1, 640, 1]), ("h_out", F32, [2, 1, 640]), ("c_out", F32, [2, 1, 640])], i)

costanti = [helper.make_node("Constant", [], ["token_id"], value=numpy_helper.from_array(np.full([1, 1, 1], 8192, np.int32))),
            helper.make_node("Constant", [], ["duration"], value=numpy_helper.from_array(np.ones([1, 1, 1], np.int32))),
            helper.make_node("Constant", [], ["top_k_ids"], value=numpy_helper.from_array(np.zeros([1, 1, 1, 64], np.int32))),
            helper.make_node("Constant", [], ["top_k_logits"], value=numpy_helper.from_array(np.zeros([1, 1, 1, 64], np.float32)))]
n, i = media_estesa("encoder_step", "token_prob", [1, 1, 1])
bundle(os.path.join(repo, "JointDecisionv3.mlmodelc"), costanti + n,
       [("encoder_step", F32, [1, 1024, 1]), ("decoder_step", F32, [1, 640, 1])],
       [("token_id", I32, [1, 1, 1]), ("token_prob", F32, [1, 1, 1]), ("duration", I32, [1, 1, 1]),
        ("top_k_ids", I32, [1, 1, 1, 64]), ("top_k_logits", F32, [1, 1, 1, 64])], i)

with open(os.path.join(repo, "parakeet_vocab.json"), "w") as f:
    json.dump({str(k): ("\u2581w%d" % k) for k in range(8192)}, f)

# A second set (the ultra version) whose networks read planted symbols back:
# every 80 ms frame of the audio holds a constant level k / 1000, the
# preprocessor averages each 10 ms hop, the encoder averages each frame's
# eight hops into channel 0 as the symbol k, the prediction network outputs the
# token it was fed, and the joint emits the frame's symbol unless it was the
# last one emitted or the one before it (then a blank that moves on one frame):
# the symbols of a word rise by one, so the end flush, which probes the last
# frames again, finds nothing left to emit, as a trained network would.
ultra = os.path.join(uscita, "parakeet-ultra")
c = lambda nome, v, t=np.float32: numpy_helper.from_array(np.asarray(v, dtype=t), nome)
bundle(os.path.join(ultra, "Preprocessor.mlmodelc"), [
    helper.make_node("Pad", ["audio_signal", "pad"], ["audio_p"]),
    helper.make_node("Reshape", ["audio_p", "forma_hop"], ["hop"]),
    helper.make_node("ReduceMean", ["hop"], ["medie"], axes=[2], keepdims=0),
    helper.make_node("Unsqueeze", ["medie", "asse1"], ["riga"]),
    helper.make_node("Expand", ["riga", "forma_mel"], ["mel"]),
    helper.make_node("Div", ["audio_length", "hop_len"], ["q"]),
    helper.make_node("Add", ["q", "uno_i"], ["mel_length"]),
], [("audio_signal", F32, [1, 240000]), ("audio_length", I32, [1])],
   [("mel", F32, [1, 128, 1501]), ("mel_length", I32, [1])],
   [c("pad", [0, 0, 0, 160], np.int64), c("forma_hop", [1, 1501, 160], np.int64), c("asse1", [1], np.int64),
    c("forma_mel", [1, 128, 1501], np.int64), c("hop_len", [160], np.int32), c("uno_i", [1], np.int32)])
def encoder_letto(cartella, mel_frames, marcatore=True):
    """The encoder that reads each frame's planted symbol back, over a mel of mel_frames frames."""
    frames = (mel_frames + 7) // 8
    bundle(cartella, [
        helper.make_node("Slice", ["mel", "da0", "a1", "asse1"], ["canale"]),
        helper.make_node("Pad", ["canale", "pad_t"], ["canale_p"]),
        helper.make_node("Reshape", ["canale_p", "forma_f"], ["hop"]),
        helper.make_node("ReduceMean", ["hop"], ["medie"], axes=[2], keepdims=0),
        helper.make_node("Mul", ["medie", "mille"], ["scala"]),
        helper.make_node("Round", ["scala"], ["simbolo"]),
        helper.make_node("Unsqueeze", ["simbolo", "asse1"], ["riga"]),
        helper.make_node("Expand", ["riga", "forma_enc"], ["encoder"]),
        helper.make_node("Add", ["mel_length", "sette"], ["l7"]),
        helper.make_node("Div", ["l7", "otto"], ["encoder_length"]),
    ], [("mel", F32, [1, 128, mel_frames]), ("mel_length", I32, [1])],
       [("encoder", F32, [1, 1024, frames]), ("encoder_length", I32, [1])],
       [c("da0", [0], np.int64), c("a1", [1], np.int64), c("asse1", [1], np.int64),
        c("pad_t", [0, 0, 0, 0, 0, frames * 8 - mel_frames], np.int64), c("forma_f", [1, frames, 8], np.int64),
        c("mille", 1000.0), c("forma_enc", [1, 1024, frames], np.int64), c("sette", [7], np.int32),
        c("otto", [8], np.int32)], marcatore)


encoder_letto(os.path.join(ultra, "Encoder.mlmodelc"), 1501)
bundle(os.path.join(ultra, "Decoder.mlmodelc"), [
    helper.make_node("Cast", ["targets"], ["t"], to=F32),
    helper.make_node("Reshape", ["t", "forma_t"], ["t3"]),
    helper.make_node("Expand", ["t3", "forma_dec"], ["decoder"]),
    helper.make_node("Identity", ["h_in"], ["h_out"]),
    helper.make_node("Identity", ["c_in"], ["c_out"]),
    helper.make_node("Cast", ["target_length"], ["inutile"], to=F32),
], [("targets", I32, [1, 1]), ("target_length", I32, [1]), ("h_in", F32, [2, 1, 640]), ("c_in", F32, [2, 1, 640])],
   [("decoder", F32, [1, 640, 1]), ("h_out", F32, [2, 1, 640]), ("c_out", F32, [2, 1, 640])],
   [c("forma_t", [1, 1, 1], np.int64), c("forma_dec", [1, 640, 1], np.int64)])
bundle(os.path.join(ultra, "JointDecisionv3.mlmodelc"), [
    helper.make_node("Slice", ["encoder_step", "da0", "a1", "asse1"], ["s"]),
    helper.make_node("Slice", ["decoder_step", "da0", "a1", "asse1"], ["u"]),
    helper.make_node("Equal", ["s", "zero"], ["muto"]),
    helper.make_node("Equal", ["s", "u"], ["gia"]),
    helper.make_node("Sub", ["u", "uno"], ["u1"]),
    helper.make_node("Equal", ["s", "u1"], ["prima"]),
    helper.make_node("Or", ["gia", "prima"], ["visto"]),
    helper.make_node("Or", ["muto", "visto"], ["vuoto"]),
    helper.make_node("Where", ["vuoto", "blank", "s"], ["tf"]),
    helper.make_node("Cast", ["tf"], ["token_id"], to=I32),
    helper.make_node("Where", ["vuoto", "uno", "zero"], ["df"]),
    helper.make_node("Cast", ["df"], ["duration"], to=I32),
    helper.make_node("Expand", ["p09", "forma1"], ["token_prob"]),
], [("encoder_step", F32, [1, 1024, 1]), ("decoder_step", F32, [1, 640, 1])],
   [("token_id", I32, [1, 1, 1]), ("token_prob", F32, [1, 1, 1]), ("duration", I32, [1, 1, 1])],
   [c("da0", [0], np.int64), c("a1", [1], np.int64), c("asse1", [1], np.int64), c("zero", 0.0), c("uno", 1.0),
    c("blank", 8192.0), c("p09", 0.9), c("forma1", [1, 1, 1], np.int64)])
with open(os.path.join(ultra, "parakeet_vocab.json"), "w") as f:
    json.dump(["\u2581w%d" % k for k in range(8192)], f)

# The same networks with a ladder of encoder functions (10 s and 15 s) and a
# vocabulary of its own: a full stop at 91, words where v3 has its sentence ends.
scala = os.path.join(uscita, "parakeet-scala")
shutil.rmtree(scala, ignore_errors=True)
shutil.copytree(ultra, scala)
shutil.rmtree(os.path.join(scala, "Encoder.mlmodelc"))
encoder_letto(os.path.join(scala, "Encoder.mlmodelc"), 1501)
encoder_letto(os.path.join(scala, "Encoder.mlmodelc", "functions", "enc_15000ms"), 1501, False)
encoder_letto(os.path.join(scala, "Encoder.mlmodelc", "functions", "enc_10000ms"), 1001, False)
parole = ["\u2581w%d" % k for k in range(8192)]
parole[91] = "."
with open(os.path.join(scala, "parakeet_vocab.json"), "w") as f:
    json.dump(parole, f)
with open(os.path.join(uscita, "pronto"), "w") as f:
    f.write("1\n")
