#pragma once
// The app state's bench with the meetings as the application composes them
// (the start-up calling creaRiunioni): the archive and the user's files under the
// test's folder, the speaker models' hub out of reach, the floating panels on a
// QML engine of their own, and a microphone a meeting can record from.
#include <QQmlEngine>

#include <cstdlib>

#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/Riunioni/CreaRiunioni.hpp"
#include "Velanto/Riunioni/PannelliRiunioni.hpp"
#include "Velanto/StatoApp/BancoStato.hpp"

namespace prova_stato {

struct BancoRiunioni : BancoStato {
  std::unique_ptr<QQmlEngine> motore;
  std::shared_ptr<velanto::PannelliRiunioni> pannelli;

  void componiRiunioni() {
    prova_app::applicazione("offscreen");
    ::setenv("XDG_DATA_HOME", (*cartella / "xdg").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (*cartella / "config").c_str(), 1);
    // The launch's check of speaker recognition finds the hub switched off: the
    // speakers are said to be out of reach until a later preparation has them.
    sonetrakit::ModelHub::setOfflineMode(true);
    motore = std::make_unique<QQmlEngine>();
    velanto::preparaMotore(*motore);
    pannelli = std::make_shared<velanto::PannelliRiunioni>(*motore);
    riunioni = [this](velanto::StatoApp& s) { return velanto::creaRiunioni(s, difetti, pannelli); };
    audio->elenco = {piattaforma::Sorgente{1, "mic-prova", "Microfono di prova", 0, 1, 48000}};
    audio->predefinito = 1;
  }
  ~BancoRiunioni() override {
    amb.eseguiFinoAQuiete();
    sottoscrizioni.clear();
    stato.reset();
    amb.eseguiFinoAQuiete();
    pannelli.reset();
    motore.reset();
    sonetrakit::ModelHub::setOfflineMode(false);
  }

  nucleo::RiunioniApp& app() { return *stato->riunioni(); }
};

}  // namespace prova_stato
