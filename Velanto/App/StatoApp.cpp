#include "Velanto/App/StatoApp.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/FormattatoreSoleRegole.hpp"
#include "Fondamenta/Asincrono/AncheSeFallisce.hpp"
#include "Fondamenta/Asincrono/Riprova.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Nucleo/Aggiornamenti/Aggiornamenti.hpp"
#include "Nucleo/Audio/Dispositivi.hpp"
#include "Nucleo/Audio/SuoniDettatura.hpp"
#include "Nucleo/Contesto/AlberoAX.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Contesto/FuocoDavanti.hpp"
#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"
#include "Nucleo/OsservaCorrezioni/CampoAX.hpp"
#include "Piattaforma/Tastiera/MonitorTasti.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"
#include "Piattaforma/Audio/Suoni.hpp"
#include "Piattaforma/Audio/UsciteAudio.hpp"
#include "Piattaforma/Lettori/ComandiMusica.hpp"
#include "Piattaforma/Portachiavi/CodaPortachiavi.hpp"
#include "Piattaforma/Portachiavi/Portachiavi.hpp"
#include "Piattaforma/Riconoscitore/Riconoscitore.hpp"
#include "Nucleo/LLM/Catena.hpp"
#include "Nucleo/LLM/ClientiLLM.hpp"
#include "Nucleo/LLM/Formattatori.hpp"
#include "Nucleo/LLM/FormattatoreAIVelanto.hpp"
#include "Nucleo/LLM/MotoreAI.hpp"
#include "Nucleo/Prompt/CampoPropostaAX.hpp"
#include "Nucleo/Prompt/ProponiPromptSelezione.hpp"
#include "Nucleo/Prompt/RiscrittoreLLM.hpp"
#include "Nucleo/Prompt/ScriviPromptFornitori.hpp"
#include "Nucleo/LLM/Rete.hpp"
#include "Nucleo/PannelloPillola/PillolaOnda.hpp"
#include "Nucleo/Riunioni/ArchivioImpronta.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"
#include "Velanto/Impostazioni/ChiaviFornitori.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroStatoApp("app");
using fondamenta::Compito;
using nlohmann::json;

std::weak_ptr<StatoApp>& istanzaDebole() {
  static std::weak_ptr<StatoApp> w;
  return w;
}

std::map<cervello::Stile::Gruppo, cervello::Stile> stiliDa(const json& j) {
  std::map<cervello::Stile::Gruppo, cervello::Stile> r;
  if (!j.is_object()) return r;
  for (const auto& [chiave, valore] : j.items()) {
    auto gruppo = cervello::da<cervello::Stile::Gruppo>(chiave);
    if (!gruppo) continue;
    try {
      r[*gruppo] = valore.get<cervello::Stile>();
    } catch (const std::exception&) {}
  }
  return r;
}

// The running application's identifier by process, and the process of the window
// in front, from the context capture's source of applications.
std::function<std::optional<std::string>(std::int32_t)> bundlePerPid(const nucleo::FonteApp& fonte) {
  return [fonte](std::int32_t pid) -> std::optional<std::string> {
    auto app = fonte.perPid ? fonte.perPid(pid) : std::nullopt;
    return app ? app->bundleID : std::nullopt;
  };
}
std::function<std::optional<std::int32_t>()> pidDelPrimoPiano(const nucleo::FonteApp& fonte) {
  return [fonte]() { return nucleo::pidDavanti(fonte.primoPiano ? fonte.primoPiano() : std::nullopt); };
}

}  // namespace

std::vector<std::string> StatoApp::lingueDiSistema() {
  std::vector<std::string> r;
  fondamenta::ancheSeFallisce(registroStatoApp, "lingue del riconoscitore", [&] {
    for (const auto& l :
         piattaforma::riconoscitoreDiSistema()->lingueInstallate(piattaforma::ModuloRiconoscimento::Tipo::trascrittore))
      r.push_back(nucleo::codiceLingua(l));
  });
  return r;
}

namespace {

// A damaged history moved aside, at start or on a write.
std::string testoStoricoRifatto() {
  return fondamenta::tr("Lo storico delle dettature era danneggiato: l'ho messo da parte e ne ho iniziato uno nuovo.");
}

// The model file the user chose for the speech service, if any.
std::optional<std::filesystem::path> modelloScelto(const Impostazioni& impostazioni) {
  if (auto m = impostazioni.testo("modelloVoce")) return std::filesystem::path(*m);
  return std::nullopt;
}

// The combined fraction of a preparation step as a percentage, for the pill.
std::string testoAvanzamento(const nucleo::AvanzamentoVoce& a) {
  if (!a.frazione) return a.messaggio;
  return fmt::format("{} {}%", a.messaggio, static_cast<int>(*a.frazione * 100 + 0.5));
}
}  // namespace

void StatoApp::lancia(const char* nome, Compito<void> (StatoApp::*operazione)()) {
  std::weak_ptr<StatoApp> w = weak_from_this();
  compiti_.push_back(fondamenta::avvia(
      fondamenta::principale(),
      [w, operazione]() -> Compito<> {
        // Held only while the operation runs: a task never keeps the app state alive.
        if (auto s = w.lock()) co_await ((*s).*operazione)();
      },
      nome));
}

void StatoApp::richiediChiavi() { lancia("app.chiavi", &StatoApp::ricaricaChiavi); }

fondamenta::Sottoscrizione StatoApp::seguiClienteAI(std::function<void()> f) {
  return cambiato.collega([f = std::move(f)](const std::string& campo) {
    // Each reading of the keys ends with "chiaviInLettura"; the names change only sometimes.
    if (campo == "formattatori" || campo == "chiaviInLettura") f();
  });
}
void StatoApp::richiediUltime() { lancia("app.ultime", &StatoApp::aggiornaUltime); }

std::shared_ptr<StatoApp> StatoApp::istanza() { return istanzaDebole().lock(); }

std::shared_ptr<StatoApp> StatoApp::crea(Componenti componenti, fondamenta::Difetti& difetti, Cartelle cartelle) {
  return crea(std::move(componenti), difetti, std::move(cartelle), Desktop{});
}

std::shared_ptr<StatoApp> StatoApp::crea(Componenti componenti, fondamenta::Difetti& difetti, Cartelle cartelle,
                                         Desktop desktop) {
  std::shared_ptr<StatoApp> s(new StatoApp(std::move(componenti), difetti, std::move(cartelle), std::move(desktop)));
  s->costruisci();
  return s;
}

StatoApp::StatoApp(Componenti componenti, fondamenta::Difetti& difetti, Cartelle cartelle, Desktop desktop)
    : componenti_(std::move(componenti)),
      difetti_(difetti),
      cartelle_(std::move(cartelle)),
      desktop_(std::move(desktop)),
      impostazioni_(difetti, cartelle_.dati),
      avvioAllAccesso_(std::make_unique<AvvioAllAccesso>()),
      linguaDaScegliere_(!difetti.contiene("linguaDettatura")) {}

StatoApp::~StatoApp() {
  if (ascoltoMicrofoni_) componenti_.sistemaAudio->smettiDiAscoltare(ascoltoMicrofoni_);
  for (auto& c : compiti_) c.annulla();
  rilettura_.annulla();
}

void StatoApp::aggiornaMicrofoni() {
  std::vector<nucleo::DispositivoAudio> elenco;
  std::optional<std::uint32_t> predefinito;
  fondamenta::ancheSeFallisce(registroStatoApp, "microfoni", [&] {
    elenco = nucleo::Dispositivi::ingressi(*componenti_.sistemaAudio);
    predefinito = nucleo::Dispositivi::ingressoPredefinito(*componenti_.sistemaAudio);
  });
  cambia(microfonoPredefinito_, predefinito, "microfoni");
  cambia(microfoni_, std::move(elenco), "microfoni");
}

std::filesystem::path StatoApp::fileGlossarioPersonale() const {
  return nucleo::GlossarioPersonale::file(cartelle_.dati);
}
std::filesystem::path StatoApp::fileSnippet() const { return cartelle_.dati / "snippet.json"; }
std::filesystem::path StatoApp::fileAppreso() const { return nucleo::GlossarioAppreso::file(cartelle_.dati); }

void StatoApp::creaOsservatore() {
  nucleo::OsservaCorrezioni::Apri apri =
      [](std::optional<std::string>,
         std::unordered_set<std::string>) -> Compito<std::shared_ptr<nucleo::CampoOsservato>> { co_return nullptr; };
  if (auto contesto = componenti_.accessibilita) {
    nucleo::CampoAX::Sistema sistema{contesto->accessibilita(), static_cast<std::int32_t>(::getpid()),
                                     bundlePerPid(contesto->app()), pidDelPrimoPiano(contesto->app())};
    apri = [sistema](std::optional<std::string> bundleID,
                     std::unordered_set<std::string> escluse) -> Compito<std::shared_ptr<nucleo::CampoOsservato>> {
      auto apertura = nucleo::CampoAX::apri(sistema, std::move(bundleID), std::move(escluse));
      co_return co_await std::move(apertura);
    };
  }
  osservatore_ = nucleo::OsservaCorrezioni::crea(fileAppreso(), nucleo::Osservazione::Regolazioni{},
                                                 nucleo::Osservazione::escluse(), std::move(apri),
                                                 desktop_.monitorTasti ? desktop_.monitorTasti() : nullptr);
  osservatore_->attiva = impostazioni_.vero("imparaDalleCorrezioni");
  std::weak_ptr<StatoApp> w = weak_from_this();
  osservatore_->allImparare = [w](std::vector<cervello::GlossarioAppreso::Voce> nuove) {
    if (auto s = w.lock()) s->alImparare(std::move(nuove));
  };
}

namespace {

// "da → termine" (its `a` when there is no term).
std::string coppia(const cervello::GlossarioAppreso::Voce& v) { return v.da + " → " + v.termine.value_or(v.a); }

}  // namespace

void StatoApp::alImparare(std::vector<cervello::GlossarioAppreso::Voce> nuove) {
  caricaGlossario();
  if (nuove.empty()) return;
  std::string testo = fondamenta::tr("Corretto e imparato: ") + coppia(nuove.front());
  if (nuove.size() > 1) testo += " +" + std::to_string(nuove.size() - 1);
  ultimeImparate_ = std::move(nuove);
  if (orchestratore_) orchestratore_->annunciaImparato(std::move(testo));
}

void StatoApp::annullaImparato() {
  auto tolte = std::exchange(ultimeImparate_, {});
  if (tolte.empty()) return;
  for (const auto& v : tolte) {
    fondamenta::ancheSeFallisce(
        registroStatoApp, "appreso.json: correzione non tolta",
        [&] { nucleo::GlossarioAppreso::togliDalFile(v.id(), fileAppreso()); }, fondamenta::Dettaglio::privato);
  }
  caricaGlossario();
  if (orchestratore_) orchestratore_->toltaImparata(fondamenta::tr("Tolta: ") + coppia(tolte.front()));
}

std::shared_ptr<nucleo::MusicaMuta> StatoApp::musicaDiSistema(std::filesystem::path file) {
  // The start and end sounds at half volume; their lengths set when the muting starts.
  auto suoni = std::make_shared<nucleo::SuoniDiSistema>(0.5f, piattaforma::creaRiproduttorePulse());
  auto suona = [suoni](nucleo::MusicaMuta::Suono x) {
    return suoni->suona(x == nucleo::MusicaMuta::Suono::inizio ? nucleo::SuonoDettatura::inizio
                                                               : nucleo::SuonoDettatura::fine);
  };
  return nucleo::MusicaMuta::crea(piattaforma::creaUscitePulse(), piattaforma::creaComandiMpris(), std::move(suona),
                                  std::move(file), {}, static_cast<std::int32_t>(::getpid()), true, true);
}

void StatoApp::applicaMusica() {
  if (!musica_) return;
  musica_->impostaSilenzia(impostazioni_.vero("silenziaMusica"));
  musica_->impostaApp(impostazioni_.vero("silenziaApp"));
  musica_->impostaPausaAltrove(impostazioni_.vero("pausaAltrove"));
  musica_->impostaSuoni(impostazioni_.vero("suoniDettatura"));
}

void StatoApp::costruisci() {
  istanzaDebole() = weak_from_this();
  // First, so that what a crash left muted comes back at once.
  if (desktop_.musica) musica_ = desktop_.musica(cartelle_.dati / "musica-muta.json");
  applicaMusica();
  installaAvvisiMusica();
  creaAIVelanto();
  lessico_ = std::make_shared<nucleo::LessicoProgetto>(std::chrono::seconds(600),
                                                       fondamenta::Percorsi::configurazione().parent_path());
  scorciatoie_ = std::make_unique<Scorciatoie>(desktop_.tastiRapidi);
  appDiPrima_ = desktop_.appDiPrima();
  std::weak_ptr<StatoApp> w = weak_from_this();
  impostazioni_.alCambio = [w](Impostazioni::Cambio c) {
    if (auto s = w.lock()) s->alCambioImpostazioni(c);
  };
  // The key's options from the settings; the tap itself is armed once the orchestrator runs.
  applicaOpzioniTasto();
  componenti_.albero->impostaAttivo(impostazioni_.vero("campiWeb"));
  creaOsservatore();
  creaCestino();
  osservaTrasformazioni();
  if (componenti_.sistemaAudio) {
    ascoltoMicrofoni_ = componenti_.sistemaAudio->ascolta(fondamenta::principale(), [w] {
      if (auto s = w.lock()) s->aggiornaMicrofoni();
    });
    aggiornaMicrofoni();
  }
  // The engines' languages are known before the first dictation.
  if (componenti_.voce.riservaApple && desktop_.lingueRiserva) lingueRiserva_ = desktop_.lingueRiserva();
  if (componenti_.servizioVoce) componenti_.servizioVoce->impostaModello(modelloScelto(impostazioni_));
  aggiornaLingue();
  lancia("app.avvio", &StatoApp::avvia);
}

void StatoApp::aggiornaLingue() {
  nucleo::LingueMotori l;
  l.conServizio = componenti_.servizioVoce != nullptr;
  if (componenti_.servizioVoce) l.servizio = componenti_.servizioVoce->modello();
  l.riserva = lingueRiserva_;
  cambia(lingue_, std::move(l), "lingue");
  // The choice and the notices wait for the orchestrator: the pill is its.
  if (!orchestratore_) return;
  if (linguaDaScegliere_) {
    if (auto servita = lingue_.servita()) {
      linguaDaScegliere_ = false;
      const auto predefinita = impostazioni_.valore("linguaDettatura").get<cervello::LinguaDettatura>();
      // Stored either way, so the choice is made once.
      auto scelta = lingue_.nonServita(predefinita) ? *servita : predefinita;
      impostazioni_.assegna("linguaDettatura", std::string(cervello::nome(scelta)));
      if (scelta != predefinita) {
        registroStatoApp.notice("lingua della dettatura: {} al posto di {}, che nessun motore serve",
                                cervello::nome(scelta), cervello::nome(predefinita));
        linguaAvvisata_ = true;
        // Said once: the install's progress, which fills the pill meanwhile, must not replace it.
        orchestratore_->avvisaDopo(nucleo::avvisoLinguaScelta(scelta, predefinita));
      }
    }
  }
  // With the engines known anew (here first once the orchestrator is made), and
  // the language perhaps just picked.
  orchestratore_->impostazioni.lingua = linguaDelleDettature();
  if (!linguaAvvisata_) {
    const auto lingua = impostazioni_.valore("linguaDettatura").get<cervello::LinguaDettatura>();
    if (auto a = nucleo::avvisoLinguaAllAvvio(lingue_, lingua)) {
      linguaAvvisata_ = true;
      registroStatoApp.notice("lingua della dettatura {}: nessun motore installato la serve", cervello::nome(lingua));
      orchestratore_->avvisaDopo(*a);
    }
  }
  notificaCambio("statoDettatura");
}

cervello::LinguaDettatura StatoApp::linguaDelleDettature() const {
  const auto impostata = impostazioni_.valore("linguaDettatura").get<cervello::LinguaDettatura>();
  if (!linguaDaScegliere_ || !lingue_.motoriPer(impostata).empty()) return impostata;
  // The engine that takes such a dictation is one already known (the system
  // recogniser while the service installs): in another language it would fail,
  // and the dictation be lost, for a choice that will not land there.
  for (auto l : cervello::tutteLingueDettatura)
    if (!lingue_.motoriPer(l).empty()) return l;
  return impostata;
}

std::optional<std::string> StatoApp::avvisoLingua() const {
  return nucleo::avvisoLingua(lingue_, impostazioni_.valore("linguaDettatura").get<cervello::LinguaDettatura>());
}

void StatoApp::osservaSalvataggioImpostazioni() {
  std::weak_ptr<StatoApp> w = weak_from_this();
  // A change may be made on any thread: the notice is kept on the main one.
  osservaImpostazioniSalvate_ = difetti_.osservaSalvataggio([w] {
    fondamenta::principale().accoda([w] {
      if (auto s = w.lock()) s->leggiSalvataggioImpostazioni();
    });
  });
  leggiSalvataggioImpostazioni();
}

void StatoApp::leggiSalvataggioImpostazioni() {
  const auto prefisso = fondamenta::tr("Impostazioni non salvate: ");
  const auto motivo = difetti_.nonSalvato();
  const auto detto = motivo ? std::optional(prefisso + *motivo) : std::nullopt;
  auto vecchio =
      std::find_if(problemi_.begin(), problemi_.end(), [&](const auto& p) { return p.starts_with(prefisso); });
  if (vecchio == problemi_.end() ? !detto : (detto && *vecchio == *detto)) return;
  if (vecchio != problemi_.end()) problemi_.erase(vecchio);
  if (detto) problemi_.push_back(*detto);
  notificaCambio("problemi");
  if (!detto || impostazioniInRiprova_) return;
  impostazioniInRiprova_ = true;
  std::weak_ptr<StatoApp> w = weak_from_this();
  compiti_.push_back(fondamenta::riprovaOgni(
      fondamenta::principale(), riprovaImpostazioni,
      [w]() -> Compito<bool> {
        auto s = w.lock();
        if (!s) co_return true;
        try {
          s->difetti_.salva();
        } catch (const std::exception&) {
          co_return false;  // still said among the problems
        }
        s->impostazioniInRiprova_ = false;
        co_return true;
      },
      "impostazioni.riprova"));
}

Compito<void> StatoApp::avvia() {
  // The temporaries of writes to the user's files that a killed process cut
  // short stay for good otherwise (the stores opened later clear their own), and
  // so do the stand-in runtime folders of runs that were killed.
  const auto& d = cartelle_.dati;
  for (const auto& file :
       {d / "snippet.json", d / "trasformazioni.json", d / "riassunti" / "modelli.json",
        nucleo::cartellaGlossario(d) / "glossario-personale.json", nucleo::cartellaGlossario(d) / "appreso.json",
        nucleo::GlossarioLocale::file(d), nucleo::ArchivioImpronta::file(d)})
    fondamenta::FileAtomico::togliProvvisori(file);
  fondamenta::Percorsi::togliSostituteAbbandonate();
  osservaSalvataggioImpostazioni();

  // 1. History store: opened and checked on its own queue, which its reads and
  // writes wait behind, so the window, the key, the speech service and a quit
  // never wait for a large history's pages (storicoAperto says how it went).
  storico_ = nucleo::StoricoSQLite::avvia(cartelle_.dati);
  // Damage a later write finds is moved aside by the store, which keeps that
  // write in the new history; it is said as the damage found at start is.
  osservaStoricoRifatto_ = storico_->osservaRifatto([w = weak_from_this()](const std::filesystem::path&) {
    if (auto s = w.lock()) {
      s->avvisa(testoStoricoRifatto());
      s->richiediUltime();
    }
  });
  // Read in the queue's order: a dictation stored meanwhile is in the list or
  // comes after it.
  auto apertura =
      storico_->inOrdine([giorni = static_cast<int>(impostazioni_.intero("giorniAudio"))](nucleo::StoricoSQLite& st) {
        PrimoSguardoStorico visto{st.attendiApertura(), {}};
        try {
          st.togliAudioVecchio(giorni, fondamenta::orologioParete().adesso());
        } catch (const std::exception&) {}
        try {
          visto.ultime = st.ultime(massimoUltime);
        } catch (const std::exception&) {}
        return visto;
      });
  compiti_.push_back(fondamenta::avvia(
      fondamenta::principale(),
      [w = weak_from_this(), apertura = std::move(apertura)]() mutable -> Compito<> {
        std::optional<PrimoSguardoStorico> visto;
        std::string errore;
        try {
          visto = co_await std::move(apertura);
        } catch (const std::exception& e) {
          errore = e.what();
        }
        if (auto s = w.lock()) s->storicoAperto(std::move(visto), errore);
      },
      "app.storico"));
  // Pages shown before the store opened read it from here.
  notificaCambio("storico");
  notificaCambio("ultime");
  notificaCambio("problemi");
  avviaAccount();
  osservaAccount();

  // 2-3. Resources and a chain without formatters until the keys are read.
  caricaGlossario();
  caricaSnippet();
  auto catena =
      std::make_shared<nucleo::Catena>(nullptr, nullptr, glossario_, snippet_, nucleo::Catena::tettoPredefinito,
                                       nucleo::Catena::attesaRiservaPredefinita, correzione());

  // 4-5. The orchestrator.
  auto o = std::make_shared<nucleo::Orchestratore>(
      componenti_.tasto, componenti_.registratore, componenti_.trascrizione, catena, componenti_.contesto,
      componenti_.inseritore, componenti_.pillola, storico_, glossario_, componenti_.regolazioni);
  orchestratore_ = o;
  configuraOrchestratore();

  // 6. Global shortcuts; a chord another program holds is said once.
  std::weak_ptr<StatoApp> w = weak_from_this();
  scorciatoie_->allAzione = [w](Scorciatoie::Azione a) {
    if (auto s = w.lock()) s->eseguiScorciatoia(a);
  };
  scorciatoie_->registra();
  if (!scorciatoie_->rifiutate().empty()) {
    std::string elenco;
    for (int n : scorciatoie_->rifiutate()) {
      if (!elenco.empty()) elenco += ", ";
      elenco += "Ctrl+Alt+" + std::string(n == 100 ? "K" : n == 101 ? "N" : n == 102 ? "R" : std::to_string(n));
    }
    avvisa(fondamenta::tr("Già usate da un'altra applicazione: ") + elenco);
  }

  installaCallback();
  applicaAspetto();
  if (desktop_.riunioni && !riunioni_) {
    riunioni_ = desktop_.riunioni(*this);
    osservaRiunioni_ = riunioni_->cambiato.collega([w](const std::string&) {
      if (auto s = w.lock()) s->notificaCambio("riunioni");
    });
  }

  // 12. From here the orchestrator consumes the key.
  notificaCambio("orchestratore");
  o->avvia();
  if (sospesa_) o->impostaSospesa(true);
  accendiTasto();
  registroStatoApp.notice("app: pronta (motore {})", componenti_.trascrizione->nome());
  aggiornaLingue();

  // 13. Not awaited.
  richiediChiavi();
  if (componenti_.servizioVoce) {
    // This one runs as long as the service: it must not keep the app state alive.
    compiti_.push_back(fondamenta::avvia(
        fondamenta::principale(),
        [w = weak_from_this(), servizio = componenti_.servizioVoce]() -> Compito<> {
          auto compito = osservaVoce(w, servizio);
          co_await std::move(compito);
        },
        "app.voce"));
  }
  lancia("app.trascrizione", &StatoApp::preparaTrascrizione);

  // 14. The microphone, opened ahead of the first dictation.
  nucleo::OpzioniRegistrazione opzioni;
  opzioni.preferisciIntegratoSeBluetooth = impostazioni_.vero("preferisciIntegrato");
  opzioni.uidMicrofono = impostazioni_.testo("uidMicrofono");
  auto preparazione =
      fondamenta::ancheSeFallisce(registroStatoApp, "microfono non pronto", componenti_.registratore->prepara(opzioni));
  co_await std::move(preparazione);

  // 15. The periodic check of the key.
  avviaControlli();
}

void StatoApp::storicoAperto(std::optional<PrimoSguardoStorico> visto, const std::string& errore) {
  if (!visto) {
    // Not fatal. The orchestrator keeps the store that did not open: each
    // dictation it cannot keep is said on the pill, as a write that fails.
    aggiungiProblema(fondamenta::tr("Storico non disponibile"));
    registroStatoApp.errore("storico: {}", fondamenta::Privato{errore});
    storico_.reset();
    notificaCambio("storico");
    return;
  }
  // A damaged one was put aside for a new one: said now that the pill can say it.
  if (visto->spostato) avvisa(testoStoricoRifatto());
  ultime_ = std::move(visto->ultime);
  notificaCambio("ultime");
}

void StatoApp::configuraOrchestratore() {
  auto& o = *orchestratore_;
  o.impostazioni.teniAudio = impostazioni_.vero("teniAudio");
  o.impostazioni.comandoInvio = impostazioni_.vero("comandoInvio");
  o.impostazioni.stili = stiliImpostati();
  // Not owned: the user defaults outlive the app state.
  o.difetti = std::shared_ptr<fondamenta::Difetti>(&difetti_, [](fondamenta::Difetti*) {});
  auto lettore = componenti_.lettoreSelezione;
  o.fornitori.leggiSelezione = [lettore] { return lettore->testoSelezionato(); };
  o.fornitori.lettoreSelezione = componenti_.selezione;
  o.impostazioni.comandiPrompt = impostazioni_.vero("comandiPrompt");
  o.impostazioni.promptConClaudeCode = impostazioni_.vero("promptConClaudeCode");
  auto contesto = componenti_.accessibilita;
  o.fornitori.leggiCampo = [contesto] { return contesto->leggiCampo(); };
  o.fornitori.leggiDestinazione = [contesto] { return contesto->leggiDestinazione(); };
  o.fornitori.verificaArrivo = [contesto](std::string testo) { return contesto->verificaArrivo(std::move(testo)); };
  o.impostazioni.lingua = impostazioni_.valore("linguaDettatura").get<cervello::LinguaDettatura>();
  std::weak_ptr<StatoApp> debole = weak_from_this();
  o.fornitori.motivoNonTrascritta = [debole](cervello::LinguaDettatura l) -> std::optional<std::string> {
    auto s = debole.lock();
    if (!s) return std::nullopt;
    if (auto lingua = nucleo::avvisoLingua(s->lingue_, l)) return lingua;
    // The first start installs the speech service for minutes; a failure meanwhile
    // is that, not a fault of the dictation.
    if (s->inPreparazione_) return fondamenta::tr("La voce di Velanto si sta ancora preparando: riprova tra poco");
    return std::nullopt;
  };
  o.fornitori.vuotoConVoce = [debole]() -> std::optional<std::string> {
    auto s = debole.lock();
    return s ? std::optional(nucleo::avvisoVuotoConVoce(s->lingue_)) : std::nullopt;
  };
  // Prompt proposals watch the selection of the field just dictated into.
  if (contesto) {
    nucleo::CampoPropostaAX::Sistema sistema{contesto->accessibilita(), static_cast<std::int32_t>(::getpid()),
                                             bundlePerPid(contesto->app()), pidDelPrimoPiano(contesto->app())};
    proponi_ = std::make_shared<nucleo::ProponiPromptSelezione>(
        nucleo::ProponiPromptSelezione::Regolazioni{},
        [sistema](cervello::ContestoDettatura c) -> Compito<std::shared_ptr<nucleo::CampoSelezione>> {
          auto apertura = nucleo::CampoPropostaAX::apriCampo(sistema, std::move(c));
          co_return co_await std::move(apertura);
        },
        [] { return fondamenta::orologio().adesso(); });
    proponi_->impostaAttiva(impostazioni_.vero("propostaPrompt"));
    o.impostaProponiPrompt(proponi_);
  }
  applicaTrasformazioneAutomatica();
  configuraVibeCoding();
}

void StatoApp::installaCallback() {
  std::weak_ptr<StatoApp> w = weak_from_this();
  auto& o = *orchestratore_;
  o.richiami.allaFine = [w](const nucleo::VoceStorico& voce) {
    auto s = w.lock();
    if (!s) return;
    s->ultimaAttivita_ = fondamenta::orologio().adesso();
    if (s->dopoDettatura) s->dopoDettatura();
    s->diSeSenzaChiavi(voce);
    // Without a history store the recent list stays empty: its entries could
    // never be found again in the history.
    if (!s->storico_) return;
    auto ultime = s->ultime_;
    ultime.insert(ultime.begin(), voce);
    if (ultime.size() > static_cast<std::size_t>(massimoUltime)) ultime.resize(massimoUltime);
    s->ultime_ = std::move(ultime);
    s->notificaCambio("ultime");
  };
  o.richiami.allInizioRegistrazione = [w] {
    auto s = w.lock();
    if (!s) return;
    s->ultimaAttivita_ = fondamenta::orologio().adesso();
    if (s->musica_) s->musica_->inizia();
    s->osservatore_->annulla();
    // The user's clipboard is photographed and kept safe while the user speaks,
    // behind the recorder's start: the paste then only writes over it.
    fondamenta::avvia(
        fondamenta::principale(),
        [w]() -> Compito<> {
          co_await fondamenta::cedi();
          if (auto s = w.lock()) s->componenti_.inseritore->motore()->prepara();
        },
        "appunti preparati");
  };
  // What the user had copied did not come back whole: said once the pill is
  // free, with the limit that left it out (the app's own, or a keeper's).
  componenti_.inseritore->motore()->quandoAppuntiTroppoGrandi([w](std::size_t tetto) {
    if (auto s = w.lock(); s && s->orchestratore_)
      s->orchestratore_->avvisaDopo(fmt::format(
          fmt::runtime(fondamenta::tr("Quello che avevi copiato superava i {} MB che Velanto tiene da parte: negli "
                                      "appunti non è tornato intero.")),
          tetto >> 20));
  });
  componenti_.inseritore->motore()->quandoTastiOccupati([w] {
    if (auto s = w.lock(); s && s->orchestratore_)
      s->orchestratore_->avvisaDopo(fondamenta::tr("Non incollato: un altro programma tiene Ctrl+V e Maiuscolo+Ins. Il "
                                                   "testo è negli appunti, da incollare a mano."));
  });
  componenti_.inseritore->motore()->quandoAppuntiNonDati([w] {
    if (auto s = w.lock(); s && s->orchestratore_)
      s->orchestratore_->avvisaDopo(fondamenta::tr("Quello che avevi copiato non è tornato intero negli appunti: il "
                                                   "programma che lo teneva non l'ha dato tutto."));
  });
  o.richiami.dopoIncolla = [w](const std::string& testo, const std::optional<std::string>& bundleID) {
    if (auto s = w.lock()) s->osservatore_->osserva(testo, bundleID, s->glossario_);
  };
  // Each long dictation refines the voice print that tells the user apart in meetings.
  o.richiami.audioDettato = [w](const std::vector<float>& audio) {
    auto s = w.lock();
    if (s && s->riunioni_ && s->impostazioni_.vero("riconosciMiaVoce")) s->riunioni_->improntaDaDettatura(audio);
  };
  o.richiami.allaFineConteggio = [w](const nucleo::Conteggio&) {
    if (auto s = w.lock(); s && s->componenti_.account) s->componenti_.account->dettaturaContata();
  };
  o.richiami.allaFineRegistrazione = [w] {
    auto s = w.lock();
    if (!s) return;
    s->ultimaAttivita_ = fondamenta::orologio().adesso();
    if (s->musica_) s->musica_->finisci();
  };
  osservazioni_.push_back(o.osservaFase([w](const nucleo::Orchestratore::Fase& f) {
    auto s = w.lock();
    if (!s) return;
    const char* nome = f.e<nucleo::Orchestratore::Fase::Registra>()  ? "registra"
                       : f.e<nucleo::Orchestratore::Fase::Elabora>() ? "elabora"
                       : f.e<nucleo::Orchestratore::Fase::Errore>()  ? "errore"
                                                                     : "pronta";
    registroStatoApp.debug("app: fase {}", nome);
    s->notificaCambio("statoDettatura");
  }));

  // The pill's buttons, when the pill is ours.
  auto pillola = std::dynamic_pointer_cast<nucleo::PillolaOnda>(componenti_.pillola);
  if (!pillola) return;
  std::weak_ptr<nucleo::Orchestratore> wo = orchestratore_;
  auto& m = pillola->modello();
  m.impostaSuTocco([wo] {
    if (auto o = wo.lock()) o->toccoPillola();
  });
  // A click on the resting pill starts hands-free dictation, or ends the hands-free one.
  m.impostaSuRiposo([wo] {
    if (auto o = wo.lock()) o->alternaManiLibere();
  });
  m.impostaSuCopiaRecupero([wo] {
    if (auto o = wo.lock()) o->copiaRecupero();
  });
  m.impostaSuChiudiRecupero([wo] {
    if (auto o = wo.lock()) o->chiudiRecupero();
  });
  m.impostaSuPausaRecupero([wo](bool pausa) {
    if (auto o = wo.lock()) o->pausaRecupero(pausa);
  });
  m.impostaSuAnnullaImparato([w] {
    if (auto s = w.lock()) s->annullaImparato();
  });
  m.impostaSuProposta([wo](cervello::LunghezzaPrompt lunghezza) {
    if (auto o = wo.lock()) o->accettaProposta(lunghezza);
  });
  m.impostaSuChiudiProposta([wo] {
    if (auto o = wo.lock()) o->rifiutaProposta();
  });
  osservazioni_.push_back(m.fase.osserva(
      [](const nucleo::FasePillola& f) { registroStatoApp.debug("pillola: {}", nucleo::nome(f.caso)); }));
}

void StatoApp::applicaAspetto() {
  // A window manager's dock does not exist here: only the pill at rest applies.
  if (auto p = std::dynamic_pointer_cast<nucleo::PillolaOnda>(componenti_.pillola)) {
    p->impostaFirma(impostazioni_.vero("firmaInPillola"));
    p->impostaARiposo(impostazioni_.vero("pillolaSempreVisibile") && !sospesa_);
  }
}

StatoDettatura StatoApp::statoDettatura() const {
  using C = StatoDettatura::Caso;
  if (sospesa_) return StatoDettatura::di(C::sospesa);
  if (!orchestratore_) return StatoDettatura::di(C::avvio);
  const auto& f = orchestratore_->fase();
  if (auto* r = f.come<nucleo::Orchestratore::Fase::Registra>()) return StatoDettatura::registra(r->maniLibere);
  if (auto* e = f.come<nucleo::Orchestratore::Fase::Errore>()) return StatoDettatura::errore(e->testo);
  if (f.e<nucleo::Orchestratore::Fase::Elabora>()) return StatoDettatura::di(C::elabora);
  if (!tastoAttivo_) return StatoDettatura::errore(fondamenta::tr("Il tasto non risponde"));
  if (auto a = avvisoLingua()) return StatoDettatura::errore(*a);
  return StatoDettatura::di(C::pronta);
}

std::map<cervello::Stile::Gruppo, cervello::Stile> StatoApp::stiliImpostati() const {
  return stiliDa(impostazioni_.valore("stili"));
}

bool StatoApp::serveIlPrimoAvvio() const {
  if (!impostazioni_.vero("primoAvvioFatto")) return true;
  return componenti_.servizioVoce && !nucleo::PreparazioneMLX::aggiornata(*componenti_.servizioVoce);
}

bool StatoApp::occupata() const {
  if (riunioni_ && riunioni_->registrando()) return true;
  return dettaturaInCorso();
}

bool StatoApp::dettaturaInCorso() const {
  if (!orchestratore_) return false;
  const auto& f = orchestratore_->fase();
  return f.e<nucleo::Orchestratore::Fase::Registra>() || f.e<nucleo::Orchestratore::Fase::Elabora>();
}

void StatoApp::applicaOpzioniTasto() {
  componenti_.tasto->impostaBloccaSelettoreEmoji(impostazioni_.vero("bloccaSelettoreEmoji"));
  componenti_.tasto->impostaModi({impostazioni_.valore("tastoPrompt").get<nucleo::TastoModo>(),
                                  impostazioni_.valore("tastoPunteggiatura").get<nucleo::TastoModo>()});
}

void StatoApp::alCambioImpostazioni(Impostazioni::Cambio cambio) {
  using C = Impostazioni::Cambio;
  switch (cambio) {
    case C::tasto:
      applicaOpzioniTasto();
      accendiTasto();
      break;
    case C::microfono: {
      nucleo::OpzioniRegistrazione opzioni;
      opzioni.preferisciIntegratoSeBluetooth = impostazioni_.vero("preferisciIntegrato");
      opzioni.uidMicrofono = impostazioni_.testo("uidMicrofono");
      auto r = componenti_.registratore;
      compiti_.push_back(fondamenta::avvia(
          fondamenta::principale(),
          [r, opzioni]() -> Compito<> {
            try {
              co_await r->prepara(opzioni);
            } catch (const std::exception&) {}
          },
          "app.microfono"));
      break;
    }
    case C::audio:
      if (orchestratore_) orchestratore_->impostazioni.teniAudio = impostazioni_.vero("teniAudio");
      conservaAudio();
      break;
    case C::campiWeb:
      componenti_.albero->impostaAttivo(impostazioni_.vero("campiWeb"));
      // Off: the trees woken in other applications go back to sleep.
      if (!impostazioni_.vero("campiWeb")) componenti_.albero->spegniTutti();
      break;
    case C::formattazione:
      if (aiVelanto_) aiVelanto_->riattiva();
      richiediChiavi();
      break;
    case C::scrittura:
      if (orchestratore_) {
        orchestratore_->impostazioni.comandoInvio = impostazioni_.vero("comandoInvio");
        orchestratore_->impostazioni.stili = stiliImpostati();
        orchestratore_->impostazioni.comandiPrompt = impostazioni_.vero("comandiPrompt");
        orchestratore_->impostazioni.promptConClaudeCode = impostazioni_.vero("promptConClaudeCode");
        orchestratore_->impostazioni.lingua = linguaDelleDettature();
      }
      if (proponi_) proponi_->impostaAttiva(impostazioni_.vero("propostaPrompt"));
      applicaTrasformazioneAutomatica();
      configuraVibeCoding();
      notificaCambio("statoDettatura");
      break;
    case C::voce:
      if (auto servizio = componenti_.servizioVoce) {
        auto modello = modelloScelto(impostazioni_);
        servizio->impostaModello(modello);
        aggiornaLingue();
        std::weak_ptr<StatoApp> w = weak_from_this();
        compiti_.push_back(fondamenta::avvia(
            fondamenta::principale(),
            [w, servizio, modello]() -> Compito<> {
              auto cambio = fondamenta::ancheSeFallisce(registroStatoApp, "servizio voce non riavviato",
                                                        servizio->cambiaModello(modello));
              co_await std::move(cambio);
              if (auto s = w.lock()) s->aggiornaLingue();
            },
            "app.modelloVoce"));
      }
      break;
    case C::aspetto: applicaAspetto(); break;
    case C::apprendimento:
      osservatore_->attiva = impostazioni_.vero("imparaDalleCorrezioni");
      if (!osservatore_->attiva) osservatore_->annulla();
      break;
    case C::musica: applicaMusica(); break;
    case C::aggiornamenti:
      if (auto a = aggiornamenti_.lock()) a->automatico = impostazioni_.vero("aggiornaDaSola");
      break;
  }
}

void StatoApp::aggiungiProblema(const std::string& testo) {
  if (std::find(problemi_.begin(), problemi_.end(), testo) != problemi_.end()) return;
  problemi_.push_back(testo);
  notificaCambio("problemi");
}

void StatoApp::togliProblema(const std::string& testo) {
  if (std::erase(problemi_, testo) > 0) notificaCambio("problemi");
}

// The shared items changed on the server: glossary and snippets are read again,
// then the chain is rebuilt over them.
void StatoApp::avviaAccount() {
  auto& account = componenti_.account;
  if (!account) return;
  std::weak_ptr<StatoApp> w = weak_from_this();
  account->alCambioCondivisi = [w] {
    auto s = w.lock();
    if (!s) return;
    s->caricaGlossario();
    s->caricaSnippet();
    s->richiediChiavi();
  };
  account->avvia(storico_.get());
}

void StatoApp::caricaGlossario() {
  auto lettura = std::make_shared<nucleo::InvioStatistiche::LetturaGlossario>(nucleo::InvioStatistiche::leggiGlossario(
      cartelle_.dati, fileGlossarioPersonale(), nucleo::InvioStatistiche::fileGlossarioTeam(cartelle_.dati)));
  std::vector<cervello::VoceGlossario> voci = std::move(lettura->unito);
  lettura->unito.clear();
  if (lettura->erroreUnito) {
    // Dictation goes on with the built-in list alone (nothing if even that fails).
    try {
      voci = nucleo::GlossarioLocale::incorporato();
    } catch (const std::exception&) {
      voci.clear();
    }
    aggiungiProblema(fondamenta::tr("Glossario locale illeggibile"));
    registroStatoApp.errore("glossario: {}",
                            fondamenta::Privato{cervello::DescrizioneErrore::descrivi(lettura->erroreUnito)});
  }
  glossario_ = std::move(voci);
  ++letturaGlossarioN_;
  letturaGlossario_ = std::move(lettura);
  notificaCambio("glossario");
  if (orchestratore_) {
    orchestratore_->glossario = glossario_;
    richiediChiavi();
  }
}

void StatoApp::richiediGlossario() {
  if (std::exchange(glossarioChiesto_, true)) return;
  fondamenta::principale().accoda([w = weak_from_this()] {
    if (auto s = w.lock()) {
      s->glossarioChiesto_ = false;
      s->caricaGlossario();
    }
  });
}

void StatoApp::caricaSnippet() {
  auto lettura = std::make_shared<nucleo::InvioStatistiche::LetturaSnippet>(
      nucleo::InvioStatistiche::leggiSnippet(fileSnippet(), nucleo::InvioStatistiche::fileSnippetTeam(cartelle_.dati)));
  snippet_ = std::move(lettura->uniti);
  lettura->uniti.clear();
  if (!lettura->errorePersonali) {
    togliProblema(fondamenta::tr("Snippet illeggibili"));
  } else {
    aggiungiProblema(fondamenta::tr("Snippet illeggibili"));
    registroStatoApp.errore("snippet: {}",
                            fondamenta::Privato{cervello::DescrizioneErrore::descrivi(lettura->errorePersonali)});
  }
  letturaSnippet_ = std::move(lettura);
  // Told at every reading, as the glossary's: the snippets pages read their file again.
  notificaCambio("snippet");
}

Compito<void> StatoApp::aggiornaUltime() {
  if (!storico_) co_return;
  try {
    ultime_ = storico_->ultime(massimoUltime);
    notificaCambio("ultime");
  } catch (const std::exception&) {}
}

std::string StatoApp::testoRipiegoAI() const {
  if (!principalePersona_) return fondamenta::tr("si usano le sole regole");
  return fondamenta::tr("si usa ") + ChiaviFornitori::nomeFornitore(*principalePersona_);
}

std::shared_ptr<nucleo::ScriviPrompt> StatoApp::scrittorePrompt(
    std::optional<nucleo::MotoreAI> principale, std::optional<nucleo::MotoreAI> riserva,
    const std::map<ChiaviFornitori::Servizio, std::string>& chiavi, const nucleo::ModelliScelti& modelli) const {
  using SP = cervello::ScritturaPrompt::Servizio;
  using Fornitore = nucleo::ScriviPromptFornitori::Fornitore;
  auto fornitore = [&](const nucleo::MotoreAI& m) -> std::optional<Fornitore> {
    if (m.caso == nucleo::MotoreAI::Caso::aiVelanto) {
      if (!aiVelanto_) return std::nullopt;
      return Fornitore::aiVelanto();
    }
    const auto s = *m.servizio;
    auto k = chiavi.find(s);
    if (k == chiavi.end()) return std::nullopt;
    Fornitore f;
    f.chiave = k->second;
    switch (s) {
      case ChiaviFornitori::Servizio::gemini: f.servizio = SP::gemini; break;
      case ChiaviFornitori::Servizio::groq: f.servizio = SP::groq; break;
      case ChiaviFornitori::Servizio::anthropic:
        f.servizio = SP::anthropic;
        f.modelloFormattazione = modelli.anthropic;
        break;
      case ChiaviFornitori::Servizio::openai:
        f.servizio = SP::openai;
        f.modelloFormattazione = modelli.openAI;
        break;
    }
    return f;
  };
  auto primo = principale ? fornitore(*principale) : std::nullopt;
  if (!primo) return nullptr;
  auto w = std::make_shared<nucleo::ScriviPromptFornitori>();
  w->principale = *primo;
  if (riserva) w->riserva = fornitore(*riserva);
  if (aiVelanto_) {
    // The product AI's route: through the shared object, which checks the suspension.
    w->inviaVelanto = [ai = aiVelanto_](cervello::RichiestaHTTP r) { return ai->richiedi(std::move(r)); };
  }
  w->qualita = cervello::ScritturaPrompt::qualitaDa(impostazioni_.testo("qualitaPrompt").value_or(""))
                   .value_or(cervello::ScritturaPrompt::Qualita::veloce);
  w->indirizzi = nucleo::ScriviPromptFornitori::indirizziDa(difetti_);
  return w;
}

namespace {

// The keys the keychain gave, and whether the desktop's keyring did not answer.
struct Lette {
  std::vector<std::pair<ChiaviFornitori::Servizio, std::string>> chiavi;
  bool nonRisponde = false;
  // How many providers were asked.
  std::size_t chieste = 0;
};

// Reads the keys of `servizi` in that order, up to the first one found when `finoAllaPrima`.
Lette leggiChiavi(const std::vector<ChiaviFornitori::Servizio>& servizi, bool finoAllaPrima) {
  Lette r;
  for (auto s : servizi) {
    ++r.chieste;
    if (auto k = ChiaviFornitori::leggiChiave(s, &r.nonRisponde)) {
      r.chiavi.emplace_back(s, std::move(*k));
      if (finoAllaPrima) break;
    }
  }
  return r;
}

}  // namespace

Compito<void> StatoApp::preparaCorrezione(std::weak_ptr<StatoApp> w) {
  std::optional<fondamenta::Maniglia<cervello::CorrezioneFuzzy::Correzione>> fatta;
  std::uint64_t lettura = 0;
  {
    auto s = w.lock();
    if (!s || (s->correzione_ && s->correzionePer_ == s->letturaGlossarioN_)) co_return;
    lettura = s->letturaGlossarioN_;
    if (!s->codaCorrezione_) s->codaCorrezione_ = std::make_unique<fondamenta::Seriale>("velanto.indice");
    fatta = fondamenta::avvia(
        *s->codaCorrezione_,
        [voci = s->glossario_]() -> Compito<cervello::CorrezioneFuzzy::Correzione> {
          co_return cervello::CorrezioneFuzzy::correzioneDi(voci);
        },
        "app.correzione");
  }
  auto correzione = co_await fatta->valore();
  auto s = w.lock();
  // A later reading of the glossary makes its own.
  if (!s || lettura != s->letturaGlossarioN_) co_return;
  s->correzione_ = std::move(correzione);
  s->correzionePer_ = lettura;
}

cervello::CorrezioneFuzzy::Correzione StatoApp::correzione() {
  if (!correzione_ || correzionePer_ != letturaGlossarioN_) {
    correzione_ = cervello::CorrezioneFuzzy::correzioneDi(glossario_);
    correzionePer_ = letturaGlossarioN_;
  }
  return correzione_;
}

Compito<void> StatoApp::ricaricaChiavi() {
  const std::uint64_t generazione = ++letturaChiavi_;
  cambia(chiaviInLettura_, true, "chiaviInLettura");
  // Until this reading gives a formatter, a dictation goes to the rules for want of its key.
  if (formattatori_.empty()) impostaSenzaChiavi(SenzaChiavi::inLettura);
  std::weak_ptr<StatoApp> w = weak_from_this();
  // The formatter's key first: the provider chosen in the settings, else the first
  // with a key, in the order the chain takes them. Its reading goes ahead of every
  // keychain call still waiting (the key rows' checks at a first start, the other
  // providers' keys): a slow keyring answers each call in seconds. The keyring is
  // never read on the main thread, nor on the shared pool: it may not answer, or
  // wait for the user to unlock it.
  std::vector<ChiaviFornitori::Servizio> ordine;
  if (auto p = impostazioni_.fornitore("principale")) ordine.push_back(*p);
  for (auto s : nucleo::Chiavi::tutti)
    if (ordine.empty() || s != ordine.front()) ordine.push_back(s);
  auto prima = piattaforma::sulPortachiavi<Lette>([ordine] { return leggiChiavi(ordine, true); }, true);
  auto lette = co_await std::move(prima);
  auto correzione = preparaCorrezione(w);
  co_await std::move(correzione);
  if (lette.chieste < ordine.size()) {
    {
      auto s = w.lock();
      if (!s) co_return;
      // The chain formats with it while the other keys are read.
      if (!componiFormattazione(lette.chiavi, generazione)) co_return;
    }
    const std::vector<ChiaviFornitori::Servizio> resto(ordine.begin() + static_cast<std::ptrdiff_t>(lette.chieste),
                                                       ordine.end());
    auto altre = piattaforma::sulPortachiavi<Lette>([resto] { return leggiChiavi(resto, false); });
    auto piu = co_await std::move(altre);
    lette.chiavi.insert(lette.chiavi.end(), piu.chiavi.begin(), piu.chiavi.end());
    lette.nonRisponde = lette.nonRisponde || piu.nonRisponde;
  }
  auto s = w.lock();
  if (!s) co_return;
  if (!componiFormattazione(lette.chiavi, generazione)) co_return;  // a later reading wins
  // Without a formatter, the rules format because no key is there, or because the
  // keyring kept them.
  impostaSenzaChiavi(formattatori_.empty() && lette.nonRisponde ? SenzaChiavi::muto : SenzaChiavi::no);
  rilettura_.annulla();
  // The keys a silent keyring kept are asked for again once its spell of
  // silence is over: a keyring late at login must not leave the whole session
  // to the rules.
  if (lette.nonRisponde)
    rilettura_ = fondamenta::avvia(
        fondamenta::principale(),
        [w]() -> Compito<> {
          if (!co_await fondamenta::dormi(kRiletturaChiavi)) co_return;
          if (auto s = w.lock()) s->richiediChiavi();
        },
        "app.chiavi.rilettura");
  cambia(chiaviInLettura_, false, "chiaviInLettura");
}

bool StatoApp::componiFormattazione(std::vector<std::pair<ChiaviFornitori::Servizio, std::string>> chiavi,
                                    std::uint64_t generazione) {
  // In the providers' own order, which picks the main and fallback ones left unset.
  const auto posto = [](ChiaviFornitori::Servizio x) {
    return std::find(nucleo::Chiavi::tutti.begin(), nucleo::Chiavi::tutti.end(), x) - nucleo::Chiavi::tutti.begin();
  };
  std::sort(chiavi.begin(), chiavi.end(),
            [&](const auto& a, const auto& b) { return posto(a.first) < posto(b.first); });
  std::vector<ChiaviFornitori::Servizio> disponibili;
  std::map<ChiaviFornitori::Servizio, std::string> perServizio;
  for (auto& [servizio, chiave] : chiavi) {
    disponibili.push_back(servizio);
    perServizio[servizio] = chiave;
  }
  auto [principale, riserva] = impostazioni_.fornitoriEffettivi(disponibili);
  // The product's AI leads only while signed in, switched on and not suspended.
  aiNellaCatena_ = aiVelanto_ && componenti_.account && componenti_.account->collegato() &&
                   impostazioni_.vero("usaAIVelanto") && aiVelanto_->disponibile();
  principalePersona_ = principale;
  const auto motori = nucleo::MotoreAI::scegli(aiNellaCatena_, principale, riserva);

  const nucleo::ModelliScelti modelli{impostazioni_.testo("modelloAnthropic").value_or(""),
                                      impostazioni_.testo("modelloOpenAI").value_or("")};
  auto formattatore = [&](const std::optional<nucleo::MotoreAI>& scelta) -> std::shared_ptr<cervello::Formattatore> {
    if (!scelta) return nullptr;
    if (scelta->caso == nucleo::MotoreAI::Caso::aiVelanto)
      return std::make_shared<nucleo::FormattatoreAIVelanto>(aiVelanto_);
    auto k = perServizio.find(*scelta->servizio);
    if (k == perServizio.end()) return nullptr;
    return nucleo::Formattatori::per(*scelta->servizio, k->second, modelli, &difetti_);
  };
  auto nome = [](const nucleo::MotoreAI& m) {
    return m.caso == nucleo::MotoreAI::Caso::aiVelanto ? fondamenta::tr("AI di Velanto")
                                                       : ChiaviFornitori::nomeFornitore(*m.servizio);
  };
  auto primo = formattatore(motori.first);
  auto secondo = formattatore(motori.second);
  std::vector<std::string> nomi;
  if (primo) nomi.push_back(nome(*motori.first));
  if (secondo) nomi.push_back(nome(*motori.second));
  // Every reading rebuilds the long-job client and the prompt writer; the chain
  // is applied by the latest only.
  clienteAI_ = nucleo::ClientiLLM::perApplicazione(motori, aiVelanto_, perServizio, modelli, &difetti_);
  scrittorePrompt_ = scrittorePrompt(motori.first, motori.second, perServizio, modelli);
  if (generazione != letturaChiavi_) return false;
  if (!primo && secondo) std::swap(primo, secondo);
  if (orchestratore_) {
    orchestratore_->formattazione =
        std::make_shared<nucleo::Catena>(primo, secondo, glossario_, snippet_, nucleo::Catena::tettoPredefinito,
                                         nucleo::Catena::attesaRiservaPredefinita, correzione());
    // The prompt writer and the rewriter follow the same providers as the chain.
    auto scrittore = scrittorePrompt_;
    orchestratore_->fornitori.scrittorePrompt = [scrittore] { return scrittore; };
    auto cliente = clienteAI_;
    std::shared_ptr<nucleo::Riscrittore> riscrittore;
    if (cliente)
      riscrittore = std::make_shared<nucleo::RiscrittoreLLM>(
          [cliente](cervello::RichiestaLLM r) { return cliente->completa(std::move(r)); });
    orchestratore_->fornitori.riscrittore = [riscrittore] { return riscrittore; };
  }
  if (!nomi.empty()) impostaSenzaChiavi(SenzaChiavi::no);
  cambia(formattatori_, std::move(nomi), "formattatori");
  return true;
}

void StatoApp::impostaSenzaChiavi(SenzaChiavi perche) {
  if (perche == senzaChiavi_) return;
  senzaChiavi_ = perche;
  senzaChiaviDetto_ = false;
}

void StatoApp::diSeSenzaChiavi(const nucleo::VoceStorico& voce) {
  // Why the chain has no formatter now: a dictation begun before the key came,
  // which went to the rules because its formatter then failed, lacked no key.
  const auto perche = senzaChiavi_;
  if (perche == SenzaChiavi::no || senzaChiaviDetto_ || !orchestratore_) return;
  if (voce.motoreFormattazione != cervello::FormattatoreSoleRegole::nome) return;
  // Said once for each reason; each reading without a formatter starts afresh.
  senzaChiaviDetto_ = true;
  orchestratore_->avvisaDopo(
      perche == SenzaChiavi::inLettura
          ? fondamenta::tr("Formattata con le sole regole: leggo ancora la chiave dell'AI dal portachiavi del desktop")
          : fondamenta::tr("Formattata con le sole regole: il portachiavi del desktop non ha dato la chiave dell'AI"));
}

void StatoApp::accendiTasto() {
  if (sospesa_ || !orchestratore_) return;
  bool vivo = componenti_.tasto->impostaScelta(impostazioni_.tasto());
  cambia(tastoAttivo_, vivo, "tastoAttivo");
  notificaCambio("statoDettatura");
}

void StatoApp::verificaTasto() {
  if (sospesa_) return;
  if (componenti_.tasto->tapVivo()) {
    cambia(tastoAttivo_, true, "tastoAttivo");
  } else {
    accendiTasto();
  }
  cambia(problemaTasto_, componenti_.tasto->salute().avviso(), "problemaTasto");
}

void StatoApp::impostaSospesa(bool valore) {
  if (valore == sospesa_) return;
  sospesa_ = valore;
  notificaCambio("sospesa");
  notificaCambio("statoDettatura");
  applicaAspetto();
  if (orchestratore_) orchestratore_->impostaSospesa(valore);
  if (valore) {
    componenti_.tasto->ferma();
    cambia(tastoAttivo_, false, "tastoAttivo");
  } else {
    accendiTasto();
  }
}

void StatoApp::potaAudio() {
  if (!storico_ || !impostazioni_.vero("teniAudio")) return;
  try {
    storico_->togliAudioVecchio(static_cast<int>(impostazioni_.intero("giorniAudio")),
                                fondamenta::orologioParete().adesso());
  } catch (const std::exception&) {}
}

void StatoApp::conservaAudio() {
  if (!storico_) return;
  try {
    if (impostazioni_.vero("teniAudio"))
      storico_->togliAudioVecchio(static_cast<int>(impostazioni_.intero("giorniAudio")),
                                  fondamenta::orologioParete().adesso());
    else storico_->togliTuttoLAudio();
  } catch (const std::exception&) {}
}

void StatoApp::avviaControlli() {
  std::weak_ptr<StatoApp> w = weak_from_this();
  compiti_.push_back(fondamenta::avvia(
      fondamenta::principale(),
      [w]() -> Compito<> {
        // The first pruning comes after an hour of running, not at start.
        auto ultimaPotatura = fondamenta::orologio().adesso();
        for (;;) {
          fondamenta::Durata passo = intervalloControlli;
          {
            auto s = w.lock();
            if (!s) co_return;
            s->verificaTasto();
            if (s->tastoAttivo_) passo = intervalloControlliQuieti;
            if (fondamenta::orologio().adesso() - ultimaPotatura > intervalloPotatura) {
              ultimaPotatura = fondamenta::orologio().adesso();
              s->potaAudio();
            }
          }
          co_await fondamenta::dormi(passo);
        }
      },
      "app.controlli"));
}

Compito<void> StatoApp::osservaVoce(std::weak_ptr<StatoApp> w, std::shared_ptr<nucleo::ServizioVoce> servizio) {
  auto flusso = co_await servizio->osservaStato();
  while (auto stato = co_await flusso.prossimo()) {
    auto s = w.lock();
    if (!s) co_return;
    if (s->voce_ != *stato) {
      registroStatoApp.debug("app: voce {}", static_cast<int>(stato->caso));
      s->voce_ = *stato;
      s->notificaCambio("voce");
      s->aggiornaLingue();
    }
  }
}

Compito<void> StatoApp::preparaTrascrizione() {
  // First start: the speech service is installed with its progress in the pill;
  // meanwhile the system recogniser answers.
  if (componenti_.servizioVoce && !co_await componenti_.preparazioneVoce->pronta()) {
    const auto erroreVoce = [this](std::optional<std::string> e) {
      if (erroreVoce_ == e) return;
      erroreVoce_ = std::move(e);
      notificaCambio("voce");
    };
    erroreVoce(std::nullopt);
    try {
      co_await preparaVoce();
    } catch (const fondamenta::Annullato&) {
      throw;
    } catch (const std::exception& e) {
      registroStatoApp.errore("voce non preparata: {}", fondamenta::privato(e.what()));
      avvisa(e.what());
      // Said also where the user asked for it, the row of the first-launch window.
      erroreVoce(e.what());
      co_return;
    }
  }
  try {
    co_await componenti_.trascrizione->prepara();
    registroStatoApp.notice("app: trascrizione pronta");
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (const std::exception& e) {
    registroStatoApp.errore("trascrizione non pronta: {}", fondamenta::privato(e.what()));
  }
}

void StatoApp::richiediPreparazioneVoce() {
  if (inPreparazione_) return;
  lancia("app.preparaVoce", &StatoApp::preparaTrascrizione);
}

Compito<void> StatoApp::preparaVoce() {
  if (inPreparazione_) co_return;
  inPreparazione_ = true;
  struct Fine {
    bool& f;
    ~Fine() { f = false; }
  } fine{inPreparazione_};
  std::weak_ptr<StatoApp> w = weak_from_this();
  auto preparazione = componenti_.preparazioneVoce->prepara([w](nucleo::AvanzamentoVoce a) {
    auto mostra = [w, a = std::move(a)] {
      auto s = w.lock();
      if (!s) return;
      auto testo = testoAvanzamento(a);
      if (!s->preparazione_ || testoAvanzamento(*s->preparazione_) != testo) s->avvisa(testo);
      s->preparazione_ = a;
      s->notificaCambio("preparazione");
    };
    // The pill is touched on the main executor, each step before the end that
    // follows it: queued from there too, a step reported as the install failed
    // came after the failure's notice, as if the install went on. From another
    // executor it is queued ahead of the end, which comes back the same way.
    if (fondamenta::principale().corrente()) mostra();
    else fondamenta::principale().accoda(std::move(mostra));
  });
  std::exception_ptr guasto;
  try {
    co_await std::move(preparazione);
  } catch (...) {
    guasto = std::current_exception();
  }
  // Over either way: a new attempt says its steps again.
  fondamenta::principale().accoda([w] {
    if (auto s = w.lock()) {
      s->preparazione_.reset();
      s->notificaCambio("preparazione");
    }
  });
  if (guasto) std::rethrow_exception(guasto);
}

void StatoApp::eseguiScorciatoia(Scorciatoie::Azione azione) {
  if (sospesa_) return;
  if (azione.caso == Scorciatoie::Azione::Caso::comando && orchestratore_) {
    orchestratore_->alternaComando();
    return;
  }
  if (azione.caso == Scorciatoie::Azione::Caso::trasformazione) {
    eseguiTrasformazione(azione.numero);
    return;
  }
  if (azione.caso == Scorciatoie::Azione::Caso::scratchpad && apriFinestra) {
    apriFinestra("scratchpad");
    return;
  }
  if (azione.caso == Scorciatoie::Azione::Caso::riunione && riunioni_) {
    fondamenta::avvia(
        fondamenta::principale(), [r = riunioni_]() -> Compito<> { co_await r->alternaRegistrazione(); },
        "riunioni.scorciatoia");
    return;
  }
  registroStatoApp.debug("scorciatoia {} senza azione", static_cast<int>(azione.caso));
}

void StatoApp::avvisa(std::string testo, std::function<void()> azione) {
  if (orchestratore_) orchestratore_->avvisa(std::move(testo), std::move(azione));
}

void StatoApp::avvisaDopo(std::string testo) {
  if (orchestratore_) orchestratore_->avvisaDopo(std::move(testo));
}

nucleo::IncollaDiNuovo& StatoApp::incollatore() {
  if (!incollatore_) {
    std::weak_ptr<StatoApp> w = weak_from_this();
    incollatore_ = std::make_unique<nucleo::IncollaDiNuovo>(
        componenti_.inseritore,
        [w] {
          auto s = w.lock();
          return s && s->orchestratore_ && !s->orchestratore_->fase().e<nucleo::Orchestratore::Fase::Pronta>();
        },
        [w]() -> Compito<std::optional<std::string>> {
          auto s = w.lock();
          if (!s) co_return std::nullopt;
          auto tracciatore = s->appDiPrima_;
          s.reset();
          auto compito = tracciatore->riattiva();
          co_return co_await std::move(compito);
        },
        [w](std::string testo) {
          if (auto s = w.lock()) s->avvisa(std::move(testo));
        });
  }
  return *incollatore_;
}

Compito<void> StatoApp::chiudi() {
  if (!chiusura_) {
    std::weak_ptr<StatoApp> w = weak_from_this();
    chiusura_ = fondamenta::avvia(
        fondamenta::principale(),
        [w]() -> Compito<> {
          if (auto s = w.lock()) co_await s->eseguiChiusura();
        },
        "app.chiusura");
  }
  auto m = *chiusura_;
  co_await m.fine();
}

Compito<void> StatoApp::eseguiChiusura() {
  registroStatoApp.notice("app: chiusura");
  // The key first: no dictation starts while the rest closes.
  componenti_.tasto->ferma();
  // A meeting being recorded stops without its processing: the next launch does it.
  if (riunioni_) co_await riunioni_->chiudi();
  if (componenti_.account) componenti_.account->ferma();
  if (orchestratore_) co_await orchestratore_->attendiElaborazioni();
  // Every output and player as it was before any dictation.
  if (musica_) musica_->ripristinaSubito();
  osservatore_->annulla();
  if (proponi_) proponi_->ferma();
  componenti_.albero->spegniTutti();
  componenti_.inseritore->motore()->chiudiOperazione();
  // What we own of the clipboard (the user's own, put back by the last paste,
  // or copied in our own fields) outlives us.
  if (componenti_.lavagna && desktop_.copiaDeiCampi) {
    auto copia = desktop_.copiaDeiCampi(*componenti_.lavagna);
    co_await std::move(copia);
  }
  if (componenti_.lavagna) componenti_.lavagna->lasciaAllUscita();
  // Settings and notes whose save failed (a full disk): one last try, and a
  // warning when they are still only in memory.
  try {
    difetti_.salva();
  } catch (const std::exception& e) {
    registroStatoApp.avviso("impostazioni non salvate all'uscita: {}", e.what());
  }
  if (taccuino_) {
    try {
      auto note = taccuino_->scriviInSospeso();
      co_await std::move(note);
    } catch (const std::exception& e) {
      registroStatoApp.avviso("note rapide perse all'uscita, non salvate: {}", e.what());
    }
  }
  if (componenti_.servizioVoce) {
    auto spegnimento =
        fondamenta::ancheSeFallisce(registroStatoApp, "servizio voce non spento", componenti_.servizioVoce->spegni());
    co_await std::move(spegnimento);
  }
  chiusa_ = true;
  notificaCambio("chiusa");
  registroStatoApp.notice("app: chiusa in ordine");
}

Compito<void> StatoApp::chiudiAllUscita() {
  const auto scadenza = fondamenta::orologio().adesso() + attesaMassimaUscita;
  while (fondamenta::orologio().adesso() < scadenza && orchestratore_ &&
         orchestratore_->fase().e<nucleo::Orchestratore::Fase::Registra>()) {
    // A cancelled quit stops waiting: its sleeps would end at once, and the loop
    // would spin on the main executor until the deadline.
    if (!co_await fondamenta::dormi(passoUscita) && fondamenta::annullato()) break;
  }
  co_await chiudi();
}

}  // namespace velanto
