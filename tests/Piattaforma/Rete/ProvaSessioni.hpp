#pragma once
// The fixture of the session tests: a real loop, a session, no proxy variables,
// and the transport failure a task ends with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Piattaforma/Rete/Sessione.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

namespace prova_rete {

struct ConSessione : ::testing::Test {
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(v);
  }
  template <class T>
  piattaforma::ErroreRete::Tipo tipoFallimento(const fondamenta::Maniglia<T>& m) {
    try {
      ciclo.completa(m);
    } catch (const piattaforma::ErroreRete& e) {
      return e.tipo();
    }
    ADD_FAILURE() << "la richiesta doveva fallire";
    return piattaforma::ErroreRete::Tipo::altro;
  }

  // Cancels the task from the loop once `pronto` holds (bounded wait).
  template <class T>
  void annullaQuando(const fondamenta::Maniglia<T>& m, std::function<bool()> pronto) {
    fondamenta::avvia(fondamenta::principale(), [m, pronto]() -> fondamenta::Compito<> {
      for (int i = 0; i < 2000 && !pronto(); ++i) {
        auto pausa = fondamenta::dormi(std::chrono::milliseconds(5));
        co_await std::move(pausa);
      }
      m.annulla();
    });
  }

  CicloReale ciclo;
  std::shared_ptr<piattaforma::Sessione> sessione = piattaforma::creaSessione();
};

}  // namespace prova_rete
