#pragma once
// The text of a paste, served only when somebody asks for it; every request is
// noted with its instant and its requestor, so the paste can tell whether the
// target read it after the shortcut.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Contesto/TestoRicco.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"

namespace nucleo {

class Promessa : public piattaforma::FornitoreAppunti {
 public:
  // `tipoTesto` and `tipoHTML`: the clipboard's names of plain text and HTML.
  Promessa(cervello::DaIncollare contenuto, std::string tipoTesto, std::string tipoHTML);

  // A read: noted, then served (the text, the HTML or "" when there is none, empty
  // data for any other type). Called on the clipboard's thread.
  std::string fornisci(const std::string& tipo, const piattaforma::Richiedente& chi) override;
  std::string valore(const std::string& tipo) const override;
  // One of the program's own fields read it (Richiedente::diraSePreso): that
  // read counts once the field has said it took it, and not at all if it did not.
  void esito(const piattaforma::Richiedente& chi, bool preso) override;
  void lettoAltrove(std::uint32_t cliente) override;

  // The instant the paste shortcut is about to be sent; set once.
  void impostaComando(fondamenta::Istante quando);
  // The reads' offsets from the command instant, in the order served: only those
  // of `cliente` when given, all otherwise; empty while there is no command instant.
  // A read whose field has not said yet, or refused it, is none.
  std::vector<fondamenta::Durata> ritardiLetture(std::optional<std::uint32_t> cliente = std::nullopt) const;
  // Every read of `cliente` (of anyone when not given) was refused by its field,
  // and one was: the text is not in the target.
  bool rifiutata(std::optional<std::uint32_t> cliente = std::nullopt) const;

  const cervello::DaIncollare& contenuto() const { return contenuto_; }
  const std::string& tipoTesto() const { return tipoTesto_; }
  const std::string& tipoHTML() const { return tipoHTML_; }

 private:
  struct Lettura {
    fondamenta::Istante quando;
    std::uint32_t cliente;
    enum class Stato { presa, attesa, rifiutata } stato = Stato::presa;
  };
  struct Stato {
    std::optional<fondamenta::Istante> comando;
    std::vector<Lettura> letture;
  };
  cervello::DaIncollare contenuto_;
  std::string tipoTesto_, tipoHTML_;
  fondamenta::Protetto<Stato> stato_;
};

}  // namespace nucleo
