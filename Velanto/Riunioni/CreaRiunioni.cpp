#include "Velanto/Riunioni/CreaRiunioni.hpp"

#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>

#include "Cervello/Glossario/CorrezioneFuzzy.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Registrazione/ComprimiAudio.hpp"
#include "Nucleo/Registrazione/ImportaAudio.hpp"
#include "Nucleo/Registrazione/RegistratoreRiunione.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "Nucleo/Riunioni/ArchivioImpronta.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Nucleo/Riunioni/SincronizzaNote.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascriviTratti.hpp"
#include "NucleoVoci/VociSonetrakit.hpp"
#include "Piattaforma/Registrazione/ProcessiAudio.hpp"
#include "Velanto/App/StatoApp.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Riunioni/FinestraTraduzione.hpp"
#include "Velanto/Riunioni/PannelliRiunioni.hpp"
#include "Velanto/RiunionePagina/CalendarioRiunioni.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"
#include "Velanto/RiunioniFinestra/RiunioniFinestra.hpp"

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
// `tenuto` learns the transcriber, for the page's speaker recognition.
std::shared_ptr<nucleo::RiunioniApp::Trascrive> trascrittore(
    StatoApp& stato, std::shared_ptr<nucleo::ArchivioRiunioni> archivio,
    std::shared_ptr<nucleo::VociSonetrakit> voci, std::weak_ptr<nucleo::TrascrittoreRiunione>& tenuto) {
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
      std::move(voci),
      [] { return nucleo::ArchivioImpronta::carica(nucleo::ArchivioImpronta::file()); }, nullptr,
      [servite, lingue] { return servite->con([](auto& v) { return v; }); });
  tenuto = t;
  return nucleo::RiunioniApp::trascriveCon(std::move(t));
}

// The speaker engine's side of the user's voice print.
class ImprontaSonetrakit : public nucleo::RiunioniApp::MotoreImpronta {
 public:
  explicit ImprontaSonetrakit(std::shared_ptr<nucleo::VociSonetrakit> voci) : voci_(std::move(voci)) {}
  bool modelliPresenti() override { return voci_->modelliPresenti(); }
  fondamenta::Compito<void> prepara() override { co_await voci_->prepara(); }
  fondamenta::Compito<std::optional<std::vector<float>>> impronta(std::vector<float> campioni) override {
    co_return co_await voci_->impronta(std::move(campioni));
  }
  std::string modello() override { return voci_->modello(); }

 private:
  std::shared_ptr<nucleo::VociSonetrakit> voci_;
};

// What the meetings take from the account, the clipboard, the glossary and the trash.
void collegaRiunioni(nucleo::RiunioniApp::Collegamenti& c, StatoApp& stato,
                     std::shared_ptr<nucleo::VociSonetrakit> voci) {
  std::weak_ptr<StatoApp> debole = stato.shared_from_this();
  if (auto account = stato.componenti().account) {
    std::weak_ptr<nucleo::AccountApp> a = account;
    c.account = [a]() -> std::shared_ptr<nucleo::ServizioAccount> {
      auto x = a.lock();
      if (!x || !x->collegato()) return nullptr;
      return std::shared_ptr<nucleo::ServizioAccount>(x, &x->servizio());
    };
  }
  c.copia = [](std::string testo) {
    if (auto* appunti = QGuiApplication::clipboard()) appunti->setText(QString::fromStdString(testo));
  };
  // Terms in prompts first, the order within each group kept.
  c.terminiTraduzione = [debole] {
    std::vector<std::string> primi, altri;
    if (auto st = debole.lock())
      for (const auto& v : st->glossario()) (v.nelPrompt ? primi : altri).push_back(v.termine);
    primi.insert(primi.end(), altri.begin(), altri.end());
    return primi;
  };
  if (auto cestino = stato.cestino()) {
    std::weak_ptr<CestinoApp> w = cestino;
    c.mettiRapporto = [w](fondamenta::Uuid riunione, cervello::Rapporto rapporto, std::string titolo) {
      auto x = w.lock();
      return x && x->metti(rapporto, CestinoApp::Tipo::riassunto, std::move(titolo), riunione);
    };
  }
  c.motoreImpronta = std::make_shared<ImprontaSonetrakit>(std::move(voci));
  c.fileImpronta = nucleo::ArchivioImpronta::file();
}

// The note's sharing and public link through the signed-in account.
using Conto = std::function<std::shared_ptr<nucleo::ServizioAccount>()>;
fondamenta::Compito<void> condividiNota(Conto conto, std::string id, cervello::Riunione::Condivisione c) {
  auto account = conto ? conto() : nullptr;
  if (!account) throw std::runtime_error(fondamenta::tr("Per condividere la nota accedi a Velanto."));
  co_await nucleo::SincronizzaNote::condividi(std::move(id), c, std::move(account));
}
fondamenta::Compito<std::optional<std::string>> linkNota(Conto conto, std::string id, bool acceso) {
  auto account = conto ? conto() : nullptr;
  if (!account) throw std::runtime_error(fondamenta::tr("Per il link della nota accedi a Velanto."));
  co_return co_await nucleo::SincronizzaNote::link(std::move(id), acceso, std::move(account));
}
fondamenta::Compito<bool> riconosciVoci(std::shared_ptr<std::weak_ptr<nucleo::TrascrittoreRiunione>> tenuto,
                                        fondamenta::Uuid id) {
  auto t = tenuto->lock();
  if (!t) co_return false;
  co_return co_await t->riconosciVoci(id);
}

// The calendar access the meetings controller asks for; false once the app state is gone.
fondamenta::Compito<bool> chiediCalendario(std::weak_ptr<StatoApp> w) {
  std::shared_ptr<nucleo::RiunioniApp> riunioni;
  if (auto st = w.lock()) riunioni = st->riunioni();
  if (!riunioni) co_return false;
  co_return co_await riunioni->chiediAccessoCalendario();
}

// A controller operation started on the main thread from a panel; nothing when
// the controller is gone.
void suRiunioni(const std::weak_ptr<nucleo::RiunioniApp>& debole,
                std::function<fondamenta::Compito<void>(nucleo::RiunioniApp&)> op, const char* nome) {
  auto r = debole.lock();
  if (!r) return;
  fondamenta::avvia(
      fondamenta::principale(), [r, op = std::move(op)]() -> fondamenta::Compito<void> { co_await op(*r); }, nome);
}

// The panel's and the translation window's operations, on the controller.
void agganciPannelli(std::weak_ptr<nucleo::RiunioniApp> w, StatoApp& stato, FonteRiquadroRiunioni::Agganci& p,
                     ModelloTraduzioneRiunioni::Agganci& t) {
  std::weak_ptr<StatoApp> debole = stato.shared_from_this();
  p.schermoInCorso = [w] {
    auto r = w.lock();
    return r && r->schermoInCorso();
  };
  p.avviaSchermo = [w](piattaforma::FiltroSchermo f) {
    suRiunioni(w, [f](nucleo::RiunioniApp& r) { return r.avviaSchermo(f); }, "riquadro.schermo");
  };
  p.fermaSchermo = [w] { suRiunioni(w, [](nucleo::RiunioniApp& r) { return r.sospendiSchermo(); }, "riquadro.schermo"); };
  p.nominaVoce = [w](fondamenta::Uuid id, int voce, std::string nome) {
    suRiunioni(
        w, [id, voce, nome](nucleo::RiunioniApp& r) { return r.nominaVoce(id, voce, nome); }, "riquadro.nome");
  };
  p.nominaCanale = [w](fondamenta::Uuid id, cervello::Canale canale, std::string nome) {
    suRiunioni(
        w, [id, canale, nome](nucleo::RiunioniApp& r) { return r.nominaCanale(id, canale, nome); }, "riquadro.nome");
  };
  p.apriTraduzioneInCorso = [w] {
    auto r = w.lock();
    if (!r || !r->registrando()) return;
    suRiunioni(w, [id = *r->registrando()](nucleo::RiunioniApp& x) { return x.apriTraduzione(id); }, "traduzione.apri");
  };

  // Translating needs a language model: the product's AI or the user's key.
  t.disponibile = [debole] {
    auto st = debole.lock();
    return st && st->clienteAI() != nullptr;
  };
  t.erroreTraduzione = [w]() -> std::optional<std::string> {
    auto r = w.lock();
    return r ? r->erroreTraduzione() : std::nullopt;
  };
  t.linkDalVivo = [w](const fondamenta::Uuid& id) -> std::optional<std::string> {
    auto r = w.lock();
    if (!r) return std::nullopt;
    auto it = r->linkDalVivo().find(id);
    return it == r->linkDalVivo().end() ? std::nullopt : std::optional(it->second);
  };
  t.spettatori = [w](const fondamenta::Uuid& id) {
    auto r = w.lock();
    if (!r) return 0;
    auto it = r->spettatori().find(id);
    return it == r->spettatori().end() ? 0 : it->second;
  };
  t.interfacciaInglese = [] { return nucleo::interfacciaInglese(); };
  t.creaLinkDalVivo = [w](const fondamenta::Uuid& id) {
    suRiunioni(w, [id](nucleo::RiunioniApp& r) { return r.creaLinkDalVivo(id); }, "link.crea");
  };
  t.copiaLinkDalVivo = [w](const fondamenta::Uuid& id) {
    if (auto r = w.lock()) r->copiaLinkDalVivo(id);
  };
  t.spegniLinkDalVivo = [w](const fondamenta::Uuid& id) {
    suRiunioni(w, [id](nucleo::RiunioniApp& r) { return r.spegniLinkDalVivo(id); }, "link.spegni");
  };
  t.spegniTraduzione = [w](const fondamenta::Uuid& id) {
    suRiunioni(w, [id](nucleo::RiunioniApp& r) { return r.spegniTraduzione(id); }, "traduzione.spegni");
  };
  t.apriTraduzione = [w](const fondamenta::Uuid& id) {
    suRiunioni(w, [id](nucleo::RiunioniApp& r) { return r.apriTraduzione(id); }, "traduzione.apri");
  };
  t.impostaLinguaCanale = [w](const fondamenta::Uuid& id, std::optional<std::string> lingua) {
    suRiunioni(
        w, [id, lingua](nucleo::RiunioniApp& r) { return r.impostaLinguaCanale(id, lingua); }, "traduzione.lingua");
  };
  t.impostaTraduzione = [w](const fondamenta::Uuid& id, std::vector<std::string> colonne) {
    suRiunioni(
        w, [id, colonne](nucleo::RiunioniApp& r) { return r.impostaTraduzione(id, colonne); }, "traduzione.colonne");
  };
}

// Once per launch, in the background: whether speakers can be recognised here.
// Without the models this is their one preparation (and download where the hub
// has a Linux form); a refusal is told by the settings and the meeting page,
// through the recogniser's own word that its answer changed.
void verificaVoci(std::shared_ptr<nucleo::VociSonetrakit> voci) {
  fondamenta::avvia(
      fondamenta::sfondo(),
      [voci]() -> fondamenta::Compito<void> {
        auto verifica = voci->verifica();
        co_await std::move(verifica);
      },
      "voci.verifica");
}

// Each change of whether speakers can be recognised here, whenever a
// preparation learns it, is the controller's "voci" on the main thread.
fondamenta::Sottoscrizione seguiDisponibilitaVoci(nucleo::VociSonetrakit& voci,
                                                   std::weak_ptr<nucleo::RiunioniApp> riunioni) {
  return voci.seguiDisponibilita([riunioni = std::move(riunioni)] {
    fondamenta::principale().accoda([riunioni] {
      if (auto r = riunioni.lock()) r->disponibilitaVociCambiata();
    });
  });
}

}  // namespace

fondamenta::Sottoscrizione seguiSincronizzaNote(Impostazioni& impostazioni,
                                                std::weak_ptr<nucleo::RiunioniApp> riunioni) {
  return impostazioni.cambiato.collega([riunioni = std::move(riunioni)](const std::string& campo) {
    if (campo != "sincronizzaNote") return;
    if (auto r = riunioni.lock()) r->sincronizzaNoteCambiata();
  });
}

VistaImpostazioniRiunioni::Collaboratori impostazioniRiunioni(std::weak_ptr<StatoApp> w) {
  auto s = w.lock();
  if (!s) return {};
  const auto dati = fondamenta::Percorsi::datiApplicazione();
  std::weak_ptr<nucleo::AccountApp> account = s->componenti().account;
  return {.impostazioni = &s->impostazioni(),
          .fileModelliPersonali = nucleo::ModelliRiassunto::fileModelliPersonali(),
          .fileModelliTeam = nucleo::InvioStatistiche::fileModelliTeam(dati),
          .fileImpronta = s->impostazioni().fileImprontaVoce(),
          .inglese = nucleo::interfacciaInglese(),
          .collegato = [account] {
            auto a = account.lock();
            return a && a->stato().caso == nucleo::AccountApp::Stato::Caso::collegato;
          },
          .apriPersonale = [account] {
            if (auto a = account.lock()) piattaforma::Apertura::apri(a->indirizzoSito() + "/app/impostazioni/personale");
          },
          .vociNonDisponibili = [w]() -> std::optional<std::string> {
            auto st = w.lock();
            return st && st->riunioni() ? st->riunioni()->vociNonDisponibili() : std::nullopt;
          },
          .chiediCalendario = [w] { return chiediCalendario(w); },
          .seguiVoci = [w](std::function<void()> f) -> fondamenta::Sottoscrizione {
            auto st = w.lock();
            if (!st || !st->riunioni()) return {};
            return st->riunioni()->cambiato.collega([f = std::move(f)](const std::string& campo) {
              if (campo == "voci") f();
            });
          }};
}

std::shared_ptr<nucleo::RiunioniApp> creaRiunioni(StatoApp& stato, fondamenta::Difetti& difetti,
                                                  std::shared_ptr<PannelliRiunioni> pannelli) {
  const fondamenta::Chiave<bool> chiaveRiquadro{"riquadroRegistratoreChiuso", false};
  nucleo::RiunioniApp::Servizi s;
  // Kept audio is compressed to one AAC file once a meeting is transcribed.
  s.archivio = nucleo::ArchivioRiunioni::apri(
      nucleo::ArchivioRiunioni::cartellaPredefinita(),
      [](const std::vector<std::pair<std::filesystem::path, double>>& file, const std::filesystem::path& destinazione) {
        std::vector<nucleo::ComprimiAudio::Canale> canali;
        for (const auto& [percorso, ritardo] : file) canali.push_back({percorso, ritardo});
        return nucleo::ComprimiAudio::comprimi(canali, destinazione);
      });
  auto registratore = nucleo::RegistratoreRiunione::crea(
      s.archivio, nucleo::RegistratoreRiunione::fontiPredefinite(stato.componenti().sistemaAudio));
  s.registratore = nucleo::RiunioniApp::registraCon(registratore);
  s.collegamenti.nuovoSchermo = nucleo::RiunioniApp::schermoCon(
      [registratore] { return registratore->orologioInCorso(); }, s.archivio);
  s.pannelli = pannelli;
  std::weak_ptr<StatoApp> debole = stato.shared_from_this();
  // Made once the controller exists; kept by its settings function, so lives as long as it.
  auto seguiNote = std::make_shared<fondamenta::Sottoscrizione>();
  auto seguiLingua = std::make_shared<std::vector<fondamenta::Sottoscrizione>>();
  s.regolazioni = [debole, seguiNote, seguiLingua] {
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
    r.dettaturaInCorso = st->dettaturaInCorso();
    if (auto m = imp.testo("modelloRiassunto")) r.modelloRiassunto = *m;
    r.interfacciaInglese = nucleo::interfacciaInglese();
    r.linguaMia = imp.linguaMia(r.interfacciaInglese);
    r.linguaMiaPresunta = imp.valore("linguaMiaRiunioni").get<std::string>().empty();
    r.linguaPonte = imp.testo("linguaPonte").value_or("");
    r.proponiTraduzione = imp.vero("proponiTraduzione");
    r.frasiVeloci = imp.vero("frasiVeloci");
    // The signed-in user's first name is theirs in a new meeting.
    if (const auto& account = st->componenti().account; account && account->collegato() && account->profilo())
      if (const auto& nome = account->profilo()->utente.nome; !nome.empty()) r.nomeIo = nome;
    return r;
  };
  s.clienteAI = [debole]() -> std::shared_ptr<cervello::ClienteLLM> {
    auto st = debole.lock();
    return st ? st->clienteAI() : nullptr;
  };
  s.chiaviLette = [debole] {
    auto st = debole.lock();
    return st && st->chiaviLette();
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
  // A new meeting is named after the calendar event under way, read from the
  // desktop's calendar store; one lookup object for the whole run.
  auto calendario = std::make_shared<CalendarioRiunioni>(piattaforma::creaCalendarioEds());
  s.eventoInCorso = [calendario](nucleo::RiunioniApp::Data ora) { return calendario->eventoInCorso(ora); };
  s.chiediCalendario = [calendario] { return calendario->chiediAccesso(); };
  // What the meeting tells (a capture that stopped, the recording's stop) must be
  // seen: it waits its turn behind the pill's other messages, never replaced by
  // a later one (the speech service's install steps, the next pick of the screen).
  s.avvisa = [debole](std::string testo) {
    if (auto st = debole.lock()) st->avvisaDopo(std::move(testo));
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
  // One speaker recogniser for the whole run: the meetings' diarizer and the
  // voice prints of dictations share its models, loaded once.
  auto voci = nucleo::VociSonetrakit::crea();
  collegaRiunioni(s.collegamenti, stato, voci);
  // Made once the controller exists; kept by the function below, so lives as long as it.
  auto seguiVoci = std::make_shared<fondamenta::Sottoscrizione>();
  s.vociNonDisponibili = [voci, seguiVoci] { return voci->senzaVoci(); };
  s.condividiNota = [conto = s.collegamenti.account](std::string id, cervello::Riunione::Condivisione c) {
    return condividiNota(conto, std::move(id), c);
  };
  s.linkNota = [conto = s.collegamenti.account](std::string id, bool acceso) {
    return linkNota(conto, std::move(id), acceso);
  };
  auto tenuto = std::make_shared<std::weak_ptr<nucleo::TrascrittoreRiunione>>();
  s.riconosciVoci = [tenuto](fondamenta::Uuid id) { return riconosciVoci(tenuto, id); };
  s.riquadroChiuso = difetti.valore(chiaveRiquadro);
  s.salvaRiquadroChiuso = [&difetti, chiaveRiquadro](bool v) { difetti.imposta(chiaveRiquadro, v); };
  auto archivio = s.archivio;
  std::weak_ptr<PannelliRiunioni> pannelliDeboli = pannelli;
  const auto mostraTraduzione = [pannelliDeboli](fondamenta::Uuid id) {
    auto p = pannelliDeboli.lock();
    if (p && p->traduzione()) p->traduzione()->apri(id);
  };
  s.collegamenti.mostraTraduzione = mostraTraduzione;
  // A line corrected while translation is on is translated again.
  nucleo::RiunioniApp::collegaTraduttore(s);
  auto riunioni = nucleo::RiunioniApp::crea(std::move(s));
  // Folders, questions and notes go to the app's trash.
  RiunioniFinestra::collegaCestino(*riunioni, stato.cestino());
  *seguiNote = seguiSincronizzaNote(stato.impostazioni(), riunioni);
  *seguiVoci = seguiDisponibilitaVoci(*voci, riunioni);
  // The recorder's line about an unserved language follows the setting and the engine.
  std::weak_ptr<nucleo::RiunioniApp> debRiunioni = riunioni;
  auto dilingua = [debRiunioni](const std::string& campo) {
    if (campo != "linguaDettatura" && campo != "lingue") return;
    if (auto r = debRiunioni.lock()) r->linguaCambiata();
  };
  seguiLingua->push_back(stato.impostazioni().cambiato.collega(dilingua));
  seguiLingua->push_back(stato.cambiato.collega(dilingua));
  FonteRiquadroRiunioni::Agganci agganci;
  ModelloTraduzioneRiunioni::Agganci traduzione;
  agganciPannelli(riunioni, stato, agganci, traduzione);
  // The panel's meters read the recorder's level rings, which live as long as it.
  pannelli->collega(riunioni, difetti, std::move(agganci),
                    std::shared_ptr<nucleo::LivelliOnda>(registratore, &registratore->livelliIo()),
                    std::shared_ptr<nucleo::LivelliOnda>(registratore, &registratore->livelliAltri()),
                    std::move(traduzione));
  riunioni->preparaTrascrittore(trascrittore(stato, archivio, voci, *tenuto));
  verificaVoci(voci);
  // The meeting pages work through the same controller, the app state's AI and the
  // live-translation window ("Apri le colonne").
  auto& pagine = ServiziPaginaRiunione::attuali();
  pagine.riunioni = riunioni;
  pagine.conAI = [debole] {
    auto st = debole.lock();
    return st && st->clienteAI();
  };
  pagine.osservaAI = [debole](std::function<void()> f) {
    auto st = debole.lock();
    return st ? st->seguiClienteAI(std::move(f)) : fondamenta::Sottoscrizione{};
  };
  pagine.mostraTraduzione = mostraTraduzione;
  return riunioni;
}

}  // namespace velanto
