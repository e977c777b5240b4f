// The correction watcher on the virtual clock: a scripted field, a scripted key
// monitor, appreso.json in a temporary folder and the log kept in memory.
#include <gtest/gtest.h>

#include <fstream>

#include "../../Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"
#include "Nucleo/OsservaCorrezioni/OsservaCorrezioni.hpp"
#include "sostituti/Nucleo/CampoProva.hpp"

namespace nucleo {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;
using fondamenta::Durata;

const std::string kIncollato = "ci vediamo domani con Rossini al bar";
const std::string kCampo = "Caro Marco, ci vediamo domani con Rossini al bar. Saluti";
const std::string kCorretto = "Caro Marco, ci vediamo domani con Rossetti al bar. Saluti";

struct Osservatore : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  fondamenta::SuEsecutore su{&amb.principale()};
  std::shared_ptr<fondamenta::MemoriaRegistro> log = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> logPrima = fondamenta::installaDestinazioneRegistro(log);
  prova_basi::CartellaProvvisoria cartella;
  std::filesystem::path file = *cartella / "glossario" / "appreso.json";

  // Each opening takes the next field of the list (none once it is used up), and is noted.
  std::vector<std::function<std::shared_ptr<prova::CampoProva>()>> campi;
  std::vector<std::pair<Durata, std::optional<std::string>>> aperture;
  std::vector<std::vector<cervello::GlossarioAppreso::Voce>> annunci;
  fondamenta::Istante t0 = amb.adesso();
  std::shared_ptr<OsservaCorrezioni> oss;

  Osservatore() {
    oss = OsservaCorrezioni::crea(
        file, Osservazione::Regolazioni{}, Osservazione::escluse(),
        [this](std::optional<std::string> bundle,
               std::unordered_set<std::string>) -> Compito<std::shared_ptr<CampoOsservato>> {
          aperture.emplace_back(amb.adesso() - t0, bundle);
          const auto i = aperture.size() - 1;
          co_return i < campi.size() ? campi[i]() : nullptr;
        },
        nullptr);
    oss->allImparare = [this](std::vector<cervello::GlossarioAppreso::Voce> v) {
      EXPECT_TRUE(amb.principale().corrente());
      annunci.push_back(std::move(v));
    };
  }
  ~Osservatore() override { fondamenta::installaDestinazioneRegistro(logPrima); }

  // A field that holds the paste from the start and `corretto` from `quando` on.
  static std::function<std::shared_ptr<prova::CampoProva>()> campo(std::optional<Durata> quando = std::nullopt,
                                                                   std::string corretto = kCorretto) {
    return [quando, corretto] {
      auto c = std::make_shared<prova::CampoProva>();
      c->dal[0ms] = LetturaCampo::testo(kCampo);
      if (quando) c->dal[*quando] = LetturaCampo::testo(corretto);
      return c;
    };
  }
  std::vector<std::string> righe() const {
    std::vector<std::string> r;
    for (const auto& l : log->righe())
      if (l.categoria == "apprendimento") r.push_back(l.messaggio);
    return r;
  }
  void fine() {
    ASSERT_TRUE(oss->corrente());
    amb.attendiFine(*oss->corrente());
  }
};

TEST_F(Osservatore, PastesThatAreNotWatchedStartNothing) {
  campi = {campo()};
  oss->attiva = false;
  oss->osserva(kIncollato, "org.gnome.TextEditor", {});
  oss->attiva = true;
  oss->osserva(kIncollato, "com.apple.Terminal", {});
  oss->osserva(kIncollato, "keepassxc", {});
  oss->osserva("Rossini", std::nullopt, {});
  amb.avanza(1s);
  EXPECT_FALSE(oss->corrente());
  EXPECT_TRUE(aperture.empty());
}

TEST_F(Osservatore, WithoutAFieldSixAttemptsThenOneLine) {
  oss->osserva(kIncollato, "org.gnome.TextEditor", {});
  fine();
  ASSERT_EQ(aperture.size(), 6u);
  EXPECT_EQ(aperture.front().first, 0ms);
  EXPECT_EQ(aperture.back().first, 750ms);
  EXPECT_EQ(aperture.front().second, "org.gnome.TextEditor");
  EXPECT_EQ(righe(), std::vector<std::string>{"osservazione saltata: nessun campo leggibile"});
  EXPECT_EQ(log->righe().back().livello, fondamenta::Livello::notice);
}

TEST_F(Osservatore, CancelledWhileOpeningEndsWithoutALine) {
  oss->osserva(kIncollato, std::nullopt, {});
  amb.avanza(200ms);
  oss->annulla();
  fine();
  // The pause cut short counts as done: one more attempt, then no more.
  EXPECT_EQ(aperture.size(), 3u);
  EXPECT_EQ(aperture.back().first, 200ms);
  EXPECT_TRUE(righe().empty());
}

TEST_F(Osservatore, ACorrectionLearntWhileTypingIsNotRegisteredAgainAtTheEnd) {
  campi = {campo(5s)};
  oss->osserva(kIncollato, std::nullopt, {});
  fine();
  ASSERT_EQ(annunci.size(), 1u);
  ASSERT_EQ(annunci[0].size(), 1u);
  EXPECT_EQ(annunci[0][0].da, "Rossini");
  EXPECT_EQ(annunci[0][0].a, "Rossetti");
  const auto r = righe();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], "correzione imparata mentre si scrive: 1 correzioni, nuove 1");
  EXPECT_EQ(r[1].rfind("osservazione finita: tempo, letture ", 0), 0u) << r[1];
  EXPECT_NE(r[1].find(", battute 0, differenze 1 (), correzioni 0, nuove 0"), std::string::npos) << r[1];
  const auto salvato = GlossarioAppreso::carica(file);
  ASSERT_EQ(salvato.voci.size(), 1u);
  EXPECT_TRUE(salvato.voci[0].imparata.has_value());
}

TEST_F(Osservatore, AWatchWithoutCorrectionsLeavesTheFileUntouchedAndAnnouncesNothing) {
  // Only words added: nothing to learn.
  campi = {campo(5s, "Caro Marco, ci vediamo domani con Rossini al bar centrale. Saluti")};
  oss->osserva(kIncollato, std::nullopt, {});
  fine();
  EXPECT_TRUE(annunci.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  const auto r = righe();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NE(r[0].find(", correzioni 0, nuove 0"), std::string::npos) << r[0];
}

TEST_F(Osservatore, AFileThatCannotBeWrittenIsAnErrorAtTheEndAndSilentWhileTyping) {
  // The folder of appreso.json is a file.
  std::ofstream(*cartella / "glossario") << "non una cartella";
  // Cancelled before the pause for learning while typing: learnt at the end only.
  campi = {campo(5s)};
  oss->osserva(kIncollato, std::nullopt, {});
  amb.avanza(6s);
  oss->annulla();
  fine();
  EXPECT_TRUE(annunci.empty());
  EXPECT_EQ(righe(), std::vector<std::string>{"appreso.json non aggiornato: <private>"});
  EXPECT_EQ(log->righe().back().livello, fondamenta::Livello::errore);
  // Learnt while typing: dropped without a word, and not tried again at the end.
  log->svuota();
  campi.push_back(campo(5s));
  oss->osserva(kIncollato, std::nullopt, {});
  fine();
  EXPECT_TRUE(annunci.empty());
  const auto r = righe();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].rfind("osservazione finita: tempo, ", 0), 0u) << r[0];
  EXPECT_NE(r[0].find(", differenze 1 (), correzioni 0, nuove 0"), std::string::npos) << r[0];
}

TEST_F(Osservatore, ANewPasteCancelsTheRunningWatchAndStartsAfterItEnded) {
  // The first watch has a settled change when the second paste comes.
  campi = {campo(2s), campo()};
  oss->attiva = true;
  oss->allImparare = nullptr;
  oss->osserva(kIncollato, "org.prima", {});
  amb.avanza(2900ms);  // the change is settled, not yet learnt while typing
  oss->osserva(kIncollato, "org.seconda", {});
  amb.avanza(1s);
  ASSERT_EQ(aperture.size(), 2u);
  EXPECT_EQ(aperture[1].second, "org.seconda");
  const auto r = righe();
  ASSERT_GE(r.size(), 1u);
  EXPECT_EQ(r[0].rfind("osservazione finita: interrotta, ", 0), 0u) << r[0];
  // The second watch opened its field only once the first had learnt and ended.
  EXPECT_EQ(aperture[1].first, 2900ms);
  // Switching learning off cancels the second: nothing changed in its field.
  oss->annulla();
  fine();
  EXPECT_EQ(righe().size(), 2u);
  EXPECT_EQ(righe()[1], "osservazione saltata: nienteCambiato");
}

TEST(DescriviScarti, GroupsCountsAndSortsTheReasons) {
  namespace A = cervello::Apprendimento;
  using S = A::Scarto;
  EXPECT_EQ(OsservaCorrezioni::descriviScarti({}), "");
  EXPECT_EQ(
      OsservaCorrezioni::descriviScarti({A::Differenza{"a", "b", S::refuso}, A::Differenza{"c", "d", S::lunga},
                                         A::Differenza{"e", "f", std::nullopt}, A::Differenza{"g", "h", S::refuso}}),
      "lunga×1 refuso×2");
}

}  // namespace
}  // namespace nucleo
