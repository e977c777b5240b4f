/*
 * Puts speaker turns found per channel onto a meeting's segments as voices, and decides whether
 * the result may replace the voices found live. Control enters at applica, which picks the
 * thresholds and lets attribuisci work on a copy: it looks for the user on the microphone, splits
 * segments where the speaker changes, folds brief voices into similar ones, then numbers and names
 * the rest. Segment positions tie these steps together, so split-off pieces are appended at the
 * end instead of inserted. The vector helpers hold no state and answer unusable input with 0 or an
 * empty vector.
 */
#include "Cervello/Riunioni/VociRiunione.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/TestoRiunione.hpp"

namespace cervello {

// w is the weight already behind a, against 1 for b: with w = 3 the result is (3a + b) / 4. The
// longer vector is cut to the shorter one's length.
std::vector<float> mediaPesata(const std::vector<float>& a, const std::vector<float>& b, float w) {
  const auto n = std::min(a.size(), b.size());
  std::vector<float> uscita(n);
  for (std::size_t i = 0; i < n; ++i) uscita[i] = (a[i] * w + b[i]) / (w + 1);
  return uscita;
}

namespace VociRiunione {

double coseno(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.empty() || a.size() != b.size()) return 0;
  double prodotto = 0, qa = 0, qb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double x = a[i], y = b[i];
    prodotto += x * y;
    qa += x * x;
    qb += y * y;
  }
  // Written as a negation so that a NaN norm also gives 0, as a zero vector does.
  if (!(qa > 0) || !(qb > 0)) return 0;
  return prodotto / (std::sqrt(qa) * std::sqrt(qb));
}

// Unlike VociDalVivo::normalizzato, this sums in double precision and returns an empty vector when
// the length is zero or not finite.
std::vector<float> normalizza(const std::vector<float>& v) {
  if (v.empty()) return {};
  double somma = 0;
  for (float x : v) somma += static_cast<double>(x) * x;
  const double radice = std::sqrt(somma);
  if (!(somma > 0) || !std::isfinite(radice)) return {};
  std::vector<float> uscita(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) uscita[i] = static_cast<float>(v[i] / radice);
  return uscita;
}

// The voice with the most overlapping time in total wins, and a tie goes to the smaller number
// because the map is ordered and the comparison strict. Without overlap the nearest turn decides:
// for a segment from 4 to 5, a turn ending at 3 (distance 1) beats one starting at 7 (distance 2).
long long voceDi(const std::vector<TurnoVoce>& turni, double da, double a) {
  if (turni.empty()) return 0;
  std::map<long long, double> somme;
  for (const auto& t : turni) {
    const double sovrapposto = std::min(t.a, a) - std::max(t.da, da);
    if (sovrapposto > 0) somme[t.voce] += sovrapposto;
  }
  if (!somme.empty()) {
    auto migliore = somme.begin();
    for (auto it = somme.begin(); it != somme.end(); ++it)
      if (it->second > migliore->second) migliore = it;
    return migliore->first;
  }
  const auto distanza = [&](const TurnoVoce& t) { return std::max(t.da - a, da - t.a); };
  const TurnoVoce* migliore = &turni[0];
  double distanzaMigliore = distanza(turni[0]);
  for (std::size_t i = 1; i < turni.size() && distanzaMigliore > 0; ++i) {
    const double d = std::max(0.0, distanza(turni[i]));
    if (distanzaMigliore > d) {
      migliore = &turni[i];
      distanzaMigliore = d;
    }
  }
  return migliore->voce;
}

std::vector<std::string> paroleDelTesto(std::string_view testo) { return testoRiunione::parti(testo); }

// Cuts a segment where the voice changes between words and returns the pieces in order, never an
// empty list. It stays whole if it has an original text or translations, which could not be
// divided along with the words, or if the word times do not match the words one to one.
std::vector<std::pair<SegmentoRiunione, long long>> dividi(const SegmentoRiunione& s, const std::vector<TurnoVoce>& T) {
  std::vector<TurnoVoce> V;
  for (const auto& t : T)
    if (t.a >= s.da - distanzaTurni && t.da <= s.a + distanzaTurni) V.push_back(t);
  const long long principale = voceDi(V.empty() ? T : V, s.da, s.a);
  const auto W = paroleDelTesto(s.testo);
  const auto n = W.size();
  if (s.originale || s.traduzioni || !s.parole || s.parole->size() != n || n < 2 || V.empty())
    return {{s, principale}};
  const auto& p = *s.parole;
  // Start of word k; one past the last word gives the segment's end, so a run's end can be read
  // the same way.
  const auto t = [&](std::size_t k) { return k < n ? p[k] : s.a; };
  struct Corsa {
    std::size_t primo, fine;
    long long voce;
  };
  std::vector<Corsa> corse;
  for (std::size_t i = 0; i < n; ++i) {
    // A word lasts until the next one starts, but at least durataParolaMinima, so words with equal
    // start times still cover some time.
    const long long v = voceDi(V, t(i), std::max(t(i + 1), t(i) + durataParolaMinima));
    if (!corse.empty() && corse.back().voce == v) corse.back().fine = i + 1;
    else corse.push_back({i, i + 1, v});
  }
  // Each round removes the first run that is too short, giving its words to the run before it, or
  // to the next one if it comes first. The list shrinks each time, so the loop ends.
  while (corse.size() >= 2) {
    auto corta = std::find_if(corse.begin(), corse.end(),
                              [&](const Corsa& c) { return t(c.fine) - t(c.primo) < trattoCorto; });
    if (corta == corse.end()) break;
    if (corta != corse.begin()) std::prev(corta)->fine = corta->fine;
    else std::next(corta)->primo = corta->primo;
    corse.erase(corta);
    // Removing a run can leave two runs of one voice side by side: voices 0, 1, 0 with a short
    // middle become 0, 0 and then a single run.
    std::vector<Corsa> unite;
    for (const auto& c : corse) {
      if (!unite.empty() && unite.back().voce == c.voce) unite.back().fine = c.fine;
      else unite.push_back(c);
    }
    corse = std::move(unite);
  }
  if (corse.size() == 1) return {{s, corse[0].voce}};
  std::vector<std::pair<SegmentoRiunione, long long>> uscita;
  for (const auto& c : corse) {
    SegmentoRiunione parte = s;
    std::string testo;
    for (std::size_t k = c.primo; k < c.fine; ++k) testo += (k == c.primo ? "" : " ") + W[k];
    parte.testo = std::move(testo);
    // The first piece keeps the segment's own start, and each piece ends where the next begins, so
    // together they cover the same span.
    parte.da = c.primo == 0 ? s.da : t(c.primo);
    parte.a = t(c.fine);
    parte.parole = std::vector<double>(p.begin() + static_cast<std::ptrdiff_t>(c.primo),
                                       p.begin() + static_cast<std::ptrdiff_t>(c.fine));
    uscita.emplace_back(std::move(parte), c.voce);
  }
  return uscita;
}

namespace {

bool improntaUsabileVoci(const std::optional<ImprontaVoce>& i) {
  return i && i->dettature >= ImprontaVoce::dettatureMinime && !i->vettore.empty();
}

// The speaker whose print is most similar to `v` (equal: the smaller number), leaving out `escluso`.
std::optional<std::pair<long long, double>> piuSimileVoci(const std::map<long long, std::vector<float>>& impronte,
                                                      const std::vector<float>& v,
                                                      std::optional<long long> escluso = std::nullopt) {
  std::optional<std::pair<long long, double>> migliore;
  for (const auto& [voce, stampa] : impronte) {
    if (escluso && voce == *escluso) continue;
    const double s = coseno(stampa, v);
    if (!migliore || s > migliore->second) migliore = {voce, s};
  }
  return migliore;
}

struct VoceTrovataVoci {
  Canale canale;
  long long voce;
  std::vector<int> indici;
  double primoInizio;
  bool mia;
};

std::map<long long, double> tempiVociRiunione(const std::map<long long, std::vector<int>>& voti,
                                      const std::vector<SegmentoRiunione>& segmenti) {
  std::map<long long, double> tempi;
  for (const auto& [voce, indici] : voti)
    for (int i : indici) tempi[voce] += segmenti[static_cast<std::size_t>(i)].a - segmenti[static_cast<std::size_t>(i)].da;
  return tempi;
}

std::size_t contaVociCanale(const Riunione& r, Canale c) {
  if (!r.voci) return 0;
  return static_cast<std::size_t>(
      std::count_if(r.voci->begin(), r.voci->end(), [c](const VoceRiunione& v) { return v.canale == c; }));
}

}  // namespace

// The keys of impronteTurni are positions in turni, so the turns must arrive in their original
// order. The user is the voice whose print is most similar to theirs, if it reaches soglie.mia;
// otherwise the voice with the most turns that reach it singly.
Mia trovaMia(std::vector<TurnoVoce> turni, const std::map<long long, std::vector<float>>& impronte,
             const std::map<long long, std::vector<float>>& impronteTurni, const std::optional<ImprontaVoce>& impronta,
             const ImprontaVoce::Soglie& soglie) {
  if (!improntaUsabileVoci(impronta)) return {std::move(turni), std::nullopt};
  const auto& io = impronta->vettore;
  std::map<long long, double> simTurni;
  for (const auto& [k, stampa] : impronteTurni) simTurni[k] = coseno(stampa, io);
  const auto valido = [&](long long k) { return k >= 0 && k < static_cast<long long>(turni.size()); };
  std::optional<long long> mia;
  double migliore = 0;
  for (const auto& [voce, stampa] : impronte) {
    const double s = coseno(stampa, io);
    if (s >= soglie.mia && (!mia || s > migliore)) {
      mia = voce;
      migliore = s;
    }
  }
  if (!mia) {
    std::map<long long, int> conti;
    for (const auto& [k, s] : simTurni)
      if (valido(k) && s >= soglie.mia) ++conti[turni[static_cast<std::size_t>(k)].voce];
    for (const auto& [voce, n] : conti)
      if (!mia || n > conti[*mia]) mia = voce;
    if (!mia) return {std::move(turni), std::nullopt};
  }
  // A number one above the highest in use, for turns taken from the user when no other voice has a
  // print.
  long long fresca = 1;
  if (!turni.empty())
    fresca = std::max_element(turni.begin(), turni.end(), [](const auto& x, const auto& y) { return x.voce < y.voce; })->voce + 1;
  for (const auto& [k, s] : simTurni) {
    if (!valido(k)) continue;
    auto& turno = turni[static_cast<std::size_t>(k)];
    // Single turns are then corrected: a close match moves to the user, and a turn of the user's
    // voice below soglie.altri moves to the most similar other voice. Scores in between change
    // nothing.
    if (s >= soglie.mia) {
      turno.voce = *mia;
    } else if (s < soglie.altri && turno.voce == *mia) {
      const auto altro = piuSimileVoci(impronte, impronteTurni.at(k), mia);
      turno.voce = altro ? altro->first : fresca;
    }
  }
  return {std::move(turni), mia};
}

// Finds the old voice that held most of the new voice's speaking time and passes on its name,
// unless it was the user or had none.
std::optional<NomeEreditato> nomeEreditato(const std::vector<int>& indici, const std::vector<SegmentoRiunione>& segmenti,
                                           const std::vector<std::optional<int>>& vecchie,
                                           const std::vector<VoceRiunione>& vecchieVoci) {
  std::map<int, double> secondi;
  for (int i : indici) {
    // Positions past the old list are pieces split off by attribuisci, which had no voice before.
    if (i < 0 || i >= static_cast<int>(vecchie.size()) || !vecchie[static_cast<std::size_t>(i)]) continue;
    const auto& s = segmenti[static_cast<std::size_t>(i)];
    secondi[*vecchie[static_cast<std::size_t>(i)]] += s.a - s.da;
  }
  if (secondi.empty()) return std::nullopt;
  auto migliore = secondi.begin();
  for (auto it = secondi.begin(); it != secondi.end(); ++it)
    if (it->second > migliore->second) migliore = it;
  const int v = migliore->first;
  if (v < 0 || v >= static_cast<int>(vecchieVoci.size())) return std::nullopt;
  const auto& vecchia = vecchieVoci[static_cast<std::size_t>(v)];
  if (vecchia.sonoIo || !vecchia.nome) return std::nullopt;
  return NomeEreditato{*vecchia.nome, v, migliore->second};
}

Riunione attribuisci(Riunione r, const std::map<Canale, VociCanale>& voci, const std::optional<ImprontaVoce>& impronta,
                     const ImprontaVoce::Soglie& soglie) {
  // Old voices and their positions are copied first, since the steps below rewrite the segments
  // and names are inherited from the old state.
  const auto vecchieVoci = r.voci.value_or(std::vector<VoceRiunione>{});
  std::vector<std::optional<int>> vecchie;
  for (const auto& s : r.segmenti) vecchie.push_back(s.voce);
  std::set<int> visibili;
  for (const auto& riga : r.righeTrascrizione()) visibili.insert(riga.indici.begin(), riga.indici.end());
  const bool usabile = improntaUsabileVoci(impronta);
  std::vector<VoceTrovataVoci> trovate;
  for (Canale c : tuttiCanali) {
    auto it = voci.find(c);
    if (it == voci.end() || it->second.turni.empty()) continue;
    const auto& vc = it->second;
    std::vector<TurnoVoce> turni = vc.turni;
    std::optional<long long> mia;
    if (c == Canale::io) {
      auto m = trovaMia(std::move(turni), vc.impronte, vc.impronteTurni, impronta, soglie);
      turni = std::move(m.turni);
      mia = m.voce;
    }
    // Sorting must wait until trovaMia has used the turns by position.
    std::stable_sort(turni.begin(), turni.end(), [](const auto& x, const auto& y) { return x.da < y.da; });
    std::map<long long, std::vector<int>> voti;
    // The count is fixed before the loop, so appended pieces are not divided again.
    const auto n = r.segmenti.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (r.segmenti[i].canale != c || !visibili.count(static_cast<int>(i))) continue;
      auto parti = dividi(r.segmenti[i], turni);
      r.segmenti[i] = parti[0].first;
      voti[parti[0].second].push_back(static_cast<int>(i));
      for (std::size_t k = 1; k < parti.size(); ++k) {
        r.segmenti.push_back(std::move(parti[k].first));
        voti[parti[k].second].push_back(static_cast<int>(r.segmenti.size() - 1));
      }
    }
    auto tempi = tempiVociRiunione(voti, r.segmenti);
    // If no segment ended up with the user's voice, the choice is dropped and made again below
    // among the voices present.
    if (mia && !voti.count(*mia)) mia.reset();
    std::vector<long long> tenute;
    // Brief voices are folded away, except the user's. If none is long enough, nothing is folded
    // and all stay.
    for (const auto& [voce, t] : tempi)
      if (t >= durataMinima || voce == mia) tenute.push_back(voce);
    if (!tenute.empty()) {
      std::vector<long long> tolte;
      for (const auto& [voce, indici] : voti)
        if (!std::count(tenute.begin(), tenute.end(), voce)) tolte.push_back(voce);
      const auto simile = [&](long long x, long long y) {
        auto a = vc.impronte.find(x), b = vc.impronte.find(y);
        // Lower than any cosine. When prints are missing the candidates tie at -2, and the one
        // with more speaking time wins, say 40 s over 15 s.
        if (a == vc.impronte.end() || b == vc.impronte.end()) return -2.0;
        return coseno(a->second, b->second);
      };
      for (long long tolta : tolte) {
        long long migliore = tenute[0];
        for (std::size_t k = 1; k < tenute.size(); ++k) {
          const double sk = simile(tenute[k], tolta), sm = simile(migliore, tolta);
          if (sk > sm || (sk == sm && tempi[tenute[k]] > tempi[migliore])) migliore = tenute[k];
        }
        auto& dest = voti[migliore];
        dest.insert(dest.end(), voti[tolta].begin(), voti[tolta].end());
        voti.erase(tolta);
      }
    }
    if (c == Canale::io && !mia) {
      // Times are counted again because folding has moved segments between voices.
      tempi = tempiVociRiunione(voti, r.segmenti);
      if (usabile) {
        std::map<long long, std::vector<float>> presenti;
        for (const auto& [voce, indici] : voti) {
          auto p = vc.impronte.find(voce);
          if (p != vc.impronte.end()) presenti.insert(*p);
        }
        const auto s = piuSimileVoci(presenti, impronta->vettore);
        if (s && s->second >= soglie.mia) mia = s->first;
      }
      // In a meeting that was not imported, the longest speaker on the microphone is taken as the
      // user when the print gives no answer.
      if (!mia && !r.importata() && !voti.empty()) {
        mia = voti.begin()->first;
        for (const auto& [voce, t] : tempi)
          if (t > tempi[*mia]) mia = voce;
      }
    }
    for (auto& [voce, indici] : voti) {
      double primo = INFINITY;
      for (int i : indici) primo = std::min(primo, r.segmenti[static_cast<std::size_t>(i)].da);
      trovate.push_back({c, voce, indici, primo, voce == mia});
    }
  }
  if (trovate.empty()) return r;
  const bool conMia = std::any_of(trovate.begin(), trovate.end(), [](const auto& t) { return t.mia; });
  // Raised before use, so numbering starts at 2, or at 1 in an imported meeting where the user was
  // not found.
  long long contatore = r.importata() && !conMia ? 0 : 1;
  const bool altriSolo =
      std::count_if(trovate.begin(), trovate.end(), [](const auto& t) { return t.canale == Canale::altri; }) == 1;
  std::stable_sort(trovate.begin(), trovate.end(), [](const auto& x, const auto& y) {
    if (x.primoInizio != y.primoInizio) return x.primoInizio < y.primoInizio;
    return x.canale == Canale::io && y.canale == Canale::altri;
  });
  std::vector<VoceRiunione> nuove;
  std::vector<std::optional<NomeEreditato>> prestiti;
  std::vector<bool> assegnato(r.segmenti.size(), false);
  for (const auto& t : trovate) {
    VoceRiunione v{t.canale, false, std::nullopt, std::nullopt};
    std::optional<NomeEreditato> prestito;
    if (t.mia) {
      v.sonoIo = true;
    } else {
      // A single voice on the other channel gets no number, as there is nobody to tell it apart
      // from.
      if (!(t.canale == Canale::altri && altriSolo)) v.numero = static_cast<int>(++contatore);
      prestito = nomeEreditato(t.indici, r.segmenti, vecchie, vecchieVoci);
      if (prestito) v.nome = prestito->nome;
    }
    nuove.push_back(v);
    prestiti.push_back(prestito);
    for (int i : t.indici) {
      r.segmenti[static_cast<std::size_t>(i)].voce = static_cast<int>(nuove.size() - 1);
      assegnato[static_cast<std::size_t>(i)] = true;
    }
  }
  // In an imported meeting a name may not be shared by two new voices drawn from the same old one.
  // With 30 s and 12 s inherited the first keeps it; on equal times the earlier voice does.
  if (r.importata()) {
    for (std::size_t i = 0; i < nuove.size(); ++i) {
      if (!prestiti[i]) continue;
      for (std::size_t j = 0; j < nuove.size(); ++j) {
        if (j == i || !prestiti[j] || prestiti[j]->voce != prestiti[i]->voce) continue;
        if (prestiti[j]->secondi > prestiti[i]->secondi || (prestiti[j]->secondi == prestiti[i]->secondi && j < i)) {
          nuove[i].nome.reset();
          break;
        }
      }
    }
  }
  // A voice left on these segments would index the old list, which is replaced next.
  for (std::size_t i = 0; i < r.segmenti.size(); ++i)
    if (!assegnato[i]) r.segmenti[i].voce.reset();
  r.voci = std::move(nuove);
  r.vociDalVivo.reset();
  r.alzaVersione();
  return r;
}

// True if the new result would lose a name the user gave, or if it finds fewer than two microphone
// voices where the live one had at least two with durataMinima of visible speech each.
bool dalVivoMigliori(const Riunione& vecchia, const Riunione& nuova) {
  if (!vecchia.vociDalVivo.value_or(false) || !vecchia.voci) return false;
  std::set<std::string> nomiNuovi;
  if (nuova.voci)
    for (const auto& v : *nuova.voci)
      if (v.nome) nomiNuovi.insert(*v.nome);
  for (const auto& v : *vecchia.voci)
    if (!v.sonoIo && v.nome && !nomiNuovi.count(*v.nome)) return true;
  if (contaVociCanale(nuova, Canale::io) >= 2) return false;
  std::map<int, double> tempi;
  for (const auto& s : vecchia.segmentiVisibili())
    if (s.canale == Canale::io && s.voce) tempi[*s.voce] += s.a - s.da;
  return std::count_if(tempi.begin(), tempi.end(), [](const auto& t) { return t.second >= durataMinima; }) >= 2;
}

// Suspicious when the new result finds more microphone voices than an already divided live one,
// yet fewer than two on the other channel.
bool microfonoSospetto(const Riunione& vecchia, const Riunione& nuova) {
  return vecchia.vociDalVivo.value_or(false) && contaVociCanale(vecchia, Canale::io) >= 2 &&
         contaVociCanale(nuova, Canale::io) > contaVociCanale(vecchia, Canale::io) &&
         contaVociCanale(nuova, Canale::altri) < 2;
}

Riunione applica(const Riunione& r, const std::map<Canale, VociCanale>& voci, const std::optional<ImprontaVoce>& impronta,
                 const std::optional<ImprontaVoce::Soglie>& soglie, bool prudente) {
  // Thresholds passed in come first, then those of the print's model, then the defaults.
  ImprontaVoce::Soglie s;
  if (soglie) s = *soglie;
  else if (impronta) s = ImprontaVoce::Soglie::perModello(impronta->modello);
  auto nuova = attribuisci(r, voci, impronta, s);
  if (dalVivoMigliori(r, nuova) || (prudente && microfonoSospetto(r, nuova))) {
    auto tenuta = r;
    // Without this mark both checks above return false, so the kept voices are not protected again
    // on a later call.
    tenuta.vociDalVivo.reset();
    return tenuta;
  }
  return nuova;
}

}  // namespace VociRiunione
}  // namespace cervello
