#pragma once
// A clipboard in memory: one owner at a time, reads of a promise made by the test
// as a requestor of a chosen client, writes counted; a keeper of its own when
// `conCustode` (what it photographed, put back when asked), types that repeat
// others under `ripetuti`. Its calls run on a queue of their own, as the real
// clipboard's run on its thread.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"

namespace nucleo::prova {

class LavagnaMemoria : public piattaforma::Lavagna {
 public:
  struct Elemento {
    std::vector<piattaforma::TipoDati> fissi;
    std::vector<std::string> promessi;
    std::shared_ptr<piattaforma::FornitoreAppunti> fornitore;
  };

  fondamenta::Esecutore& esecutore() override { return coda_; }

  piattaforma::ElencoTipi tipi() override {
    qui();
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
  piattaforma::LetturaAppunti leggi(std::size_t i, const std::string& tipo, std::size_t massimo,
                                    std::optional<fondamenta::Istante> entro = std::nullopt,
                                    std::uint32_t = 0) override {
    qui();
    if (entro) scadenze.push_back(*entro);
    return leggiQui(i, tipo, massimo);
  }
  piattaforma::LetturaAppunti leggiQui(std::size_t i, const std::string& tipo, std::size_t massimo) {
    using E = piattaforma::LetturaAppunti::Esito;
    ++letture;
    if (i >= elementi.size()) return {};
    for (const auto& t : senzaRisposta)
      if (t == tipo) return {E::nonRisponde, {}};
    std::optional<std::string> d;
    for (const auto& f : elementi[i].fissi)
      if (f.tipo == tipo) d = f.di.empty() ? f.dati : *dati(f.di);
    for (const auto& p : elementi[i].promessi)
      if (p == tipo) d = elementi[i].fornitore->valore(tipo);
    if (!d) return {};
    if (d->size() > massimo) return {E::oltreTetto, {}};
    return {E::letto, *d};
  }
  std::optional<std::string> tipoRipetuto(const std::string& tipo, const std::vector<std::string>& t) const override {
    auto r = ripetuti.find(tipo);
    if (r == ripetuti.end() || std::find(t.begin(), t.end(), r->second) == t.end()) return std::nullopt;
    return r->second;
  }
  std::int64_t conteggio() override {
    qui();
    return conteggio_;
  }
  bool conteggioFedele() override { return fedele; }
  std::int64_t scrivi(const std::vector<std::vector<piattaforma::TipoDati>>& e, bool dellUtente = true) override {
    qui();
    bersaglio.reset();
    if (!dellUtente) ++riscritture;
    elementi.clear();
    for (const auto& tipi : e) elementi.push_back({tipi, {}, nullptr});
    ++scritture;
    return ++conteggio_;
  }
  std::int64_t scriviPromessa(const std::vector<std::string>& promessi,
                              std::shared_ptr<piattaforma::FornitoreAppunti> fornitore,
                              const std::vector<piattaforma::TipoDati>& fissi) override {
    qui();
    bersaglio.reset();
    incollatoDallUtente = false;
    elementi = {{fissi, promessi, std::move(fornitore)}};
    ++scritture;
    return ++conteggio_;
  }
  // The user's items back: a paste kept for its target stays so.
  std::int64_t restituisci(const std::vector<std::vector<piattaforma::TipoDati>>& e) override {
    auto b = std::move(bersaglio);
    auto r = scrivi(e);
    bersaglio = std::move(b);
    return r;
  }
  void serbaPerBersaglio(std::uint32_t cliente, const std::vector<std::string>& promessi,
                         std::shared_ptr<piattaforma::FornitoreAppunti> fornitore,
                         const std::vector<piattaforma::TipoDati>& fissi, fondamenta::Istante fino) override {
    qui();
    if (incollatoDallUtente) return;
    bersaglio = Serbato{cliente, {fissi, promessi, std::move(fornitore)}, fino};
  }
  void incollaInviato(fondamenta::Istante, fondamenta::Istante fino, std::optional<std::uint32_t>,
                      fondamenta::Durata, std::function<void()> r) override {
    incollatoDallUtente = false;
    ascoltoFino = fino;
    ripristino = std::move(r);
  }
  bool incolloTrattenuto() override { return trattenuto; }
  std::optional<piattaforma::Custodia> custodisci() override {
    qui();
    if (!conCustode) return std::nullopt;
    ++fotografie;
    if (custodita && custodita->conteggio == conteggio_) return custodita->custodia;
    custodita.reset();
    if (elementi.empty()) return piattaforma::Custodia{};
    Custodita c;
    c.conteggio = conteggio_;
    c.custodia.id = ++ultimaCustodia;
    for (const auto& e : elementi) {
      std::vector<piattaforma::TipoDati> t = e.fissi;
      for (const auto& p : e.promessi) t.push_back({p, e.fornitore->valore(p), {}});
      for (const auto& d : t) c.custodia.byte += static_cast<std::int64_t>(d.dati.size());
      c.elementi.push_back(std::move(t));
    }
    c.custodia.troppoGrande = troppoPerIlCustode;
    c.custodia.completa = !troppoPerIlCustode;
    custodita = c;
    return c.custodia;
  }
  void restituisciCustodia(std::uint64_t id) override {
    qui();
    restituite.push_back(id);
    if (!custodita || custodita->custodia.id != id) return;
    // As the platform's keeper, it stays the copy's keeper through later pastes.
    scrivi(custodita->elementi);
    custodita->conteggio = conteggio_;
  }
  void quandoCustodiaFinita(std::function<void(std::uint64_t id, const piattaforma::Custodia&)> f) override {
    finita = std::move(f);
  }
  std::optional<std::string> testo(std::uint32_t perFinestra = 0,
                                   std::size_t massimo = piattaforma::kTestoMassimo) override {
    auto l = leggiTesto(perFinestra, massimo);
    if (l.esito != piattaforma::LetturaAppunti::Esito::letto) return std::nullopt;
    return l.dati;
  }
  // A read of the program's own window: the promise it gets waits for that
  // window's word (esitoLettura), as on the real clipboard.
  piattaforma::LetturaAppunti leggiTesto(std::uint32_t perFinestra, std::size_t massimo) override {
    using E = piattaforma::LetturaAppunti::Esito;
    qui();
    richiesti.push_back(massimo);
    // A test's guard: a read that asks for more is answered at once as too long.
    if (massimo > tettoProva) return {E::oltreTetto, {}};
    if (perFinestra && promessa()) {
      const Elemento* e = servito(perFinestra);
      piattaforma::LetturaAppunti r;
      if (!e) return r;
      std::optional<std::string> t;
      if (e->fornitore) {
        t = e->fornitore->fornisci(tipoTesto(), {perFinestra * 16 + 1, perFinestra, true});
        attesi[perFinestra] = e->fornitore;
        r.delProgramma = true;
      } else {
        for (const auto& f : e->fissi)
          if (f.tipo == tipoTesto()) t = f.dati;
      }
      if (!t) return r;
      if (t->size() > massimo) {
        r.esito = E::oltreTetto;
        return r;
      }
      r.esito = E::letto;
      r.dati = std::move(*t);
      return r;
    }
    return leggiQui(0, tipoTesto(), massimo);
  }
  void esitoLettura(std::uint32_t perFinestra, bool preso) override {
    qui();
    const auto a = attesi.find(perFinestra);
    if (a == attesi.end()) return;
    const auto f = a->second;
    attesi.erase(a);
    f->esito({perFinestra * 16 + 1, perFinestra, true}, preso);
    esiti.push_back(preso);
  }
  std::optional<std::string> testoSelezione() override {
    qui();
    return primaria;
  }
  bool leggibile() override { return leggibile_; }
  std::string tipoTesto() const override { return "UTF8_STRING"; }
  std::string tipoHTML() const override { return "text/html"; }
  std::vector<piattaforma::TipoDati> marcatoriSistema() const override { return {{"x-hint", "secret"}}; }

  // The primary selection's text, which a middle click pastes.
  std::optional<std::string> primaria;

  // Another application takes the clipboard.
  void copiaUtente(std::vector<piattaforma::TipoDati> tipi) {
    elementi = {{std::move(tipi), {}, nullptr}};
    ++conteggio_;
  }
  // A requestor of `cliente` asks for `tipo`: the promise's data, the user's
  // (a fixed type's), or nothing. The paste kept for its target serves that
  // client until its time.
  std::optional<std::string> richiesta(std::uint32_t cliente, const std::string& tipo = "UTF8_STRING") {
    const Elemento* e = servito(cliente);
    if (!e) return std::nullopt;
    if (e->fornitore) return e->fornitore->fornisci(tipo, {cliente * 16 + 1, cliente});
    for (const auto& t : e->fissi)
      if (t.tipo == tipo) return t.dati;
    return std::nullopt;
  }
  // The user sends a paste shortcut of their own: heard from the program's own
  // shortcut on, it ends the paste kept for its target, or keeps it from being kept.
  void incollaUtente() {
    bersaglio.reset();
    if (fondamenta::orologio().adesso() < ascoltoFino) incollatoDallUtente = true;
  }
  // The item's data of a type, whatever serves it.
  std::optional<std::string> dati(const std::string& tipo) {
    auto l = leggiQui(0, tipo, SIZE_MAX);
    --letture;
    if (l.esito != piattaforma::LetturaAppunti::Esito::letto) return std::nullopt;
    return l.dati;
  }
  bool promessa() const { return !elementi.empty() && elementi[0].fornitore != nullptr; }
  // What a requestor of `cliente` is served now.
  const Elemento* servito(std::uint32_t cliente) const {
    if (bersaglio && bersaglio->cliente == cliente && fondamenta::orologio().adesso() < bersaglio->fino)
      return &bersaglio->elemento;
    return elementi.empty() ? nullptr : &elementi[0];
  }

  std::vector<Elemento> elementi;
  // The paste kept for its target's late reads.
  struct Serbato {
    std::uint32_t cliente;
    Elemento elemento;
    fondamenta::Istante fino;
  };
  std::optional<Serbato> bersaglio;
  // Until when the user's own paste keys are heard, and whether one came.
  fondamenta::Istante ascoltoFino{};
  bool incollatoDallUtente = false;
  // The paste's restore as given with its shortcut, and a key of the user's held.
  std::function<void()> ripristino;
  bool trattenuto = false;
  std::int64_t conteggio_ = 100;
  bool leggibile_ = true;
  bool muto = false;
  std::vector<std::string> senzaRisposta;
  int scritture = 0;
  // Writes of the program's own paste again (not a copy of the user's).
  int riscritture = 0;
  int letture = 0;
  // What each read of the clipboard's text asked for at most, and the most it
  // is served for (beyond, too long: a bound gone fails a test in moments
  // rather than pasting megabytes).
  std::vector<std::size_t> richiesti;
  std::size_t tettoProva = SIZE_MAX;
  // The promise last read by each of the program's windows, until its word;
  // and the words given, in order.
  std::map<std::uint32_t, std::shared_ptr<piattaforma::FornitoreAppunti>> attesi;
  std::vector<bool> esiti;
  // Calls made off the clipboard's own queue.
  int altrove = 0;
  std::vector<fondamenta::Istante> scadenze;
  std::map<std::string, std::string> ripetuti;
  bool fedele = true;
  bool conCustode = false;
  bool troppoPerIlCustode = false;
  int fotografie = 0;
  std::uint64_t ultimaCustodia = 0;
  std::vector<std::uint64_t> restituite;
  // What the keeper holds: the items it photographed, at which count.
  struct Custodita {
    piattaforma::Custodia custodia;
    std::int64_t conteggio = 0;
    std::vector<std::vector<piattaforma::TipoDati>> elementi;
  };
  std::optional<Custodita> custodita;
  // A keeper's last word, as the real clipboard tells it.
  std::function<void(std::uint64_t id, const piattaforma::Custodia&)> finita;

 private:
  void qui() {
    if (!coda_.corrente()) ++altrove;
  }
  fondamenta::Seriale coda_{"prova.appunti"};
};

}  // namespace nucleo::prova
