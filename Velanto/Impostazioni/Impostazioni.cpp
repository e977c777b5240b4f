/*
 * Runs the settings from one table of descriptors: loading, checking and storing a value pick
 * their rule from its form. The constructor loads the values into memory, fits the two mode keys
 * to the dictation key and registers a field per setting for outside readers and writers. Reading
 * is lenient and falls back to a default, while assigning is strict and throws before anything
 * changes. An accepted value goes from assegna through normalizza to imposta, which updates
 * memory, notifies, writes the store, applies side effects and then calls alCambio. The getters at
 * the end work on the values in memory.
 */
#include "Velanto/Impostazioni/Impostazioni.hpp"

#include <algorithm>
#include <system_error>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Velanto/Impostazioni/TastiModoGrezzi.hpp"

namespace velanto {

namespace {

using C = Impostazioni::Cambio;
using F = Impostazioni::Forma;
using nlohmann::json;

// Outside these two lists a style entry is dropped on loading and refused on assignment, so a new
// group or style has to be added here first.
const std::vector<std::string> kGruppi = {"messaggi", "lavoro", "email", "altro"};
const std::vector<std::string> kStili = {"formale", "informale", "moltoInformale"};

bool tra(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Only string-to-string dictionaries count; entries with an unknown group or style are dropped.
json stiliValidi(const json& v) {
  json r = json::object();
  if (!v.is_object()) return r;
  // This pass comes before any entry is copied, because a single value that is not a string
  // discards the whole dictionary. {"email": "formale", "lavoro": 3} gives {}, whereas {"email":
  // "formale", "x": "formale"} gets past it and loses just "x".
  for (const auto& [k, s] : v.items())
    if (!s.is_string()) return json::object();
  for (const auto& [k, s] : v.items())
    if (tra(kGruppi, k) && tra(kStili, s.get<std::string>())) r[k] = s;
  return r;
}

}  // namespace

std::string_view nome(Impostazioni::Cambio c) {
  // There is no default label, so a compiler that checks switches over enums can point at a kind
  // added without a name. The return after the switch covers a value outside the enum.
  switch (c) {
    case C::tasto: return "tasto";
    case C::microfono: return "microfono";
    case C::audio: return "audio";
    case C::musica: return "musica";
    case C::apprendimento: return "apprendimento";
    case C::campiWeb: return "campiWeb";
    case C::aggiornamenti: return "aggiornamenti";
    case C::formattazione: return "formattazione";
    case C::scrittura: return "scrittura";
    case C::aspetto: return "aspetto";
    case C::voce: return "voce";
  }
  return "tasto";
}

// The table is a function static that is built once and stays in place, which matters because
// voci_ holds pointers into it. The first text is the name used in code and by observers, the
// second the key in the store, and they can differ: pausaAltrove is stored under
// pausaMusicaAltrove. An entry with std::nullopt as its kind still notifies observers but does not
// reach alCambio.
const std::vector<Impostazioni::Descrizione>& Impostazioni::descrizioni() {
  static const std::vector<Descrizione> d = {
      {"tasto", "tasto", F::scelta, "fn", C::tasto, {"fn", "comandoDestro", "controlloOpzione"}},
      {"tastoPrompt", "tastoPrompt", F::tastoModo, "P", C::tasto},
      {"tastoPunteggiatura", "tastoPunteggiatura", F::tastoModo, "shift", C::tasto},
      {"bloccaSelettoreEmoji", "bloccaSelettoreEmoji", F::booleano, true, C::tasto},
      {"preferisciIntegrato", "preferisciIntegrato", F::booleano, true, C::microfono},
      {"uidMicrofono", "uidMicrofono", F::testoOpzionale, nullptr, C::microfono},
      {"nomeMicrofono", "nomeMicrofono", F::testoOpzionale, nullptr, std::nullopt},
      {"teniAudio", "teniAudio", F::booleano, false, C::audio},
      {"giorniAudio", "giorniAudio", F::intero, 14, C::audio},
      {"primoAvvioFatto", "primoAvvioFatto", F::booleano, false, std::nullopt},
      {"silenziaMusica", "silenziaMusica", F::booleano, true, C::musica},
      {"silenziaApp", "silenziaApp", F::booleano, false, C::musica},
      {"pausaAltrove", "pausaMusicaAltrove", F::booleano, false, C::musica},
      {"suoniDettatura", "suoniDettatura", F::booleano, true, C::musica},
      {"aggiornaDaSola", "aggiornaDaSola", F::booleano, true, C::aggiornamenti},
      {"imparaDalleCorrezioni", "imparaDalleCorrezioni", F::booleano, true, C::apprendimento},
      {"campiWeb", "leggiCampiWeb", F::booleano, true, C::campiWeb},
      {"principale", "fornitorePrincipale", F::fornitore, nullptr, C::formattazione},
      {"riserva", "fornitoreRiserva", F::fornitore, nullptr, C::formattazione},
      {"usaAIVelanto", "usaAIVelanto", F::booleano, true, C::formattazione},
      {"modelloAnthropic", "modelloAnthropic", F::testo, "claude-haiku-4-5", C::formattazione},
      {"modelloOpenAI", "modelloOpenAI", F::testo, "gpt-5-mini", C::formattazione},
      {"comandoInvio", "comandoInvio", F::booleano, false, C::scrittura},
      {"comandiPrompt", "comandiPrompt", F::booleano, true, C::scrittura},
      {"propostaPrompt", "propostaPrompt", F::booleano, true, C::scrittura},
      {"qualitaPrompt", "qualitaPrompt", F::scelta, "veloce", C::formattazione, {"veloce", "curato"}},
      {"promptConClaudeCode", "promptConClaudeCode", F::booleano, false, C::scrittura},
      {"idTrasformazioneAutomatica", "trasformazioneAutomatica", F::testoOpzionale, nullptr, C::scrittura},
      {"linguaDettatura", "linguaDettatura", F::scelta, "it", C::scrittura, {"it", "en"}},
      {"vibeCoding", "vibeCoding", F::booleano, false, C::scrittura},
      {"tagFile", "tagFile", F::booleano, true, C::scrittura},
      {"stili", "stili", F::stili, json::object(), C::scrittura},
      {"pillolaSempreVisibile", "pillolaSempreVisibile", F::booleano, false, C::aspetto},
      {"firmaInPillola", "firmaInPillola", F::booleano, false, C::aspetto},
      {"iconaNelDock", "iconaNelDock", F::booleano, false, C::aspetto},
      {"sincronizzaNote", "sincronizzaNote", F::booleano, false, std::nullopt},
      {"rilevaChiamate", "rilevaChiamate", F::booleano, true, std::nullopt},
      {"fermaAFineChiamata", "fermaAFineChiamata", F::booleano, true, std::nullopt},
      {"durataMassimaRiunione", "durataMassimaRiunione", F::intero, 120, std::nullopt},
      {"cancellaAudioRiunioni", "cancellaAudioRiunioni", F::booleano, false, std::nullopt},
      {"frasiVeloci", "frasiVeloci", F::booleano, true, std::nullopt},
      {"riconosciMiaVoce", "riconosciMiaVoce", F::booleano, true, std::nullopt},
      {"schemaAutomatico", "schemaAutomatico", F::booleano, true, std::nullopt},
      {"modelloRiassunto", "modelloRiassunto", F::testo, "automatico", std::nullopt},
      {"linguaMiaRiunioni", "linguaMiaRiunioni", F::testo, "", std::nullopt},
      {"linguaPonte", "linguaPonte", F::testo, "en", std::nullopt},
      {"proponiTraduzione", "proponiTraduzione", F::booleano, true, std::nullopt},
      // Another Whisper model of the same form for the speech service (none: the installed one).
      {"modelloVoce", "modelloVoce", F::testoOpzionale, nullptr, C::voce},
  };
  return d;
}

Impostazioni::Impostazioni(fondamenta::Difetti& difetti, std::filesystem::path cartellaDati)
    : difetti_(difetti), cartellaDati_(std::move(cartellaDati)) {
  const auto& d = descrizioni();
  voci_.reserve(d.size());
  for (const auto& x : d) voci_.push_back({&x, carica(x)});
  // The mode keys as loaded are made to fit the dictation key; the store keeps
  // the old strings until the next assignment.
  auto& p = trova("tastoPrompt");
  auto& q = trova("tastoPunteggiatura");
  // Both keys are checked in one call because the result depends on the dictation key and on the
  // pair. The results go straight into memory, without imposta, so no observer is told and nothing
  // is written.
  auto [vp, vq] = tastiModoValidi(tasto(), p.valore.get<std::string>(), q.valore.get<std::string>());
  p.valore = vp;
  q.valore = vq;
  for (auto& v : voci_) {
    fondamenta::CampoOsservabile c;
    c.nome = v.d->proprieta;
    // The lambdas hold this and a copy of the name, so the object must stay at its address for as
    // long as its fields are in use.
    c.leggi = [this, n = c.nome] { return valore(n); };
    // Writing through a field takes the same path as a direct assegna, with the same checks,
    // notifications and side effects.
    c.scrivi = [this, n = c.nome](const json& j) { assegna(n, j); };
    registraCampo(std::move(c));
  }
}

// Turns whatever the store holds into a value that fits the form. Unusable content is replaced by
// the default or by null instead of being reported, so a damaged entry does not stop the settings
// from loading.
json Impostazioni::carica(const Descrizione& d) const {
  const json grezzo = difetti_.valore(fondamenta::Chiave<json>{d.chiave, nullptr});
  switch (d.forma) {
    case F::booleano: return grezzo.is_boolean() ? grezzo : d.predefinito;
    case F::intero: {
      // The number is read again through an integer key, and results below 1 give way to the
      // default: a stored 0 or -3 for giorniAudio loads as 14.
      const auto n = difetti_.valore(fondamenta::Chiave<std::int64_t>{d.chiave, 0});
      return n < 1 ? d.predefinito : json(n);
    }
    case F::testo: return grezzo.is_string() ? grezzo : d.predefinito;
    // An empty text counts as none, which is how scriviChiave records a cleared optional.
    case F::testoOpzionale: return grezzo.is_string() && !grezzo.get<std::string>().empty() ? grezzo : json(nullptr);
    case F::scelta: return grezzo.is_string() && tra(d.valori, grezzo.get<std::string>()) ? grezzo : d.predefinito;
    case F::fornitore:
      return grezzo.is_string() && nucleo::Chiavi::da(grezzo.get<std::string>()) ? grezzo : json(nullptr);
    case F::stili: return stiliValidi(grezzo);
    case F::tastoModo: {
      // The text kept is the one tastoModoDa hands back after parsing, not the stored one, so
      // later comparisons between mode keys work on a single spelling.
      auto t = grezzo.is_string() ? tastoModoDa(grezzo.get<std::string>()) : std::nullopt;
      return t ? json(*t) : d.predefinito;
    }
  }
  return d.predefinito;
}

// The strict counterpart of carica: it returns the value in the form to be kept or throws. It
// changes no member, which is what lets assegna refuse a value without leaving a trace.
json Impostazioni::normalizza(const Descrizione& d, const json& v) const {
  // It does not return normally, but the declared json result lets it stand as a branch of the
  // conditional expressions below.
  auto rifiuta = [&]() -> json {
    throw fondamenta::Errore("Valore non valido per l'impostazione «" + d.proprieta + "».");
  };
  switch (d.forma) {
    case F::booleano: return v.is_boolean() ? v : rifiuta();
    // The test is on the JSON type, so 30 passes and 30.0 is refused; aJson turns whole doubles
    // into integers before they get here.
    case F::intero: return v.is_number_integer() ? json(v.get<std::int64_t>()) : rifiuta();
    case F::testo: return v.is_string() ? v : rifiuta();
    case F::testoOpzionale:
      if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return nullptr;
      return v.is_string() ? v : rifiuta();
    case F::scelta: return v.is_string() && tra(d.valori, v.get<std::string>()) ? v : rifiuta();
    case F::fornitore:
      if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return nullptr;
      return v.is_string() && nucleo::Chiavi::da(v.get<std::string>()) ? v : rifiuta();
    case F::stili: {
      if (!v.is_object()) return rifiuta();
      auto s = stiliValidi(v);
      // stiliValidi drops bad entries silently, so a difference in size reveals them. {"email":
      // "formale", "x": "formale"} comes back with 1 entry out of 2 and is refused, while an empty
      // object matches 0 to 0 and clears the styles.
      return s.size() == v.size() ? s : rifiuta();
    }
    case F::tastoModo: {
      auto t = v.is_string() ? tastoModoDa(v.get<std::string>()) : std::nullopt;
      return t ? json(*t) : rifiuta();
    }
  }
  return rifiuta();
}

// For the two forms that can be none, null is written as an empty text; other values go to the
// store as they are.
void Impostazioni::scriviChiave(const Descrizione& d, const json& v) {
  const bool vuoto = d.forma == F::testoOpzionale || d.forma == F::fornitore;
  difetti_.imposta(fondamenta::Chiave<json>{d.chiave, nullptr}, v.is_null() && vuoto ? json("") : v);
}

// Expects a value already normalised, since it checks nothing itself. Memory is updated before the
// notification, so an observer that reads the setting back gets the new value.
void Impostazioni::imposta(Voce& v, json nuovo) {
  const bool diverso = v.valore != nuovo;
  v.valore = std::move(nuovo);
  if (diverso) notificaCambio(v.d->proprieta);
  // The store is written even when the value is unchanged. After loading, memory can hold a
  // corrected mode key while the store has the old text, and assigning the same value again is
  // what brings the two together.
  scriviChiave(*v.d, v.valore);
  const auto& p = v.d->proprieta;
  if (p == "tasto") {
    // A new dictation key can make the current mode keys invalid, so they are recomputed and the
    // changed ones go through imposta as well. The recursion ends there because neither of them is
    // "tasto". As they share its kind, one assignment can call alCambio with Cambio::tasto up to
    // three times.
    const auto [vp, vq] = tastiModoValidi(tasto(), valore("tastoPrompt").get<std::string>(),
                                          valore("tastoPunteggiatura").get<std::string>());
    if (vp != valore("tastoPrompt").get<std::string>()) imposta(trova("tastoPrompt"), vp);
    if (vq != valore("tastoPunteggiatura").get<std::string>()) imposta(trova("tastoPunteggiatura"), vq);
  } else if (p == "frasiVeloci" && !v.valore.get<bool>()) {
    std::error_code e;
    // Turning the setting off also deletes the model folder. The overload with an error code keeps
    // a folder that is absent or cannot be removed from throwing, and the result is ignored, so
    // the assignment still completes.
    std::filesystem::remove_all(cartellaModelloGrigio(), e);
  } else if (p == "riconosciMiaVoce" && !v.valore.get<bool>()) {
    std::error_code e;
    std::filesystem::remove(fileImprontaVoce(), e);
  }
  // The kind is announced last, once the mode keys are corrected and the files dealt with, so the
  // listener finds the settings consistent. alCambio is tested because calling an empty
  // std::function throws.
  if (diverso && v.d->cambio && alCambio) alCambio(*v.d->cambio);
}

void Impostazioni::assegna(std::string_view proprieta, const json& valore) {
  // An unknown name throws here and a bad value in normalizza, both before imposta runs.
  auto& v = trova(proprieta);
  imposta(v, normalizza(*v.d, valore));
}

Impostazioni::Voce& Impostazioni::trova(std::string_view proprieta) {
  // Casting away const is valid because this overload runs on a non-const object; it keeps the
  // search and its error in one place.
  return const_cast<Voce&>(std::as_const(*this).trova(proprieta));
}

const Impostazioni::Voce& Impostazioni::trova(std::string_view proprieta) const {
  for (const auto& v : voci_)
    if (v.d->proprieta == proprieta) return v;
  throw fondamenta::Errore("Impostazione sconosciuta: «" + std::string(proprieta) + "».");
}

// Returns a reference into voci_, so the value behind it changes with the next assignment; copy it
// to compare before and after.
const json& Impostazioni::valore(std::string_view proprieta) const { return trova(proprieta).valore; }

std::optional<std::string> Impostazioni::testo(std::string_view proprieta) const {
  const auto& v = valore(proprieta);
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

nucleo::SceltaTasto Impostazioni::tasto() const {
  return nucleo::sceltaTastoDa(valore("tasto").get<std::string>()).value_or(nucleo::SceltaTasto::fn);
}

std::optional<nucleo::Chiavi::Servizio> Impostazioni::fornitore(std::string_view proprieta) const {
  const auto t = testo(proprieta);
  return t ? nucleo::Chiavi::da(*t) : std::nullopt;
}

std::pair<std::optional<nucleo::Chiavi::Servizio>, std::optional<nucleo::Chiavi::Servizio>>
Impostazioni::fornitoriEffettivi(const std::vector<nucleo::Chiavi::Servizio>& conChiave) const {
  // An unset provider counts as not contained, so it takes the same path as one without a key.
  auto dentro = [](const std::vector<nucleo::Chiavi::Servizio>& l, std::optional<nucleo::Chiavi::Servizio> s) {
    return s && std::find(l.begin(), l.end(), *s) != l.end();
  };
  std::optional<nucleo::Chiavi::Servizio> p = fornitore("principale");
  // A chosen main provider without a key gives way to the first one that has a key.
  if (!dentro(conChiave, p)) p = conChiave.empty() ? std::nullopt : std::optional(conChiave.front());
  std::vector<nucleo::Chiavi::Servizio> resto;
  // The fallback is picked from the list without the main provider, so the two cannot coincide.
  // With keys for A, B and C and B chosen for both roles, the main one is B, the rest is A and C,
  // and the fallback becomes A. With a single key there is no fallback.
  for (auto s : conChiave)
    if (!p || s != *p) resto.push_back(s);
  std::optional<nucleo::Chiavi::Servizio> r = fornitore("riserva");
  if (!dentro(resto, r)) r = resto.empty() ? std::nullopt : std::optional(resto.front());
  return {p, r};
}

std::array<std::string, 3> Impostazioni::etichetteTasti() const {
  return {etichettaTasto(tasto()), combinazioneTastoModo(tasto(), valore("tastoPrompt").get<std::string>()),
          combinazioneTastoModo(tasto(), valore("tastoPunteggiatura").get<std::string>())};
}

std::string Impostazioni::linguaMia(bool interfacciaInglese) const {
  auto t = valore("linguaMiaRiunioni").get<std::string>();
  if (!t.empty()) return t;
  return interfacciaInglese ? "en" : "it";
}

std::filesystem::path Impostazioni::fileTrasformazioni() const {
  auto base = cartellaDati_.empty() ? fondamenta::Percorsi::datiApplicazione() : cartellaDati_;
  return base / "trasformazioni.json";
}

std::optional<nucleo::Trasformazione> Impostazioni::cercaTrasformazione(std::string_view id) const {
  auto t = nucleo::Trasformazioni::cerca(fileTrasformazioni(), id);
  if (!t) return std::nullopt;
  return nucleo::Trasformazioni::comeTrasformazione(*t);
}

std::filesystem::path Impostazioni::cartellaModelloGrigio() const {
  auto base = cartellaDati_.empty() ? fondamenta::Percorsi::datiApplicazione() : cartellaDati_;
  // imposta removes this last folder with its whole content when frasiVeloci is turned off, so
  // files that must outlive the setting do not belong in it.
  return base / "modelli" / "grigio" / "nemotron-latin-560-1a41b75";
}

std::filesystem::path Impostazioni::fileImprontaVoce() const {
  auto base = cartellaDati_.empty() ? fondamenta::Percorsi::datiApplicazione() : cartellaDati_;
  return base / "impronta-voce.json";
}

}  // namespace velanto
