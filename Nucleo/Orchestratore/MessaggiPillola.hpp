#pragma once
// The messages the pill shows between dictations (notices, errors, a text to
// recover, a word learned), each for its own time. A notice or a learned word
// asked for while the orchestrator is busy waits until it is idle. Lives on the
// main executor, inside the orchestrator.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Orchestratore/StatoPillola.hpp"

namespace nucleo {

class MessaggiPillola {
 public:
  // `allaScadenza` is called when a message's time runs out and it is gone.
  MessaggiPillola(fondamenta::Durata durataAvviso, fondamenta::Durata durataImparato,
                  std::function<fondamenta::Istante()> adesso, std::function<void()> allaScadenza);

  const std::optional<StatoPillola>& messaggio() const { return messaggio_; }
  // Shows a message at once, for the time its kind lasts.
  void mostra(StatoPillola stato);
  void cancella();

  // Kept until mostraInAttesa, which the orchestrator calls when it is idle.
  void avvisa(std::string testo, std::function<void()> azione);
  // A notice that waits for its turn instead: after what is shown and after a
  // notice asked for with avvisa (a step of a progress), never replaced by them.
  void avvisaDopo(std::string testo);
  void annunciaImparato(std::string testo);
  void mostraInAttesa();

  // Drops a learned word still waiting; one already shown becomes the notice
  // `testo`, and then the answer is true.
  bool annullaImparato(std::string testo);
  // The action of the notice to touch now shown, which closes; empty when none is.
  std::function<void()> prendiTocco();
  // The text to recover now shown, if any.
  const StatoPillola::Recupero* recupero() const;
  // Closes the text to recover; false when none is shown.
  bool chiudiRecupero();
  // Stops a recovery's or a learned word's time while the pointer is over it.
  void pausa(bool pausa);

  // Whether `stato` differs from what the pill shows; it is then taken as shown.
  bool daMostrare(const std::optional<StatoPillola>& stato);

 private:
  void programmaScadenza(fondamenta::Durata d);
  // How long a notice of this text stays.
  fondamenta::Durata durataLettura(const std::string& testo) const;

  fondamenta::Durata durataAvviso_;
  fondamenta::Durata durataImparato_;
  std::function<fondamenta::Istante()> adesso_;
  std::function<void()> allaScadenza_;
  // The expiry task holds this weakly: once the messages are gone it does nothing.
  std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);

  std::optional<StatoPillola> messaggio_;
  fondamenta::Maniglia<> compitoMessaggio_;
  std::optional<fondamenta::Istante> scadenzaMessaggio_;
  std::optional<fondamenta::Durata> restoMessaggio_;
  std::optional<std::string> imparatoInAttesa_;
  std::optional<std::string> avvisoInAttesa_;
  std::deque<std::string> avvisiInCoda_;
  std::function<void()> toccoInAttesa_;
  std::function<void()> toccoMostrato_;
  std::optional<StatoPillola> pillolaMostrata_;
};

}  // namespace nucleo
