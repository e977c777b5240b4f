#pragma once
// A clipboard in memory: one owner at a time, reads of a promise made by the test
// as a requestor of a chosen client, writes counted.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Piattaforma/Appunti/Lavagna.hpp"

namespace nucleo::prova {

class LavagnaMemoria : public piattaforma::Lavagna {
 public:
  struct Elemento {
    std::vector<piattaforma::TipoDati> fissi;
    std::vector<std::string> promessi;
    std::shared_ptr<piattaforma::FornitoreAppunti> fornitore;
  };

  piattaforma::ElencoTipi tipi() override {
    piattaforma::ElencoTipi r;
    r.completo = !muto;
    if (muto) return r;
    for (const auto& e : elementi) {
      std::vector<std::string> t = e.promessi;
      for (const auto& f : e.fissi) t.push_back(f.tipo);
      r.elementi.push_back(std::move(t));
    }
    return r;
  }
  piattaforma::LetturaAppunti leggi(std::size_t i, const std::string& tipo, std::size_t massimo) override {
    using E = piattaforma::LetturaAppunti::Esito;
    ++letture;
    if (i >= elementi.size()) return {};
    for (const auto& t : senzaRisposta)
      if (t == tipo) return {E::nonRisponde, {}};
    std::optional<std::string> d;
    for (const auto& f : elementi[i].fissi)
      if (f.tipo == tipo) d = f.dati;
    for (const auto& p : elementi[i].promessi)
      if (p == tipo) d = elementi[i].fornitore->valore(tipo);
    if (!d) return {};
    if (d->size() > massimo) return {E::oltreTetto, {}};
    return {E::letto, *d};
  }
  std::int64_t conteggio() override { return conteggio_; }
  std::int64_t scrivi(const std::vector<std::vector<piattaforma::TipoDati>>& e) override {
    elementi.clear();
    for (const auto& tipi : e) elementi.push_back({tipi, {}, nullptr});
    ++scritture;
    return ++conteggio_;
  }
  std::int64_t scriviPromessa(const std::vector<std::string>& promessi,
                              std::shared_ptr<piattaforma::FornitoreAppunti> fornitore,
                              const std::vector<piattaforma::TipoDati>& fissi) override {
    elementi = {{fissi, promessi, std::move(fornitore)}};
    ++scritture;
    return ++conteggio_;
  }
  // The clipboard's items handed over to be kept safe, in order.
  void preserva(const std::vector<std::vector<piattaforma::TipoDati>>& e) override { preservati.push_back(e); }
  std::optional<std::string> testo() override {
    auto l = leggi(0, tipoTesto(), SIZE_MAX);
    if (l.esito != piattaforma::LetturaAppunti::Esito::letto) return std::nullopt;
    return l.dati;
  }
  bool leggibile() override { return leggibile_; }
  std::string tipoTesto() const override { return "UTF8_STRING"; }
  std::string tipoHTML() const override { return "text/html"; }
  std::vector<piattaforma::TipoDati> marcatoriSistema() const override { return {{"x-hint", "secret"}}; }

  // Another application takes the clipboard.
  void copiaUtente(std::vector<piattaforma::TipoDati> tipi) {
    elementi = {{std::move(tipi), {}, nullptr}};
    ++conteggio_;
  }
  // A requestor of `cliente` asks for `tipo`; nothing when the item is not a promise.
  std::optional<std::string> richiesta(std::uint32_t cliente, const std::string& tipo = "UTF8_STRING") {
    if (elementi.empty() || !elementi[0].fornitore) return std::nullopt;
    return elementi[0].fornitore->fornisci(tipo, {cliente * 16 + 1, cliente});
  }
  // The item's data of a type, whatever serves it.
  std::optional<std::string> dati(const std::string& tipo) {
    auto l = leggi(0, tipo, SIZE_MAX);
    --letture;
    if (l.esito != piattaforma::LetturaAppunti::Esito::letto) return std::nullopt;
    return l.dati;
  }
  bool promessa() const { return !elementi.empty() && elementi[0].fornitore != nullptr; }

  std::vector<Elemento> elementi;
  std::int64_t conteggio_ = 100;
  bool leggibile_ = true;
  bool muto = false;
  std::vector<std::string> senzaRisposta;
  int scritture = 0;
  int letture = 0;
  std::vector<std::vector<std::vector<piattaforma::TipoDati>>> preservati;
};

}  // namespace nucleo::prova
