/*
 * Turns raw segments from the two channels into readable lines. `righe` first drops hidden
 * segments and microphone segments that echo the other side, then sorts the rest by start time,
 * and finally joins neighbours that pass all the merging tests. The `Riunione` methods feed it the
 * meeting's pauses, while the free `segmentiVisibili` passes none. Both keep only the merged
 * segment of each line.
 */
#include "Cervello/Riunioni/Interlocutori.hpp"

#include <algorithm>
#include <unordered_set>

#include "Cervello/Glossario/Testo.hpp"
#include "Cervello/Riconoscimento/ControlliTesto.hpp"
#include "Cervello/Riunioni/Lingue.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Cervello/Riunioni/TestoRiunione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello {

double RigaRiunione::da() const {
  struct Istante {
    double operator()(const RigaTrascrizione& r) const { return r.segmento.da; }
    double operator()(const Appunto& a) const { return a.da; }
    double operator()(const Pausa& p) const { return p.a; }
  };
  return std::visit(Istante{}, valore);
}

namespace Interlocutori {

std::vector<std::string> parole(std::string_view testo) {
  std::vector<std::string> uscita;
  for (auto& t : Testo::tokens(Testo::piega(testo))) {
    if (Lingue::senzaSpazi(t.testo)) {
      for (auto c : fondamenta::testo::caratteri(t.testo)) uscita.emplace_back(c);
    } else {
      uscita.push_back(std::move(t.testo));
    }
  }
  return uscita;
}

namespace {

// Decides whether the words `w` of segment `s` are an echo of `altri`. A single word is weak
// evidence, so it must recur in one segment within half a second; longer texts are compared with
// the pooled words of all segments within two seconds. Text without words is no echo.
bool ripeteIn(const std::vector<std::string>& w, const SegmentoRiunione& s,
              const std::vector<const SegmentoRiunione*>& altri) {
  if (w.empty()) return false;
  if (w.size() == 1) {
    for (const auto* o : altri) {
      if (o->da <= s.a + margineEcoUnaParola && s.da <= o->a + margineEcoUnaParola) {
        const auto po = parole(o->testo);
        if (std::find(po.begin(), po.end(), w[0]) != po.end()) return true;
      }
    }
    return false;
  }
  std::unordered_set<std::string> insieme;
  for (const auto* o : altri) {
    if (o->da <= s.a + margineEco && o->a + margineEco >= s.da)
      for (auto& p : parole(o->testo)) insieme.insert(std::move(p));
  }
  if (insieme.empty()) return false;
  // Repeated words in `w` count each time. With five words, three found give 0.6 and make an echo,
  // while two give 0.4 and do not.
  const auto comuni = std::count_if(w.begin(), w.end(), [&](const std::string& p) { return insieme.count(p) > 0; });
  return static_cast<double>(comuni) / static_cast<double>(w.size()) >= quotaEco;
}

bool stessaOpzione(const std::optional<std::string>& x, const std::optional<std::string>& y) { return x == y; }

}  // namespace

bool ripete(const SegmentoRiunione& segmento, const std::vector<SegmentoRiunione>& altri) {
  std::vector<const SegmentoRiunione*> p;
  p.reserve(altri.size());
  for (const auto& o : altri) p.push_back(&o);
  return ripeteIn(parole(segmento.testo), segmento, p);
}

std::vector<RigaTrascrizione> righe(const std::vector<SegmentoRiunione>& segmenti, const std::vector<double>& pause) {
  // The other side's texts as heard, sorted by start once per call.
  std::vector<SegmentoRiunione> riferimenti;
  // The echo repeats what was heard, so a corrected segment is compared by its `originale`. Hidden
  // segments of the other side stay in as references too, since their echo can still reach the
  // microphone.
  for (const auto& s : segmenti) {
    if (s.canale != Canale::altri) continue;
    auto r = s;
    if (s.originale) r.testo = *s.originale;
    riferimenti.push_back(std::move(r));
  }
  std::stable_sort(riferimenti.begin(), riferimenti.end(),
                   [](const SegmentoRiunione& x, const SegmentoRiunione& y) { return x.da < y.da; });
  // The references are ordered by start, not by end, so a long one may begin early and still
  // overlap. The search must reach back by the longest duration: with 8 s as the longest, a
  // segment starting at 20 s looks at references from about 10 s on.
  double piuLungo = 0;
  for (const auto& r : riferimenti) piuLungo = std::max(piuLungo, r.a - r.da);

  std::vector<std::pair<int, const SegmentoRiunione*>> entrano;
  for (std::size_t i = 0; i < segmenti.size(); ++i) {
    const auto& s = segmenti[i];
    if (s.nascostoDavvero()) continue;
    // Text the user has corrected skips the echo test and is kept even if it matches the other
    // side.
    if (s.canale == Canale::io && !s.originale) {
      // A bound only: the check in ripeteIn decides. Rounded differently, it
      // could rule out a segment that ends just `margineEco` before; the slack
      // is far above rounding and far below any time that matters.
      const double da = s.da - margineEco - piuLungo - 1e-6;
      const double a = s.a + margineEco;
      auto primo = std::lower_bound(riferimenti.begin(), riferimenti.end(), da,
                                    [](const SegmentoRiunione& r, double v) { return r.da < v; });
      auto ultimo =
          std::upper_bound(primo, riferimenti.end(), a, [](double v, const SegmentoRiunione& r) { return v < r.da; });
      std::vector<const SegmentoRiunione*> vicini;
      for (auto it = primo; it != ultimo; ++it) vicini.push_back(&*it);
      if (ripeteIn(parole(s.testo), s, vicini)) continue;
    }
    entrano.emplace_back(static_cast<int>(i), &s);
  }
  // On equal starts the microphone's segment goes first; any other tie keeps the input order.
  std::stable_sort(entrano.begin(), entrano.end(), [](const auto& x, const auto& y) {
    if (x.second->da != y.second->da) return x.second->da < y.second->da;
    return x.second->canale == Canale::io && y.second->canale == Canale::altri;
  });

  std::vector<RigaTrascrizione> uscita;
  std::vector<std::size_t> lunghezze;  // characters of each line's text
  for (const auto& [i, s] : entrano) {
    const auto t = testoRiunione::rifilato(s->testo);
    if (t.empty() || !contieneLettereOCifre(t)) continue;
    const auto caratteri = fondamenta::testo::contaCaratteri(t);
    if (!uscita.empty()) {
      auto& L = uscita.back();
      auto& seg = L.segmento;
      const double inizio = s->da;  // named: a lambda may not capture a structured binding
      // A pause exactly at the new segment's start splits the line, while one exactly at the
      // line's own start does not.
      const bool pausaInMezzo =
          std::any_of(pause.begin(), pause.end(), [&](double p) { return seg.da < p && p <= inizio; });
      // A corrected segment neither joins a line nor lets a later one join it. The length test
      // leaves out the joining space: 590 characters plus 9 pass, and the stored length then
      // becomes 600.
      if (seg.canale == s->canale && seg.voce == s->voce && s->da - seg.a <= distanzaMassima &&
          lunghezze.back() + caratteri < lunghezzaRiga && !s->originale && !L.corretta &&
          stessaOpzione(seg.lingua, s->lingua) && !pausaInMezzo) {
        seg.testo += " " + t;
        lunghezze.back() += 1 + caratteri;
        // Segments may overlap, so one that ends earlier must not shorten the line.
        seg.a = std::max(seg.a, s->a);
        testoRiunione::unisciTraduzioni(seg.traduzioni, s->traduzioni);
        L.indici.push_back(i);
        continue;
      }
    }
    // Only the fields a line needs are copied. The `originale` is left behind, and `corretta`
    // records that there was one.
    SegmentoRiunione nuovo;
    nuovo.canale = s->canale;
    nuovo.da = s->da;
    nuovo.a = s->a;
    nuovo.testo = t;
    nuovo.lingua = s->lingua;
    nuovo.traduzioni = s->traduzioni;
    nuovo.voce = s->voce;
    uscita.push_back(RigaTrascrizione{std::move(nuovo), {i}, s->originale.has_value()});
    lunghezze.push_back(caratteri);
  }
  return uscita;
}

std::vector<SegmentoRiunione> segmentiVisibili(const std::vector<SegmentoRiunione>& segmenti) {
  std::vector<SegmentoRiunione> uscita;
  for (auto& r : righe(segmenti, {})) uscita.push_back(std::move(r.segmento));
  return uscita;
}

}  // namespace Interlocutori

std::vector<RigaTrascrizione> Riunione::righeTrascrizione() const {
  std::vector<double> istanti;
  // A meeting without a pause list is treated like one with an empty list.
  if (pause)
    for (const auto& p : *pause) istanti.push_back(p.a);
  return Interlocutori::righe(segmenti, istanti);
}

// Unlike the free function of the same name, this splits lines at the meeting's pauses.
std::vector<SegmentoRiunione> Riunione::segmentiVisibili() const {
  std::vector<SegmentoRiunione> uscita;
  for (auto& r : righeTrascrizione()) uscita.push_back(std::move(r.segmento));
  return uscita;
}

}  // namespace cervello
