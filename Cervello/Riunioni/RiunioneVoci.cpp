// The voices of a meeting's transcript: live voice labels, the spans of the
// user's channel, the channels' share of speech, naming and moving voices.
#include <algorithm>
#include <set>

#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Cervello/Riunioni/VociRiunione.hpp"

namespace cervello {

namespace {
// Assigns voices to transcript segments and answers questions about who speaks on which channel. A
// segment's voce is an index into the voci list, so this code only appends to that list: removing
// or reordering entries would make segments point at the wrong voice. The live methods mark
// segments of the user's channel, while nominaVoce and assegnaVoce apply later changes of name or
// speaker.
constexpr std::size_t kNomeVoceMassimo = 80;
}  // namespace

std::vector<std::pair<double, double>> Riunione::trattiMiei() const {
  std::vector<const SegmentoRiunione*> scelti;
  // Hidden segments not marked definitive are preferred; only when there are none do the visible
  // ones of the user's channel serve instead.
  for (const auto& s : segmenti)
    if (s.canale == Canale::io && s.nascostoDavvero() && !s.definitivo.value_or(false)) scelti.push_back(&s);
  if (scelti.empty())
    for (const auto& s : segmenti)
      if (s.canale == Canale::io && !s.nascostoDavvero()) scelti.push_back(&s);
  std::stable_sort(scelti.begin(), scelti.end(), [](const auto* x, const auto* y) { return x->da < y->da; });
  std::vector<std::pair<double, double>> uscita;
  for (const auto* s : scelti) uscita.emplace_back(s->da, s->a);
  return uscita;
}

void Riunione::segnaVoceDalVivo(int v, int primo) {
  auto elenco = voci.value_or(std::vector<VoceRiunione>{});
  // The list grows until index v exists, and each new voice is numbered by its position plus one:
  // from an empty list, v = 2 creates numbers 1, 2 and 3.
  while (static_cast<int>(elenco.size()) <= v)
    elenco.push_back({Canale::io, false, static_cast<int>(elenco.size()) + 1, std::nullopt});
  voci = std::move(elenco);
  vociDalVivo = true;
  for (std::size_t i = static_cast<std::size_t>(std::max(primo, 0)); i < segmenti.size(); ++i)
    if (segmenti[i].canale == Canale::io) segmenti[i].voce = v;
}

void Riunione::segnaVoceSuTratti(int v, const std::vector<std::pair<double, double>>& tratti) {
  for (auto& s : segmenti) {
    if (s.canale != Canale::io) continue;
    // Any real overlap is enough, but touching edges do not count: a segment from 3 to 5 is not
    // marked by a span from 5 to 7. Segments outside the spans keep the voice they had.
    if (std::any_of(tratti.begin(), tratti.end(), [&](const auto& t) { return s.a > t.first && t.second > s.da; }))
      s.voce = v;
  }
}

std::vector<int> Riunione::vociInCanale(Canale c) const {
  if (!voci) return {};
  std::set<int> sentite;
  for (const auto& r : righeTrascrizione())
    if (r.segmento.voce) sentite.insert(*r.segmento.voce);
  std::vector<int> uscita;
  for (int j = 0; j < static_cast<int>(voci->size()); ++j) {
    const auto& v = (*voci)[static_cast<std::size_t>(j)];
    // A voice is listed if some transcript row uses it, while the user's own voice is listed even
    // when never heard.
    if (v.canale == c && (sentite.count(j) || v.sonoIo)) uscita.push_back(j);
  }
  // The user's voice comes first, then the others by number; a voice without a number counts as 0
  // and so precedes the numbered ones.
  std::stable_sort(uscita.begin(), uscita.end(), [&](int x, int y) {
    const auto &a = (*voci)[static_cast<std::size_t>(x)], &b = (*voci)[static_cast<std::size_t>(y)];
    if (a.sonoIo != b.sonoIo) return a.sonoIo;
    return a.numero.value_or(0) < b.numero.value_or(0);
  });
  return uscita;
}

std::optional<Canale> Riunione::canalePrevalente() const {
  double tempo[2] = {0, 0};
  // A segment that ends before it starts adds zero instead of taking time away from its channel.
  for (const auto& s : segmenti)
    if (!s.nascostoDavvero()) tempo[s.canale == Canale::io ? 0 : 1] += std::max(0.0, s.a - s.da);
  const double totale = tempo[0] + tempo[1];
  // Without any speech time there is no share to compute, and this return also avoids dividing by
  // zero.
  if (!(totale > 0)) return std::nullopt;
  if (tempo[0] / totale >= VociRiunione::quotaPrevalente) return Canale::io;
  if (tempo[1] / totale >= VociRiunione::quotaPrevalente) return Canale::altri;
  return std::nullopt;
}

void Riunione::nominaVoce(int i, std::string_view n) {
  if (!voci || i < 0 || i >= static_cast<int>(voci->size())) return;
  auto& v = (*voci)[static_cast<std::size_t>(i)];
  // Only a numbered voice that is not the user's holds its own name; for the others the name goes
  // to the whole channel.
  if (!v.sonoIo && v.numero) {
    v.nome = ripulisci(n, kNomeVoceMassimo);
    alzaVersione();
    return;
  }
  nominaCanale(v.sonoIo ? Canale::io : v.canale, n);
}

std::optional<int> Riunione::assegnaVoce(const std::vector<int>& indici, std::optional<int> v) {
  const auto valido = [&](int i) { return i >= 0 && i < static_cast<int>(segmenti.size()); };
  if (indici.empty() || !valido(indici[0])) return std::nullopt;
  const Canale c = segmenti[static_cast<std::size_t>(indici[0])].canale;
  // This must come before the lines below, which dereference voci without checking it.
  vociDiBase();
  int bersaglio;
  // The requested voice is used only if it exists and belongs to the channel of the first segment;
  // otherwise a new voice is created.
  if (v && *v >= 0 && *v < static_cast<int>(voci->size()) && (*voci)[static_cast<std::size_t>(*v)].canale == c) {
    bersaglio = *v;
  } else {
    std::optional<int> massimo;
    for (const auto& x : *voci)
      if (x.numero && (!massimo || *x.numero > *massimo)) massimo = x.numero;
    // The new number follows the highest in use: after 1 and 3 comes 4. With no numbers at all it
    // is 2.
    voci->push_back({c, false, massimo.value_or(1) + 1, std::nullopt});
    bersaglio = static_cast<int>(voci->size()) - 1;
  }
  for (int i : indici)
    if (valido(i)) segmenti[static_cast<std::size_t>(i)].voce = bersaglio;
  alzaVersione();
  return bersaglio;
}

}  // namespace cervello
