#pragma once
// The dictation key's state machine: hold, tap, double tap, hands-free, Space,
// Escape and another key, with two time thresholds. A plain value: no clock, no
// input or output; the caller passes each input with its time in seconds.
#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/Formattazione/ModoDettatura.hpp"

namespace nucleo {

struct IngressoTasto {
  enum class Tipo : std::uint8_t { modo, giu, su, spazio, esc, altro, reimposta };
  Tipo tipo = Tipo::giu;
  cervello::ModoDettatura modalita = cervello::ModoDettatura::normale;  // only for `modo`

  static IngressoTasto modo(cervello::ModoDettatura m) { return {Tipo::modo, m}; }
  static IngressoTasto giu() { return {Tipo::giu}; }
  static IngressoTasto su() { return {Tipo::su}; }
  static IngressoTasto spazio() { return {Tipo::spazio}; }
  static IngressoTasto esc() { return {Tipo::esc}; }
  static IngressoTasto altro() { return {Tipo::altro}; }
  static IngressoTasto reimposta() { return {Tipo::reimposta}; }
  bool operator==(const IngressoTasto& o) const {
    return tipo == o.tipo && (tipo != Tipo::modo || modalita == o.modalita);
  }
};

struct AzioneTasto {
  enum class Tipo : std::uint8_t { modo, avvia, maniLibere, ferma, annulla, scarta };
  Tipo tipo = Tipo::avvia;
  cervello::ModoDettatura modalita = cervello::ModoDettatura::normale;  // only for `modo`

  static AzioneTasto modo(cervello::ModoDettatura m) { return {Tipo::modo, m}; }
  static AzioneTasto avvia() { return {Tipo::avvia}; }
  static AzioneTasto maniLibere() { return {Tipo::maniLibere}; }
  static AzioneTasto ferma() { return {Tipo::ferma}; }
  static AzioneTasto annulla() { return {Tipo::annulla}; }
  static AzioneTasto scarta() { return {Tipo::scarta}; }
  bool operator==(const AzioneTasto& o) const {
    return tipo == o.tipo && (tipo != Tipo::modo || modalita == o.modalita);
  }
};

struct ProcessoreTasto {
  struct Soglie {
    double tocco = 0.2;        // released sooner: a tap; at or after: a hold
    double doppioTocco = 0.5;  // a press sooner than this after a tap's release: a double tap
    static Soglie predefinite() { return {}; }
    bool operator==(const Soglie&) const = default;
  };
  struct Stato {
    enum class Caso : std::uint8_t { tenuto, maniLibere, riposo };
    Caso caso = Caso::riposo;
    double dal = 0;             // tenuto, maniLibere
    bool secondoTocco = false;  // tenuto
    static Stato tenuto(double dal, bool secondo) { return {Caso::tenuto, dal, secondo}; }
    static Stato maniLibere(double dal) { return {Caso::maniLibere, dal, false}; }
    static Stato riposo() { return {}; }
    bool operator==(const Stato& o) const {
      if (caso != o.caso) return false;
      if (caso == Caso::riposo) return true;
      return dal == o.dal && (caso != Caso::tenuto || secondoTocco == o.secondoTocco);
    }
  };
  struct Esito {
    std::optional<AzioneTasto> azione;
    bool mangia = false;
    bool operator==(const Esito&) const = default;
  };

  Soglie soglie;
  Stato stato;
  bool premuto = false;
  bool sporco = false;
  std::optional<double> ultimoTocco;
  bool gestoNostro = false;

  bool attivo() const { return stato.caso != Stato::Caso::riposo; }
  bool inManiLibere() const { return stato.caso == Stato::Caso::maniLibere; }

  Esito gestisci(IngressoTasto ingresso, double tempo);

 private:
  void aRiposo() {
    stato = Stato::riposo();
    ultimoTocco.reset();
  }
};

void to_json(nlohmann::json&, const ProcessoreTasto::Soglie&);
void from_json(const nlohmann::json&, ProcessoreTasto::Soglie&);

}  // namespace nucleo
