#!/usr/bin/python3
"""Golden values of the speech package's log-mel features and filterbank.

Run once with Debian's interpreter (python3-numpy, python3-torchaudio); the files
it writes are committed beside the tests, so the suite needs no Python stack:

    /usr/bin/python3 tools/oro_mel.py

Writes, little-endian float32 without header, into tests/Sonetrakit/Audio/oro/:
  banco-filtri.f32  the default filterbank (128 bands x 257 bins, Slaney scale and
                    area normalisation), from torchaudio
  mel-ingresso.f32  0.5 s of a test signal at 16 kHz
  mel-attesa.f32    its log-mel (centre padding, pre-emphasis 0.97, Hann 400 in a
                    512-point frame, hop 160, log of value + 2^-24), frame-major:
                    pre-emphasis and window in single precision, torch's STFT,
                    power and filterbank in double
and bench/riferimento-mel-numpy.json: the seconds a plain NumPy log-mel of 60 s
takes on this machine (best of five), which the benchmark reports against.
"""
import json
import os
import platform
import time

import numpy as np
import torch
import torchaudio

RADICE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ORO = os.path.join(RADICE, "tests", "Sonetrakit", "Audio", "oro")
SR, NFFT, HOP, WIN, NMELS = 16000, 512, 160, 400, 128
PREEMPH, FLOOR = 0.97, 2.0 ** -24


def filtri():
    fb = torchaudio.functional.melscale_fbanks(
        n_freqs=NFFT // 2 + 1, f_min=0.0, f_max=SR / 2, n_mels=NMELS, sample_rate=SR,
        norm="slaney", mel_scale="slaney")
    return fb.T.contiguous().numpy().astype(np.float32)  # bands x bins


def segnale(n):
    i = np.arange(n, dtype=np.float64)
    rumore = np.random.default_rng(20261217).uniform(-0.05, 0.05, n)
    x = 0.4 * np.sin(2 * np.pi * 440 * i / SR) + 0.2 * np.sin(2 * np.pi * 2950 * i / SR + 0.3) + rumore
    x *= 0.5 + 0.5 * np.sin(2 * np.pi * 3 * i / SR)  # an envelope, so quiet frames exist too
    return x.astype(np.float32)


def hann32(n):
    """The symmetric Hann window as the features define it: single precision, 2π as a float."""
    i = np.arange(n, dtype=np.float32)
    return np.float32(0.5) * (np.float32(1) - np.cos(i * np.float32(6.2831855) / np.float32(n - 1)))


def logmel_torch(x, fb):
    # Pre-emphasis and window in single precision as the features compute them; the
    # transform, power and filterbank product in double.
    y = np.concatenate([x[:1], x[1:] - np.float32(PREEMPH) * x[:-1]]).astype(np.float32)
    y = torch.from_numpy(y.astype(np.float64))
    y = torch.nn.functional.pad(y, (NFFT // 2, NFFT // 2))
    finestra = torch.from_numpy(hann32(WIN).astype(np.float64))
    spettro = torch.stft(y, n_fft=NFFT, hop_length=HOP, win_length=WIN, window=finestra, center=False,
                         return_complex=True)
    potenza = spettro.real ** 2 + spettro.imag ** 2  # bins x frames
    mel = torch.from_numpy(fb.astype(np.float64)) @ potenza
    return torch.log(mel + FLOOR).T.contiguous().numpy().astype(np.float32)  # frames x bands


def logmel_numpy(x, fb):
    """The plain NumPy way: framing by slicing, rfft, matrix product, log."""
    y = np.concatenate([x[:1], x[1:] - np.float32(PREEMPH) * x[:-1]])
    y = np.pad(y, NFFT // 2)
    n = (len(y) - NFFT) // HOP + 1
    off = (NFFT - WIN) // 2
    finestra = np.zeros(NFFT, np.float32)
    finestra[off:off + WIN] = np.hanning(WIN).astype(np.float32)
    quadri = np.lib.stride_tricks.sliding_window_view(y, NFFT)[::HOP][:n] * finestra
    spettro = np.fft.rfft(quadri, axis=1)
    potenza = (spettro.real ** 2 + spettro.imag ** 2).astype(np.float32)
    return np.log(potenza @ fb.T + np.float32(FLOOR))


def main():
    os.makedirs(ORO, exist_ok=True)
    fb = filtri()
    fb.tofile(os.path.join(ORO, "banco-filtri.f32"))
    x = segnale(SR // 2)
    x.tofile(os.path.join(ORO, "mel-ingresso.f32"))
    attesa = logmel_torch(x, fb)
    attesa.tofile(os.path.join(ORO, "mel-attesa.f32"))
    assert np.max(np.abs(logmel_numpy(x, fb)[: attesa.shape[0]] - attesa)) < 1e-3

    lungo = np.tile(segnale(SR), 60)
    tempi = []
    for _ in range(5):
        t = time.perf_counter()
        logmel_numpy(lungo, fb)
        tempi.append(time.perf_counter() - t)
    with open(os.path.join(RADICE, "bench", "riferimento-mel-numpy.json"), "w") as f:
        json.dump({"secondi_audio": 60, "secondi_numpy": round(min(tempi), 6), "numpy": np.__version__,
                   "processore": platform.processor() or platform.machine()}, f, indent=2)
        f.write("\n")
    print("frames", attesa.shape[0], "numpy 60 s:", round(min(tempi), 4), "s")


if __name__ == "__main__":
    torch.set_num_threads(1)
    main()
