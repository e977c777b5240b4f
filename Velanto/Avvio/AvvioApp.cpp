#include "Velanto/Avvio/AvvioApp.hpp"

#include <QLocale>
#include <QQuickWindow>

#include <cstdlib>
#include <system_error>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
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
  return c;
}

AvvioApp::AvvioApp(Dipendenze d, QObject* genitore) : QObject(genitore), d_(std::move(d)) {
  permessi_ = std::make_unique<piattaforma::Permessi>(d_.sonde ? *d_.sonde : piattaforma::Permessi::sondeReali());
  auto contesto = d_.contestoAggiornamenti ? *d_.contestoAggiornamenti : contestoReale();
  if (!contesto.termina) contesto.termina = d_.termina;
  aggiornamenti_ = std::make_unique<nucleo::Aggiornamenti>(std::move(contesto));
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

void AvvioApp::allAvvio() {
  auto& difetti = d_.impostazioni.difetti();
  const auto vista = difetti.contiene(kVersioneVista.nome) ? std::optional(difetti.valore(kVersioneVista)) : std::nullopt;
  novitaDaDire_ = nucleo::Novita::daMostrare(vista, versioneApp(), d_.impostazioni.vero("primoAvvioFatto"));
  if (!novitaDaDire_) difetti.imposta(kVersioneVista, versioneApp());
  // Shown at the start without taking the focus from where the user was typing.
  if (primoAvvioNecessario()) apriPrimoAvvio(false);
  aggiornamenti_->automatico = d_.impostazioni.vero("aggiornaDaSola");
  aggiornamenti_->avvia(d_.inQuiete ? d_.inQuiete : [] { return false; }, d_.chiudi);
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

void AvvioApp::completa(ModelloMenu& m) const {
  m.permessoMicrofono = permessi_->microfono.valore() == piattaforma::Permessi::Stato::concesso
                            ? PermessoMicrofono::concesso
                            : PermessoMicrofono::negato;
  m.accessibilita = permessi_->accessibilita.valore();
  m.rigaAggiornamenti = aggiornamenti_->rigaMenu();
  m.titoloControllaAggiornamenti = aggiornamenti_->titoloControlla();
  m.aggiornamentoPronto = aggiornamenti_->prontaDaInstallare();
  m.versioneApp = versioneApp();
}

void AvvioApp::completa(AzioniMenu& a) {
  a.concediPermessi = [this] { apriPrimoAvvio(); };
  a.apriNovita = [this] { apriNovita(); };
  a.controllaAggiornamenti = [this] {
    fondamenta::avvia(
        fondamenta::principale(), [this] { return aggiornamenti_->controllaAdesso(); }, "aggiornamenti.menu");
  };
}

}  // namespace velanto
