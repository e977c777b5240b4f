#pragma once
// The fixture of the provider tests over real HTTP: no proxy from the
// environment, the log kept in memory (to check that no key reaches it), a real
// main loop, and a task's outcome as one comparable line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

namespace prova_rete {

inline const std::string kDettato = "allora domani mattina ci vediamo alle nove davanti alla stazione centrale";
inline const std::string kBuona = "Allora domani mattina ci vediamo alle nove davanti alla stazione centrale.";

// Successful answers of the three formats, with their finish reason.
inline std::string rispostaGemini(const std::string& testo, const std::string& fine = "STOP") {
  return fondamenta::Json::scrivi(
      {{"candidates", {{{"content", {{"parts", {{{"text", testo}}}}}}, {"finishReason", fine}}}}});
}
inline std::string rispostaChat(const std::string& testo, const std::string& fine = "stop") {
  return fondamenta::Json::scrivi(
      {{"choices", {{{"message", {{"role", "assistant"}, {"content", testo}}}, {"finish_reason", fine}}}}});
}
inline std::string rispostaAnthropic(const std::string& testo, const std::string& fine = "end_turn") {
  return fondamenta::Json::scrivi({{"content", {{{"type", "text"}, {"text", testo}}}}, {"stop_reason", fine}});
}

struct ConRete : ::testing::Test {
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
    fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override { fondamenta::installaDestinazioneRegistro(nullptr); }

  // "testo:<text>", a formatter error's description, "json" for an answer of
  // another shape, or "rete: " and a transport failure's description.
  std::string esito(const fondamenta::Maniglia<std::string>& m) {
    try {
      return "testo:" + ciclo.completa(m);
    } catch (const cervello::ErroreFormattatore& e) {
      return e.descrizione();
    } catch (const fondamenta::ErroreJson&) {
      return "json";
    } catch (const piattaforma::ErroreRete& e) {
      return "rete: " + e.descrizione();
    }
  }

  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  CicloReale ciclo;
};

}  // namespace prova_rete
