/*
 * Holds one pill state as a variant whose alternatives carry just the data their case needs. The
 * orchestrator builds a state straight from an alternative, and a pill reads it back by asking for
 * the type.
 */
#pragma once
// What the orchestrator asks the floating pill to show. Two states are equal when
// they are the same case with equal payloads (durations compared exactly).
#include <string>
#include <type_traits>
#include <variant>

#include "Cervello/Formattazione/ModoDettatura.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

namespace nucleo {

struct StatoPillola {
  struct Ascolto {
    bool maniLibere = false;
    cervello::ModoDettatura modo = cervello::ModoDettatura::normale;
    bool operator==(const Ascolto&) const = default;
  };
  // Same shape as Avviso and DaToccare, so the type alone tells them apart: an Errore and an
  // Avviso with equal text are different states.
  struct Errore {
    std::string testo;
    bool operator==(const Errore&) const = default;
  };
  struct Avviso {
    std::string testo;
    bool operator==(const Avviso&) const = default;
  };
  struct DaToccare {
    std::string testo;
    bool operator==(const DaToccare&) const = default;
  };
  struct Recupero {
    std::string testo;
    fondamenta::Durata durata{};
    bool operator==(const Recupero&) const = default;
  };
  struct Imparato {
    std::string testo;
    fondamenta::Durata durata{};
    bool operator==(const Imparato&) const = default;
  };
  struct Elabora {
    bool operator==(const Elabora&) const = default;
  };
  struct ScrivePrompt {
    bool operator==(const ScrivePrompt&) const = default;
  };
  struct Proposta {
    bool operator==(const Proposta&) const = default;
  };

  using Valore = std::variant<Ascolto, Errore, Avviso, DaToccare, Recupero, Imparato, Elabora, ScrivePrompt, Proposta>;
  Valore valore;

  // Converts implicitly from an alternative. The constraint leaves out StatoPillola itself, which
  // would otherwise let this template win over the copy constructor for a non-const state.
  template <class T>
  requires(!std::is_same_v<std::decay_t<T>, StatoPillola> && std::is_constructible_v<Valore, T>) StatoPillola(T&& v)
      : valore(std::forward<T>(v)) {}

  template <class T>
  bool e() const {
    return std::holds_alternative<T>(valore);
  }
  // Null when another case is held; the pointer refers into this state and must not outlive it or
  // a change of case.
  template <class T>
  const T* come() const {
    return std::get_if<T>(&valore);
  }

  bool operator==(const StatoPillola&) const = default;
};

}  // namespace nucleo
