// Three ways of placing the windows, compared on the first seams: the default
// quiet-point plan (A), the same with warm-up prefixes where a window starts in
// speech (B), and the fixed grid (C). The chosen plan decodes the rest, one
// window after another, on one manager.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Sonetrakit/Foundation/DecimalText.hpp"
#include "Sonetrakit/Tdt/ChunkProcessor.hpp"

namespace sonetrakit {

using S = ChunkProcessor::Samples;

namespace {

constexpr S kCampioniFrame = ChunkProcessor::frameSamples;
// Full window length in samples, warm-up included: a warm-up takes its room out of this length
// instead of adding to it.
constexpr S kBlocco = 239360;
constexpr int kMaxSeams = 3;
constexpr S kRiscaldamento = 7 * kCampioniFrame;

// Span of one window in samples: audio is read from inizio - riscaldamento up to, but not
// including, fine. conAudio is false when the start lies at or past the end of the usable audio,
// and the caller then skips decoding.
struct Arco {
  S inizio = 0, riscaldamento = 0, fine = 0;
  bool ultimo = false, conAudio = false;
};

// The span of one decision: warm-up, back-fill of a short last window, end.
Arco arcoDi(S s, S warm, S totale, S fineEffettiva, S blocco = kBlocco) {
  Arco a;
  a.inizio = s;
  // The last window stays the last once back-filled (see buildWindows).
  a.ultimo = s + std::max(blocco - warm, kCampioniFrame) >= totale;
  // Must follow the choice of ultimo, which rests on the requested warm-up. A window at sample 0
  // is left alone because nothing precedes it to back-fill from.
  if (a.ultimo && s > 0) warm = ChunkProcessor::backFilledWarmup(s, warm, blocco, fineEffettiva);
  // Computed again with the final warm-up, so a longer prefix pulls the end in. The floor of one
  // frame keeps the window moving forward even when the warm-up nearly fills the block.
  const S nominale = s + std::max(blocco - warm, kCampioniFrame);
  a.riscaldamento = warm;
  a.fine = nominale < totale ? nominale : fineEffettiva;
  a.conAudio = s < totale && s < a.fine;
  return a;
}

}  // namespace

// Decodes one window on its own: s is the first sample it owns, a the full window length, w the
// warm-up before s. w must not exceed s, since reading begins at s - w. Each call makes its own
// decoder state, so windows of rival plans can be decoded in turn without affecting each other. No
// audio gives an empty run.
TokenRun ChunkProcessor::decodeWindowFromStart(S s, S a, S w, S limite, const AsrManager& worker, int layers,
                                               S padLength, std::optional<Language> language) const {
  const auto arco = arcoDi(s, w, totalSamples, std::min(totalSamples, limite), a);
  if (!arco.conAudio) return {};
  w = arco.riscaldamento;
  auto audio = read(s - w, arco.fine - (s - w), padLength);
  TdtDecoderState stato(layers);
  if (audio.empty()) return {};
  // Taken before the zero padding, so the request carries the real length and not the padded one.
  const auto n = static_cast<S>(audio.size());
  if (n < padLength) audio.resize(static_cast<std::size_t>(padLength), 0.0f);
  AsrManager::WindowRequest r;
  r.samples = std::move(audio);
  r.actualLength = static_cast<int>(n);
  // Rounds up, so a partial frame counts: one frame plus one sample gives 2.
  r.actualFrames = static_cast<int>((n + kCampioniFrame - 1) / kCampioniFrame);
  r.isLastChunk = arco.ultimo;
  // With a warm-up, frame numbering starts at the prefix, while the keep limit below stays at s.
  // For s at frame 100 and 7 warm-up frames, the offset is 93 and the limit 100.
  r.globalFrameOffset = static_cast<int>((w > 0 ? s - w : s) / kCampioniFrame);
  r.language = language;
  if (w > 0) {
    r.keepFromGlobalFrame = static_cast<int>(s / kCampioniFrame);
    r.startFrameOverride = 0;
  }
  const auto [h, lunghezza] = worker.transcribeWindowWithRecovery(r, stato);
  return windowTokens(h, lunghezza);
}

// Picks a plan from token counts, summed confidences and the number of A's tokens also found in C.
// A plan with no tokens gets a mean of minus infinity, which avoids a division by zero and loses
// any comparison with a real mean.
ChunkProcessor::DualDecodeMeasures ChunkProcessor::arbitrate(int cA, int cB, int cC, float sA, float sB, float sC,
                                                             int matchedA) {
  DualDecodeMeasures m;
  m.countA = cA;
  m.countB = cB;
  m.countC = cC;
  const float meno = -std::numeric_limits<float>::infinity();
  m.confA = cA > 0 ? sA / static_cast<float>(cA) : meno;
  m.confB = cB > 0 ? sB / static_cast<float>(cB) : meno;
  m.confC = cC > 0 ? sC / static_cast<float>(cC) : meno;
  if (cA > 0) {
    m.ratioB = static_cast<float>(cB) / static_cast<float>(cA);
    m.ratioC = static_cast<float>(cC) / static_cast<float>(cA);
    m.agreement = static_cast<float>(matchedA) / static_cast<float>(cA);
  }
  // C is tested first, so it wins when B would qualify too. With 40 tokens in A, 48 in C and 32
  // matched, the ratio is 1.2 and the agreement 0.8, so C wins if the means differ by at most
  // 0.03. B needs fewer tokens but a better mean: 32 against 40 gives 0.8, and 0.912 beats 0.910
  // by enough.
  if (m.ratioC >= 1.15f && m.agreement >= 0.75f && m.confC <= m.confA + 0.03f && m.confC >= m.confA - 0.03f)
    m.choice = 'C';
  else if (0.6f <= m.ratioB && m.ratioB <= 0.9f && m.confB > m.confA + 0.001f)
    m.choice = 'B';
  else
    m.choice = 'A';
  return m;
}

std::string ChunkProcessor::DualDecodeMeasures::line() const {
  return "[dual-decode probe] A=(n=" + std::to_string(countA) + ", conf=" + decimalText(confA) +
         ") B=(n=" + std::to_string(countB) + ", conf=" + decimalText(confB) + ") C=(n=" + std::to_string(countC) +
         ", conf=" + decimalText(confC) + ") B/A=" + decimalText(ratioB) + " C/A=" + decimalText(ratioC) +
         " C-agree=" + decimalText(agreement) + " -> " + std::string(1, choice);
}

// The decoder runs the windows, while manager supplies the vocabulary, the settings and the window
// callback. Plan A must hold at least one window, as its first is read unchecked.
ASRResult ChunkProcessor::processWithDualDecodeArbitration(const AsrManager& manager, const AsrManager& decoder,
                                                           int layers, S padLength,
                                                           std::chrono::steady_clock::time_point startTime,
                                                           const ProgressHandler& progressHandler,
                                                           std::optional<Language> language) const {
  const AppLogger diagnostica("ChunkProcessor");
  const S stride = strideForChunk(kBlocco);
  const S tagliata = trailingSilenceEnd();
  const S fineEffettiva = std::min(totalSamples, tagliata);
  const auto pianoA = planChunkStarts(kBlocco, stride, false, false);
  const auto pianoB = planChunkStarts(kBlocco, stride, true, false);
  const auto pianoC = fixedGridStarts(stride);
  const auto nA = pianoA.size();
  std::vector<TokenRun> risultati;
  risultati.reserve(nA);
  auto decodifica = [&](S inizio, S warm) {
    return decodeWindowFromStart(inizio, kBlocco, warm, tagliata, decoder, layers, padLength, language);
  };
  auto riscaldamentoB = [&](const ChunkStartDecision& d) {
    return d.useWarmupPrefix ? std::min(d.start, kRiscaldamento) : S{0};
  };
  // Measured against plan A's length and capped at 1, because the chosen plan can have more
  // windows than A.
  auto progresso = [&](std::size_t k) {
    if (progressHandler) progressHandler(std::min(static_cast<double>(k + 1) / static_cast<double>(nA), 1.0));
  };

  // Decoded once and kept whichever plan wins, so the plans are taken to share their first start.
  risultati.push_back(decodifica(pianoA[0].start, 0));
  progresso(0);
  // One window gives no probes, three give 2, and five or more give 3.
  const auto q = static_cast<std::size_t>(std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(nA) - 1, kMaxSeams));
  std::vector<TokenRun> provaA, provaB, provaC;
  int cA = 0, cB = 0, cC = 0;
  float sA = 0, sB = 0, sC = 0;
  auto somma = [](const TokenRun& t, int& c, float& s) {
    c += static_cast<int>(t.size());
    for (const auto& x : t) s += x.confidence;
  };
  // The calling task's cancellation is seen before every probe and every later window.
  for (std::size_t i = 1; i <= q; ++i) {
    fondamenta::verificaAnnullamento();
    auto a = decodifica(pianoA[i].start, 0);
    // B and C start as copies of A's run and are decoded again only where their window differs. A
    // plan that has already ended keeps A's run, so the three totals still cover the same number
    // of probes.
    TokenRun b = a, c = a;
    if (i < pianoB.size()) {
      const S warm = riscaldamentoB(pianoB[i]);
      if (!(pianoB[i].start == pianoA[i].start && warm == 0)) b = decodifica(pianoB[i].start, warm);
    }
    if (i < pianoC.size() && pianoC[i].start != pianoA[i].start) c = decodifica(pianoC[i].start, 0);
    // The totals have to be taken before the runs are moved away below.
    somma(a, cA, sA);
    somma(b, cB, sB);
    somma(c, cC, sC);
    provaA.push_back(std::move(a));
    provaB.push_back(std::move(b));
    provaC.push_back(std::move(c));
  }
  // Half the overlap in frames, rounded down twice: an overlap of 2 s would be 25 frames and give
  // 12.
  const int tolleranza = static_cast<int>(overlapSeconds / 0.08) / 2;
  int corrisposti = 0;
  // Tokens are compared only within the same probe, and several of A's tokens may match a single
  // one of C's.
  for (std::size_t i = 0; i < provaA.size(); ++i)
    for (const auto& t : provaA[i])
      if (std::any_of(provaC[i].begin(), provaC[i].end(), [&](const TokenTuple& u) {
            return u.token == t.token && std::abs(u.timestamp - t.timestamp) <= tolleranza;
          }))
        ++corrisposti;
  const auto misure = arbitrate(cA, cB, cC, sA, sB, sC, corrisposti);
  diagnostica.debug(misure.line());

  const bool sceltoB = misure.choice == 'B';
  const auto& piano = misure.choice == 'A' ? pianoA : sceltoB ? pianoB : pianoC;
  const auto& sonde = misure.choice == 'A' ? provaA : sceltoB ? provaB : provaC;
  // From here risultati[k] is window k, for k from 0 to q; the later loop relies on this when it
  // appends.
  risultati.insert(risultati.end(), sonde.begin(), sonde.end());
  if (q >= 1) progresso(q);
  // The chosen plan can be shorter than the probed part: with q = 3 and a plan of 3 windows, 4
  // results exist and 4 are reported.
  const std::size_t finestre = std::max(q + 1, piano.size());
  // Rebuilds the frames a window was decoded over, warm-up included, or gives none past the plan's
  // end. Window 0 was decoded without a warm-up, hence the k > 0 test.
  auto cornici = [&](std::size_t k) -> std::optional<WindowFrames> {
    if (k >= piano.size()) return std::nullopt;
    const S warm = sceltoB && k > 0 ? riscaldamentoB(piano[k]) : 0;
    const auto a = arcoDi(piano[k].start, warm, totalSamples, fineEffettiva);
    return WindowFrames{(a.riscaldamento > 0 ? a.inizio - a.riscaldamento : a.inizio) / kCampioniFrame,
                        a.fine / kCampioniFrame};
  };
  auto riporta = [&](std::size_t k) {
    if (!manager.windowHandler) return;
    auto f = cornici(k);
    if (!f) {
      // Past the plan's end the slot holds A's run, so A's span is the one to report.
      const auto a = arcoDi(pianoA[k].start, 0, totalSamples, fineEffettiva);
      f = WindowFrames{a.inizio / kCampioniFrame, a.fine / kCampioniFrame};
    }
    AsrManager::WindowProgress p;
    p.index = static_cast<int>(k);
    p.count = static_cast<int>(finestre);
    p.startSeconds = static_cast<double>(f->decodeStart) * 0.08;
    p.endSeconds = static_cast<double>(f->end) * 0.08;
    p.text = manager.convertTokensToText(tokens(risultati[k]));
    manager.windowHandler(p);
  };
  // The callback waits for the choice, so text from a losing probe never reaches it.
  for (std::size_t k = 0; k <= q; ++k) riporta(k);
  for (std::size_t k = q + 1; k < piano.size(); ++k) {
    fondamenta::verificaAnnullamento();
    const S warm = sceltoB ? riscaldamentoB(piano[k]) : 0;
    // The run must be stored before it is reported, since riporta reads risultati[k].
    risultati.push_back(decodifica(piano[k].start, warm));
    progresso(k);
    riporta(k);
  }

  TokenRun unito;
  if (risultati.size() == 1) {
    unito = std::move(risultati[0]);
    if (unito.size() >= 2) sortedByTimestamp(unito);
  } else if (risultati.size() >= 2) {
    const auto& v = manager.vocabulary;
    const auto confini = wordBoundaryTokenIds(v);
    const auto varianti = caseVariantTokenMap(v);
    // Windows are joined from left to right: the merged run so far is the left side of the next
    // seam, but the frames passed for it are those of window i alone.
    unito = risultati[0];
    for (std::size_t i = 0; i + 1 < risultati.size(); ++i) {
      SeamFrames f;
      const auto sx = cornici(i), dx = cornici(i + 1);
      // Frames are given only when realignment is on and the plan has both windows; otherwise f
      // keeps its default value.
      if (manager.config.seamTimingRealignment && sx && dx) f = std::pair{*sx, *dx};
      unito = mergeSeam(unito, risultati[i + 1], confini, varianti, f);
    }
    if (unito.size() >= 2) sortedByTimestamp(unito);
    unito = removeRepeatedWords(unito, v);
  }
  return makeResult(manager, unito, startTime);
}

}  // namespace sonetrakit
