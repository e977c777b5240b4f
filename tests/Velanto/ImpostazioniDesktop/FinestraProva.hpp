#pragma once
// The settings window over real models in a temporary folder: user defaults in
// a file of their own, an in-memory keychain, a history store of its own. Shared
// by the offscreen view test and the desktop test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "FineDelProgramma.hpp"
#include "FinestraAssestata.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Json.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Piattaforma/Portachiavi/PortachiaviMemoria.hpp"
#include "Velanto/Applicazione.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/Hub/VistaGlossarioPersonale.hpp"
#include "Velanto/Hub/VistaSnippetHub.hpp"
#include "Velanto/Impostazioni/AvvioAllAccesso.hpp"
#include "Velanto/Impostazioni/FinestraImpostazioni.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

// Fontconfig keeps its caches for the whole process.
#define VELANTO_SOPPRESSIONI_FONTCONFIG \
  extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace prova_impostazioni {

inline QApplication& applicazione() {
  static int argc = 1;
  static char nome[] = "velanto-prova";
  static char* argv[] = {nome, nullptr};
  velanto::Applicazione::preparaQt();
  static auto* a = new QApplication(argc, argv);
  return *a;
}

struct FinestraProva : ::testing::Test {
  std::filesystem::path dir;
  std::shared_ptr<piattaforma::PortachiaviMemoria> memoria = std::make_shared<piattaforma::PortachiaviMemoria>();
  std::unique_ptr<fondamenta::DifettiFile> difetti;
  std::unique_ptr<velanto::Impostazioni> impostazioni;
  std::unique_ptr<velanto::AvvioAllAccesso> avvio;
  std::unique_ptr<nucleo::StoricoSQLite> storico;
  std::shared_ptr<velanto::CestinoApp> cestino;  // where the glossary and snippets tabs remove to
  std::unique_ptr<velanto::FinestraImpostazioni> finestra;
  QQuickWindow* w = nullptr;
  int glossarioCambiato = 0, snippetCambiati = 0;  // the app's reloads after a tab's change
  QStringList avvisi;
  // A test's own additions to what the window is given, before it is made.
  std::function<void(velanto::FinestraImpostazioni::Dipendenze&)> completa;

  void SetUp() override {
    applicazione();
    // The history tab hears the store's changes on the main loop, as in the app.
    static auto* esecutore = new velanto::EsecutoreQt();
    fondamenta::installaPrincipale(esecutore);
    dir = std::filesystem::path(::testing::TempDir()) / ("finestra-impostazioni-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    piattaforma::installaPortachiavi(memoria);
    memoria->salva("velanto-anthropic", "velanto", "sk-prova");
    memoria->salva("velanto-groq", "velanto", "gsk-prova");
    difetti = std::make_unique<fondamenta::DifettiFile>(dir / "impostazioni.json");
    impostazioni = std::make_unique<velanto::Impostazioni>(*difetti, dir / "dati");
    avvio = std::make_unique<velanto::AvvioAllAccesso>(dir / "autostart" / "velanto.desktop", dir / "velanto");
    storico = std::make_unique<nucleo::StoricoSQLite>(dir / "storico");
    cestino = velanto::CestinoApp::crea(dir / "dati" / "cestino", {.dati = dir / "dati"});
    velanto::FinestraImpostazioni::Dipendenze d{
        .impostazioni = *impostazioni,
        .avvio = *avvio,
        .voce = {},
        .storico = [this] { return storico.get(); },
        .collegato = [] { return false; },
        // The hub's pages over the folder's files, their changes counted.
        .paginaGlossario =
            [this](QObject* genitore) {
              return new velanto::VistaGlossarioPersonale(
                  {.file = dir / "dati" / "glossario" / "glossario-personale.json",
                   .cestino = cestino,
                   .impostazioni = impostazioni.get(),
                   .caricaGlossario = [this] { ++glossarioCambiato; },
                   .fileImparate = dir / "dati" / "glossario" / "appreso.json"},
                  genitore);
            },
        .paginaSnippet = [this](QObject* genitore) {
          return new velanto::VistaSnippetHub(
              {.file = dir / "dati" / "snippet.json",
               .alCambio = [this] { ++snippetCambiati; },
               .cestino = [this](const cervello::VoceSnippet& v) { return cestino->mettiSnippet(v); }},
              genitore);
        }};
    if (completa) completa(d);
    finestra = std::make_unique<velanto::FinestraImpostazioni>(std::move(d));
    qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& m) {
      // The offscreen platform cannot raise windows; that is not the view's fault.
      if (t != QtDebugMsg && t != QtInfoMsg && !m.contains("does not support raise"))
        std::fprintf(stderr, "Qt: %s\n", qPrintable(m)), avvisiQt().push_back(m);
    });
    avvisiQt().clear();
    w = finestra->mostra();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(prova_qt::esposta(w));
  }

  void TearDown() override {
    finestra.reset();
    cestino.reset();
    qInstallMessageHandler(nullptr);
    piattaforma::installaPortachiavi(nullptr);
    std::filesystem::remove_all(dir);
  }

  static QStringList& avvisiQt() {
    static QStringList l;
    return l;
  }

  // By objectName, through the visual tree (rows given to a section are its items' children).
  QQuickItem* trova(const QString& nome) {
    auto* radice =
        w->contentItem()->parentItem() ? w->contentItem()->parentItem() : w->contentItem();  // menus and dialogs too
    return cerca(radice, nome);
  }
  static QQuickItem* cerca(QQuickItem* i, const QString& nome) {
    if (i->objectName() == nome) return i;
    for (auto* c : i->childItems())
      if (auto* r = cerca(c, nome)) return r;
    return nullptr;
  }

  // A real click at the centre of the item: disabled, hidden and covered items miss it.
  void clic(QQuickItem* i) {
    ASSERT_NE(i, nullptr);
    scorriFino(i);
    const auto c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, c);
    ASSERT_TRUE(prova_qt::assesta(w));
  }

  // Scrolls the tab so the item is on screen, as a user would before clicking.
  static void scorriFino(QQuickItem* i) {
    // Measured once laid out: a layout takes a row shown or hidden only at the
    // next frame's polish, and until then its items keep their old places (a
    // field measured so, scrolled to, lay under the tab bar).
    prova_qt::assesta(i->window());
    for (auto* p = i->parentItem(); p; p = p->parentItem()) {
      if (!p->inherits("QQuickFlickable")) continue;
      auto* contenuto = p->property("contentItem").value<QQuickItem*>();
      const double y = i->mapToItem(contenuto, QPointF(0, 0)).y();
      // A list's content may start above 0 (its header's place).
      const double inizio = p->property("originY").toDouble();
      const double massimo = std::max(inizio, inizio + p->property("contentHeight").toDouble() - p->height());
      p->setProperty("contentY", std::clamp(y - 40, inizio, massimo));
      prova_qt::assesta(i->window());
      return;
    }
  }

  // Shows the tab by clicking it and lets it build.
  void apriScheda(const char* nome) {
    clic(trova(QString("impostazioni.scheda.") + nome));
  }

  nlohmann::json salvato() {
    return fondamenta::Json::analizza(fondamenta::FileAtomico::leggi(dir / "impostazioni.json"));
  }
};

}  // namespace prova_impostazioni
