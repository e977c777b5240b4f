#!/usr/bin/python3
"""Cuts the final text-decoding node off a Whisper ONNX graph (stock ONNX Runtime
lacks that custom op) so the graph ends in the token ids, and writes the token
table the service decodes them with. The spectrogram's short-time transform is
rewritten as a convolution giving the same values: the runtime computes a
transform whose length is not a power of two term by term on one thread (36 ms
of a 5 s dictation's ≈ 300 ms), a convolution on its matrix kernels. The beam
search runs to the end instead of stopping at its first finished hypotheses, and
gives its score of the chosen text (log-probability per token) as a second output:
speech in a language the model does not know scores low.

Usage: taglia_modello.py SORGENTE.onnx MODELLO.onnx VOCABOLARIO.txt [NOME]

The token table is plain text: a header line "velanto-vocabolario 1", a line "nome <model name>",
a line "lingue <codes>", a line "primo-speciale <id>", then one line per ordinary token
id (0, 1, …) holding the token's raw bytes in hexadecimal.
"""
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper

CONTRIB = "ai.onnx.contrib"


def errore(msg):
    sys.stderr.write("taglia_modello: " + msg + "\n")
    sys.exit(1)


def costante(g, nome):
    """The value of a tensor the graph fixes (an initializer or a Constant node), or None."""
    for i in g.initializer:
        if i.name == nome:
            return numpy_helper.to_array(i)
    for n in g.node:
        if n.op_type == "Constant" and list(n.output) == [nome] and n.attribute[0].name == "value":
            return numpy_helper.to_array(n.attribute[0].t)
    return None


def nomi_letti(g):
    """Every name the graph's nodes read, those of the graphs nested in them included
    (a nested graph may read a value of the graph around it by its name alone)."""
    letti = {o.name for o in g.output}
    for n in g.node:
        letti.update(n.input)
        for a in n.attribute:
            for sotto in ([a.g] if a.type == onnx.AttributeProto.GRAPH else list(a.graphs)):
                letti |= nomi_letti(sotto)
    return letti


def stft_come_convoluzione(g):
    """Rewrites each one-sided STFT of fixed window, length and step as a Conv of the
    windowed DFT basis, with the STFT's own output [batch, frames, bins, re/im].
    A transform of another form is left as it is. Returns how many were rewritten."""
    fatti = 0
    lasciati = set()
    for pos, n in reversed(list(enumerate(g.node))):
        if n.op_type != "STFT" or n.domain not in ("", "ai.onnx"):
            continue
        attr = {a.name: helper.get_attribute_value(a) for a in n.attribute}
        ingressi = list(n.input) + [""] * (4 - len(n.input))
        passo = costante(g, ingressi[1]) if ingressi[1] else None
        finestra = costante(g, ingressi[2]) if ingressi[2] else None
        lunghezza = costante(g, ingressi[3]) if ingressi[3] else None
        if attr.get("onesided", 1) != 1 or passo is None or finestra is None or finestra.ndim != 1:
            continue
        lung = int(lunghezza) if lunghezza is not None else finestra.size
        if lung != finestra.size or lung < 2 or int(passo) < 1:
            continue
        bins = lung // 2 + 1
        j = np.arange(lung, dtype=np.float64)
        k = np.arange(bins, dtype=np.float64)[:, None]
        angolo = 2.0 * np.pi * ((j * k) % lung) / lung
        w = finestra.astype(np.float64)
        base = np.concatenate([w * np.cos(angolo), -w * np.sin(angolo)]).astype(np.float32)[:, None, :]
        p = n.name or n.output[0]
        nomi = {x: p + "/conv_" + x for x in ("base", "forma_in", "forma_out", "in", "conv", "parti")}
        g.initializer.extend([
            numpy_helper.from_array(base, nomi["base"]),
            numpy_helper.from_array(np.array([0, 1, -1], dtype=np.int64), nomi["forma_in"]),
            numpy_helper.from_array(np.array([0, 2, bins, -1], dtype=np.int64), nomi["forma_out"]),
        ])
        # [batch, L] or [batch, L, 1] → [batch, 1, L] → [batch, 2·bins, frames] → the STFT's layout.
        nuovi = [
            helper.make_node("Reshape", [ingressi[0], nomi["forma_in"]], [nomi["in"]], name=p + "/conv_in"),
            helper.make_node("Conv", [nomi["in"], nomi["base"]], [nomi["conv"]], name=p + "/conv",
                             kernel_shape=[lung], strides=[int(passo)]),
            helper.make_node("Reshape", [nomi["conv"], nomi["forma_out"]], [nomi["parti"]], name=p + "/conv_parti"),
            helper.make_node("Transpose", [nomi["parti"]], [n.output[0]], name=p + "/conv_out", perm=[0, 3, 2, 1]),
        ]
        lasciati.update(x for x in ingressi[1:] if x)
        del g.node[pos]
        for i, x in enumerate(nuovi):
            g.node.insert(pos + i, x)
        fatti += 1
    # The constants the transforms read, now read by nothing (the runtime would warn
    # of each); any other node of the graph is not the rewrite's to drop.
    letti = nomi_letti(g)
    for m in [m for m in g.node if m.op_type == "Constant" and m.output[0] in lasciati - letti]:
        g.node.remove(m)
    return fatti


def ricerca_completa(n):
    """The search ends when no running beam can still beat the finished ones, not as
    soon as there are as many finished as beams: with two beams a short sentence's
    closing stop was never reached ("Thank you" for "Thank you." with the quiet a
    held key leaves around it), and the next dictation went on in lower case."""
    for a in n.attribute:
        if a.name == "early_stopping":
            a.i = 0
            return
    n.attribute.append(helper.make_attribute("early_stopping", 0))


def main():
    if len(sys.argv) not in (4, 5):
        errore("uso: taglia_modello.py SORGENTE MODELLO VOCABOLARIO [NOME]")
    sorgente, uscita, vocabolario = sys.argv[1:4]
    nome = sys.argv[4] if len(sys.argv) == 5 else sorgente.rsplit("/", 1)[-1].rsplit(".", 1)[0]
    nome = "".join(c for c in nome if c.isalnum() or c in "._-") or "modello"
    try:
        m = onnx.load(sorgente)
    except Exception as e:  # not an ONNX file, cut short, unreadable
        errore("il modello non si legge: %s" % e)
    g = m.graph
    dec = [n for n in g.node if n.op_type == "BpeDecoder" and n.domain == CONTRIB]
    ricerca = [n for n in g.node if n.op_type == "BeamSearch"]
    if len(dec) != 1 or len(ricerca) != 1:
        errore("il grafo non ha la forma attesa (una ricerca e un decodificatore)")
    dec = dec[0]
    attr = {a.name: a for a in dec.attribute}
    for k in ("id_vocab", "byte_decoder", "added_tokens"):
        if k not in attr:
            errore("manca l'attributo %s del decodificatore" % k)

    # Byte-level vocabulary: each token is written in printable code points, which
    # byte_decoder maps back to the raw bytes.
    mappa = {}
    for riga in attr["byte_decoder"].s.decode("utf-8").split("\n"):
        if riga:
            cp, b = riga.split("\t")
            mappa[chr(int(cp))] = int(b)
    voci = attr["id_vocab"].s.decode("utf-8").split("\n")
    aggiunti = {}
    for riga in attr["added_tokens"].s.decode("utf-8").split("\n"):
        if riga:
            i, t = riga.split("\t", 1)
            aggiunti[int(i)] = t
    primo_speciale = min(aggiunti) if aggiunti else len(voci)
    righe = []
    for i, v in enumerate(voci[:primo_speciale]):
        try:
            righe.append(bytes(mappa[c] for c in v).hex())
        except KeyError:
            errore("la voce %d del vocabolario non si decodifica" % i)
    # An English-only model has one token fewer than a multilingual one and
    # answers only in English; a multilingual one lists its language tokens.
    totale = max(aggiunti) + 1 if aggiunti else len(voci)
    if totale <= 51864:
        lingue = ["en"]
    else:
        lingue = [t[2:-2] for i, t in sorted(aggiunti.items())
                  if t.startswith("<|") and t.endswith("|>") and 2 <= len(t) - 4 <= 3
                  and t[2:-2].isalpha() and t[2:-2].islower()]

    stft_come_convoluzione(g)
    ricerca_completa(ricerca[0])

    # Cut: the graph's outputs become the search's token ids (int32) and its score
    # of them (float, one per returned sequence).
    seq = ricerca[0].output[0]
    while len(ricerca[0].output) < 2:
        ricerca[0].output.append("")
    if not ricerca[0].output[1]:
        ricerca[0].output[1] = "sequences_scores"
    punteggio = ricerca[0].output[1]
    tenuti = [n for n in g.node if n is not dec and not (n.op_type == "Cast" and list(n.input) == [seq])]
    del g.node[:]
    g.node.extend(tenuti)
    del g.output[:]
    g.output.append(onnx.helper.make_tensor_value_info(seq, onnx.TensorProto.INT32, None))
    g.output.append(onnx.helper.make_tensor_value_info(punteggio, onnx.TensorProto.FLOAT, None))
    tenuti_op = [o for o in m.opset_import if o.domain != CONTRIB]
    del m.opset_import[:]
    m.opset_import.extend(tenuti_op)
    onnx.save(m, uscita)
    with open(vocabolario, "w", encoding="ascii") as f:
        f.write("velanto-vocabolario 1\n")
        f.write("nome " + nome + "\n")
        f.write("lingue " + " ".join(lingue) + "\n")
        f.write("primo-speciale %d\n" % primo_speciale)
        for r in righe:
            f.write(r + "\n")


if __name__ == "__main__":
    main()
