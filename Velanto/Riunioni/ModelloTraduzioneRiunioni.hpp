#pragma once
// The live-translation window's model over the running meetings controller: the
// meetings, the one recording and its grey phrases come from the controller;
// the translator's operations are hooks the translator's owner fills in. With
// no translator hooked the window says what is missing.
#include <functional>
#include <memory>

#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/Riunioni/ModelloTraduzione.hpp"

namespace velanto {

class ModelloTraduzioneRiunioni : public ModelloTraduzione {
 public:
  struct Agganci {
    std::function<bool()> disponibile;
    std::function<std::optional<std::string>()> erroreTraduzione;
    std::function<std::optional<std::string>(const fondamenta::Uuid&)> linkDalVivo;
    std::function<int(const fondamenta::Uuid&)> spettatori;
    std::function<bool()> interfacciaInglese;
    std::function<void(const fondamenta::Uuid&)> creaLinkDalVivo, copiaLinkDalVivo, spegniLinkDalVivo, spegniTraduzione,
        apriTraduzione;
    std::function<void(const fondamenta::Uuid&, std::optional<std::string>)> impostaLinguaCanale;
    std::function<void(const fondamenta::Uuid&, std::vector<std::string>)> impostaTraduzione;
  };

  ModelloTraduzioneRiunioni(std::weak_ptr<nucleo::RiunioniApp> riunioni, Agganci agganci);

  bool disponibile() const override;
  std::optional<cervello::Riunione> riunione(const fondamenta::Uuid& id) const override;
  std::optional<fondamenta::Uuid> registrando() const override;
  std::optional<std::string> erroreTraduzione() const override;
  std::optional<std::string> linkDalVivo(const fondamenta::Uuid& id) const override;
  int spettatori(const fondamenta::Uuid& id) const override;
  std::vector<Frase> provvisorieDaMostrare(const fondamenta::Uuid& id) const override;
  bool interfacciaInglese() const override;
  void creaLinkDalVivo(const fondamenta::Uuid& id) override;
  void copiaLinkDalVivo(const fondamenta::Uuid& id) override;
  void spegniLinkDalVivo(const fondamenta::Uuid& id) override;
  void spegniTraduzione(const fondamenta::Uuid& id) override;
  void apriTraduzione(const fondamenta::Uuid& id) override;
  void impostaLinguaCanale(const fondamenta::Uuid& id, std::optional<std::string> lingua) override;
  void impostaTraduzione(const fondamenta::Uuid& id, std::vector<std::string> colonne) override;

 private:
  std::weak_ptr<nucleo::RiunioniApp> riunioni_;
  Agganci a_;
  fondamenta::Sottoscrizione osserva_;
};

}  // namespace velanto
