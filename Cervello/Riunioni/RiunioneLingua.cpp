// The spoken language of each meeting channel: the request for the next span,
// the update from what a transcribed span reported, the user's fixed language,
// and what the speech engine can transcribe at all.
#include <algorithm>

#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/Lingue.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

namespace cervello {

namespace {

// A span shorter than this counts as short. From 10.0 to 11.9 is short; from 10.0 to 12.0 is not,
// because the comparison is strict.
constexpr double kSpanCortoLingua = 2.0;
// The margin added at both ends of a span when looking for lines near it. For a span that starts
// at 10.0, a line that ended at 9.6 still counts, since 9.6 is not below 9.5.
constexpr double kAllargoLingua = 0.5;

// The map is created at the first write, so a meeting whose languages were never touched keeps it
// unset and its JSON has no "lingueCanali".
void scriviStatoLingua(Riunione& r, Canale c, const LinguaCanale& s) {
  if (!r.lingueCanali) r.lingueCanali.emplace();
  (*r.lingueCanali)[std::string(nome(c))] = s;
}

bool altriVicini(const Riunione& r, double da, double a, const std::optional<std::string>& lingua) {
  // Without a language any visible line of the other channel counts. With one, the line must carry
  // that same language, so a line with none does not match.
  return std::any_of(r.segmenti.begin(), r.segmenti.end(), [&](const SegmentoRiunione& s) {
    return s.canale == Canale::altri && !s.nascostoDavvero() && s.da <= a + kAllargoLingua &&
           s.a >= da - kAllargoLingua && (!lingua || s.lingua == lingua);
  });
}

// The language the channel is expected to speak: the user's fixed one, else the
// one taken so far, else the microphone's presumed language or the meeting's.
std::string linguaAttesa(const Riunione& r, Canale c, const LinguaCanale& s) {
  if (s.fissata) return *s.fissata;
  if (s.lingua) return *s.lingua;
  return c == Canale::io ? r.linguaMia() : r.codiceLingua();
}

std::string uniteTestiLingua(const std::vector<SegmentoRiunione>& segmenti) {
  std::string t;
  for (const auto& s : segmenti) t += (t.empty() ? "" : " ") + s.testo;
  return t;
}

}  // namespace

// Every value other than en gives "it".
std::string Riunione::codiceLingua() const { return lingua == LinguaDettatura::en ? "en" : "it"; }

// A translation language that was only presumed is passed over, and the meeting's language is used
// in its place.
std::string Riunione::linguaMia() const {
  return traduzione && !traduzione->miaPresunta ? traduzione->mia : codiceLingua();
}

LinguaCanale::Richiesta Riunione::richiestaLingua(Canale c, std::optional<double> da, std::optional<double> a) const {
  const auto s = linguaDelCanale(c);
  // A fixed language ends the decision here: neither the confirmations nor the length of the span
  // are looked at.
  if (s.fissata) return {*s.fissata, std::nullopt};
  const std::string base = s.lingua.value_or(codiceLingua());
  // The language is relied on only while all three hold: enough confirmations, few enough updates
  // without a check, and no pending recheck. Failing one is enough to ask for "auto", with the
  // language held so far as the second value.
  const bool fidata = s.conferme >= LinguaCanale::confermeNecessarie &&
                      s.senzaControllo < LinguaCanale::aggiornamentiSenzaControllo && !s.daRicontrollare;
  const LinguaCanale::Richiesta R = fidata ? LinguaCanale::Richiesta{base, std::nullopt}
                                           : LinguaCanale::Richiesta{"auto", base};
  // Both ends must be known; with either missing, the span is never treated as short.
  const bool corto = da && a && *a - *da < kSpanCortoLingua;
  const auto mia = linguaMia();
  if (c == Canale::altri) return corto ? LinguaCanale::Richiesta{base, std::nullopt} : R;
  const bool sovrapposto = da && a && altriVicini(*this, *da, *a, std::nullopt);
  if (corto && !sovrapposto) {
    // For a short microphone span with no other line near it, only the confirmations count. A
    // language due for a recheck is still requested directly, and an unconfirmed one gives way to
    // the user's own.
    return s.conferme >= LinguaCanale::confermeNecessarie ? LinguaCanale::Richiesta{base, std::nullopt}
                                                          : LinguaCanale::Richiesta{mia, std::nullopt};
  }
  if (R.lingua == "auto") return R;
  if (R.lingua == mia && !sovrapposto) return R;
  // On the microphone a language is asked for outright only if it is the user's own and nobody
  // overlaps. With mia "it" and a relied-on "en", the request becomes "auto" with "en" as the
  // second value.
  return {"auto", R.lingua};
}

bool Riunione::altriInSovrapposizione(const std::optional<std::string>& l, double da, double a) const {
  return altriVicini(*this, da, a, l);
}

std::optional<std::string> Riunione::linguaDegliAltri(std::string_view codice) const {
  const auto s = linguaDelCanale(Canale::altri);
  std::optional<std::string> stabile = s.fissata;
  if (!stabile && s.conferme >= LinguaCanale::confermeNecessarie) stabile = s.lingua;
  // Returned only when it differs from codice, so a caller gets nullopt both for an unsettled
  // language and for an equal one.
  if (stabile && *stabile != codice) return stabile;
  return std::nullopt;
}

void Riunione::fissaLingua(Canale c, const std::optional<std::string>& l) {
  auto s = linguaDelCanale(c);
  s.fissata = l;
  // Clearing the fixed language leaves the last one in place as the language taken so far, so
  // linguaAttesa does not jump back to the meeting's.
  if (l) s.lingua = l;
  scriviStatoLingua(*this, c, s);
}

bool Riunione::controllaLingueServite(Canale c, const std::set<std::string>& servite) {
  auto s = linguaDelCanale(c);
  const std::string attesa = linguaAttesa(*this, c, s);
  const bool servita = servite.count(attesa) > 0;
  const auto prima = s.nonServita;
  if (servita) s.nonServita.reset();
  else s.nonServita = attesa;
  // Written only on a change, so repeating the check with the same outcome leaves the meeting
  // untouched and does not create the map.
  if (s.nonServita != prima) scriviStatoLingua(*this, c, s);
  return servita;
}

std::optional<std::string> Riunione::motivoNonTrascrivibile(Canale c) const {
  const auto s = linguaDelCanale(c);
  if (!s.nonServita) return std::nullopt;
  return "Il modello vocale installato non sa trascrivere la lingua di questo canale (" +
         Lingue::nome(*s.nonServita, false) + "): il canale non viene trascritto.";
}

void Riunione::aggiornaLingua(Canale c, std::optional<std::string> L, Probabilita P, std::optional<double> M, bool F,
                              const std::optional<std::set<std::string>>& servite) {
  auto s = linguaDelCanale(c);
  if (servite) {
    const std::string attesa = linguaAttesa(*this, c, s);
    if (servite->size() <= 1 && servite->count(attesa) == 0) {
      // An engine with one language names it for any speech: no evidence either way.
      L.reset();
      P.clear();
    } else {
      if (L && servite->count(*L) == 0) L.reset();
      // erase invalidates the iterator it is given, so the loop goes on from the one it returns.
      // Languages the engine cannot transcribe are dropped before they can weigh on the channel's
      // state.
      for (auto it = P.begin(); it != P.end();) it = servite->count(it->first) ? std::next(it) : P.erase(it);
    }
  }
  int N = 2;
  if (c == Canale::io) {
    const auto mia = linguaMia();
    // The microphone starts from the user's own language, so that a first report of another one,
    // or of none, is weighed against it. When the report already agrees there is nothing to seed.
    if (!s.fissata && !s.lingua && (!L || *L != mia)) s.lingua = mia;
    // With mia "it", a report of "it" passes 2 to aggiorna, while "en" or no language passes 3.
    N = L && *L == mia ? 2 : 3;
  }
  s.aggiorna(L, P, M, F, N);
  // Saved before the check below, which reads the channel's state again from the meeting and would
  // otherwise judge the old one.
  scriviStatoLingua(*this, c, s);
  if (servite) controllaLingueServite(c, *servite);
}

void Riunione::aggiungiTrascritti(Canale c, std::vector<SegmentoRiunione> S, std::optional<std::string> L,
                                  Probabilita P, std::optional<double> M,
                                  const std::optional<std::set<std::string>>& servite) {
  const auto D = Lingue::rileva(uniteTestiLingua(S));
  bool F = false;
  // The language found in the text stands in for a missing one. A probability is supplied only
  // when none came with the span, so reported values are never replaced.
  if (!L && D) {
    L = D;
    if (P.empty()) P = {{*D, LinguaCanale::probabilitaConferma}};
  } else if (L && D && Lingue::scrittura(*L) != Lingue::scrittura(*D)) {
    // When the two languages differ in scrittura, the text wins over the report, and F tells
    // aggiorna that this happened. Two languages with the same scrittura leave the report as it
    // is.
    L = D;
    F = true;
  }
  // Overwrites whatever language the lines came with, even with none.
  for (auto& s : S) s.lingua = L;
  const bool aggiorna = !S.empty() || !P.empty();
  if (c == Canale::altri) {
    segmenti.insert(segmenti.end(), S.begin(), S.end());
    if (aggiorna) aggiornaLingua(c, L, std::move(P), M, F, servite);
    return;
  }
  const auto A = segmentiAltriOriginali();
  bool tuttiAltri = true;
  for (const auto& s : S) {
    // A microphone line counts as the others' when it repeats one of theirs or lies near a visible
    // line of theirs in the same language. One line that does neither is enough to let the span
    // update the language.
    if (Interlocutori::ripete(s, A) || (L && altriInSovrapposizione(L, s.da, s.a))) continue;
    tuttiAltri = false;
    break;
  }
  // With no lines the loop leaves tuttiAltri true. This flag keeps that from passing for an echo,
  // so probabilities that arrive without text can still update the channel.
  const bool vuoti = S.empty();
  segmenti.insert(segmenti.end(), S.begin(), S.end());
  // The lines are already stored at this point; only the language update is skipped, so the
  // others' voices picked up by the microphone do not change the user's language.
  if (!vuoti && tuttiAltri) return;
  if (aggiorna) aggiornaLingua(c, L, std::move(P), M, F, servite);
}

}  // namespace cervello
