#pragma once
// The race of formatters for one request: engine 0 starts at once, engine 1
// after `attesaRiserva` (or as soon as an earlier one is refused), every output
// is verified as it arrives, the first accepted one wins, and `tetto` ends the
// race whatever still runs. Three kinds of event (an engine's answer, a timer,
// the awaiting task's cancellation) decide under one lock and act after it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Formattazione/EsitoCatena.hpp"
#include "Cervello/Formattazione/Formattatore.hpp"
#include "Cervello/Formattazione/PassiCatena.hpp"
#include "Cervello/Formattazione/RichiestaFormattazione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

namespace nucleo {

class Corsa : public std::enable_shared_from_this<Corsa> {
 public:
  using Verdetto = cervello::PassiCatena::Verdetto;
  using Verifica = std::function<Verdetto(const std::string& uscita)>;

  struct Arrivo {
    double finito = 0;  // seconds from the start, before verification
    Verdetto verdetto;
    std::optional<std::string> uscita;
  };

  struct Esito {
    std::optional<std::size_t> vincitore;
    std::optional<std::string> testo;
    std::optional<std::string> uscita;
    std::optional<cervello::Ripiego> ripiego;
    std::vector<cervello::EsitoCatena::Tentativo> tentativi;
    double secondi = 0;
    double secondiVerifica = 0;
  };

  // Never fails; cancelling the awaiting task closes the race ("annullata").
  static fondamenta::Compito<Esito> corri(std::vector<std::shared_ptr<cervello::Formattatore>> motori,
                                          cervello::RichiestaFormattazione richiesta, fondamenta::Durata attesaRiserva,
                                          fondamenta::Durata tetto, Verifica verifica);

  Corsa(std::vector<std::shared_ptr<cervello::Formattatore>> motori, cervello::RichiestaFormattazione richiesta,
        Verifica verifica);

  void avvia(std::size_t i);
  void arriva(std::size_t i, Arrivo a);
  void chiudiSenzaVincitore(cervello::Ripiego ripiego, const std::string& esitoMancante);
  void annulla();
  void tieni(fondamenta::ManigliaQualsiasi m);

 private:
  struct Stato {
    std::optional<fondamenta::Continuazione<Esito>> continuazione;
    std::optional<Esito> esito;
    std::vector<std::optional<double>> partenze;
    std::vector<std::optional<Arrivo>> arrivi;
    std::vector<fondamenta::ManigliaQualsiasi> compiti;
  };
  struct Seguito {
    enum class Caso { niente, avvia, chiusa };
    Caso caso = Caso::niente;
    std::size_t indice = 0;
    std::optional<fondamenta::Continuazione<Esito>> continuazione;
    std::vector<fondamenta::ManigliaQualsiasi> compiti;
    std::optional<Esito> esito;
  };

  static fondamenta::Compito<Esito> esegui(std::shared_ptr<Corsa> c, fondamenta::Durata attesaRiserva,
                                           fondamenta::Durata tetto);
  double secondi() const;
  // Under the lock: closes the race and returns the decision to carry out.
  Seguito chiudi(Stato& s, Esito e, double quando, const std::string& esitoMancante);
  void esegui(Seguito s);

  std::vector<std::shared_ptr<cervello::Formattatore>> motori_;
  std::vector<std::string> nomi_;
  cervello::RichiestaFormattazione richiesta_;
  Verifica verifica_;
  fondamenta::Istante inizio_;
  fondamenta::Protetto<Stato> stato_;
};

}  // namespace nucleo
