/*
 * Scores a hypothesis diarization against a reference by laying both on one frame grid and
 * counting errors frame by frame. Labels become column numbers, each side becomes a
 * frame-by-speaker table, and the frames shared by each speaker pair decide the mapping. The
 * counting pass needs that mapping and the collar mask finished first. Counts stay integers until
 * the end, when they become seconds and a ratio.
 */
#include "Sonetrakit/Diarizer/DiarizationDER.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Sonetrakit/Diarizer/Assignment.hpp"

namespace sonetrakit {

namespace {

// try_emplace succeeds only on a label's first appearance, so vector and map agree: A, B, A gives
// {A, B} with A at 0 and B at 1. The map must come in empty for the numbers to match.
std::vector<std::string> etichetteInOrdine(const std::vector<DERSpeakerSegment>& segmenti,
                                           std::map<std::string, std::size_t>& indice) {
  std::vector<std::string> etichette;
  for (const auto& s : segmenti) {
    if (indice.try_emplace(s.speaker, etichette.size()).second) etichette.push_back(s.speaker);
  }
  return etichette;
}

}  // namespace

DERResult DiarizationDER::compute(const std::vector<DERSpeakerSegment>& ref, const std::vector<DERSpeakerSegment>& hyp,
                                  double frameStep, double collar) {
  // The negated comparisons also reject NaN, which `frameStep <= 0` would let through.
  if (!(frameStep > 0) || !(collar >= 0)) throw std::invalid_argument("frameStep must be > 0 and collar >= 0");
  for (const auto* lista : {&ref, &hyp})
    for (const auto& s : *lista)
      if (!std::isfinite(s.start) || !std::isfinite(s.end)) throw std::invalid_argument("times must be finite");

  std::map<std::string, std::size_t> indiceRif, indiceIpo;
  const auto rif = etichetteInOrdine(ref, indiceRif);
  const auto ipo = etichetteInOrdine(hyp, indiceIpo);
  const std::size_t R = rif.size(), H = ipo.size();
  DERResult r;
  if (R == 0 && H == 0) return r;

  double fine = 0;
  for (const auto* lista : {&ref, &hyp})
    for (const auto& s : *lista) fine = std::max(fine, s.end);
  const auto F = static_cast<std::size_t>(std::ceil(fine / frameStep)) + 1;

  auto attivita = [&](const std::vector<DERSpeakerSegment>& segmenti, const std::map<std::string, std::size_t>& indice,
                      std::size_t etichette) {
    std::vector<std::vector<char>> m(F, std::vector<char>(etichette, 0));
    for (const auto& s : segmenti) {
      if (!(s.start < s.end)) continue;
      // A frame is active when its centre lies in [start, end). With frameStep 1, a segment from
      // 1.2 to 3.6 gives ceil(0.7) = 1 and ceil(3.1) = 4, so frames 1 to 3.
      const double primo = std::max(0.0, std::ceil(s.start / frameStep - 0.5));
      const double ultimo = std::min(static_cast<double>(F), std::ceil(s.end / frameStep - 0.5));
      const std::size_t e = indice.at(s.speaker);
      for (auto f = static_cast<std::size_t>(primo); static_cast<double>(f) < ultimo; ++f) m[f][e] = 1;
    }
    return m;
  };
  const auto attiviRif = attivita(ref, indiceRif, R);
  const auto attiviIpo = attivita(hyp, indiceIpo, H);

  std::vector<std::vector<std::int64_t>> sovrapposte(H, std::vector<std::int64_t>(R, 0));
  std::int64_t massima = 0;
  for (std::size_t f = 0; f < F; ++f)
    for (std::size_t h = 0; h < H; ++h)
      if (attiviIpo[f][h])
        for (std::size_t k = 0; k < R; ++k)
          if (attiviRif[f][k]) massima = std::max(massima, ++sovrapposte[h][k]);

  const std::size_t N = std::max(H, R);
  // Subtracting from the largest overlap turns "most shared frames" into a minimum cost that is
  // never negative. Overlaps of 30 and 12 cost 0 and 18; the cells that pad the table to a square
  // cost 30, like no overlap.
  std::vector<std::int64_t> costi(N * N, massima);
  for (std::size_t h = 0; h < H; ++h)
    for (std::size_t k = 0; k < R; ++k) costi[h * N + k] = massima - sovrapposte[h][k];
  const auto scelte = minimumCostAssignment(costi, static_cast<std::int64_t>(N));
  std::vector<std::int64_t> mappata(H, -1);
  for (std::size_t h = 0; h < H; ++h) {
    const auto k = scelte[h];
    // Padding columns and pairs that share no frame stay at -1 and can never count as correct.
    if (k >= 0 && static_cast<std::size_t>(k) < R && sovrapposte[h][static_cast<std::size_t>(k)] > 0) {
      mappata[h] = k;
      r.mapping[ipo[h]] = rif[static_cast<std::size_t>(k)];
    }
  }

  std::vector<char> valutato(F, 1);
  if (collar > 0) {
    for (const auto& s : ref) {
      if (!(s.start < s.end)) continue;
      for (double t : {s.start, s.end}) {
        // Half the collar lies on each side of a reference boundary: with frameStep 1 and collar
        // 1, a boundary at 5 drops frames 4 and 5. The mapping was chosen with these frames
        // included.
        const double da = std::max(0.0, std::floor((t - collar / 2) / frameStep));
        const double a = std::min(static_cast<double>(F), std::ceil((t + collar / 2) / frameStep));
        for (auto f = static_cast<std::size_t>(da); static_cast<double>(f) < a; ++f) valutato[f] = 0;
      }
    }
  }

  std::int64_t mancati = 0, falsi = 0, confusi = 0, riferimento = 0;
  for (std::size_t f = 0; f < F; ++f) {
    if (!valutato[f]) continue;
    std::int64_t k = 0, j = 0, c = 0;
    for (std::size_t x = 0; x < R; ++x) k += attiviRif[f][x];
    for (std::size_t h = 0; h < H; ++h) {
      if (!attiviIpo[f][h]) continue;
      ++j;
      if (mappata[h] >= 0 && attiviRif[f][static_cast<std::size_t>(mappata[h])]) ++c;
    }
    // Two reference speakers against one unmatched hypothesis speaker add 1 miss and 1 confusion.
    mancati += std::max<std::int64_t>(0, k - j);
    falsi += std::max<std::int64_t>(0, j - k);
    confusi += std::min(k, j) - c;
    riferimento += k;
  }
  r.miss = static_cast<double>(mancati) * frameStep;
  r.falseAlarm = static_cast<double>(falsi) * frameStep;
  r.confusion = static_cast<double>(confusi) * frameStep;
  r.totalRefSpeech = static_cast<double>(riferimento) * frameStep;
  // Without scored reference speech the rate is 0, even if falseAlarm is positive.
  r.der = r.totalRefSpeech > 0 ? (r.falseAlarm + r.miss + r.confusion) / r.totalRefSpeech : 0;
  return r;
}

}  // namespace sonetrakit
