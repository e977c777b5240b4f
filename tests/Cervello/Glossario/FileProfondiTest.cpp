// Every reader of a file the user or another program can write, given a value a
// million levels deep (where the reader expects its list or object): each refuses
// it and none crashes. (Imports leave the deep part out instead: see ImportaTest.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Formattazione/Snippet.hpp"
#include "Cervello/Glossario/Condivisi.hpp"
#include "Cervello/Glossario/Glossario.hpp"
#include "Cervello/Glossario/GlossarioAppreso.hpp"
#include "Cervello/Glossario/GlossarioPersonale.hpp"
#include "Cervello/Prompt/Trasformazioni.hpp"
#include "Cervello/Riunioni/CartelleRiunioni.hpp"
#include "Cervello/Riunioni/ImprontaVoce.hpp"
#include "Cervello/Riunioni/ModelloPersonale.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/FileAtomico.hpp"

using namespace cervello;

namespace {

const std::string kRifiuto = "Il testo JSON ha più di 64 livelli annidati.";

// "vuoto" for nothing read, "letto" for something read, else the error's text.
template <class C>
std::string esito(const C& letti) {
  return letti.empty() ? "vuoto" : "letto";
}
template <class C>
std::string esito(const std::optional<C>& letti) {
  return letti ? esito(*letti) : "vuoto";
}

using Lettore = std::function<std::string(const std::string&)>;

std::vector<std::pair<std::string, Lettore>> lettori() {
  return {
      {"glossario", [](const std::string& t) { return esito(Glossario::decodifica(t, t)); }},
      {"glossario personale", [](const std::string& t) { return esito(GlossarioPersonale::decodifica(t)); }},
      {"parole apprese",
       [](const std::string& t) {
         auto g = GlossarioAppreso::decodifica(t);
         return g.voci.empty() && g.tolte.empty() ? "vuoto" : "letto";
       }},
      {"snippet", [](const std::string& t) { return esito(Snippet::decodifica(t)); }},
      {"trasformazioni", [](const std::string& t) { return esito(Trasformazioni::decodifica(t)); }},
      {"riunione", [](const std::string& t) { return (void)Riunione::daJSON(t), "letto"; }},
      {"cartelle delle riunioni", [](const std::string& t) { return esito(CartelleRiunioni::decodificaElenco(t)); }},
      {"impronta vocale", [](const std::string& t) { return ImprontaVoce::decodifica(t) ? "letto" : "vuoto"; }},
      {"modelli personali", [](const std::string& t) { return esito(ModelloPersonale::decodificaElenco(t)); }},
      {"termini del team", [](const std::string& t) { return esito(Condivisi::decodificaTermini(t)); }},
      {"snippet del team", [](const std::string& t) { return esito(Condivisi::decodificaSnippet(t)); }},
      {"modelli del team", [](const std::string& t) { return esito(Condivisi::decodificaModelli(t)); }},
  };
}

std::string profondo(std::size_t livelli) { return std::string(livelli, '[') + std::string(livelli, ']'); }

TEST(FileProfondi, AMillionLevelsAreRefusedByEveryReader) {
  const auto testo = profondo(1'000'000);
  // Also where a list of items or an object's member is expected.
  for (const auto& t : {testo, "{\"voci\":" + testo + "}"}) {
    for (const auto& [nome, leggi] : lettori()) {
      std::string r;
      try {
        r = leggi(t);
      } catch (const fondamenta::Errore& e) {
        r = e.descrizione();
      }
      std::cerr << nome << ": " << r << "\n";
      EXPECT_NE(r, "letto") << nome;
    }
  }
}

TEST(FileProfondi, SettingsTooDeepAreKeptAsideAndTheDefaultsServe) {
  const auto cartella = std::filesystem::temp_directory_path() / ("profondi-" + std::to_string(::getpid()));
  std::filesystem::create_directories(cartella);
  const auto file = cartella / "impostazioni.json";
  const auto testo = "{\"lingua\":\"en\",\"x\":" + profondo(1'000'000) + "}";
  fondamenta::FileAtomico::scrivi(file, testo);
  {
    fondamenta::DifettiFile d(file);
    EXPECT_EQ(d.valore(fondamenta::Chiave<std::string>{"lingua", "it"}), "it");
  }
  // The unreadable file was moved aside whole; a fresh one took its place.
  std::size_t accanto = 0;
  for (const auto& e : std::filesystem::directory_iterator(cartella))
    if (e.path() != file && fondamenta::FileAtomico::leggiSePresente(e.path()) == testo) ++accanto;
  EXPECT_EQ(accanto, 1u);
  std::filesystem::remove_all(cartella);
}

}  // namespace
