#include "Servizi/Voce/Opzioni.hpp"

#include <gtest/gtest.h>

#include <map>

namespace servizi::voce {
namespace {

std::map<std::string, std::string> variabili;
const char* ambiente(const char* n) {
  auto it = variabili.find(n);
  return it == variabili.end() ? nullptr : it->second.c_str();
}

Opzioni leggi(std::vector<std::string> a) { return Opzioni::leggi(a, "/srv/voce", ambiente); }

TEST(Opzioni, RigaDiComandoDellApp) {
  variabili = {{"VELANTO_VOCE_TOKEN", "t0k3n"}};
  auto o = leggi({"--ascolto", "3", "--genitore", "777"});
  EXPECT_EQ(o.ascolto, 3);
  EXPECT_EQ(o.porta, -1);
  EXPECT_EQ(o.genitore, 777);
  EXPECT_EQ(o.token, "t0k3n");
  EXPECT_EQ(o.modello, "/srv/voce/modello.onnx");
  EXPECT_EQ(o.vocabolario, "/srv/voce/vocabolario.txt");
  EXPECT_EQ(o.runtime, "/srv/voce/libonnxruntime.so.1");
  EXPECT_GE(o.fili, 1);
  EXPECT_LE(o.fili, 4);
  o = leggi({"--porta", "1", "--cartella", "/altrove", "--modello", "/m/altro.onnx", "--fili", "3"});
  EXPECT_EQ(o.modello, "/m/altro.onnx");
  EXPECT_EQ(o.vocabolario, "/altrove/vocabolario.txt");
  EXPECT_EQ(o.fili, 3);
  variabili["VELANTO_VOCE_FILI"] = "2";
  EXPECT_EQ(leggi({"--porta", "65535"}).fili, 2);
  EXPECT_EQ(leggi({"--porta", "65535", "--fili", "1"}).fili, 1);
}

TEST(Opzioni, ErroriChiari) {
  variabili = {{"VELANTO_VOCE_TOKEN", "t"}};
  const std::vector<std::pair<std::vector<std::string>, std::string>> casi{
      {{}, "manca --ascolto o --porta"},
      {{"--ascolto", "2"}, "--ascolto vuole un intero tra 3 e 1023, non «2»"},
      {{"--ascolto", "3", "--porta", "80"}, "--ascolto e --porta insieme"},
      {{"--porta", "0"}, "--porta vuole un intero tra 1 e 65535, non «0»"},
      {{"--porta", "65536"}, "--porta vuole un intero tra 1 e 65535, non «65536»"},
      {{"--porta", "80x"}, "--porta vuole un intero tra 1 e 65535, non «80x»"},
      {{"--porta", "80", "--fili", "65"}, "--fili vuole un intero tra 1 e 64, non «65»"},
      {{"--porta", "80", "--boh", "1"}, "opzione sconosciuta: --boh"},
      {{"--porta"}, "opzione sconosciuta o senza valore: --porta"},
  };
  for (const auto& [argomenti, messaggio] : casi) {
    try {
      leggi(argomenti);
      ADD_FAILURE() << messaggio;
    } catch (const ErroreOpzioni& e) {
      EXPECT_EQ(std::string(e.what()), messaggio);
    }
  }
  variabili = {};
  EXPECT_THROW(leggi({"--porta", "80"}), ErroreOpzioni);  // no token
  EXPECT_NO_THROW(leggi({"--verifica"}));                 // a check needs neither port nor token
}

}  // namespace
}  // namespace servizi::voce
