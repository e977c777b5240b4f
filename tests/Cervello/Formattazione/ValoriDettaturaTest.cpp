/*
 * Fixes the stored form of the dictation values: enum names, JSON members and decoding errors.
 * Encoding writes members in a set order and leaves out absent optionals, while decoding fills
 * what is missing with defaults. Values are then compared after a round trip, so equality, hashing
 * and JSON have to agree on every field that is set.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Formattazione/LunghezzaPrompt.hpp"
#include "Cervello/Formattazione/SegniDettati.hpp"

using namespace cervello;

TEST(ValoriDettatura, TestiGrezziEsatti) {
  EXPECT_EQ(da<ModoDettatura>("prompt"), ModoDettatura::prompt);
  // Names match exactly, case included, and an unknown one gives an empty result rather than a
  // default.
  EXPECT_FALSE(da<ModoDettatura>("Prompt"));
  EXPECT_EQ(da<ModoDettatura>("punteggiatura"), ModoDettatura::punteggiatura);
  EXPECT_EQ(da<LunghezzaPrompt>("esteso"), LunghezzaPrompt::esteso);
  EXPECT_FALSE(da<LinguaDettatura>("de"));
  EXPECT_EQ(locale(LinguaDettatura::en), "en_US");
  EXPECT_EQ(locale(LinguaDettatura::it), "it_IT");
}

TEST(ValoriDettatura, ContestoVuotoInJson) {
  EXPECT_EQ(codificaJson(ContestoDettatura{}),
            R"({"paroleSchermo":[],"campoProtetto":false,"terminiProgetto":[],"lingua":"it","modo":"normale"})");
  EXPECT_EQ(decodificaJson<ContestoDettatura>("{}"), ContestoDettatura{});
}

TEST(ValoriDettatura, ContestoPienoAndataERitorno) {
  ContestoDettatura c;
  c.bundleID = "com.esempio.posta";
  c.titoloFinestra = "Posta — Bozza";
  c.testoPrima = "Caro Marco,\n";
  // An empty string is present, not absent, so it must appear in the JSON below.
  c.testoDopo = "";
  c.selezione = "ciao";
  c.paroleSchermo = {"Posta", "Bozza"};
  c.campoProtetto = true;
  c.terminiProgetto = {"Velanto"};
  c.lingua = LinguaDettatura::en;
  c.modo = ModoDettatura::punteggiatura;
  c.lunghezzaSelezione = 4;
  const auto testo = codificaJson(c);
  // The whole string is compared, so member order counts; it is not alphabetical.
  EXPECT_EQ(testo, R"({"bundleID":"com.esempio.posta","titoloFinestra":"Posta — Bozza","testoPrima":"Caro Marco,\n",)"
                   R"("testoDopo":"","selezione":"ciao","paroleSchermo":["Posta","Bozza"],"campoProtetto":true,)"
                   R"("terminiProgetto":["Velanto"],"lingua":"en","modo":"punteggiatura","lunghezzaSelezione":4})");
  EXPECT_EQ(decodificaJson<ContestoDettatura>(testo), c);
  // Equal contexts must hash alike, or a lookup in a hashed container would miss them.
  EXPECT_EQ(std::hash<ContestoDettatura>{}(decodificaJson<ContestoDettatura>(testo)),
            std::hash<ContestoDettatura>{}(c));
}

TEST(ValoriDettatura, ContestoDecodificaDifettiEErrori) {
  // A null counts as a missing member, so the language falls back to "it", and the unknown "altro"
  // is ignored.
  auto c = decodificaJson<ContestoDettatura>(R"({"lingua":null,"modo":"prompt","altro":5,"selezione":null})");
  EXPECT_EQ(c.lingua, LinguaDettatura::it);
  EXPECT_EQ(c.modo, ModoDettatura::prompt);
  EXPECT_FALSE(c.selezione);

  struct Caso {
    const char* json;
    const char* messaggio;
  };
  // Each message is only a beginning; those ending in a colon and space are followed by detail.
  // Paths are dotted with indexes from zero, so the 3 in ["a",3] is "paroleSchermo.1", and an
  // error at the top level names "(radice)".
  const Caso casi[] = {
      {R"({"lingua":"de"})", "valore non valido per lingua: "},
      {R"({"campoProtetto":"sì"})", "tipo sbagliato per campoProtetto: serve Bool"},
      {R"({"paroleSchermo":["a",3]})", "tipo sbagliato per paroleSchermo.1: serve String"},
      {R"({"lunghezzaSelezione":1.5})", "tipo sbagliato per lunghezzaSelezione: serve Int"},
      {"[]", "tipo sbagliato per (radice): serve Dictionary<String, Any>"},
      {"{", "JSON illeggibile: "},
  };
  for (const auto& caso : casi) {
    try {
      decodificaJson<ContestoDettatura>(caso.json);
      // Reached only if decoding did not throw; it records the failure and lets the remaining
      // cases run.
      ADD_FAILURE() << caso.json;
    } catch (const ErroreDecodifica& e) {
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(e.descrizione().rfind(caso.messaggio, 0), 0u) << caso.json << " -> " << e.descrizione();
    }
  }
}

TEST(ValoriDettatura, OpzionaliAssentiEPresentiDiversi) {
  ContestoDettatura a, b;
  // Zero is a value: a length of 0 must not equal an unknown length.
  b.lunghezzaSelezione = 0;
  EXPECT_NE(a, b);
}

TEST(ValoriDettatura, SegniDettati) {
  EXPECT_EQ(codificaJson(SegniDettati::nessuno()), R"({"segni":[],"puntoFinale":false})");
  EXPECT_EQ(decodificaJson<SegniDettati>("{}"), SegniDettati::nessuno());
  SegniDettati s{{",", "\n"}, true, "\n"};
  EXPECT_EQ(codificaJson(s), R"({"segni":[",","\n"],"puntoFinale":true,"aCapoFinale":"\n"})");
  EXPECT_EQ(decodificaJson<SegniDettati>(codificaJson(s)), s);
  // The marks are a sequence, so the same ones in another order are a different value.
  EXPECT_NE((SegniDettati{{",", "."}, false, {}}), (SegniDettati{{".", ","}, false, {}}));
  // A number is not taken as a Boolean, even 1.
  EXPECT_THROW(decodificaJson<SegniDettati>(R"({"puntoFinale":1})"), ErroreDecodifica);
  // Works the same inside documents that sort their keys.
  nlohmann::json j = s;
  EXPECT_EQ(j.get<SegniDettati>(), s);
}
