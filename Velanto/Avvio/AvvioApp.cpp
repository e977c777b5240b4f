#include "Velanto/Avvio/AvvioApp.hpp"

#include <QLocale>
#include <QQuickWindow>

#include <unistd.h>

#include <fmt/format.h>

#include <cstdlib>
#include <system_error>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Aggiornamenti/Aggiornamento.hpp"
#include "Nucleo/Aggiornamenti/Novita.hpp"
#include "Velanto/Avvio/FinestraNovita.hpp"
#include "Velanto/Avvio/FinestraPrimoAvvio.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

#ifndef VELANTO_VERSIONE
#define VELANTO_VERSIONE "?"
#endif

namespace velanto {

namespace fs = std::filesystem;

std::string AvvioApp::versioneApp() { return VELANTO_VERSIONE; }

nucleo::Aggiornamenti::Contesto AvvioApp::contestoReale() {
  nucleo::Aggiornamenti::Contesto c;
  if (const char* h = std::getenv("HOME")) c.home = h;
  std::error_code e;
  c.eseguibile = fs::canonical("/proc/self/exe", e);
  c.attuale = versioneApp();
  if (const char* p = std::getenv("PATH")) c.path = p;
  const char* segno = std::getenv(nucleo::Aggiornamenti::kSegnoRiapertura);
  c.riaperta = segno && *segno;
  // The mark is this launch's only: every process this copy starts would inherit
  // it, and a downloaded copy started from one of them would never give way.
  ::unsetenv(nucleo::Aggiornamenti::kSegnoRiapertura);
  return c;
}

namespace {

// Why the newer per-user copy that `current` names cannot take this one's place,
// or none. It must run, lie inside the install folder once every link is
// resolved (a link may lead anywhere on disk), and not be this very copy: giving
// way to it would relaunch this copy, launch after launch. A launch that another
// copy started when giving way never gives way again.
std::optional<std::string> perCheNonLascia(const fs::path& radice, const std::string& installata,
                                           const nucleo::Aggiornamenti::Contesto& contesto) {
  const auto versione = nucleo::Aggiornamento::Versione::leggi(installata);
  if (auto difetto = nucleo::Aggiornamento::difettoEseguibile(radice / "current", *versione))
    return fmt::format("la Velanto {} installata per l'utente non si avvia ({})", installata, *difetto);
  const auto eseguibile = nucleo::PostoInstallazione::eseguibileCorrente(contesto.home);
  std::error_code e;
  const auto casa = fs::canonical(radice, e);
  const auto bersaglio = e ? fs::path() : fs::canonical(eseguibile, e);
  if (e) return fmt::format("la Velanto {} installata per l'utente non si avvia ({} non si risolve)", installata,
                            eseguibile.string());
  std::error_code eQui;
  if (const auto qui = fs::canonical(contesto.eseguibile, eQui); !eQui && qui == bersaglio)
    return fmt::format("la Velanto {} installata per l'utente è questa stessa copia ({})", installata,
                       bersaglio.string());
  const auto relativo = bersaglio.lexically_relative(casa);
  if (relativo.empty() || *relativo.begin() == "..")
    return fmt::format("la Velanto {} installata per l'utente porta fuori da {} ({})", installata, casa.string(),
                       bersaglio.string());
  if (contesto.riaperta)
    return fmt::format("questo avvio viene da una copia che ha già lasciato il posto alla Velanto {}", installata);
  return std::nullopt;
}

}  // namespace

AvvioApp::AvvioApp(Dipendenze d, QObject* genitore) : QObject(genitore), d_(std::move(d)) {
  permessi_ = std::make_unique<piattaforma::Permessi>(d_.sonde ? *d_.sonde : piattaforma::Permessi::sondeReali());
  contesto_ = d_.contestoAggiornamenti ? *d_.contestoAggiornamenti : contestoReale();
  // The release signing key (PEM) is a setting whose default is the built-in one.
  if (contesto_.chiave.empty())
    contesto_.chiave = d_.impostazioni.difetti().valore(fondamenta::Chiave<std::string>{
        "chiaveAggiornamenti", std::string(nucleo::Aggiornamento::chiavePubblica)});
  if (!contesto_.termina) contesto_.termina = d_.termina;
  if (!contesto_.rilancia) contesto_.rilancia = &nucleo::Aggiornamenti::rilanciaReale;
  aggiornamenti_ = std::make_shared<nucleo::Aggiornamenti>(contesto_);
  const auto avvisa = [this](const auto&) {
    if (d_.cambiato) d_.cambiato();
  };
  osservazioni_.push_back(aggiornamenti_->stato.osserva(avvisa));
  osservazioni_.push_back(permessi_->microfono.osserva(avvisa));
  osservazioni_.push_back(permessi_->accessibilita.osserva(avvisa));
}

AvvioApp::~AvvioApp() {
  osservazioni_.clear();
  primoAvvio_.reset();
  novita_.reset();
}

bool AvvioApp::primoAvvioNecessario() const {
  return !d_.impostazioni.vero("primoAvvioFatto") || permessi_->mancaQualcosa() ||
         (d_.serveIlPrimoAvvio && d_.serveIlPrimoAvvio());
}

AvvioApp::Installazione AvvioApp::installazioneAllAvvio(const fondamenta::Difetti& difetti,
                                                       nucleo::Aggiornamenti::Contesto contesto,
                                                       const std::optional<std::string>& indirizzo) {
  const fondamenta::Registro registro("applicazioni");
  const auto radice = nucleo::PostoInstallazione::radicePerUtente(contesto.home);
  std::optional<std::string> installata;
  std::error_code e;
  const auto corrente = fs::read_symlink(radice / "current", e);
  if (!e) installata = corrente.filename().string();
  auto situazione = nucleo::PostoInstallazione::Situazione{
      contesto.eseguibile, contesto.home, contesto.attuale,
      difetti.contiene(kInstallaInCasa.nome) ? std::optional(difetti.valore(kInstallaInCasa)) : std::nullopt,
      installata, [](const fs::path& albero) {
        std::error_code e;
        return fs::is_regular_file(albero / "share/velanto/versione", e);
      }};
  Installazione r{nucleo::PostoInstallazione::decidi(situazione)};
  const auto diciDecisione = [&] { registro.info("{}", nucleo::PostoInstallazione::descrivi(r.decisione)); };
  if (r.decisione.caso != nucleo::PostoInstallazione::Decisione::Caso::piuNuovaInstallata) {
    diciDecisione();
    return r;
  }
  // The link may name a version whose folder is gone or half there, or lead back
  // to this copy: giving way to it would leave nothing open, launch after launch.
  // This copy stays, and offers to install itself in its place.
  if (auto motivo = perCheNonLascia(radice, *installata, contesto)) {
    registro.avviso("resto aperta: {}", *motivo);
    situazione.versioneInstallata.reset();
    r.decisione = nucleo::PostoInstallazione::decidi(situazione);
    diciDecisione();
    return r;
  }
  // Said only once the copy it names is known to run.
  diciDecisione();
  const auto eseguibile = nucleo::PostoInstallazione::eseguibileCorrente(contesto.home);
  registro.notice("riapro Velanto da {}", eseguibile.string());
  // The address this launch was given (a sign-in's return) is the new copy's to act on.
  std::vector<std::string> argomenti;
  if (indirizzo) argomenti.push_back(*indirizzo);
  if (!contesto.rilancia) contesto.rilancia = &nucleo::Aggiornamenti::rilanciaReale;
  // Without its relaunch nothing would be left open: this copy then stays.
  r.lascia = contesto.rilancia(eseguibile, contesto.pid ? contesto.pid : static_cast<int>(::getpid()), argomenti);
  return r;
}

bool AvvioApp::controllaInstallazione() {
  if (installazione_) return installazione_->lascia;
  installazione_ = d_.decisioneInstallazione
                       ? Installazione{*d_.decisioneInstallazione, false}
                       : installazioneAllAvvio(d_.impostazioni.difetti(), contesto_, d_.indirizzo);
  decisione_ = installazione_->decisione;
  if (installazione_->lascia && d_.termina) d_.termina();
  return installazione_->lascia;
}

void AvvioApp::allAvvio() {
  if (controllaInstallazione()) return;
  auto& difetti = d_.impostazioni.difetti();
  const auto vista = difetti.contiene(kVersioneVista.nome) ? std::optional(difetti.valore(kVersioneVista)) : std::nullopt;
  novitaDaDire_ = nucleo::Novita::daMostrare(vista, versioneApp(), d_.impostazioni.vero("primoAvvioFatto"));
  if (!novitaDaDire_) difetti.imposta(kVersioneVista, versioneApp());
  // Shown at the start without taking the focus from where the user was typing.
  if (primoAvvioNecessario()) apriPrimoAvvio(false);
}

std::optional<AvvioApp::AvvisoNovita> AvvioApp::diciNovita() {
  if (!novitaDaDire_) return std::nullopt;
  novitaDaDire_ = false;
  d_.impostazioni.difetti().imposta(kVersioneVista, versioneApp());
  const bool conNote = !VistaNovita(versioneApp(), VistaNovita::fileIncorporato(), "it").note().isEmpty();
  auto testo = fondamenta::tr("Velanto è aggiornata alla versione ") + versioneApp();
  if (conNote) testo += fondamenta::tr(": tocca per le novità");
  return AvvisoNovita{std::move(testo), conNote};
}

void AvvioApp::apriPrimoAvvio(bool attiva) {
  if (!primoAvvio_) {
    primoAvvio_ = std::make_unique<FinestraPrimoAvvio>(FinestraPrimoAvvio::Dipendenze{
        .impostazioni = d_.impostazioni,
        .permessi = *permessi_,
        .formattazionePronta = d_.formattazionePronta,
        .verifica = d_.verificaTasto,
        .avviaTour = d_.avviaTour,
        .ricaricaChiavi = d_.ricaricaChiavi,
        .sistemaAudio = d_.sistemaAudio,
        .voce = d_.voce,
        .preparaVoce = d_.preparaVoce});
  }
  primoAvvio_->mostra(attiva);
}

void AvvioApp::statoCambiato() {
  if (primoAvvio_) primoAvvio_->vista().ricarica();
}

void AvvioApp::apriNovita() {
  if (!novita_) {
    const auto lingue = QLocale().uiLanguages();
    const auto lingua = lingue.isEmpty() ? std::string("it") : lingue.first().left(2).toStdString();
    novita_ = std::make_unique<FinestraNovita>(versioneApp(), lingua);
  }
  novita_->mostra();
}

std::optional<std::string> AvvioApp::installaInCasa() {
  if (decisione_.caso != nucleo::PostoInstallazione::Decisione::Caso::proponi) return std::nullopt;
  if (auto errore = nucleo::PostoInstallazione::installaPerUtente(contesto_.home, decisione_.origine, contesto_.attuale))
    return errore;
  decisione_ = {nucleo::PostoInstallazione::Decisione::Caso::giaInstallata, {}, false};
  contesto_.rilancia(nucleo::PostoInstallazione::eseguibileCorrente(contesto_.home),
                     contesto_.pid ? contesto_.pid : static_cast<int>(::getpid()), {});
  if (d_.termina) d_.termina();
  return std::nullopt;
}

void AvvioApp::completa(ModelloMenu& m) const {
  m.permessoMicrofono = permessi_->microfono.valore() == piattaforma::Permessi::Stato::concesso
                            ? PermessoMicrofono::concesso
                            : PermessoMicrofono::negato;
  m.accessibilita = permessi_->accessibilita.valore();
  // Dictation cannot run without them: the status line and the icon say so, after
  // a suspension the user chose.
  if (m.stato.caso != StatoDettatura::Caso::sospesa &&
      (m.permessoMicrofono != PermessoMicrofono::concesso || !m.accessibilita))
    m.stato = StatoDettatura::di(StatoDettatura::Caso::mancanoPermessi);
  m.rigaAggiornamenti = aggiornamenti_->rigaMenu();
  m.titoloControllaAggiornamenti = aggiornamenti_->titoloControlla();
  m.aggiornamentoPronto = aggiornamenti_->prontaDaInstallare();
  m.versioneApp = versioneApp();
  m.installabileInCasa = decisione_.caso == nucleo::PostoInstallazione::Decisione::Caso::proponi;
}

void AvvioApp::completa(AzioniMenu& a) {
  a.concediPermessi = [this] { apriPrimoAvvio(); };
  a.apriNovita = [this] { apriNovita(); };
  a.installaInCasa = [this] {
    if (auto errore = installaInCasa()) {
      fondamenta::Registro("applicazioni").errore("installazione non riuscita: {}", *errore);
      if (d_.avvisa) d_.avvisa(*errore);
    }
  };
  a.controllaAggiornamenti = [this] {
    fondamenta::avvia(
        fondamenta::principale(), [this] { return aggiornamenti_->controllaAdesso(); }, "aggiornamenti.menu");
  };
}

}  // namespace velanto
