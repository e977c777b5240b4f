/*
 * Defines which keys may select a dictation mode, how they are stored and shown, and how an
 * unsuitable pair is repaired. The allowed list depends on the dictation key; validi picks from it
 * two different keys, and the validity test is built on that repair. Stored text goes out through
 * grezzo and comes back through da.
 */
#include "Nucleo/Tasto/TastoModo.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Localizzazione.hpp"

namespace nucleo {

namespace {

constexpr std::string_view kRiservate = "ACDEFHMNQ";
constexpr std::string_view kRiservateControlloOpzione = "KNR";

// Expects a capital, as both lists hold only capitals. K is free with fn but reserved with
// controlloOpzione.
bool riservata(char c, SceltaTasto scelta) {
  if (kRiservate.find(c) != std::string_view::npos) return true;
  return scelta == SceltaTasto::controlloOpzione && kRiservateControlloOpzione.find(c) != std::string_view::npos;
}

bool contiene(const std::vector<TastoModo>& a, const TastoModo& t) {
  return std::find(a.begin(), a.end(), t) != a.end();
}

}  // namespace

// Folds a to z into capitals so that both cases give equal keys. Other characters pass unchanged,
// so range checks are up to the caller.
TastoModo TastoModo::lettera(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return {Tipo::lettera, c};
}

// Modifier names must be lowercase, while a letter may have either case: "p" gives P, but "CTRL"
// and "7" give nothing.
std::optional<TastoModo> TastoModo::da(std::string_view grezzo) {
  if (grezzo == "ctrl") return controllo();
  if (grezzo == "shift") return maiuscole();
  if (grezzo == "alt") return opzione();
  // One character: bytes outside ASCII are never a single letter A–Z.
  if (grezzo.size() != 1) return std::nullopt;
  char c = grezzo[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return std::nullopt;
  return lettera(c);
}

std::string TastoModo::grezzo() const {
  switch (tipo) {
    case Tipo::lettera: return std::string(1, carattere);
    case Tipo::controllo: return "ctrl";
    case Tipo::maiuscole: return "shift";
    case Tipo::opzione: return "alt";
  }
  return "shift";
}

std::string TastoModo::simbolo() const {
  switch (tipo) {
    case Tipo::lettera: return std::string(1, carattere);
    case Tipo::controllo: return "Ctrl";
    case Tipo::maiuscole: return "⇧";
    case Tipo::opzione: return "Alt";
  }
  return "⇧";
}

std::string TastoModo::etichetta() const {
  switch (tipo) {
    case Tipo::lettera: return std::string(1, carattere);
    case Tipo::controllo: return fondamenta::tr("Ctrl");
    case Tipo::maiuscole: return fondamenta::tr("⇧ Maiuscole");
    case Tipo::opzione: return fondamenta::tr("Alt");
  }
  return fondamenta::tr("⇧ Maiuscole");
}

std::string TastoModo::combinazione(SceltaTasto scelta) const { return nucleo::etichetta(scelta) + "+" + simbolo(); }

// Control and Alt already form the controlloOpzione key, so only Shift is left as a modifier
// there. With fn the list has 3 modifiers and 17 letters; with controlloOpzione, 1 and 15. Its
// order matters, as validi falls back along it.
std::vector<TastoModo> TastoModo::ammessi(SceltaTasto scelta) {
  std::vector<TastoModo> a;
  if (scelta != SceltaTasto::controlloOpzione) a = {controllo(), maiuscole(), opzione()};
  else a = {maiuscole()};
  for (char c = 'A'; c <= 'Z'; ++c)
    if (!riservata(c, scelta)) a.push_back(lettera(c));
  return a;
}

// Three entries A, B, C give "A, B e C" before translation; one entry is returned as it is.
std::string TastoModo::unisci(const std::vector<std::string>& voci) {
  if (voci.empty()) return {};
  if (voci.size() == 1) return voci.front();
  std::string testa;
  for (std::size_t i = 0; i + 1 < voci.size(); ++i) {
    if (i > 0) testa += ", ";
    testa += voci[i];
  }
  // The pattern comes from the translation at run time, so fmt cannot check it at compile time.
  return fmt::format(fmt::runtime(fondamenta::tr("{} e {}")), testa, voci.back());
}

TastiModo TastiModo::validi(SceltaTasto scelta, TastoModo prompt, TastoModo punteggiatura) {
  const auto a = TastoModo::ammessi(scelta);
  std::optional<TastoModo> daEvitare;
  // A good punctuation key is protected only when the prompt key must be replaced. With fn, prompt
  // A and punctuation P, A is reserved and the default P is taken, so prompt becomes Ctrl and
  // punctuation keeps P.
  if (!contiene(a, prompt) && contiene(a, punteggiatura)) daEvitare = punteggiatura;

  // Tries the wished key, then the default, then the allowed list in order. That list always has
  // more than one entry, so the final fallback is not reached.
  auto primo = [&](std::vector<TastoModo> candidati, const std::optional<TastoModo>& evita, TastoModo altrimenti) {
    candidati.insert(candidati.end(), a.begin(), a.end());
    for (auto& t : candidati)
      if (contiene(a, t) && (!evita || !(t == *evita))) return t;
    return altrimenti;
  };
  TastiModo r;
  r.prompt = primo({prompt, TastoModo::lettera('P')}, daEvitare, TastoModo::lettera('P'));
  // Chosen second and kept off the prompt key: if both ask for P, prompt keeps it and punctuation
  // gets Shift.
  r.punteggiatura = primo({punteggiatura, TastoModo::maiuscole()}, r.prompt, TastoModo::maiuscole());
  return r;
}

// A pair is valid exactly when the repair leaves it untouched, so the rules live only in validi.
bool TastiModo::sonoValidi(SceltaTasto scelta, TastoModo prompt, TastoModo punteggiatura) {
  return validi(scelta, prompt, punteggiatura) == TastiModo{prompt, punteggiatura};
}

TastiModo::Etichette TastiModo::etichette(SceltaTasto scelta) const {
  return {nucleo::etichetta(scelta), prompt.combinazione(scelta), punteggiatura.combinazione(scelta)};
}

std::optional<TastoModo> TastiModo::tasto(cervello::ModoDettatura m) const {
  switch (m) {
    case cervello::ModoDettatura::prompt: return prompt;
    case cervello::ModoDettatura::punteggiatura: return punteggiatura;
    case cervello::ModoDettatura::normale: return std::nullopt;
  }
  return std::nullopt;
}

// Prompt is tested first and wins if both keys are equal. An unrelated key gives nothing, not the
// normal mode.
std::optional<cervello::ModoDettatura> TastiModo::modo(const TastoModo& t) const {
  if (t.grezzo() == prompt.grezzo()) return cervello::ModoDettatura::prompt;
  if (t.grezzo() == punteggiatura.grezzo()) return cervello::ModoDettatura::punteggiatura;
  return std::nullopt;
}

void to_json(nlohmann::json& j, const TastoModo& t) { j = t.grezzo(); }

void from_json(const nlohmann::json& j, TastoModo& t) {
  auto v = j.is_string() ? TastoModo::da(j.get<std::string>()) : std::nullopt;
  if (!v) throw fondamenta::Errore("Tasto di modo sconosciuto.");
  t = *v;
}

void to_json(nlohmann::json& j, const TastiModo& t) { j = {{"prompt", t.prompt}, {"punteggiatura", t.punteggiatura}}; }

// The pair is taken as stored. Whether the keys are allowed and distinct depends on the dictation
// key, which is not in this JSON, so that takes a call to validi.
void from_json(const nlohmann::json& j, TastiModo& t) {
  t.prompt = j.at("prompt").get<TastoModo>();
  t.punteggiatura = j.at("punteggiatura").get<TastoModo>();
}

}  // namespace nucleo
