// The system spell checker with the real dictionaries of the system.
#include "Piattaforma/Lessico/Ortografia.hpp"

#include <gtest/gtest.h>

#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

#include <unistd.h>

#include "Cervello/Glossario/Lessico.hpp"
#include "Fondamenta/Registro.hpp"

namespace piattaforma {
namespace {

using Lingua = Ortografia::Lingua;

TEST(Ortografia, ItalianFirstThenEnglish) {
  Ortografia o;
  struct Caso {
    const char* parola;
    std::optional<Lingua> lingua;
  };
  for (const auto& c : std::vector<Caso>{{"casa", Lingua::it},
                                         {"dettatura", Lingua::it},
                                         {"house", Lingua::en},
                                         {"kitchen", Lingua::en},
                                         {"computer", Lingua::it},  // both know it: Italian answers
                                         {"Roma", Lingua::it},
                                         {"kubernetis", std::nullopt},
                                         {"", std::nullopt}}) {
    // Both calls are checked because controlla must say yes exactly when lingua names a language:
    // "house" gives en and true, "kubernetis" and the empty word give nullopt and false.
    EXPECT_EQ(o.lingua(c.parola), c.lingua) << c.parola;
    EXPECT_EQ(o.controlla(c.parola), c.lingua.has_value()) << c.parola;
  }
}

TEST(Ortografia, AMissingDictionaryKnowsNothingAndIsLoggedOnce) {
  prova_basi::CartellaProvvisoria provvisoria;
  const std::filesystem::path cartella = *provvisoria;
  // Only the English pair is copied, so Italian is missing from this folder while English still
  // answers.
  for (const char* f : {"en_US.aff", "en_US.dic"})
    std::filesystem::copy_file(Ortografia::cartellaDiSistema() / f, cartella / f);

  auto memoria = std::make_shared<fondamenta::MemoriaRegistro>();
  auto precedente = fondamenta::installaDestinazioneRegistro(memoria);
  {
    Ortografia o(cartella);
    // Two Italian words are asked, here and below, so a warning per lookup would make the final
    // count 2 instead of 1.
    EXPECT_EQ(o.lingua("finestra"), std::nullopt);
    EXPECT_EQ(o.lingua("house"), Lingua::en);
    EXPECT_EQ(o.lingua("dettatura"), std::nullopt);
  }
  // The earlier log destination goes back before the counting, so later tests don't write into
  // this one's memory.
  fondamenta::installaDestinazioneRegistro(precedente);
  std::filesystem::remove_all(cartella);
  std::size_t avvisi = 0;
  for (const auto& r : memoria->righe())
    if (r.messaggio.find("it_IT") != std::string::npos) ++avvisi;
  EXPECT_EQ(avvisi, 1u);
  EXPECT_FALSE(memoria->contiene("en_US"));
}

TEST(Ortografia, AsTheRealWordCheck) {
  auto o = std::make_shared<Ortografia>();
  // The lambda holds the shared pointer, which keeps the checker alive for as long as the function
  // is stored.
  cervello::Lessico::usaSistema([o](const std::string& p) { return o->controlla(p); });
  EXPECT_TRUE(cervello::Lessico::pronto());
  EXPECT_TRUE(cervello::Lessico::esiste("Casa"));
  EXPECT_TRUE(cervello::Lessico::esiste("house"));
  EXPECT_FALSE(cervello::Lessico::esiste("kubernetis"));
  EXPECT_TRUE(cervello::Lessico::esisteComeNome("roma"));
  // The function is set through a static call and would outlast this test, so an empty one
  // replaces it.
  cervello::Lessico::usaSistema({});
}

}  // namespace
}  // namespace piattaforma
