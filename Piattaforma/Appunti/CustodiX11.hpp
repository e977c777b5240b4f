#pragma once
// The program's side of the keepers of the user's clipboard: one started ahead
// that waits for its work, the one aside that photographed the user's items and
// takes the clipboard back with them (and waits aside again at the next paste),
// the hand-over of what the program owns, and the wait for a keeper's taking.
// On the clipboard's thread, over its selection.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/FiloConCiclo.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/Appunti/ProtocolloCustode.hpp"
#include "Piattaforma/Appunti/SelezioneX11.hpp"

namespace piattaforma::appunti_x11 {

class CustodiX11 {
 public:
  // `custode`: the keeper's program and its arguments; empty, no keeper is used.
  CustodiX11(SelezioneX11& selezione, std::vector<std::string> custode);

  bool conCustode() const { return !custode_.empty(); }

  // A keeper waits ahead from the start, so even the first paste hands the
  // user's items over at once.
  void avvia();
  // Lavagna::custodisci and Lavagna::restituisciCustodia.
  std::optional<Custodia> custodisci();
  void restituisciCustodia(std::uint64_t id);
  // What the program owns goes to a keeper, which takes the clipboard from us as
  // of the time we took it.
  void affidaAlCustode();
  // The paste's item for its target's late reads (SelezioneX11::bersaglio), for
  // the keeper that takes the clipboard next: the one aside given the user's
  // items back, or one given what we own. `fineBersaglio`: the user pasted by
  // themselves, their target's reads are theirs from now on.
  void bersaglio(std::uint32_t cliente, std::vector<TipoDati> tipi, fondamenta::Istante fino, std::uint32_t letture,
                 bool anticipa);
  void fineBersaglio();
  // The paste's item for its target as the program's own shortcut goes, and
  // each read of it by the target since: the keeper aside, which still waits
  // for the user's items back, serves it should the program end first.
  void perLaFine(std::uint32_t cliente, std::vector<TipoDati> tipi, fondamenta::Istante fino, std::uint32_t letture,
                 bool anticipa);
  void lettoDalBersaglio(bool anticipa);
  // A keeper just started takes the clipboard from us in a moment: every operation
  // waits for that first.
  void attendiCustode();
  // The keeper aside is told to go, whether it has photographed the clipboard yet or not.
  void congedaRiserva();
  // The keeper waiting ahead ends with its channel, never having held anything.
  void lasciaIlPronto();
  // Told before the server sees the program take the clipboard as of `tempo`.
  void primaDiPrendere(xcb_timestamp_t tempo);
  // Lavagna::quandoCustodiaFinita.
  void quandoFinita(std::function<void(std::uint64_t id, const Custodia&)> f) { finita_ = std::move(f); }
  // Somebody took the clipboard from the program: unless it is the keeper aside
  // taking the user's items back, they are no longer the ones to put back.
  void perso();
  // The program ends in order: the keeper that holds the user's items, or is to
  // take them back, offers them to a clipboard manager and ends when one takes
  // them; any other is let go. Whether there was one.
  bool consegnaAllaFine();

 private:
  // A keeper of ours with the user's items it photographed: the channel to it
  // (-1 once it is gone), what it said it holds, the count of the clipboard it
  // photographed and its window. Told to take the clipboard back, it holds them
  // (or will, once it has read them), and waits aside again when the program
  // takes the clipboard for its next paste.
  struct Riserva {
    int canale = -1;
    Custodia custodia;
    std::int64_t conteggio = 0;
    xcb_window_t finestra = XCB_NONE;
    std::string sentito;  // a word still coming
    bool restituita = false;
    bool perLaFine = false;  // it was given the paste for the program's end (kPerLaFine)
    std::optional<fondamenta::FiloConCiclo::Id> osservato;  // its last word, while it reads on
  };

  std::optional<int> lanciaCustode();
  std::optional<int> custodePronto();
  bool riservaViva();
  // A keeper's last word, read from `canale` into `sentito` as far as it came:
  // what it holds in the end once whole; ended without one, nothing kept.
  // Nothing while it is still coming.
  std::optional<Custodia> ultimaParola(int canale, std::string& sentito, const Custodia& prima);
  // The last word of the keeper aside that reads on, when it has come.
  void ascoltaRiserva();
  void seguiRiserva();
  void finita(std::uint64_t id, const Custodia& c);
  // The keeper given the user's items back holds none: nothing of theirs is
  // to stay on the clipboard, and the program's own paste does not either.
  void lasciaIlNostro();
  std::optional<ParolaFoto> attendiFoto();
  void chiudiRiserva();
  bool diciAllaRiserva(const std::string& messaggio);

  SelezioneX11& sel_;
  fondamenta::FiloConCiclo& filo_;
  std::vector<std::string> custode_;
  std::optional<fondamenta::Istante> custodeAtteso_;
  std::optional<Riserva> riserva_;
  // For the next keeper that takes the clipboard; its time left counted when it is sent.
  std::optional<std::pair<PerBersaglio, fondamenta::Istante>> bersaglio_;
  std::optional<PerBersaglio> prendiBersaglio();
  bool bersaglioDato_ = false;  // the keeper aside was given one
  std::optional<int> affidato_;            // the channel to one given what we own with it
  std::optional<int> pronto_;                             // the channel to a keeper started ahead
  std::optional<fondamenta::FiloConCiclo::Id> prossimo_;  // when the next one starts
  std::function<void(std::uint64_t id, const Custodia&)> finita_;
};

}  // namespace piattaforma::appunti_x11
