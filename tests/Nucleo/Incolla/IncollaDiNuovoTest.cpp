// Paste again: when it pastes, when it only copies, and what it says.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Incolla/IncollaDiNuovo.hpp"
#include "sostituti/Nucleo/InseritoreProva.hpp"

namespace nucleo::prova {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;
using Esito = IncollaDiNuovo::Esito;

const std::string kAvviso = "Copiato: premi Ctrl+V dove vuoi";

// `inc` must stay the last member: members are built in declaration order, and it takes `ins` when
// constructed while its callbacks use the fields above it.
struct DiNuovo : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<InseritoreProva> ins = std::make_shared<InseritoreProva>();
  bool occupata = false;
  // The value `occupata` takes once the application is back, which lets a test start or end a
  // dictation during the return.
  bool occupataDopo = false;
  std::optional<std::string> app = "org.gnome.TextEditor";
  std::vector<std::string> avvisi;
  int ritorni = 0;  // times the application was brought back
  IncollaDiNuovo inc{ins, [this] { return occupata; },
                     [this]() -> Compito<std::optional<std::string>> {
                       // The return is counted before the wait, and the busy flag changes after
                       // it. The flag read before the return and the one read afterwards can
                       // therefore differ.
                       ++ritorni;
                       (void)co_await fondamenta::dormi(100ms);
                       occupata = occupataDopo;
                       co_return app;
                     },
                     [this](std::string t) { avvisi.push_back(std::move(t)); }};

  // Runs the paste as a job of the main executor and drives the test environment until it
  // finishes, so the 100 ms return is included.
  Esito incolla(std::string testo) {
    auto m = fondamenta::avvia(amb.principale(), [this, testo]() -> Compito<Esito> {
      auto c = inc.incolla(testo);
      co_return co_await std::move(c);
    });
    return amb.completa(m);
  }
};

TEST_F(DiNuovo, ABlankTextDoesNothing) {
  // The result is `copiato` although nothing was copied and no notice was given; the caller cannot
  // tell this case from a real copy by the result alone.
  EXPECT_EQ(incolla(" \n\t \n"), Esito::copiato);
  EXPECT_TRUE(ins->incollati.empty());
  EXPECT_TRUE(ins->copiati.empty());
  EXPECT_TRUE(avvisi.empty());
}

TEST_F(DiNuovo, PastesTheTrimmedTextIntoTheApplicationBroughtBack) {
  EXPECT_EQ(incolla("\n\n  Ciao a tutti.  \n"), Esito::incollato);
  ASSERT_EQ(ins->incollati.size(), 1u);
  EXPECT_EQ(ins->incollati[0].testo, "Ciao a tutti.");
  EXPECT_EQ(ins->incollati[0].html, std::nullopt);
  EXPECT_FALSE(ins->incollati[0].poiInvio);
  EXPECT_TRUE(avvisi.empty());
}

TEST_F(DiNuovo, ARichTextApplicationGetsHTML) {
  app = "com.microsoft.Word";
  // The list text together with the word processor's identity produces HTML; the plain editor used
  // by default gets none.
  EXPECT_EQ(incolla("- uno\n- due"), Esito::incollato);
  ASSERT_EQ(ins->incollati.size(), 1u);
  EXPECT_TRUE(ins->incollati[0].html.has_value());
}

TEST_F(DiNuovo, OnlyCopiesWithANoticeWhenItCannotPaste) {
  // A dictation in progress keeps its application in front: nothing is brought
  // back, even when the dictation would be over by then (the check after the
  // return out of the way).
  struct Caso {
    const char* nome;
    bool occupata, occupataDopo;
    std::optional<std::string> app;
    int ritorni;
  };
  // In the third row the flag is false at the start, so the application is brought back once; it
  // then turns true and the paste becomes a copy. The fourth row also returns once, but finds no
  // application.
  for (const auto& caso : {Caso{"dettatura in corso", true, true, "org.gnome.TextEditor", 0},
                           Caso{"dettatura finita nel ritorno", true, false, "org.gnome.TextEditor", 0},
                           Caso{"dettatura iniziata nel ritorno", false, true, "org.gnome.TextEditor", 1},
                           Caso{"nessuna applicazione", false, false, std::nullopt, 1}}) {
    SCOPED_TRACE(caso.nome);
    occupata = caso.occupata;
    occupataDopo = caso.occupataDopo;
    app = caso.app;
    // The rows share one fixture, so what the previous one recorded is cleared before the exact
    // comparisons below.
    ins->copiati.clear();
    avvisi.clear();
    ritorni = 0;
    EXPECT_EQ(incolla(" testo "), Esito::copiato);
    EXPECT_EQ(ritorni, caso.ritorni);
    EXPECT_TRUE(ins->incollati.empty());
    EXPECT_EQ(ins->copiati, std::vector<std::string>{"testo"});
    EXPECT_EQ(avvisi, std::vector<std::string>{kAvviso});
  }
}

TEST_F(DiNuovo, APasteNotReceivedOrFailedEndsCopiedWithTheNotice) {
  // Here the inserter itself reports the text as only copied, so it is not copied a second time
  // and only the notice is added.
  ins->esito = EsitoIncolla::soloCopiato;
  EXPECT_EQ(incolla("testo"), Esito::copiato);
  EXPECT_TRUE(ins->copiati.empty());
  EXPECT_EQ(avvisi, std::vector<std::string>{kAvviso});

  // When the inserter fails, the text is copied explicitly, so this time it appears in `copiati`.
  ins->errore = "rotto";
  avvisi.clear();
  EXPECT_EQ(incolla("testo"), Esito::copiato);
  EXPECT_EQ(ins->copiati, std::vector<std::string>{"testo"});
  EXPECT_EQ(avvisi, std::vector<std::string>{kAvviso});
}

TEST_F(DiNuovo, AnEmptyIdentityPastesAsForAnApplicationWithoutOne) {
  // An empty identity still means an application is there, so the text is pasted, without HTML.
  // Only an absent one turns the paste into a copy.
  app = "";
  EXPECT_EQ(incolla("testo"), Esito::incollato);
  EXPECT_EQ(ins->incollati.at(0).html, std::nullopt);
}

}  // namespace
}  // namespace nucleo::prova
