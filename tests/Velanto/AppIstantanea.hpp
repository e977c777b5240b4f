#pragma once
// The application's own composition for runs in the test's process: the
// composition root's engines and the app state, with no speech service to install
// or start and a stand-in speech engine that says the same sentence at once,
// whatever was said, behind the same silence filter as the app's engines.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Nucleo/Motori/MotoreFiltrato.hpp"
#include "Nucleo/Motori/MotoreVoce.hpp"
#include "Velanto/App/Componenti.hpp"
#include "Velanto/App/StatoApp.hpp"

namespace prova_app {

class MotoreIstantaneo : public nucleo::MotoreTrascrizione {
 public:
  explicit MotoreIstantaneo(std::string testo) : testo_(std::move(testo)) {}
  std::string nome() const override { return "istantaneo"; }
  fondamenta::Compito<void> prepara() override { co_return; }
  fondamenta::Compito<nucleo::Trascrizione> trascrivi(std::vector<float>,
                                                      std::vector<cervello::VoceGlossario>) override {
    nucleo::Trascrizione t;
    t.testo = testo_;
    co_return t;
  }

 private:
  std::string testo_;
};

// The app state over the engines Componenti::crea builds; the stand-in says `testo`.
// `radice`: a folder of the run's own, where no speech service is found.
inline std::shared_ptr<velanto::StatoApp> statoIstantaneo(QQmlEngine& motore, fondamenta::Difetti& difetti,
                                                          const std::filesystem::path& radice, std::string testo) {
  velanto::Componenti::Opzioni opzioni;
  opzioni.risorseVoce = radice / "senza-servizio";
  opzioni.riservaDiSistema = false;
  auto c = velanto::Componenti::crea(motore, opzioni);
  c.trascrizione = std::make_shared<nucleo::MotoreFiltrato>(std::make_shared<MotoreIstantaneo>(std::move(testo)), true);
  return velanto::StatoApp::crea(std::move(c), difetti,
                                 velanto::StatoApp::Cartelle{fondamenta::Percorsi::datiApplicazione()},
                                 velanto::StatoApp::Desktop{});
}

}  // namespace prova_app
