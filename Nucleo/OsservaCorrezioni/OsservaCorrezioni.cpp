// The correction watcher: one watch at a time, learning at the end of each and
// while the user types.
#include "Nucleo/OsservaCorrezioni/OsservaCorrezioni.hpp"

#include <algorithm>
#include <iterator>
#include <map>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Nucleo/Battute/MonitorBattute.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"

namespace nucleo {

namespace {

namespace A = cervello::Apprendimento;
using Voce = cervello::GlossarioAppreso::Voce;

const fondamenta::Registro& registroOsservaCorrezioni() {
  static const fondamenta::Registro r("apprendimento");
  return r;
}

// Attempts at opening the field after the first.
constexpr int kAltriTentativiApertura = 5;

// Records the corrections in the file (one change of it at a time across the
// program); the entries that became learnt.
std::vector<Voce> registraNelFile(const A::Confronto& confronto, const std::filesystem::path& file) {
  // The time handed over is the wall clock's, while the timing of a watch in `segui` runs on
  // `fondamenta::orologio()`.
  return GlossarioAppreso::registraNelFile(confronto, file, fondamenta::orologioParete().adesso());
}

}  // namespace

// The pairs registered during one watch, by key: `da` in lower case, " → ", `a`.
class OsservaCorrezioni::CoppieRegistrate {
 public:
  // The corrections not registered before, in their order.
  std::vector<A::Correzione> registra(const std::vector<A::Correzione>& correzioni) {
    // Both the learning while typing and the end of the watch pass through this set, so a pair
    // learnt halfway is not recorded a second time at the end. Only `da` is lowered: "Rosi" →
    // "Rossi" and "rosi" → "Rossi" share one key, but "rossi" → "ROSSI" is another pair.
    return coppie_.con([&](std::unordered_set<std::string>& coppie) {
      std::vector<A::Correzione> nuove;
      for (const auto& c : correzioni)
        if (coppie.insert(fondamenta::testo::minuscolo(c.da) + " → " + c.a).second) nuove.push_back(c);
      return nuove;
    });
  }

 private:
  fondamenta::Protetto<std::unordered_set<std::string>> coppie_;
};

// What one watch captured when it started.
struct OsservaCorrezioni::Turno {
  // Weak, so a running watch does not keep the watcher alive; each use locks it and copes with its
  // absence.
  std::weak_ptr<OsservaCorrezioni> osservatore;
  std::optional<fondamenta::Maniglia<>> precedente;
  std::optional<std::string> bundleID;
  // Copies, like the settings below: a change to the watcher's public fields takes effect from the
  // next paste, not in a watch under way.
  std::unordered_set<std::string> escluse;
  Osservazione::Regolazioni regolazioni;
  std::vector<cervello::VoceGlossario> glossario;
  std::filesystem::path file;
  std::string testo;
  Apri apri;
  std::shared_ptr<piattaforma::MonitorTasti> tasti;
  // Lives as long as the watch, so the same correction can be recorded again after a later paste.
  CoppieRegistrate coppie;
};

OsservaCorrezioni::OsservaCorrezioni(std::filesystem::path file, Osservazione::Regolazioni r,
                                     std::unordered_set<std::string> e, Apri apri,
                                     std::shared_ptr<piattaforma::MonitorTasti> tasti)
    : regolazioni(std::move(r)),
      escluse(std::move(e)),
      file_(std::move(file)),
      apri_(std::move(apri)),
      tasti_(std::move(tasti)) {}

std::shared_ptr<OsservaCorrezioni> OsservaCorrezioni::crea(std::filesystem::path file, Osservazione::Regolazioni r,
                                                           std::unordered_set<std::string> e, Apri apri,
                                                           std::shared_ptr<piattaforma::MonitorTasti> tasti) {
  return std::make_shared<OsservaCorrezioni>(std::move(file), std::move(r), std::move(e), std::move(apri),
                                             std::move(tasti));
}

// A paste that is refused here leaves the running watch alone; the old one is cancelled only once
// the new text is known to be worth watching.
void OsservaCorrezioni::osserva(std::string testo, std::optional<std::string> bundleID,
                                std::vector<cervello::VoceGlossario> glossario) {
  fondamenta::assicuraPrincipale("OsservaCorrezioni::osserva");
  if (!attiva) return;
  if (!Osservazione::daOsservare(testo, bundleID, escluse, regolazioni)) return;
  std::optional<fondamenta::Maniglia<>> precedente;
  if (corrente_) {
    // This only asks the old watch to stop. Its handle goes into the new turn, which waits for the
    // real end, so two watches never follow a field together.
    corrente_->annulla();
    precedente = corrente_;
  }
  auto t = std::make_shared<Turno>();
  t->osservatore = weak_from_this();
  t->precedente = std::move(precedente);
  t->bundleID = std::move(bundleID);
  t->escluse = escluse;
  t->regolazioni = regolazioni;
  t->glossario = std::move(glossario);
  t->file = file_;
  t->testo = std::move(testo);
  t->apri = apri_;
  t->tasti = tasti_;
  corrente_ = fondamenta::avvia(
      fondamenta::principale(), [t]() -> fondamenta::Compito<> { co_await osservazione(t); }, "osserva-correzioni");
}

void OsservaCorrezioni::annulla() {
  // The handle stays in `corrente_`, so a later `osserva` still waits for this watch to wind down.
  if (corrente_) corrente_->annulla();
}

// The life of one watch: wait for the previous one, open the field, follow it with `segui`, then
// learn from the outcome. Cancellation is checked between the steps up to the follow, and `segui`
// checks it from there.
fondamenta::Compito<void> OsservaCorrezioni::osservazione(std::shared_ptr<Turno> t) {
  if (t->precedente) {
    auto fine = t->precedente->fine();
    co_await fine;
    t->precedente.reset();
  }
  // Checked after the wait because much can happen during it: with three quick pastes, the second
  // watch is cancelled while it waits for the first and ends here without opening anything.
  if (t->osservatore.expired() || fondamenta::annullato()) co_return;

  auto apertura = t->apri(t->bundleID, t->escluse);
  auto campo = co_await std::move(apertura);
  // With 5 further attempts the field is tried at most 6 times, `primaLettura` apart. A field may
  // not have the focus yet just after the paste.
  for (int i = 0; !campo && i < kAltriTentativiApertura && !fondamenta::annullato(); ++i) {
    co_await fondamenta::dormi(t->regolazioni.primaLettura);
    auto ancora = t->apri(t->bundleID, t->escluse);
    campo = co_await std::move(ancora);
  }
  if (!campo) {
    // A cancelled watch stays silent, since its missing field says nothing about the application.
    if (!fondamenta::annullato()) registroOsservaCorrezioni().notice("osservazione saltata: nessun campo leggibile");
    co_return;
  }
  if (fondamenta::annullato()) co_return;

  auto monitor = std::make_shared<MonitorBattute>(t->tasti);
  monitor->avvia();
  // The closure shares ownership of the monitor, so the count can be read for as long as `segui`
  // holds it.
  FonteBattute battute = [monitor] { return monitor->battute(); };
  MentreScrive mentreScrive = [t](Osservazione::Regione r, std::string testo) {
    return imparaMentreScrive(t, std::move(r), std::move(testo));
  };
  auto seguire = segui(campo, t->testo, t->regolazioni, battute, mentreScrive);
  const auto esito = co_await std::move(seguire);
  if (auto* salto = std::get_if<Salto>(&esito)) {
    registroOsservaCorrezioni().notice("osservazione saltata: {}", nome(*salto));
  } else {
    // Reached after a cancellation too: `segui` then gives a `Seguito` ending in `interrotta`, and
    // settled edits made before the next paste are still learnt.
    const auto nuove = impara(*t, std::get<Seguito>(esito));
    if (auto io = t->osservatore.lock(); io && !nuove.empty() && io->allImparare) io->allImparare(nuove);
  }
  monitor->ferma();
}

// Compares the pasted text with the final one and stores what this watch has not registered yet. A
// failed write is logged and gives an empty list, so nobody is told of entries that were not
// saved.
std::vector<Voce> OsservaCorrezioni::impara(Turno& t, const Seguito& s) {
  const auto confronto = A::confronta(s.incollato, s.finale, t.glossario, s.prima, s.dopo, A::Soglie{});
  const auto correzioni = t.coppie.registra(confronto.correzioni);
  std::vector<Voce> nuove;
  // `ritorni` alone are enough to write the file, even when every correction was already
  // registered while typing.
  if (!correzioni.empty() || !confronto.ritorni.empty()) {
    try {
      nuove = registraNelFile(A::Confronto{correzioni, confronto.differenze, confronto.ritorni, confronto.copertura},
                              t.file);
    } catch (const std::exception& e) {
      registroOsservaCorrezioni().errore("appreso.json non aggiornato: {}", fondamenta::privato(e.what()));
      return {};
    }
  }
  // The log gets counts and reasons, not the user's words. "correzioni" counts only pairs new at
  // the end, so those learnt while typing are not in it.
  registroOsservaCorrezioni().notice(
      "osservazione finita: {}, letture {} (veloci {}), battute {}, differenze {} ({}), correzioni {}, nuove {}",
      nome(s.fine), s.letture, s.veloci, s.battute, confronto.differenze.size(), descriviScarti(confronto.differenze),
      correzioni.size(), nuove.size());
  return nuove;
}

// The same comparison as `impara`, on a settled text while the follow goes on. `segui` awaits it,
// so no poll happens until it returns.
fondamenta::Compito<void> OsservaCorrezioni::imparaMentreScrive(std::shared_ptr<Turno> t, Osservazione::Regione r,
                                                                std::string testo) {
  const auto confronto = A::confronta(r.incollato, testo, t->glossario, r.prima, r.dopo, A::Soglie{});
  const auto correzioni = t->coppie.registra(confronto.correzioni);
  // Later settled texts still contain the earlier corrections; without this stop each one would
  // write the file again.
  if (correzioni.empty()) co_return;
  std::vector<Voce> nuove;
  try {
    // `ritorni` are left empty and go to the file only from `impara`, otherwise every settled text
    // of the watch could hand over the same ones again.
    nuove = registraNelFile(A::Confronto{correzioni, confronto.differenze, {}, confronto.copertura}, t->file);
  } catch (const std::exception&) {
    // The pairs stay registered: the end of the watch does not try them again.
    co_return;
  }
  if (nuove.empty()) co_return;
  registroOsservaCorrezioni().notice("correzione imparata mentre si scrive: {} correzioni, nuove {}", correzioni.size(), nuove.size());
  // The follow runs on the background executor, but `allImparare` must be called on the main one.
  // The watcher is locked after the switch, as it may have gone in the meantime.
  co_await fondamenta::passaA(fondamenta::principale());
  if (auto io = t->osservatore.lock(); io && io->allImparare) io->allImparare(std::move(nuove));
}

// Differences without a `scarto` are not counted, so the result is empty when none was set aside.
std::string OsservaCorrezioni::descriviScarti(const std::vector<A::Differenza>& differenze) {
  std::map<std::string, std::size_t> gruppi;
  for (const auto& d : differenze)
    if (d.scarto) ++gruppi[std::string(A::nome(*d.scarto))];
  std::vector<std::string> voci;
  for (const auto& [nome, n] : gruppi) voci.push_back(nome + "×" + std::to_string(n));
  // Not redundant after the map: the order is now that of the whole entry, and the bytes of "×"
  // sort after ASCII letters. Names "a" and "ab" come out of the map in that order, but "ab×1"
  // sorts before "a×1".
  std::sort(voci.begin(), voci.end());
  std::string s;
  for (const auto& v : voci) {
    if (!s.empty()) s += ' ';
    s += v;
  }
  return s;
}

}  // namespace nucleo
