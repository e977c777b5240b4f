#pragma once
// What the live-translation window reads of the meetings and asks of the
// translator's controller. The operations carry the controller's names; an
// application without a translator answers `disponibile` false and the window
// says what is missing.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Uuid.hpp"

namespace velanto {

class ModelloTraduzione {
 public:
  // A phrase still being said.
  struct Frase {
    cervello::Canale canale = cervello::Canale::io;
    double da = 0;
    std::string testo;
    std::optional<std::string> lingua;
  };
  virtual ~ModelloTraduzione() = default;

  virtual bool disponibile() const = 0;
  virtual std::optional<cervello::Riunione> riunione(const fondamenta::Uuid& id) const = 0;
  virtual std::optional<fondamenta::Uuid> registrando() const = 0;
  virtual std::optional<std::string> erroreTraduzione() const = 0;
  virtual std::optional<std::string> linkDalVivo(const fondamenta::Uuid& id) const = 0;
  virtual int spettatori(const fondamenta::Uuid& id) const = 0;
  virtual std::vector<Frase> provvisorieDaMostrare(const fondamenta::Uuid& id) const = 0;
  virtual bool interfacciaInglese() const { return false; }

  virtual void creaLinkDalVivo(const fondamenta::Uuid& id) = 0;
  virtual void copiaLinkDalVivo(const fondamenta::Uuid& id) = 0;
  virtual void spegniLinkDalVivo(const fondamenta::Uuid& id) = 0;
  virtual void spegniTraduzione(const fondamenta::Uuid& id) = 0;
  virtual void apriTraduzione(const fondamenta::Uuid& id) = 0;
  virtual void impostaLinguaCanale(const fondamenta::Uuid& id, std::optional<std::string> lingua) = 0;
  virtual void impostaTraduzione(const fondamenta::Uuid& id, std::vector<std::string> colonne) = 0;

  // Called after any change of what the window shows.
  std::function<void()> cambiato;
};

}  // namespace velanto
