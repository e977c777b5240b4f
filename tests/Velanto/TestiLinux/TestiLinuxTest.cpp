// Every text a user reads speaks of this desktop, not of the system the product
// was first made for: the QML views' texts, the texts the core and the
// application hand to the translation, and the texts they compose.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Nucleo/Motori/ErroreHelper.hpp"
#include "Nucleo/Motori/LingueMotori.hpp"
#include "Nucleo/Motori/TestiVoceDelMac.hpp"

namespace {

namespace fs = std::filesystem;

// Words that name the other system's things. Raw stored values ("apple-…",
// bundle identifiers, setting keys) are not texts a user reads.
const std::regex kVietate(R"(⌘|\bMac\b|macOS|Apple|Finder|\bDock\b|FaceTime)");

std::string leggi(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The literal text of the string literals in `codice` that follow one of the
// `funzioni` openers, adjacent literals joined.
std::vector<std::string> testiTradotti(const std::string& codice, const std::vector<std::string>& funzioni) {
  std::vector<std::string> r;
  for (const auto& f : funzioni) {
    for (auto p = codice.find(f); p != std::string::npos; p = codice.find(f, p + 1)) {
      if (p > 0 && (std::isalnum(static_cast<unsigned char>(codice[p - 1])) || codice[p - 1] == '_')) continue;
      auto i = p + f.size();
      std::string testo;
      bool preso = false;
      for (;;) {
        while (i < codice.size() && std::isspace(static_cast<unsigned char>(codice[i]))) ++i;
        if (i >= codice.size() || codice[i] != '"') break;
        auto fine = i + 1;
        while (fine < codice.size() && codice[fine] != '"') fine += codice[fine] == '\\' ? 2 : 1;
        testo += codice.substr(i + 1, fine - i - 1);
        preso = true;
        i = fine + 1;
      }
      if (preso) r.push_back(testo);
    }
  }
  return r;
}

std::vector<fs::path> file(const std::vector<std::string>& cartelle, const std::vector<std::string>& estensioni) {
  std::vector<fs::path> r;
  for (const auto& c : cartelle)
    for (const auto& e : fs::recursive_directory_iterator(fs::path(VELANTO_SORGENTI) / c))
      for (const auto& x : estensioni)
        if (e.is_regular_file() && e.path().extension() == x) r.push_back(e.path());
  return r;
}

::testing::AssertionResult senzaVietate(const std::vector<std::pair<std::string, std::string>>& testi) {
  std::string male;
  for (const auto& [dove, t] : testi)
    if (std::regex_search(t, kVietate)) male += "\n  " + dove + ": «" + t + "»";
  if (male.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "testi che nominano l'altro sistema:" << male;
}

TEST(TestiLinux, TheViewsTextsNameNothingOfTheOtherSystem) {
  std::vector<std::pair<std::string, std::string>> testi;
  std::size_t visti = 0;
  const std::regex letterale(R"re((?:text|titolo|testo|title|placeholderText|ToolTip\.text)\s*:\s*"([^"]*)")re");
  for (const auto& f : file({"Velanto"}, {".qml"})) {
    const auto codice = leggi(f);
    for (auto& t : testiTradotti(codice, {"qsTr("})) testi.emplace_back(f.filename().string(), t), ++visti;
    for (std::sregex_iterator it(codice.begin(), codice.end(), letterale), fine; it != fine; ++it)
      testi.emplace_back(f.filename().string(), (*it)[1].str()), ++visti;
  }
  EXPECT_GT(visti, 100u) << "the scan found too few texts to be reading the views";
  EXPECT_TRUE(senzaVietate(testi));
}

TEST(TestiLinux, TheTranslatedTextsOfTheCoreAndTheAppNameNothingOfTheOtherSystem) {
  std::vector<std::pair<std::string, std::string>> testi;
  for (const auto& f : file({"Nucleo", "Velanto", "Cervello", "Piattaforma"}, {".cpp", ".hpp"}))
    for (auto& t : testiTradotti(leggi(f), {"tr(", "localizza(", "conNome(", "conLingua("}))
      testi.emplace_back(f.filename().string(), t);
  EXPECT_GT(testi.size(), 200u) << "the scan found too few texts to be reading the string tables";
  EXPECT_TRUE(senzaVietate(testi));
}

// The scan itself: it sees a forbidden word where one is, and joins adjacent literals.
TEST(TestiLinux, TheScanFindsWhatItLooksFor) {
  auto t = testiTradotti(R"(x = tr("premi " "⌘V"); y = qsTr("Ctrl+V"); z = mtr("Mac");)", {"tr(", "qsTr("});
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], "premi ⌘V");
  EXPECT_FALSE(senzaVietate({{"a", t[0]}}));
  EXPECT_TRUE(senzaVietate({{"a", t[1]}, {"b", "Macchina"}, {"c", "apple-transcriber"}}));
  for (const char* s : {"questo Mac", "macOS", "riserva Apple", "il Finder", "nel Dock"})
    EXPECT_FALSE(senzaVietate({{"x", s}})) << s;
}

// Texts composed at run time, each case of each table.
TEST(TestiLinux, ComposedEngineTextsNameWhatRunsHere) {
  using nucleo::ErroreHelper;
  using S = nucleo::ServizioVoce::Stato;
  std::vector<std::pair<std::string, std::string>> testi;
  for (auto motore : {nucleo::MotoreVoce::mlx, nucleo::MotoreVoce::parakeet})
    for (bool riserva : {false, true}) {
      nucleo::VoceDelMac v{motore, riserva};
      for (auto s : {S::pronto(), S::avvio(), S::spento(), S::nonInstallato(), S::errore("x")})
        testi.emplace_back("testoStato", nucleo::testoStato(v, s));
      testi.emplace_back("notaFormattazione", nucleo::notaFormattazione(v));
      testi.emplace_back("chiTrascrive", nucleo::chiTrascrive(v));
      testi.emplace_back("notaPrivacy", nucleo::notaPrivacy(v));
    }
  for (const auto& e : {ErroreHelper::uscito(3), ErroreHelper::risposta(500, "x"), ErroreHelper::nonInstallato(),
                        ErroreHelper::nonPronto(), ErroreHelper::portaOccupata(), ErroreHelper::tempoScaduto(),
                        ErroreHelper::daReinstallare()})
    testi.emplace_back("ErroreHelper", e.descrizione());
  EXPECT_TRUE(senzaVietate(testi));
  EXPECT_EQ(nucleo::testoStato({nucleo::MotoreVoce::mlx, true}, S::spento()),
            "Trascrizione: Whisper spento (riserva PocketSphinx)");
}

}  // namespace
