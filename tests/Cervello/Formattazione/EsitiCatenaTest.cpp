/*
 * Checks how formatter errors become fallback reasons, and how the record of a chain run is
 * encoded, decoded and summarised. Errors and exceptions go through Ripiego::daErrore and are
 * mostly compared as exact text, so a reworded message fails here. Timings and attempts go through
 * codificaJson and decodificaJson, and whole EsitoCatena values through
 * EsitoFormattazione::daCatena.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Cervello/Formattazione/EsitoCatena.hpp"

using namespace cervello;

TEST(ErroriFormattatore, Descrizioni) {
  EXPECT_EQ(ErroreFormattatore::http(503, "occupato").descrizione(), "HTTP 503: occupato");
  EXPECT_EQ(ErroreFormattatore::troncata().descrizione(), "uscita troncata al tetto di token");
  EXPECT_EQ(ErroreFormattatore::nonDisponibile("spento").descrizione(), "non disponibile: spento");
  EXPECT_EQ(ErroreFormattatore::limite("m"), ErroreFormattatore::limite("m"));
  EXPECT_NE(ErroreFormattatore::limite("m"), ErroreFormattatore::bloccata("m"));
}

TEST(ErroriFormattatore, RipiegoDaErrore) {
  // Limit and timeout errors keep a kind of their own; a block or a truncation becomes errore,
  // with the error's description as its message.
  EXPECT_EQ(Ripiego::daErrore(ErroreFormattatore::bloccata("M")), Ripiego::errore("bloccata: M"));
  EXPECT_EQ(Ripiego::daErrore(ErroreFormattatore::limite("M")), Ripiego::limite("M"));
  EXPECT_EQ(Ripiego::daErrore(ErroreFormattatore::tempoScaduto()), Ripiego::tempoScaduto());
  EXPECT_EQ(Ripiego::daErrore(ErroreFormattatore::troncata()).descrizione(),
            "errore: uscita troncata al tetto di token");
  EXPECT_EQ(Ripiego::daErrore(std::make_exception_ptr(std::runtime_error("rotto"))), Ripiego::errore("rotto"));
  EXPECT_EQ(Ripiego::senzaFormattatore().descrizione(), "senza formattatore");
  EXPECT_EQ(Ripiego::campoProtetto().descrizione(), "campo protetto");
  EXPECT_EQ(Ripiego::guardia("x").descrizione(), "guardia: x");
}

TEST(ErroriFormattatore, TestiDegliErroriJson) {
  // Steps are keys or 64-bit indexes joined by dots; an empty path still needs a readable name.
  EXPECT_EQ(DescrizioneErrore::percorso({}), "(radice)");
  EXPECT_EQ(DescrizioneErrore::percorso({std::string("contesto"), std::int64_t{2}, std::string("lingua")}),
            "contesto.2.lingua");
  auto testo = [](const char* json) {
    try {
      decodificaJson<EsitoCatena::Tempi>(json);
    } catch (const std::exception& e) {
      return Ripiego::daErrore(e).messaggio;
    }
    // Reached only when decoding succeeds, so input accepted by mistake shows up as a text
    // mismatch.
    return std::string("nessun errore");
  };
  EXPECT_EQ(testo(R"({"formattatore":1,"dopo":1,"totale":1})"), "campo mancante: prima");
  EXPECT_EQ(testo("3"), "tipo sbagliato per (radice): serve Dictionary<String, Any>");
  EXPECT_EQ(testo(R"({"prima":null,"formattatore":1,"dopo":1,"totale":1})"), "valore nullo per prima: serve Double");
  EXPECT_EQ(ErroreCodifica({std::string("a")}, "d").descrizione(), "valore non codificabile per a: d");
}

TEST(EsitoCatena, JsonDiTempiETentativi) {
  EsitoCatena::Tempi t{0.5, 1.25, 0, 2};
  // Whole doubles are written with a decimal, 0 as 0.0, while the decoder below also takes a plain
  // 0 or 2.
  EXPECT_EQ(codificaJson(t), R"({"prima":0.5,"formattatore":1.25,"dopo":0.0,"totale":2.0})");
  EXPECT_EQ(decodificaJson<EsitoCatena::Tempi>(R"({"prima":0.5,"formattatore":1.25,"dopo":0,"totale":2})"), t);
  EsitoCatena::Tentativo a{"gpt", 0, 1.5, "valida"};
  EXPECT_EQ(codificaJson(a), R"({"motore":"gpt","partito":0.0,"finito":1.5,"esito":"valida"})");
  EXPECT_EQ(decodificaJson<EsitoCatena::Tentativo>(codificaJson(a)), a);
  // NaN has no JSON form, so encoding must throw.
  EXPECT_THROW(codificaJson(EsitoCatena::Tempi{NAN, 0, 0, 0}), ErroreCodifica);
}

TEST(EsitoCatena, RigheDiRipiego) {
  using T = EsitoCatena::Tentativo;
  auto esito = [](std::string motore, std::vector<T> tentativi, std::optional<Ripiego> r = {}) {
    EsitoCatena e;
    e.motore = std::move(motore);
    e.tentativi = std::move(tentativi);
    e.ripiego = std::move(r);
    return e;
  };
  struct Caso {
    EsitoCatena esito;
    std::optional<std::string> principale;
    std::vector<std::string> righe;
  };
  // In these rows an attempt gives a line unless its engine produced the result: in the last one
  // "a" was valida, but the result came from "b", so "a: valida" is listed. The chain's own
  // ripiego is printed only when there are no attempts, under the result's engine name.
  const Caso casi[] = {
      {esito("a", {T{"a", 0, 1, "valida"}}), "a", {}},
      {esito("b", {T{"a", 0, 1, "tempo scaduto"}, T{"b", 0.5, 1, "valida"}}), "a", {"a: tempo scaduto"}},
      {esito("regole", {T{"a", 0, 1, "guardia: x"}, T{"b", 0, 1, "superato"}}, Ripiego::guardia("x")),
       "a",
       {"a: guardia: x", "b: superato"}},
      {esito("regole", {}, Ripiego::senzaFormattatore()), std::nullopt, {"regole: senza formattatore"}},
      {esito("snippet", {}), std::nullopt, {}},
      {esito("b", {T{"a", 0, 1, "valida"}}), "a", {"a: valida"}},
  };
  for (const auto& c : casi) EXPECT_EQ(EsitoFormattazione::daCatena(c.esito, c.principale).ripieghi, c.righe);
}
