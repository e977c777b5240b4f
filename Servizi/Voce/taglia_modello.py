#!/usr/bin/python3
"""Cuts the final text-decoding node off a Whisper ONNX graph (stock ONNX Runtime
lacks that custom op) so the graph ends in the token ids, and writes the token
table the service decodes them with.

Usage: taglia_modello.py SORGENTE.onnx MODELLO.onnx VOCABOLARIO.txt [NOME]

The token table is plain text: a header line "velanto-vocabolario 1", a line "nome <model name>",
a line "lingue <codes>", a line "primo-speciale <id>", then one line per ordinary token
id (0, 1, …) holding the token's raw bytes in hexadecimal.
"""
import sys

import onnx

CONTRIB = "ai.onnx.contrib"


def errore(msg):
    sys.stderr.write("taglia_modello: " + msg + "\n")
    sys.exit(1)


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

    # Cut: the graph's output becomes the search's token ids (int32).
    seq = ricerca[0].output[0]
    tenuti = [n for n in g.node if n is not dec and not (n.op_type == "Cast" and list(n.input) == [seq])]
    del g.node[:]
    g.node.extend(tenuti)
    del g.output[:]
    g.output.append(onnx.helper.make_tensor_value_info(seq, onnx.TensorProto.INT32, None))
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
