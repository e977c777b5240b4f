#include "Velanto/Riunioni/CreaRiunioni.hpp"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "Cervello/Glossario/CorrezioneFuzzy.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Registrazione/ImportaAudio.hpp"
#include "Nucleo/Registrazione/RegistratoreRiunione.hpp"
#include "Nucleo/Riunioni/ArchivioImpronta.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascriviTratti.hpp"
#include "NucleoVoci/VociSonetrakit.hpp"
#include "Piattaforma/Registrazione/ProcessiAudio.hpp"
#include "Velanto/App/StatoApp.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Riunioni/PannelliRiunioni.hpp"

namespace velanto {

namespace {

// The glossary as the transcriber reads it from its own queue: a copy kept
// under a lock and replaced when the app state reloads its glossary.
struct GlossarioRiunioni {
  std::mutex m;
  nucleo::TrascrittoreRiunione::Glossario g;
  fondamenta::Sottoscrizione ascolto;
  void carica(const std::vector<cervello::VoceGlossario>& voci) {
    auto indice = voci.empty() ? nullptr : std::make_shared<const cervello::CorrezioneFuzzy::Indice>(voci);
    std::lock_guard l(m);
    g = {voci, std::move(indice)};
  }
};

// The meeting transcriber over the local speech service; none without one.
std::shared_ptr<nucleo::RiunioniApp::Trascrive> trascrittore(StatoApp& stato,
                                                             std::shared_ptr<nucleo::ArchivioRiunioni> archivio) {
  const auto& servizio = stato.componenti().servizioVoce;
  if (!servizio) return nullptr;
  auto glossario = std::make_shared<GlossarioRiunioni>();
  glossario->carica(stato.glossario());
  std::weak_ptr<StatoApp> debole = stato.shared_from_this();
  std::weak_ptr<GlossarioRiunioni> g = glossario;
  glossario->ascolto = stato.cambiato.collega([debole, g](const std::string& campo) {
    if (campo != "glossario") return;
    auto st = debole.lock();
    auto box = g.lock();
    if (st && box) box->carica(st->glossario());
  });
  // The languages the service's model serves, read on the main thread when they change.
  auto servite = std::make_shared<fondamenta::Protetto<std::optional<std::set<std::string>>>>();
  auto leggiServite = [debole, servite] {
    auto st = debole.lock();
    if (!st || !st->lingue().servizio) return;
    const auto& l = st->lingue().servizio->lingue;
    servite->con([&](auto& v) { v = std::set<std::string>(l.begin(), l.end()); });
  };
  leggiServite();
  auto lingue = std::make_shared<fondamenta::Sottoscrizione>(stato.cambiato.collega([leggiServite](const std::string& c) {
    if (c == "lingue") leggiServite();
  }));
  auto t = nucleo::TrascrittoreRiunione::crea(
      std::move(archivio), std::make_shared<nucleo::TrattiMLX>(servizio),
      nucleo::TrascrittoreRiunione::parametriDalVivo(), nucleo::TrascrittoreRiunione::parametriImportate(),
      [glossario] {
        std::lock_guard l(glossario->m);
        return glossario->g;
      },
      [glossario](cervello::LinguaDettatura lingua) {
        std::lock_guard l(glossario->m);
        return cervello::Riunione::promptGlossario(glossario->g.voci, lingua);
      },
      // Speaker recognition through the speech package: without its models the
      // finished meeting has no speakers and its note says why.
      nucleo::VociSonetrakit::crea(),
      [] { return nucleo::ArchivioImpronta::carica(nucleo::ArchivioImpronta::file()); }, nullptr,
      [servite, lingue] { return servite->con([](auto& v) { return v; }); });
  return nucleo::RiunioniApp::trascriveCon(std::move(t));
}

}  // namespace

std::shared_ptr<nucleo::RiunioniApp> creaRiunioni(StatoApp& stato, fondamenta::Difetti& difetti,
                                                  std::shared_ptr<PannelliRiunioni> pannelli) {
  const fondamenta::Chiave<bool> chiaveRiquadro{"riquadroRegistratoreChiuso", false};
  nucleo::RiunioniApp::Servizi s;
  s.archivio = nucleo::ArchivioRiunioni::apri();
  auto registratore = nucleo::RegistratoreRiunione::crea(
      s.archivio, nucleo::RegistratoreRiunione::fontiPredefinite(stato.componenti().sistemaAudio));
  s.registratore = nucleo::RiunioniApp::registraCon(registratore);
  s.pannelli = pannelli;
  std::weak_ptr<StatoApp> debole = stato.shared_from_this();
  s.regolazioni = [debole] {
    nucleo::RiunioniApp::Regolazioni r;
    auto st = debole.lock();
    if (!st) return r;
    auto& imp = st->impostazioni();
    r.lingua = imp.valore("linguaDettatura").get<cervello::LinguaDettatura>();
    r.durataMassimaRiunione = static_cast<int>(imp.intero("durataMassimaRiunione"));
    r.rilevaChiamate = imp.vero("rilevaChiamate");
    r.fermaAFineChiamata = imp.vero("fermaAFineChiamata");
    r.sincronizzaNote = imp.vero("sincronizzaNote");
    r.schemaAutomatico = imp.vero("schemaAutomatico");
    r.cancellaAudioRiunioni = imp.vero("cancellaAudioRiunioni");
    r.preferisciIntegrato = imp.vero("preferisciIntegrato");
    r.uidMicrofono = imp.testo("uidMicrofono");
    r.sospesa = st->sospesa();
    r.dettaturaInCorso = st->occupata();
    r.linguaMia = std::string(cervello::nome(r.lingua));
    if (auto m = imp.testo("modelloRiassunto")) r.modelloRiassunto = *m;
    return r;
  };
  s.clienteAI = [debole]() -> std::shared_ptr<cervello::ClienteLLM> {
    auto st = debole.lock();
    return st ? st->clienteAI() : nullptr;
  };
  s.modelloRiassunto = [](const std::string& id, cervello::LinguaDettatura lingua) {
    const auto dati = fondamenta::Percorsi::datiApplicazione();
    return nucleo::ModelliRiassunto::modelloRiassuntoPerId(id, cervello::ModelloRiassunto::predefiniti(lingua),
                                                           nucleo::ModelliRiassunto::fileModelliPersonali(),
                                                           nucleo::InvioStatistiche::fileModelliTeam(dati));
  };
  s.processiAudio = nucleo::RiunioniApp::processiCon(piattaforma::creaProcessiAudioPulse());
  s.mioPid = static_cast<std::int32_t>(::getpid());
  // A second launch hands over to the running copy and ends: only one copy
  // ever takes half-done meetings up.
  s.altreIstanze = [] { return false; };
  // Meetings are transcribed by the local speech service alone.
  s.linguaServita = [debole](cervello::LinguaDettatura lingua) {
    auto st = debole.lock();
    if (!st || !st->lingue().servizio) return true;
    const auto& l = st->lingue().servizio->lingue;
    return std::find(l.begin(), l.end(), std::string(cervello::nome(lingua))) != l.end();
  };
  s.avvisa = [debole](std::string testo) {
    if (auto st = debole.lock()) st->avvisa(std::move(testo));
  };
  s.importazioni = nucleo::ImportaAudio::cartellaImportazioni(*s.archivio);
  if (auto cestino = stato.cestino()) {
    std::weak_ptr<CestinoApp> c = cestino;
    s.mettiNelCestino = [c](fondamenta::Uuid id, std::string titolo) {
      if (auto x = c.lock()) x->mettiRiunione(id, std::move(titolo));
    };
    s.cartellaNelCestino = [c](fondamenta::Uuid id) {
      auto x = c.lock();
      return x ? x->archivio().cartellaRiunione(id) : std::filesystem::path();
    };
    s.togliDalCestino = [c](fondamenta::Uuid id) {
      auto x = c.lock();
      if (!x) return;
      for (const auto& e : x->elenco())
        if (e.tipo == cervello::ElementoCestino::Tipo::riunione && e.riunione == id) {
          x->archivio().togli(e.id, false);
          break;
        }
      x->ricarica();
    };
  }
  s.riquadroChiuso = difetti.valore(chiaveRiquadro);
  s.salvaRiquadroChiuso = [&difetti, chiaveRiquadro](bool v) { difetti.imposta(chiaveRiquadro, v); };
  auto archivio = s.archivio;
  auto riunioni = nucleo::RiunioniApp::crea(std::move(s));
  // The panel's meters read the recorder's level rings, which live as long as it.
  pannelli->collega(riunioni, difetti, {},
                    std::shared_ptr<nucleo::LivelliOnda>(registratore, &registratore->livelliIo()),
                    std::shared_ptr<nucleo::LivelliOnda>(registratore, &registratore->livelliAltri()));
  riunioni->preparaTrascrittore(trascrittore(stato, archivio));
  return riunioni;
}

}  // namespace velanto
