// The AT-SPI backend against real GTK3 windows (desktop harness only).
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Fondamenta/Compilatore.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"
#include "Piattaforma/Applicazioni/Applicazioni.hpp"
#include "Piattaforma/Tastiera/TastieraSintetica.hpp"
#include "sostituti/Piattaforma/AppCampo.hpp"
#include "sostituti/Piattaforma/Figlio.hpp"
#include "sostituti/Piattaforma/PaginaWeb.hpp"
#include "sostituti/Piattaforma/Xdotool.hpp"
#if FONDAMENTA_CON_ASAN
#include <sanitizer/allocator_interface.h>
#endif

using namespace piattaforma;
using namespace std::chrono_literals;

// libatspi drops the pending D-Bus call of a request that timed out without
// freeing it: a leak inside the library, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libatspi.so\n"; }

namespace {

// The bytes this process holds on its heap.
std::size_t bytesInUsoAtspi() {
#if FONDAMENTA_CON_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

struct Atspi : ::testing::Test {
  void SetUp() override {
    if (!std::getenv("VELANTO_AMBIENTE_DESKTOP"))
      GTEST_SKIP() << "serve il bus dell'accessibilità: eseguire con tests/ambiente-desktop.sh";
    ax = creaAccessibilitaAtspi();
    ASSERT_TRUE(ax->fidata());
    ax->impostaAttesa(200ms);
  }
  // The fixture's field, once it has the focus.
  ElementoAX campoAFuoco(const prova::AppCampo& app) {
    EXPECT_TRUE(app.pronto());
    return app.pronto() ? prova::fuocoDi(*ax, app.pid()) : nullptr;
  }
  // A page of Qt WebEngine, the clipboard held by a fixture with the text to paste.
  void apriPagina(const std::string& nome) {
    const auto cartella = std::filesystem::path(std::getenv("VELANTO_AMBIENTE_DESKTOP")) / nome;
    std::filesystem::create_directories(cartella);
    appunti_ = std::make_unique<prova::Figlio>(
        std::vector<std::string>{"/usr/bin/python3",
                                 std::string(VELANTO_SORGENTI) + "/tests/Nucleo/IncollaDesktop/appunti.py",
                                 "proprietario", "Incollato una volta ", "<b>Incollato</b> una volta "},
        (cartella / "appunti.out").string());
    ASSERT_TRUE(prova_harness::finoA([&] { return appunti_->uscita().find("pronto ") != std::string::npos; }))
        << "il proprietario degli appunti non è partito";
    pagina_ = std::make_unique<prova::PaginaWeb>(cartella / "pagina.out");
    ASSERT_TRUE(pagina_->pronta()) << "la pagina non si è aperta" << pagina_->console();
  }
  static void fuocoAllaPagina() {
    ASSERT_TRUE(prova::xdotool({"search", "--onlyvisible", "--name",
                                std::string("^") + prova::PaginaWeb::kTitolo + "$", "windowfocus", "--sync"}));
  }
  std::shared_ptr<Accessibilita> ax;
  std::unique_ptr<prova::Figlio> appunti_;
  std::unique_ptr<prova::PaginaWeb> pagina_;
};

TEST_F(Atspi, FollowsTheFocusAndReadsTextAndSelectionInUtf16Units) {
  // An astral character at the very start: 2 UTF-16 units, 1 AT-SPI character.
  prova::AppCampo app("Nota prova", "testo", "\U0001F600 ciao mondo", 2, 6);
  auto e = campoAFuoco(app);
  ASSERT_TRUE(e);
  EXPECT_EQ(ax->ruolo(e), "AXTextField");
  EXPECT_EQ(ax->sottoruolo(e), std::nullopt);
  EXPECT_EQ(ax->valoreScrivibile(e), true);
  EXPECT_EQ(ax->intervalloSelezionato(e), (IntervalloTesto{3, 4}));
  EXPECT_EQ(ax->numeroCaratteri(e), 13);
  EXPECT_EQ(ax->testoPerIntervallo(e, {0, 3}), "\U0001F600 ");
  // A range that starts inside the pair takes the whole character.
  EXPECT_EQ(ax->testoPerIntervallo(e, {1, 2}), "\U0001F600 ");
  EXPECT_EQ(ax->testoPerIntervallo(e, {7, 8}), " mondo");
  EXPECT_EQ(ax->testoSelezionato(e), "ciao");
  EXPECT_EQ(ax->valore(e), "\U0001F600 ciao mondo");
  auto f = ax->finestra(e);
  ASSERT_TRUE(f);
  EXPECT_EQ(ax->titolo(f), "Nota prova");
  EXPECT_EQ(ax->ruolo(f), "AXWindow");
  // The application's own focused element, searched in its active window.
  auto dentro = ax->elementoAFuocoDi(app.pid());
  ASSERT_TRUE(dentro);
  EXPECT_EQ(ax->ruolo(dentro), "AXTextField");
}

// A field that had the focus before the layer started: no event names it, a
// search in its application finds it, and from then on it is the focus without
// another search, until a focus event moves it.
TEST_F(Atspi, AFocusFoundBySearchStandsUntilTheNextFocusEvent) {
  prova::AppCampo app("Già aperta", "area", "riga uno\nriga due", 3, 3);
  ASSERT_TRUE(campoAFuoco(app));
  // The first layer is let go before the second starts: the accessibility
  // library is one per process, and two layers on two threads would share it.
  ax.reset();
  auto dopo = prova::stratoSenzaFuoco();
  ASSERT_TRUE(dopo->fidata());
  dopo->impostaAttesa(200ms);
  EXPECT_FALSE(dopo->elementoAFuoco()) << "focus events kept coming: the case is not shown";
  auto trovato = dopo->elementoAFuocoDi(app.pid());
  ASSERT_TRUE(trovato);
  EXPECT_EQ(dopo->ruolo(trovato), "AXTextArea");
  auto fuoco = dopo->elementoAFuoco();
  ASSERT_TRUE(fuoco);
  EXPECT_TRUE(dopo->stessoElemento(fuoco, trovato));
  EXPECT_EQ(dopo->valore(fuoco), "riga uno\nriga due");
  // Another application takes the focus: the events say so.
  prova::AppCampo altra("Altra", "testo", "altro testo", 0, 0);
  ASSERT_TRUE(altra.pronto());
  auto nuovo = prova::fuocoDi(*dopo, altra.pid());
  ASSERT_TRUE(nuovo);
  EXPECT_EQ(dopo->valore(nuovo), "altro testo");
}

// A text view the user is typing into is read over and over, as the correction
// watch does: every read answers, and no role is missing (a missing one would be
// taken for a password field's).
TEST_F(Atspi, ReadsAnswerWhileTheUserTypes) {
  prova::AppCampo app("Lettera", "area", "Caro Marco, ci vediamo domani.", 30, 30);
  auto e = campoAFuoco(app);
  ASSERT_TRUE(e);
  // Generous for a busy machine: only a reply that never comes can make a read fail.
  ax->impostaAttesa(2s);
  std::atomic<bool> scritto{false};
  std::thread utente([&] {
    prova::xdotool({"type", "--delay", "40", " A presto, e grazie ancora per il pranzo di ieri."});
    scritto = true;
  });
  int letture = 0;
  std::vector<std::string> falliti;
  while (!scritto || letture < 60) {
    ++letture;
    auto n = ax->elementoAFuoco();
    if (!n) {
      falliti.push_back("fuoco");
      continue;
    }
    if (auto r = ax->ruolo(n); r != "AXTextArea") falliti.push_back("ruolo " + r.value_or("assente"));
    if (ax->sottoruolo(n)) falliti.push_back("sottoruolo");
    if (!ax->numeroCaratteri(n)) falliti.push_back("numeroCaratteri");
    if (!ax->valore(n)) falliti.push_back("valore");
  }
  utente.join();
  EXPECT_TRUE(falliti.empty()) << falliti.size() << " letture fallite su " << letture << ", la prima: " << falliti[0];
  EXPECT_EQ(ax->valore(ax->elementoAFuoco()),
            "Caro Marco, ci vediamo domani. A presto, e grazie ancora per il pranzo di ieri.");
}

TEST_F(Atspi, APasswordFieldReadsAsSecure) {
  prova::AppCampo app("Accesso", "password", "segreta", 0, 0);
  auto e = campoAFuoco(app);
  ASSERT_TRUE(e);
  EXPECT_EQ(ax->sottoruolo(e), "AXSecureTextField");
}

TEST_F(Atspi, AnApplicationThatStopsAnsweringOrDiesGivesAbsentReadsWithinTheTimeOut) {
  prova::AppCampo app("Bloccata", "area", "riga uno\nriga due", 3, 3);
  auto e = campoAFuoco(app);
  ASSERT_TRUE(e);
  EXPECT_EQ(ax->ruolo(e), "AXTextArea");
  app.sospendi();
  auto inizio = std::chrono::steady_clock::now();
  auto nuovo = ax->elementoAFuoco();  // a fresh handle: nothing read yet
  EXPECT_EQ(ax->valore(nuovo), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - inizio, 2s);
  app.termina();
  inizio = std::chrono::steady_clock::now();
  if (auto dopo = ax->elementoAFuoco()) {  // the last focus may still be remembered
    EXPECT_EQ(ax->valore(dopo), std::nullopt);
    EXPECT_EQ(ax->intervalloSelezionato(dopo), std::nullopt);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - inizio, 2s);
}

// An application that keeps making and dropping elements (a list filled anew, a
// menu rebuilt) names each new one on the bus. None of them may stay behind in
// this process, which would otherwise grow for as long as that application runs
// (a few hundred bytes each; this folder's "ambiente" file puts GLib's objects on
// the heap the count reads).
TEST_F(Atspi, ElementsAnotherApplicationMakesAndDropsLeaveNothingBehind) {
  const std::size_t prima = bytesInUsoAtspi();
  constexpr std::size_t kElementi = 2000;
  prova::AppCampo app("Elenco", "testo", "fine elenco", 0, 0, static_cast<int>(kElementi));
  // The field's focus event comes after the elements' own on the same connection:
  // once it is heard, theirs have been taken too.
  ASSERT_TRUE(campoAFuoco(app));
  const std::size_t dopo = bytesInUsoAtspi();
  EXPECT_LT(dopo, prima + kElementi * 100)
      << prima / 1024 << " kB prima, " << dopo / 1024 << " kB dopo " << kElementi << " elementi";
}

// A Qt application holds back each key of its user while any program listens to
// the bus (this one does, for the focus), and Qt WebEngine then takes a Control+V
// sent at once, as the program's paste sends it, as two pastes. With this
// process's listening suspended the page takes it once.
TEST_F(Atspi, APageOfQtWebEngineTakesAFastControlVOnceWhileListeningIsSuspended) {
  ASSERT_NO_FATAL_FAILURE(apriPagina("pagina-web"));
  auto& pagina = *pagina_;
  prova::AppCampo gtk("Campo GTK", "testo", "", 0, 0);
  ASSERT_TRUE(gtk.pronto());
  EXPECT_TRUE(Applicazioni::conQtWebEngine(pagina.pid()));
  EXPECT_FALSE(Applicazioni::conQtWebEngine(gtk.pid()));
  ASSERT_NO_FATAL_FAILURE(fuocoAllaPagina());
  auto tastiera = creaTastieraSinteticaX11();
  ASSERT_TRUE(tastiera);
  {
    auto pausa = ax->sospendiAscolto(pagina.pid());
    ASSERT_TRUE(pausa);
    ASSERT_TRUE(tastiera->premiConControllo('v', false));
    EXPECT_TRUE(prova_harness::finoA([&] { return !pagina.testo().empty(); })) << pagina.console();
    // Keys are taken in order: what the area holds at F8 is all the paste gave.
    ASSERT_TRUE(prova::xdotool({"key", "F8"}));
    EXPECT_TRUE(prova_harness::finoA([&] { return pagina.segno().has_value(); })) << pagina.console();
  }
  EXPECT_EQ(pagina.segno(), "Incollato una volta ") << pagina.console();
}

// Two holds at once, as two dictations in a row into a Qt WebEngine page take
// them (the second paste holds before the first one's clipboard is back): the
// first let go leaves listening suspended, so the page still takes a fast
// Control+V once; the last let go brings listening back.
TEST_F(Atspi, OfTwoHoldsAtOnceTheFirstLetGoLeavesListeningSuspendedAndTheLastBringsItBack) {
  ASSERT_NO_FATAL_FAILURE(apriPagina("pagina-web-doppia"));
  auto& pagina = *pagina_;
  ASSERT_NO_FATAL_FAILURE(fuocoAllaPagina());
  auto tastiera = creaTastieraSinteticaX11();
  ASSERT_TRUE(tastiera);
  auto prima = ax->sospendiAscolto(pagina.pid());
  auto seconda = ax->sospendiAscolto(pagina.pid());
  ASSERT_TRUE(prima && seconda);
  prima.reset();
  // A read of the page after the first hold's end: whatever that end told the
  // bus has reached the page before it answers. Asked until it answers: on a
  // loaded machine its window may not be active yet, or its answer later than
  // this test's bound of a read.
  ASSERT_TRUE(prova_harness::finoA([&] { return ax->elementoAFuocoDi(pagina.pid()) != nullptr; }))
      << "la pagina non dice il suo elemento a fuoco" << pagina.console();
  ASSERT_TRUE(tastiera->premiConControllo('v', false));
  EXPECT_TRUE(prova_harness::finoA([&] { return !pagina.testo().empty(); })) << pagina.console();
  // Keys are taken in order: what the area holds at F8 is all the paste gave.
  ASSERT_TRUE(prova::xdotool({"key", "F8"}));
  EXPECT_TRUE(prova_harness::finoA([&] { return pagina.segno().has_value(); })) << pagina.console();
  EXPECT_EQ(pagina.segno(), "Incollato una volta ") << "la pagina ha incollato con l'ascolto ripreso" << pagina.console();

  seconda.reset();
  prova::AppCampo dopo("Dopo le pause", "testo", "ancora", 0, 0);
  EXPECT_TRUE(prova::fuocoDi(*ax, dopo.pid())) << "gli eventi del fuoco non tornano dopo l'ultima pausa";
}

// Listening comes back when the hold goes: a selection watch taken before hears
// the caret again, the focus followed before the hold is dropped (another field
// took it unheard meanwhile), and focus events name the next field.
TEST_F(Atspi, ListeningComesBackAfterTheHoldWithTheFocusDroppedAndTheWatchesHeard) {
  prova::AppCampo prima("Prima", "testo", "uno due tre", 3, 3);
  auto campo = campoAFuoco(prima);
  ASSERT_TRUE(campo);
  std::atomic<int> avvisi{0};
  auto osservazione = ax->osservaSelezione(campo, [&] { ++avvisi; });
  ASSERT_TRUE(osservazione);
  ASSERT_TRUE(ax->sospendiAscolto(prima.pid()));
  ASSERT_TRUE(prova::xdotool({"key", "Left"}));
  EXPECT_TRUE(prova_harness::finoA([&] { return avvisi > 0; })) << "il cursore mosso dopo la pausa non si è sentito";

  auto pausa = ax->sospendiAscolto(prima.pid());
  ASSERT_TRUE(pausa);
  prova::AppCampo seconda("Seconda", "testo", "altro", 0, 0);
  ASSERT_TRUE(seconda.pronto());
  pausa.reset();
  if (auto f = ax->elementoAFuoco()) EXPECT_EQ(ax->pid(f), seconda.pid()) << "resta il fuoco di prima della pausa";
  prova::AppCampo terza("Terza", "testo", "ancora", 0, 0);
  EXPECT_TRUE(prova::fuocoDi(*ax, terza.pid())) << "gli eventi del fuoco non tornano dopo la pausa";
}

TEST_F(Atspi, TheSessionSwitchForToolkitTreesIsReadAndSet) {
  auto prima = ax->alberiAccesi();
  ASSERT_TRUE(prima.has_value());
  EXPECT_TRUE(ax->accendiAlberi(!*prima));
  EXPECT_EQ(ax->alberiAccesi(), !*prima);
  EXPECT_TRUE(ax->accendiAlberi(*prima));
  EXPECT_EQ(ax->alberiAccesi(), prima);
}

}  // namespace
