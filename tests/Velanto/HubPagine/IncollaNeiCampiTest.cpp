// The app's own paste in its fields, as the app installs it, in the hub's
// glossary section: our own pasted text read by a field counts as that window's
// read (a dictation into one of the app's fields is received as anywhere else),
// a field made read-only while its paste was being read takes nothing, and a
// text beyond what a field takes is not pasted and is said.
#include <QClipboard>
#include <QKeyEvent>
#include <QQuickWindow>

#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"
#include "Nucleo/Incolla/Promessa.hpp"
#include "Velanto/App/IncollaNeiCampi.hpp"
#include "Velanto/BancoHub.hpp"
#include "Velanto/Hub/VistaGlossarioHub.hpp"
#include "tests/Nucleo/Incolla/LavagnaMemoria.hpp"

using namespace banco_hub;
namespace fs = std::filesystem;

namespace {

struct IncollaNeiCampi : ::testing::Test {
  Banco b{"offscreen"};
  fs::path dati = b.dir / "dati";
  QQuickWindow* w = nullptr;
  std::shared_ptr<nucleo::prova::LavagnaMemoria> lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  std::unique_ptr<velanto::IncollaNeiCampi> filtro;

  void SetUp() override {
    b.contesto->registraVista("pagina:GlossarioHubVista.qml", [this](QObject* genitore) -> QObject* {
      return new velanto::VistaGlossarioHub({.file = nucleo::GlossarioPersonale::file(dati),
                                             .fileImparate = nucleo::GlossarioAppreso::file(dati)},
                                            {.dati = dati}, genitore);
    });
    w = b.apri("hub");
    ASSERT_NE(w, nullptr);
    b.hub->impostaSezione("glossario");
    b.disegna(w);
    filtro = std::make_unique<velanto::IncollaNeiCampi>(&b.app, lavagna);
  }
  void TearDown() override {
    filtro.reset();
    QGuiApplication::clipboard()->blockSignals(false);
  }
  // The paste shortcut in the term field, its paste begun.
  QQuickItem* incollaNelTermine() {
    auto* campo = trova(w, "glossario.termine");
    EXPECT_TRUE(campo);
    if (!campo) return nullptr;
    campo->forceActiveFocus();
    QKeyEvent tasto(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QGuiApplication::sendEvent(campo, &tasto);
    return campo;
  }
};

TEST_F(IncollaNeiCampi, OurOwnPastedTextReadByAFieldIsThatWindowsRead) {
  auto promessa = std::make_shared<nucleo::Promessa>(cervello::DaIncollare{"Dettato", std::nullopt, false},
                                                     lavagna->tipoTesto(), lavagna->tipoHTML());
  lavagna->scriviPromessa({lavagna->tipoTesto()}, promessa, {});
  promessa->impostaComando(fondamenta::orologio().adesso());
  ASSERT_TRUE(incollaNelTermine());
  ASSERT_TRUE(attendi([&] {
    b.amb.eseguiFinoAQuiete();
    return testo(w, "glossario.termine") == "Dettato";
  })) << testo(w, "glossario.termine").toStdString();
  // The read is the field's window's, as the paste's receipt looks for it.
  EXPECT_EQ(promessa->ritardiLetture(static_cast<std::uint32_t>(w->winId())).size(), 1u);
}

TEST_F(IncollaNeiCampi, AFieldMadeReadOnlyWhileItsPasteIsReadTakesNothing) {
  lavagna->copiaUtente({{"UTF8_STRING", "incollato"}});
  auto* campo = incollaNelTermine();
  ASSERT_TRUE(campo);
  // The read runs on the clipboard's queue, after this.
  campo->setProperty("readOnly", true);
  b.amb.eseguiFinoAQuiete();
  EXPECT_GE(lavagna->letture, 1);
  EXPECT_EQ(testo(w, "glossario.termine").toStdString(), "");
}

// At the sizes a user copies, against the field's own maximum of 32,767
// characters: what fits goes in whole, what does not is said and nothing goes
// in; said in the window too, by the field, until the next key there.
TEST_F(IncollaNeiCampi, ATextBeyondWhatAFieldTakesIsNotPastedAndIsSaid) {
  struct Caso {
    std::size_t lunghezza;
    bool incollato;
  };
  const std::string detto =
      "Quello che hai copiato è più lungo di quanto accoglie questo campo (32.767 caratteri): non l'ho incollato.";
  for (const auto& c : {Caso{32767, true}, Caso{32768, false}, Caso{std::size_t{33} << 20, false}}) {
    SCOPED_TRACE(c.lunghezza);
    std::vector<std::string> detti;
    filtro->quandoTroppoLungo([&](const std::string& d) { detti.push_back(d); });
    const std::string copia(c.lunghezza, 'x');
    lavagna->copiaUtente({{"UTF8_STRING", copia}});
    ASSERT_TRUE(incollaNelTermine());
    b.amb.eseguiFinoAQuiete();
    EXPECT_EQ(detti, c.incollato ? std::vector<std::string>{} : std::vector<std::string>{detto});
    EXPECT_EQ(testo(w, "glossario.termine").toStdString(), c.incollato ? copia : "");
    b.disegna(w);
    EXPECT_EQ(mostrato(trova(w, "campo.avviso")), !c.incollato);
    if (!c.incollato) {
      EXPECT_EQ(testo(w, "campo.avviso.testo").toStdString(), detto);
      QKeyEvent tasto(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
      QGuiApplication::sendEvent(w, &tasto);
      b.disegna(w);
      EXPECT_FALSE(mostrato(trova(w, "campo.avviso")));
    }
    trova(w, "glossario.termine")->setProperty("text", QString());
  }
}

}  // namespace
