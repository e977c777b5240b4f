// The settings window on a real X server: each tab is drawn and kept as a
// picture, and a switch clicked in the window reaches the stored user defaults.
#include <cstdlib>

#include "Cervello/Glossario/GlossarioPersonale.hpp"
#include "Harness.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "tests/Velanto/ImpostazioniDesktop/FinestraProva.hpp"

VELANTO_SOPPRESSIONI_FONTCONFIG

namespace {

std::filesystem::path artefatti() {
  auto d = std::filesystem::canonical("/proc/self/exe").parent_path() / "artefatti" / "impostazioni";
  std::filesystem::create_directories(d);
  return d;
}

struct FinestraDesktop : prova_impostazioni::FinestraProva {
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    setenv("QT_QPA_PLATFORM", "xcb", 1);  // the harness's X server, whatever the caller had
    prova_impostazioni::applicazione();
    // The account pages start their work on the main executor, as in the application.
    principale = std::make_unique<velanto::EsecutoreQt>();
    fondamenta::installaPrincipale(principale.get());
    FinestraProva::SetUp();
  }
  void TearDown() override {
    FinestraProva::TearDown();
    fondamenta::installaPrincipale(nullptr);
  }
  std::unique_ptr<velanto::EsecutoreQt> principale;
};

TEST_F(FinestraDesktop, EachTabIsDrawnAndAClickedSwitchIsStored) {
  EXPECT_EQ(w->width(), 720);
  const char* schede[] = {"generale", "formattazione", "glossario", "snippet", "storico", "account", "team", "privacy"};
  // Every tab shows its symbol and its whole label inside the window, in order.
  double destraPrima = 0;
  for (const char* scheda : schede) {
    const QString nome(scheda);
    auto* bottone = trova("impostazioni.scheda." + nome);
    auto* simbolo = trova("impostazioni.simbolo." + nome);
    auto* etichetta = trova("impostazioni.etichetta." + nome);
    ASSERT_TRUE(bottone && simbolo && etichetta) << scheda;
    const auto b = bottone->mapRectToScene(QRectF(0, 0, bottone->width(), bottone->height()));
    const auto s = simbolo->mapRectToScene(QRectF(0, 0, simbolo->width(), simbolo->height()));
    const auto e = etichetta->mapRectToScene(QRectF(0, 0, etichetta->implicitWidth(), etichetta->height()));
    EXPECT_GE(b.left(), destraPrima - 0.5) << scheda;
    EXPECT_LE(b.right(), w->width() + 0.5) << scheda;
    EXPECT_GT(s.width(), 0) << scheda;
    EXPECT_TRUE(b.contains(s) && b.contains(e)) << scheda;
    EXPECT_LE(s.right(), e.left()) << scheda;
    destraPrima = b.right();
  }
  // The lists of the glossary and snippet tabs with something in them.
  nucleo::GlossarioPersonale::salva({*cervello::GlossarioPersonale::voce("Kubernetes", "cuba netis, kuber netes", false),
                                     *cervello::GlossarioPersonale::voce("Velanto", "vela nto", false)},
                                    dir / "dati" / "glossario" / "glossario-personale.json");
  nucleo::Snippet::aggiungi("la mia firma", "Anna Rossi\nVia Roma 1, Milano", dir / "dati" / "snippet.json");
  nucleo::Snippet::aggiungi("indirizzo", "Via Roma 1, 20121 Milano", dir / "dati" / "snippet.json");
  for (const char* scheda : schede) {
    apriScheda(scheda);
    const auto foto = w->grabWindow();
    ASSERT_FALSE(foto.isNull()) << scheda;
    const auto file = artefatti() / (std::string("impostazioni-") + scheda + ".png");
    ASSERT_TRUE(foto.save(QString::fromStdString(file.string()))) << file;
  }
  apriScheda("glossario");
  EXPECT_NE(trova("glossario.togli.1"), nullptr);
  apriScheda("snippet");
  EXPECT_NE(trova("snippet.togli.1"), nullptr);
  apriScheda("generale");
  scorriFino(trova("generale.avvioAllAccesso"));
  ASSERT_TRUE(w->grabWindow().save(QString::fromStdString((artefatti() / "impostazioni-generale-fondo.png").string())));
  ASSERT_EQ(impostazioni->valore("suoniDettatura"), true);
  clic(trova("generale.suoniDettatura"));
  EXPECT_EQ(impostazioni->valore("suoniDettatura"), false);
  EXPECT_EQ(salvato()["suoniDettatura"], false);
  EXPECT_TRUE(avvisiQt().isEmpty()) << avvisiQt().join("\n").toStdString();
}

}  // namespace
