// The real application dictating into a page of Qt WebEngine (Qt's qml runner
// holding a web view over a text area), with the runner's accessibility on the
// bus as a user's assistive setting has it: the app sees the page's web area,
// pastes there as anywhere else, and the page takes the text once, the next
// dictation's too.
#include <gtest/gtest.h>

#include <fstream>

#include "Harness.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "sostituti/Piattaforma/PaginaWeb.hpp"

namespace {

using namespace prova_app;

const std::string kFrase = "The meeting starts at nine tomorrow morning in the large room";
const std::string kSeconda = "Please bring the printed report and the budget figures";

class PaginaQtWebEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    app_ = std::make_unique<AppVera>(VELANTO_PROGRAMMA, VELANTO_CACHE);
    ASSERT_FALSE(app_->radice().empty()) << "cartella della prova non creata";
    // English dictation, the first start's windows already seen.
    std::ofstream(app_->radice() / "config/Velanto/impostazioni.json")
        << R"({"primoAvvioFatto":true,"linguaDettatura":"en","teniAudio":true})";
  }
  void TearDown() override {
    if (app_) app_->ferma();
    app_.reset();
    pagina_.reset();
  }
  std::string coda() const { return app_->coda() + (pagina_ ? pagina_->console() : ""); }

  std::unique_ptr<AppVera> app_;
  std::unique_ptr<prova::PaginaWeb> pagina_;
};

// The key the test types after the dictation comes to the page after any paste
// the dictation's shortcut made there: what the area holds then is all it got.
// The user's own Control+V after the dictation pastes their copy, once.
TEST_F(PaginaQtWebEngine, ADictationIsPastedOnceIntoTheTextAreaOfAPageWhoseWebAreaTheAppSees) {
  const auto clip = prova_desktop::parlato("pagina", kFrase);
  std::unique_ptr<Figlio> utente;
  ASSERT_NO_FATAL_FAILURE(appuntiDellUtente(utente, app_->radice() / "utente.out"));
  pagina_ = std::make_unique<prova::PaginaWeb>(app_->radice() / "pagina.out");
  ASSERT_TRUE(pagina_->pronta()) << "la pagina non si è aperta" << pagina_->console();
  ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda();
  ASSERT_TRUE(app_->attendiNelRegistro("app: trascrizione pronta", 0, 120s)) << "il servizio non è pronto" << coda();
  ASSERT_TRUE(app_->tasto({"search", "--onlyvisible", "--name", std::string("^") + prova::PaginaWeb::kTitolo + "$",
                           "windowraise", "windowfocus"}));

  ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
  const auto arrivato = app_->attendiTestoOltre([&] { return pagina_->testo(); }, "", 90s);
  ASSERT_FALSE(arrivato.empty()) << "niente nella pagina" << coda();
  auto voci = app_->attendiVoci(1);
  ASSERT_EQ(voci.size(), 1u) << coda();
  const auto finale = voci[0]["finale"];
  EXPECT_EQ(voci[0]["esito"], "incollato") << coda();
  // The page seen on the bus (its web area, as Qt WebEngine names its focus here,
  // or its field), and pasted into as usual.
  EXPECT_EQ(app_->quante("incolla: nonSo (AXWebArea, altra, ") + app_->quante("incolla: campo (AXTextArea, altra, "),
            1u)
      << coda();

  ASSERT_TRUE(app_->tasto({"key", "F8"}));
  ASSERT_TRUE(finoA([&] { return pagina_->segno().has_value(); }, 30s)) << "la pagina non ha preso F8" << coda();
  EXPECT_EQ(*pagina_->segno(), finale) << coda();

  // The user's own paste: their copy, once.
  auto segni = conta(pagina_->console(), "segno ");
  ASSERT_TRUE(app_->tasto({"key", "ctrl+v"}));
  ASSERT_TRUE(app_->tasto({"key", "F8"}));
  ASSERT_TRUE(finoA([&] { return conta(pagina_->console(), "segno ") > segni; }, 30s)) << coda();
  const std::string primo = finale + kAppuntiUtente;
  EXPECT_EQ(*pagina_->segno(), primo) << "l'incolla dell'utente" << coda();

  // A second dictation in a row: the page known from the first, its paste paused
  // as the first's, and taken once.
  ASSERT_TRUE(app_->attendiPillolaNascosta()) << coda();
  const auto seconda = prova_desktop::parlato("pagina-seconda", kSeconda);
  ASSERT_TRUE(app_->tieniEParla(seconda)) << "seconda dettatura non partita" << coda();
  voci = app_->attendiVoci(2);
  ASSERT_EQ(voci.size(), 2u) << coda();
  EXPECT_EQ(voci[1]["esito"], "incollato") << coda();
  segni = conta(pagina_->console(), "segno ");
  ASSERT_TRUE(finoA([&] { return pagina_->testo().size() > primo.size() + 1; }, 90s)) << coda();
  ASSERT_TRUE(app_->tasto({"key", "F8"}));
  ASSERT_TRUE(finoA([&] { return conta(pagina_->console(), "segno ") > segni; }, 30s)) << coda();
  EXPECT_EQ(*pagina_->segno(), primo + voci[1]["finale"]) << coda();
}

}  // namespace
