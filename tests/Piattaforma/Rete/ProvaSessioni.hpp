#pragma once
// The fixture of the session tests: a real loop, a session, no proxy variables,
// and the transport failure a task ends with.
#include <gtest/gtest.h>

#include <cstdlib>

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

  CicloReale ciclo;
  std::shared_ptr<piattaforma::Sessione> sessione = piattaforma::creaSessione();
};

}  // namespace prova_rete
