// The formatting tab's "Principale" in the application's own composition, on the
// harness's X display, its keys removed and saved with real clicks: the box shows
// the provider the next dictation formats with. A main provider whose key goes
// stays stored, unused, and comes back with its key; a row the user picks is
// stored, the one already shown included, and holds when the other key returns.
#include "Nucleo/LLM/Rete.hpp"
#include "Velanto/ComandoProva.hpp"
#include "tests/Velanto/ImpostazioniDesktop/SchedeApp.hpp"

namespace {

struct Principale : prova_schede::SchedeApp {
  // The formatters' network session, kept for the whole run, is made off the
  // virtual loop: made under it, its transfer loop would hold the loop. No
  // request goes out.
  static void SetUpTestSuite() { nucleo::Rete::sessione(); }
  Principale() {
    chiavi->salva("velanto-gemini", "velanto", "AIza-nel-portachiavi");
    chiavi->salva("velanto-groq", "velanto", "gsk-nel-portachiavi");
    difetti.imposta(fondamenta::Chiave<std::string>{"fornitorePrincipale", ""}, std::string("velanto-groq"));
  }

  // A real click through the X server at the centre of the control, scrolled into view.
  void clicVero(const char* nome) {
    auto* i = trova(w, nome);
    ASSERT_TRUE(i && i->isVisible()) << nome;
    prova_impostazioni::FinestraProva::scorriFino(i);
    assesta(w);
    const auto p = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    // Between the tab bar and the footer, or the click is another control's.
    auto* area = w->property("contentItem").value<QQuickItem*>();
    const auto pagina = area->mapRectToScene(area->boundingRect());
    ASSERT_TRUE(pagina.contains(p)) << nome << " is at " << p.x() << "," << p.y() << ", off the page";
    ASSERT_TRUE(prova_comando::esegui({"xdotool", "mousemove", "--window", std::to_string(w->winId()),
                                       std::to_string(p.x()), std::to_string(p.y()), "click", "1"}));
  }
  bool finche(const std::function<bool()>& f) {
    return QTest::qWaitFor(
        [&] {
          assesta(nullptr);
          return f();
        },
        prova_qt::kReteMs);
  }
  QString mostrato() {
    auto* c = trova(w, "formattazione.principale.casella");
    return c && c->isVisible() ? c->property("currentText").toString() : QString();
  }
  std::string formatta() { return stato->formattatori().empty() ? std::string() : stato->formattatori().front(); }
  std::string salvato() { return stato->impostazioni().testo("principale").value_or(""); }
  // The box and the chain agree on `nome`.
  ::testing::AssertionResult formattaCon(const char* nome) {
    if (finche([&] { return mostrato() == nome && formatta() == nome; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the box shows «" << mostrato().toStdString() << "», the chain formats with «"
                                         << formatta() << "», not «" << nome << "»";
  }
  void togliGroq() {
    ASSERT_NO_FATAL_FAILURE(clicVero("chiave.velanto-groq.togli"));
    ASSERT_TRUE(finche([&] { return !chiavi->esiste("velanto-groq", "velanto"); })) << "the key was not removed";
  }
  void salvaGroq() {
    ASSERT_NO_FATAL_FAILURE(clicVero("chiave.velanto-groq.campo"));
    ASSERT_TRUE(prova_comando::esegui({"xdotool", "windowfocus", "--sync", std::to_string(w->winId())}));
    ASSERT_TRUE(prova_comando::esegui({"xdotool", "type", "gsk-di-nuovo"}));
    ASSERT_TRUE(finche([&] {
      auto* salva = trova(w, "chiave.velanto-groq.salva");
      return salva && salva->isEnabled();
    })) << "«Salva» not enabled after typing the key";
    ASSERT_NO_FATAL_FAILURE(clicVero("chiave.velanto-groq.salva"));
    ASSERT_TRUE(finche([&] { return chiavi->esiste("velanto-groq", "velanto"); })) << "the key was not saved";
  }
};

TEST_F(Principale, TheBoxShowsTheProviderTheNextDictationFormatsWith) {
  scheda("formattazione");
  ASSERT_TRUE(formattaCon("Groq"));

  // Groq's key removed: Gemini formats and is shown; Groq stays stored, unused.
  ASSERT_NO_FATAL_FAILURE(togliGroq());
  EXPECT_TRUE(formattaCon("Gemini"));
  EXPECT_EQ(salvato(), "velanto-groq");
  // Its key back: Groq is the main provider again.
  ASSERT_NO_FATAL_FAILURE(salvaGroq());
  EXPECT_TRUE(formattaCon("Groq"));
  EXPECT_EQ(salvato(), "velanto-groq");

  // Removed again, and Gemini, shown, picked in the box: stored, and kept once
  // Groq's key is back.
  ASSERT_NO_FATAL_FAILURE(togliGroq());
  ASSERT_TRUE(formattaCon("Gemini"));
  auto* lista = trova(w, "formattazione.principale.casella")->property("popup").value<QObject*>();
  ASSERT_NO_FATAL_FAILURE(clicVero("formattazione.principale.casella"));
  ASSERT_TRUE(finche([&] { return lista->property("opened").toBool(); })) << "the list did not open";
  ASSERT_NO_FATAL_FAILURE(clicVero("formattazione.principale.voce.0"));
  ASSERT_TRUE(finche([&] { return !lista->property("visible").toBool(); }));
  EXPECT_EQ(salvato(), "velanto-gemini");
  EXPECT_TRUE(formattaCon("Gemini"));
  ASSERT_NO_FATAL_FAILURE(salvaGroq());
  EXPECT_TRUE(formattaCon("Gemini"));
  EXPECT_EQ(salvato(), "velanto-gemini");
}

}  // namespace
