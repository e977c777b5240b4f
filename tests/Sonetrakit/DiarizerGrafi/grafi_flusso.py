# The streaming diarizers' graphs, written beside the two-voice recording that
# grafi_diarizer.py leaves in the same folder (registrazione.f32, turni.json).
#
# Streaming Sortformer (fastV2_1 geometry: chunks of 112 mel frames, 8 frames
# per embedding, 512-value embeddings, FIFO 40, cache 188, 4 slots): a chunk
# embedding is the mean log-mel of its 8 frames in its first 128 values. Every
# row the graph is given (the cache's, the FIFO's, then the chunk's) is speech
# when it is loud enough, and the low or the high voice by a linear
# discriminant fitted here on the recording's planted turns. The voice that
# first appears clearly along those rows takes slot 0, the other slot 1: what
# the cache and FIFO hold decides the slots, so their handling shows in the result.
#
# The offline Sortformer reads the voices the same way, window by window, and
# plants a permutation of its columns that depends on the window's content.
# Nemotron 3 ("fast" monolithic, "fast32-split") reads them the same way too,
# with its silence embedding and split-graph projection as generated side files.
#
# LS-EEND: a graph whose encoder scale cache counts the chunks it has seen and
# whose first slot reports the absolute frame each output row stands for,
# delayed by conv_delay frames through the cnn_window cache; and one that reads
# the voices from its own features (base-10 log-mel less the running mean,
# with a discriminant fitted on them) and delays them the same way.
import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bundle_linux import bundle, costante, modello  # noqa: E402

SR = 16000
T = helper.make_tensor_value_info
F32, I32, I64, B = TensorProto.FLOAT, TensorProto.INT32, TensorProto.INT64, TensorProto.BOOL
N = helper.make_node


# ---- log-mel as the package computes it for Sortformer --------------------

def _hz_mel(f):
    f = np.asarray(f, float)
    return np.where(f < 1000, f / (200 / 3), 15 + np.log(np.maximum(f, 1e-9) / 1000) / (np.log(6.4) / 27))


def _mel_hz(m):
    m = np.asarray(m, float)
    return np.where(m < 15, m * 200 / 3, 1000 * np.exp((m - 15) * np.log(6.4) / 27))


def log_mel(x, n_fft=512, hop=160, finestra=400, bande=128, enfasi=0.97, periodica=False, pavimento=None,
            lseend=False):
    """Centred frames, Slaney bands with area normalisation: frames x bands. As
    Sortformer computes them by default (pre-emphasis 0.97, symmetric Hann, log
    over 2^-24 added); `lseend`: no pre-emphasis, a periodic Hann, the base-10
    log of the power clamped at 1e-10, less each band's running mean so far."""
    if lseend:
        l = log_mel(x, n_fft, hop, finestra, bande, 0.0, True, 1e-10) / np.log(10)
        return l - np.cumsum(l, 0) / np.arange(1, l.shape[0] + 1)[:, None]
    fr = np.arange(n_fft // 2 + 1) * SR / n_fft
    punti = _mel_hz(np.linspace(_hz_mel(0), _hz_mel(SR / 2), bande + 2))
    fb = np.zeros((bande, len(fr)))
    for m in range(bande):
        a, c, b = punti[m], punti[m + 1], punti[m + 2]
        fb[m] = np.maximum(0, np.minimum((fr - a) / (c - a), (b - fr) / (b - c))) * 2 / (b - a)
    y = np.concatenate([[x[0]], x[1:] - enfasi * x[:-1]])
    y = np.pad(y, n_fft // 2)
    n = 1 + (len(y) - n_fft) // hop
    w = np.zeros(n_fft)
    hann = np.hanning(finestra + 1)[:-1] if periodica else np.hanning(finestra)
    w[(n_fft - finestra) // 2:(n_fft + finestra) // 2] = hann
    quadri = np.stack([y[i * hop:i * hop + n_fft] * w for i in range(n)])
    potenza = (np.abs(np.fft.rfft(quadri, axis=1)) ** 2) @ fb.T
    return np.log(np.maximum(potenza, pavimento)) if pavimento else np.log(potenza + 2.0 ** -24)


# ---- streaming Sortformer --------------------------------------------------

D, SLOT, MEL, GRUPPO = 512, 4, 128, 8
SOGLIA_FORTE = -14.0  # mean of the lower 64 bands of a group with speech
MARGINE = 2.0         # how far past the discriminant's threshold a voice is clear


def discriminante(uscita, gruppo=GRUPPO, soglia_forte=SOGLIA_FORTE, **mel):
    """Weights and threshold telling the low voice (above) from the high one,
    fitted on groups of `gruppo` frames of the recording inside the planted
    turns, on the log-mel `mel` chooses."""
    x = np.fromfile(os.path.join(uscita, "registrazione.f32"), "<f4").astype(np.float64)
    with open(os.path.join(uscita, "turni.json")) as f:
        turni = json.load(f)
    L = log_mel(x, **mel)
    G = L.shape[0] // gruppo
    g = L[:G * gruppo].reshape(G, gruppo, MEL).mean(1)
    t = (np.arange(G) * gruppo + gruppo / 2) * 0.01
    voce = np.full(G, -1)
    for tr in turni:
        voce[(t >= tr["start"]) & (t < tr["end"])] = 0 if tr["speaker"] == "A" else 1
    parla = g[:, :64].mean(1) > soglia_forte
    a, b = g[parla & (voce == 0)], g[parla & (voce == 1)]
    sw = np.cov(a.T) + np.cov(b.T) + np.eye(MEL)
    w = np.linalg.solve(sw, a.mean(0) - b.mean(0))
    return w, float((a.mean(0) @ w + b.mean(0) @ w) / 2)


def nodi_medie(ingresso, lunghezza, gruppi):
    """Frame-major log-mel [1, gruppi x 8, 128] and its valid frame count (int64
    [1]) -> "medie": the mean of each 8-frame group's valid frames [1, gruppi, 128],
    and "conti": how many there were [1, gruppi]."""
    return [
        N("Range", ["zero_s", "cm", "uno_s"], ["indici"]),
        N("Less", ["indici", lunghezza], ["valido_b"]),
        N("Cast", ["valido_b"], ["valido"], to=F32),
        N("Reshape", ["valido", "forma_maschera"], ["maschera"]),
        N("Reshape", [ingresso, "forma_gruppi"], ["gruppi"]),
        N("Mul", ["gruppi", "maschera"], ["mascherati"]),
        N("ReduceSum", ["mascherati", "asse2"], ["somme"], keepdims=0),
        N("ReduceSum", ["maschera", "asse2"], ["conti3"], keepdims=0),
        N("Squeeze", ["conti3", "asse_ultimo"], ["conti"]),
        N("Max", ["conti3", "uno_f"], ["conti1"]),
        N("Div", ["somme", "conti1"], ["medie"]),
    ], [costante("cm", gruppi * GRUPPO, np.int64), costante("forma_maschera", [1, gruppi, GRUPPO, 1], np.int64),
        costante("forma_gruppi", [1, gruppi, GRUPPO, MEL], np.int64)]


def nodi_voci(righe, colonne_bassa, colonne_alta, valide=None, colonne=SLOT, uscita="speaker_preds"):
    """Rows [1, R, >= 128] whose first 128 values are a group's mean log-mel ->
    `uscita` [1, R, colonne]: speech of the low voice in the columns
    `colonne_bassa` gives when that voice first appears clearly before the high
    one, else in those `colonne_alta` gives; the high voice in the others.
    `valide` ([1, R] bool) marks the rows that can speak at all."""
    uno_caldo = np.eye(colonne, dtype=np.float32)
    basse, alte = uno_caldo[list(colonne_bassa)], uno_caldo[list(colonne_alta)]
    nodi = [
        N("Slice", [righe, "zero_1", "mel_fine", "asse2"], ["righe_mel"]),
        N("Slice", [righe, "zero_1", "sessantaquattro", "asse2"], ["righe_basse"]),
        N("ReduceMean", ["righe_basse"], ["forte"], axes=[2], keepdims=0),
        N("Greater", ["forte", "soglia_forte"], ["parla_f"]),
        N("And", ["parla_f", valide], ["parla"]) if valide else N("Identity", ["parla_f"], ["parla"]),
        N("MatMul", ["righe_mel", "pesi"], ["punteggio3"]),
        N("Squeeze", ["punteggio3", "asse_ultimo"], ["punteggio"]),
        N("Greater", ["punteggio", "soglia"], ["bassa_v"]),
        N("And", ["parla", "bassa_v"], ["bassa"]),
        N("Not", ["bassa_v"], ["alta_v"]),
        N("And", ["parla", "alta_v"], ["alta"]),
        # Where each voice first appears clearly: a voice's onset can sound
        # like the other one, so the order reads only rows well past the threshold.
        N("Greater", ["punteggio", "soglia_bassa"], ["chiara_bassa_v"]),
        N("Less", ["punteggio", "soglia_alta"], ["chiara_alta_v"]),
        N("And", ["parla", "chiara_bassa_v"], ["chiara_bassa"]),
        N("And", ["parla", "chiara_alta_v"], ["chiara_alta"]),
        N("Shape", ["forte"], ["forma_r"]),
        N("Gather", ["forma_r", "uno_s"], ["r"], axis=0),
        N("Range", ["zero_s", "r", "uno_s"], ["posizioni_i"]),
        N("Cast", ["posizioni_i"], ["posizioni"], to=F32),
        N("Where", ["chiara_bassa", "posizioni", "grande"], ["pos_bassa"]),
        N("Where", ["chiara_alta", "posizioni", "grande"], ["pos_alta"]),
        N("ReduceMin", ["pos_bassa"], ["prima_bassa"], keepdims=0),
        N("ReduceMin", ["pos_alta"], ["prima_alta"], keepdims=0),
        N("Less", ["prima_alta", "prima_bassa"], ["alta_prima"]),
        N("Where", ["alta_prima", "bassa_dopo", "bassa_prima"], ["vett_bassa"]),
        N("Where", ["alta_prima", "alta_prima_c", "alta_dopo"], ["vett_alta"]),
        N("Cast", ["bassa"], ["bassa_f"], to=F32),
        N("Cast", ["alta"], ["alta_f"], to=F32),
        N("Unsqueeze", ["bassa_f", "asse_ultimo"], ["bassa_3"]),
        N("Unsqueeze", ["alta_f", "asse_ultimo"], ["alta_3"]),
        N("Mul", ["bassa_3", "vett_bassa"], ["p_bassa"]),
        N("Mul", ["alta_3", "vett_alta"], ["p_alta"]),
        N("Add", ["p_bassa", "p_alta"], ["p_voci"]),
        N("Mul", ["p_voci", "ampiezza"], ["p_scalate"]),
        N("Add", ["p_scalate", "fondo"], [uscita]),
    ]
    return nodi, [costante("bassa_prima", basse[0]), costante("bassa_dopo", basse[1]),
                  costante("alta_dopo", alte[0]), costante("alta_prima_c", alte[1])]


def costanti_voci(pesi, soglia, fondo, soglia_forte=SOGLIA_FORTE):
    return [
        costante("zero_s", 0, np.int64), costante("uno_s", 1, np.int64), costante("zero_1", [0], np.int64),
        costante("asse1", [1], np.int64), costante("asse2", [2], np.int64), costante("asse_ultimo", [2], np.int64),
        costante("uno_f", 1.0), costante("mel_fine", [MEL], np.int64), costante("sessantaquattro", [64], np.int64),
        costante("soglia_forte", soglia_forte), costante("pesi", pesi.reshape(MEL, 1)), costante("soglia", soglia),
        costante("soglia_bassa", soglia + MARGINE), costante("soglia_alta", soglia - MARGINE),
        costante("grande", 1e9), costante("ampiezza", 0.9), costante("fondo", fondo)]


def nodi_righe(gruppi, cache, fifo):
    """The streaming inputs (chunk, cache and FIFO with their lengths) ->
    "tutti": an embedding per 8-frame group of the chunk [1, gruppi, 512], "v": how
    many the valid frames reach (int64 [1]), "embs": those, and "righe": the
    cache's, the FIFO's and the chunk's valid rows in that order; with the
    inputs' descriptions."""
    medie, c_medie = nodi_medie("chunk", "len64", gruppi)
    nodi = [N("Cast", ["chunk_lengths"], ["len64"], to=I64)] + medie + [
        N("Pad", ["medie", "pad_d"], ["tutti"]),
        N("Add", ["len64", "sette"], ["len7"]),
        N("Div", ["len7", "otto"], ["v"]),
        N("Slice", ["tutti", "zero_1", "v", "asse1"], ["embs"]),
        N("Cast", ["spkcache_lengths"], ["s64"], to=I64),
        N("Cast", ["fifo_lengths"], ["f64"], to=I64),
        N("Slice", ["spkcache", "zero_1", "s64", "asse1"], ["c_righe"]),
        N("Slice", ["fifo", "zero_1", "f64", "asse1"], ["f_righe"]),
        N("Concat", ["c_righe", "f_righe", "embs"], ["righe"], axis=1),
    ]
    iniziali = c_medie + [costante("pad_d", [0, 0, 0, 0, 0, D - MEL], np.int64),
                          costante("sette", [GRUPPO - 1], np.int64), costante("otto", [GRUPPO], np.int64)]
    ingressi = [("chunk", F32, [1, gruppi * GRUPPO, MEL]), ("chunk_lengths", I32, [1]),
                ("spkcache", F32, [1, cache, D]), ("spkcache_lengths", I32, [1]),
                ("fifo", F32, [1, fifo, D]), ("fifo_lengths", I32, [1])]
    return nodi, iniziali, ingressi


def sortformer(uscita, pesi, soglia, nome, metadata, chunk_len=6, sinistro=1, destro=7, fifo=40, cache=188):
    righe, c_righe, ingressi = nodi_righe(chunk_len + sinistro + destro, cache, fifo)
    voci, c_voci = nodi_voci("righe", (0, 1), (1, 0))
    nodi = righe + [N("Cast", ["v"], ["chunk_pre_encoder_lengths"], to=I32),
                    N("Identity", ["embs"], ["chunk_pre_encoder_embs"])] + voci
    iniziali = costanti_voci(pesi, soglia, np.full(SLOT, 0.02)) + c_righe + c_voci
    uscite = [("speaker_preds", F32, [1, "n_righe", SLOT]), ("chunk_pre_encoder_lengths", I32, [1]),
              ("chunk_pre_encoder_embs", F32, [1, "n_gruppi", D])]
    tipi = {F32: "Float32", I32: "Int32"}
    g = modello(nodi, [T(n, t, s) for n, t, s in ingressi], [T(n, t, s) for n, t, s in uscite], iniziali)
    bundle(uscita, nome, g, {
        "inputs": [{"name": n, "type": tipi[t], "shape": s} for n, t, s in ingressi],
        "outputs": [{"name": n, "type": tipi[t], "shape": [-1 if isinstance(v, str) else v for v in s]}
                    for n, t, s in uscite],
        "metadata": metadata})


def geometria(chunk_len=6, sinistro=1, destro=7, fifo=40, cache=188):
    return {"chunk_len": str(chunk_len), "chunk_left_context": str(sinistro), "chunk_right_context": str(destro),
            "fifo_len": str(fifo), "spkcache_len": str(cache)}


# ---- offline Sortformer ----------------------------------------------------

def sortformer_offline(uscita, pesi, soglia, nome, uscite_finestra=384):
    """Band-major mel windows [1, 128, 8 x 384] with their valid length -> one
    row per 8 frames. The columns are planted by the window's content: when the
    low voice is the first to speak clearly it is column 0 and the high one
    column 1, otherwise the high one is column 2 and the low one column 3; only
    aligning each window to the previous one on their overlap brings them back."""
    medie, c_medie = nodi_medie("mel_fm", "len64", uscite_finestra)
    voci, c_voci = nodi_voci("medie", (0, 3), (1, 2), valide="valide")
    nodi = [N("Cast", ["mel_length"], ["len64"], to=I64),
            N("Transpose", ["mel"], ["mel_fm"], perm=[0, 2, 1])] + medie + [
        N("Greater", ["conti", "zero_f"], ["valide"])] + voci
    iniziali = costanti_voci(pesi, soglia, 0.03 + 0.001 * np.arange(SLOT)) + c_medie + c_voci + [
        costante("zero_f", 0.0)]
    mel = [1, MEL, uscite_finestra * GRUPPO]
    g = modello(nodi, [T("mel", F32, mel), T("mel_length", I32, [1])],
                [T("speaker_preds", F32, [1, uscite_finestra, SLOT])], iniziali)
    bundle(uscita, nome, g, {
        "inputs": [{"name": "mel", "type": "Float32", "shape": mel},
                   {"name": "mel_length", "type": "Int32", "shape": [1]}],
        "outputs": [{"name": "speaker_preds", "type": "Float32", "shape": [1, uscite_finestra, SLOT]}]})


# ---- Nemotron 3 ------------------------------------------------------------

N3_COLONNE, N3_ALTA_RISOLUZIONE = 8, 8


def nodi_n3_uscite(valide, R):
    """Predictions of the valid rows [1, R, 8] -> "speaker_preds" zero-padded to
    the R rows of the model's sequence, and "speaker_preds_10ms", each row eight times."""
    return [
        N("Shape", [valide], ["forma_v"]),
        N("Slice", ["forma_v", "uno_1", "due_1", "zero_1"], ["n_valide"]),
        N("Sub", ["t_righe", "n_valide"], ["mancanti"]),
        N("Concat", ["zeri_pad", "mancanti", "zero_1"], ["pads"], axis=0),
        N("Pad", [valide, "pads"], ["speaker_preds"]),
        N("Unsqueeze", ["speaker_preds", "asse2"], ["p4"]),
        N("Expand", ["p4", "forma_espansa"], ["p_espanse"]),
        N("Reshape", ["p_espanse", "forma_10ms"], ["speaker_preds_10ms"]),
    ], [costante("uno_1", [1], np.int64), costante("due_1", [2], np.int64), costante("t_righe", [R], np.int64),
        costante("zeri_pad", [0, 0, 0, 0], np.int64),
        costante("forma_espansa", [1, R, N3_ALTA_RISOLUZIONE, N3_COLONNE], np.int64),
        costante("forma_10ms", [1, R * N3_ALTA_RISOLUZIONE, N3_COLONNE], np.int64)]


def nemotron3(cartella, pesi, soglia, chunk_len, destro, fifo, cache, diviso):
    """Either export of a preset: the monolithic graph embeds the chunk itself,
    the split one gets rows already embedded through pre_encode_proj_t.bin and a
    mask of the valid ones. Both read the voices as the Sortformer graphs do."""
    W = chunk_len + destro
    R = cache + fifo + W  # rows of the model's sequence
    fondo = np.full(N3_COLONNE, 0.02)
    if diviso:
        voci, c_voci = nodi_voci("packed", (0, 1), (1, 0), valide="valide", colonne=N3_COLONNE, uscita="p_valide")
        uscite, c_uscite = nodi_n3_uscite("p_valide", R)
        nodi = [N("Squeeze", ["output_mask", "asse2"], ["maschera_uscita"]),
                N("Greater", ["maschera_uscita", "mezzo"], ["valide"])] + voci + uscite
        iniziali = costanti_voci(pesi, soglia, fondo) + c_voci + c_uscite + [costante("mezzo", 0.5)]
        ingressi = [("packed", F32, [1, R, D]), ("attn_bias", F32, [1, 1, 1, R]), ("output_mask", F32, [1, R, 1])]
        uscite_d = []
    else:
        righe, c_righe, ingressi = nodi_righe(W, cache, fifo)
        voci, c_voci = nodi_voci("righe", (0, 1), (1, 0), colonne=N3_COLONNE, uscita="p_valide")
        uscite, c_uscite = nodi_n3_uscite("p_valide", R)
        nodi = righe + [N("Identity", ["tutti"], ["chunk_pre_encode_embs"])] + voci + uscite
        iniziali = costanti_voci(pesi, soglia, fondo) + c_righe + c_voci + c_uscite
        uscite_d = [("chunk_pre_encode_embs", F32, [1, W, D])]
    uscite_d = [("speaker_preds", F32, [1, R, N3_COLONNE]),
                ("speaker_preds_10ms", F32, [1, R * N3_ALTA_RISOLUZIONE, N3_COLONNE])] + uscite_d
    tipi = {F32: "Float32", I32: "Int32"}
    nome = "Nemotron3Diarizer_" + ("s32_split" if diviso else "fast") + ".mlmodelc"
    g = modello(nodi, [T(n, t, s) for n, t, s in ingressi], [T(n, t, s) for n, t, s in uscite_d], iniziali)
    bundle(cartella, nome, g, {"inputs": [{"name": n, "type": tipi[t], "shape": s} for n, t, s in ingressi],
                               "outputs": [{"name": n, "type": tipi[t], "shape": s} for n, t, s in uscite_d]})


def nemotron3_file_laterali(cartella):
    """The silence embedding (a row no voice is heard in: log-mel at its floor)
    and the split export's projection: each mel value of a group, over 8, into
    its band's value, so a row is the group's mean log-mel as the monolithic
    graph computes it."""
    silenzio = np.zeros(D, np.float32)
    silenzio[:MEL] = np.log(2.0 ** -24)
    silenzio.astype("<f4").tofile(os.path.join(cartella, "learnable_sil_emb.bin"))
    p = np.zeros((GRUPPO * MEL, D), np.float32)
    for k in range(GRUPPO):
        p[k * MEL + np.arange(MEL), np.arange(MEL)] = 1.0 / GRUPPO
    p.astype("<f4").tofile(os.path.join(cartella, "pre_encode_proj_t.bin"))


# ---- LS-EEND ---------------------------------------------------------------

LSEEND = {"chunk_size": 5, "frame_duration_seconds": 0.1, "max_speakers": 2, "sample_rate": 16000, "max_nspks": 2,
          "hop_length": 160, "win_length": 400, "n_mels": 16, "context_size": 9, "subsampling": 10,
          "conv_delay": 3, "n_units": 4, "n_heads": 2, "enc_n_layers": 1, "dec_n_layers": 1, "conv_kernel_size": 2}


def lseend_cache(c):
    """The six caches' shapes, as the package makes them from the metadata."""
    H = c["n_units"] // c["n_heads"]
    return {"enc_kv": [c["enc_n_layers"], 1, c["n_heads"], H, H], "enc_scale": [c["enc_n_layers"], 1],
            "enc_conv_cache": [c["enc_n_layers"], 1, c["conv_kernel_size"], c["n_units"]],
            "cnn_window": [1, c["n_units"], 2 * c["conv_delay"]],
            "dec_kv": [c["dec_n_layers"], c["max_nspks"], c["n_heads"], H, H], "dec_scale": [c["dec_n_layers"], 1]}


def lseend_bundle(uscita, nome, c, nodi, iniziali):
    """An LS-EEND graph from its own nodes (features and the caches in, probs and
    cnn_window_new out): the encoder scale cache counts the chunks, the other
    caches come back as they went in; the metadata carries the configuration."""
    cache = lseend_cache(c)
    K, S = c["chunk_size"], c["max_speakers"]
    mel = (K - 1) * c["subsampling"] + 2 * c["context_size"] + 1
    nodi = nodi + [N("Identity", [n], [n + "_new"]) for n in cache if n not in ("enc_scale", "cnn_window")] + [
        N("Add", ["enc_scale", "un_pezzo"], ["enc_scale_new"])]
    ingressi = [("features", [1, mel, c["n_mels"]]), ("valid_mask", [K])] + list(cache.items())
    uscite = [("probs", [1, K, S])] + [(n + "_new", s) for n, s in cache.items()]
    g = modello(nodi, [T(n, F32, s) for n, s in ingressi], [T(n, F32, s) for n, s in uscite],
                iniziali + [costante("un_pezzo", 1.0)])
    bundle(uscita, nome, g, {
        "inputs": [{"name": n, "type": "Float32", "shape": s} for n, s in ingressi],
        "outputs": [{"name": n, "type": "Float32", "shape": s} for n, s in uscite],
        "metadata": {"config": json.dumps(c)}})


def lseend(uscita, nome, configurazione):
    c = configurazione
    K, S, ritardo = c["chunk_size"], c["max_speakers"], c["conv_delay"]
    # The chunk's frames numbered from 1 by the count of chunks seen; the
    # window holds the last 2 x conv_delay of them in its first row, and the
    # output is that row shifted by conv_delay: frame n comes out conv_delay
    # frames later (0 while the window is still empty).
    nodi = [
        N("Slice", ["enc_scale", "zero_1", "uno_1", "asse0"], ["visti_2"]),
        N("Reshape", ["visti_2", "forma_1"], ["visti"]),
        N("Mul", ["visti", "k_f"], ["base"]),
        N("Add", ["base", "passi"], ["numeri"]),                       # [K]: visti*K + 1..K
        N("Slice", ["cnn_window", "zero_1", "uno_1", "asse1"], ["riga_vecchia3"]),
        N("Reshape", ["riga_vecchia3", "forma_2r"], ["riga_vecchia"]),  # [2r]
        N("Concat", ["riga_vecchia", "numeri"], ["storia"], axis=0),    # [2r + K]
        N("Slice", ["storia", "inizio_uscita", "fine_uscita", "asse0"], ["ritardati"]),  # [K]
        N("Div", ["ritardati", "mille"], ["primo"]),
        N("Unsqueeze", ["primo", "asse_ultimo1"], ["primo2"]),
        N("Mul", ["primo2", "zeri_slot"], ["zeri"]),
        N("Concat", ["primo2", "zeri"], ["probs2"], axis=1),
        N("Unsqueeze", ["probs2", "asse0"], ["probs"]),
        # The window's first row keeps the last 2r numbers; the other rows stay.
        N("Slice", ["storia", "inizio_finestra", "fine_finestra", "asse0"], ["riga_nuova"]),
        N("Reshape", ["riga_nuova", "forma_riga"], ["riga_nuova3"]),
        N("Slice", ["cnn_window", "uno_1", "unita", "asse1"], ["altre"]),
        N("Concat", ["riga_nuova3", "altre"], ["cnn_window_new"], axis=1),
    ]
    iniziali = [costante("zero_1", [0], np.int64), costante("uno_1", [1], np.int64), costante("asse0", [0], np.int64),
                costante("asse1", [1], np.int64), costante("forma_1", [1], np.int64),
                costante("k_f", float(K)), costante("passi", np.arange(1, K + 1)),
                costante("forma_2r", [2 * ritardo], np.int64),
                costante("inizio_uscita", [2 * ritardo - ritardo], np.int64),
                costante("fine_uscita", [2 * ritardo - ritardo + K], np.int64), costante("mille", 1000.0),
                costante("asse_ultimo1", [1], np.int64), costante("zeri_slot", np.zeros(S - 1)),
                costante("inizio_finestra", [K], np.int64), costante("fine_finestra", [K + 2 * ritardo], np.int64),
                costante("forma_riga", [1, 1, 2 * ritardo], np.int64), costante("unita", [c["n_units"]], np.int64)]
    lseend_bundle(uscita, nome, c, nodi, iniziali)


# n_units = max_speakers: the window cache has a row per column to delay.
LSEEND_VOCI = dict(LSEEND, chunk_size=10, n_mels=MEL, context_size=15, conv_delay=9, n_units=2, n_heads=1)
LSEEND_MEDIA = 20  # mel frames averaged around each output frame's centre
LSEEND_SOGLIA_FORTE = -1.5  # its log-mel is base 10, less the running mean: silence after speech is below -4


def lseend_voci(uscita, nome, configurazione, pesi, soglia):
    """Each output frame's voice from the mean of the 20 mel frames around its
    centre (the low voice in column 0, the high one in column 1), delayed by
    conv_delay frames (0.9 s) through the cnn_window cache (one row per column):
    the diarizer must drop the warm-up and keep the frames where they belong."""
    c = configurazione
    K, S, ritardo, passo, contesto = (c["chunk_size"], c["max_speakers"], c["conv_delay"], c["subsampling"],
                                      c["context_size"])
    voci, c_voci = nodi_voci("medie", (0, 0), (1, 1), colonne=S, uscita="p_ora")
    nodi = [
        N("Slice", ["features", "da_mel", "a_mel", "asse1"], ["centrali"]),
        N("Transpose", ["centrali"], ["centrali_bm"], perm=[0, 2, 1]),
        N("AveragePool", ["centrali_bm"], ["medie_bm"], kernel_shape=[LSEEND_MEDIA], strides=[passo]),
        N("Transpose", ["medie_bm"], ["medie"], perm=[0, 2, 1]),
    ] + voci + [
        N("Reshape", ["p_ora", "forma_ks"], ["p_ks"]),
        N("Transpose", ["p_ks"], ["p_sk"], perm=[1, 0]),
        N("Reshape", ["cnn_window", "forma_finestra"], ["finestra"]),
        N("Concat", ["finestra", "p_sk"], ["storia"], axis=1),
        N("Slice", ["storia", "inizio_uscita", "fine_uscita", "asse1"], ["ritardati"]),
        N("Transpose", ["ritardati"], ["ritardati_ks"], perm=[1, 0]),
        N("Unsqueeze", ["ritardati_ks", "zero_1"], ["probs"]),
        N("Slice", ["storia", "inizio_finestra", "fine_finestra", "asse1"], ["finestra_nuova"]),
        N("Unsqueeze", ["finestra_nuova", "zero_1"], ["cnn_window_new"]),
    ]
    iniziali = costanti_voci(pesi, soglia, np.full(S, 0.02), LSEEND_SOGLIA_FORTE) + c_voci + [
        costante("da_mel", [contesto - LSEEND_MEDIA // 2], np.int64),
        costante("a_mel", [contesto - LSEEND_MEDIA // 2 + (K - 1) * passo + LSEEND_MEDIA], np.int64),
        costante("forma_ks", [K, S], np.int64),
        costante("forma_finestra", [S, 2 * ritardo], np.int64),
        costante("inizio_uscita", [ritardo], np.int64), costante("fine_uscita", [ritardo + K], np.int64),
        costante("inizio_finestra", [K], np.int64), costante("fine_finestra", [K + 2 * ritardo], np.int64)]
    lseend_bundle(uscita, nome, c, nodi, iniziali)


def scrivi(uscita):
    pesi, soglia = discriminante(uscita)
    sortformer(uscita, pesi, soglia, "sortformer.mlmodelc", geometria())
    altra = geometria()
    altra["fifo_len"] = "188"
    sortformer(uscita, pesi, soglia, "sortformer_fifo188.mlmodelc", altra)
    sortformer_offline(uscita, pesi, soglia, "SortformerOffline_v2.1.mlmodelc")
    lseend(uscita, "lseend.mlmodelc", LSEEND)
    pesi_l, soglia_l = discriminante(uscita, LSEEND_MEDIA, LSEEND_SOGLIA_FORTE, lseend=True)
    lseend_voci(uscita, "lseend_voci.mlmodelc", LSEEND_VOCI, pesi_l, soglia_l)
    # Both Nemotron 3 exports ("fast" and "fast32-split") beside their side files.
    n3 = os.path.join(uscita, "nemotron3")
    os.makedirs(n3, exist_ok=True)
    nemotron3_file_laterali(n3)
    nemotron3(n3, pesi, soglia, 9, 4, 40, 264, diviso=False)
    nemotron3(n3, pesi, soglia, 32, 4, 40, 264, diviso=True)


if __name__ == "__main__":
    scrivi(sys.argv[1])
