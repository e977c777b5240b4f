#pragma once
// Shared by the meeting page's view and desktop tests: a real meeting archive in
// a temporary folder with the meetings controller over it, fixture meetings whose
// audio is spoken by espeak-ng and encoded as the archive keeps it, and the page
// hosted in a small window of its own. Tasks run on the Qt event loop, in real time.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "FineDelProgramma.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/Marchio/Motion.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/RiunionePagina/LettoreRiunione.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"
#include "FinestraAssestata.hpp"

namespace banco_pagina {

namespace fs = std::filesystem;
using cervello::Canale;
using cervello::Riunione;
using cervello::SegmentoRiunione;
using prova_app::attendi;

// Runs a program with its arguments; false when it cannot start or fails.
inline bool esegui(const QString& programma, const QStringList& argomenti) {
  QProcess p;
  p.start(programma, argomenti);
  if (!p.waitForFinished(60000)) return false;
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Spoken sentences, then silence up to `secondi`, encoded in AAC as "audio.m4a" is.
inline bool scriviAudio(const fs::path& m4a, const QString& parlato, double secondi) {
  const auto wav = QString::fromStdString((m4a.parent_path() / "parlato.wav").string());
  const auto lungo = QString::fromStdString((m4a.parent_path() / "lungo.wav").string());
  if (!esegui("espeak-ng", {"-v", "it", "-s", "150", "-w", wav, parlato})) return false;
  if (!esegui("sox", {wav, "-r", "16000", "-c", "1", lungo, "pad", "0", QString::number(secondi), "trim", "0",
                      QString::number(secondi)}))
    return false;
  const bool fatto = esegui("ffmpeg", {"-v", "error", "-y", "-i", lungo, "-c:a", "aac", "-b:a", "64k",
                                       QString::fromStdString(m4a.string())});
  fs::remove(wav.toStdString());
  fs::remove(lungo.toStdString());
  return fatto;
}

inline SegmentoRiunione segmento(Canale c, double da, double a, std::string testo) {
  SegmentoRiunione s;
  s.canale = c;
  s.da = da;
  s.a = a;
  s.testo = std::move(testo);
  return s;
}

// A finished meeting of two channels with a report and three lines.
inline Riunione riunioneDiProva() {
  Riunione r;
  r.id = fondamenta::Uuid::casuale();
  r.titolo = "Bilancio: terzo trimestre";
  r.inizio = std::chrono::system_clock::time_point(std::chrono::seconds(1765965600));  // 17 Dec 2025, 10:00 UTC
  r.durata = 24;
  r.app = "Jitsi Meet";
  r.partecipanti = {{"Giulia Bianchi", std::nullopt}, {"Marco Rossi", std::string("marco@esempio.it")}};
  r.stato = Riunione::Stato::pronta;
  r.segmenti = {segmento(Canale::io, 0.5, 3, "Buongiorno a tutti, iniziamo con il bilancio."),
                segmento(Canale::altri, 3.5, 6, "Il fatturato è cresciuto del dieci per cento."),
                segmento(Canale::io, 6.5, 9, "Bene, approviamo il budget.")};
  cervello::Rapporto rapporto;
  rapporto.id = fondamenta::Uuid::casuale();
  rapporto.modello = "riunione";
  rapporto.nomeModello = "Riunione";
  rapporto.testo = "# Bilancio del trimestre\n\n- Fatturato in crescita del **10%**\n- Budget approvato\n";
  r.rapporti = std::vector<cervello::Rapporto>{rapporto};
  r.rapportoPrincipale = rapporto.id;
  return r;
}

struct Banco {
  explicit Banco(const char* piattaforma) : app(prova_app::applicazione(piattaforma)) {
    velanto::Motion::istanza()->impostaAbilitato(false);
    fondamenta::installaPrincipale(&esecutore());
    fs::remove_all(dir);
    fs::create_directories(dir);
    apri();
  }
  ~Banco() {
    chiudiFinestra();
    chiudi();
    fs::remove_all(dir);
  }

  static velanto::EsecutoreQt& esecutore() {
    // One per process, like the application's: tasks may still resume onto it.
    static auto* e = new velanto::EsecutoreQt();
    return *e;
  }

  // The archive and the controller, as a launch of the application makes them.
  void apri() {
    archivio = nucleo::ArchivioRiunioni::apri(dir / "riunioni");
    nucleo::RiunioniApp::Servizi s;
    s.archivio = archivio;
    s.regolazioni = [this] { return regolazioni; };
    s.clienteAI = [this] { return cliente; };
    // The note's server: sharing and the public link of a note already uploaded.
    s.condividiNota = [this](std::string, Riunione::Condivisione c) -> fondamenta::Compito<void> {
      condivisioni.push_back(c);
      co_return;
    };
    s.linkNota = [](std::string idServer, bool acceso) -> fondamenta::Compito<std::optional<std::string>> {
      if (!acceso) co_return std::nullopt;
      co_return "https://note.esempio.it/n/" + idServer;
    };
    s.collegamenti.copia = [](std::string t) { QGuiApplication::clipboard()->setText(QString::fromStdString(t)); };
    s.mettiNelCestino = [this](fondamenta::Uuid id, std::string) { nelCestino.push_back(id); };
    s.cartellaNelCestino = [this](fondamenta::Uuid id) { return dir / "cestino" / id.testo(); };
    s.collegamenti.mettiRapporto = [this](fondamenta::Uuid, cervello::Rapporto, std::string titolo) {
      rapportiNelCestino.push_back(std::move(titolo));
      return true;
    };
    if (servizi) servizi(s);
    riunioni = nucleo::RiunioniApp::crea(std::move(s));
    riunioni->impostaCestino({.mettiAppunto = [this](fondamenta::Uuid, const cervello::Appunto& a) {
      appuntiNelCestino.push_back(a.testo);
      return true;
    }});
    riunioni->preparaTrascrittore(nullptr);
    velanto::ServiziPaginaRiunione::attuali() = {
        .riunioni = riunioni, .mostraTraduzione = [this](fondamenta::Uuid id) { colonneAperte.push_back(id); }};
  }
  // Everything let go, as when the application quits.
  void chiudi() {
    velanto::ServiziPaginaRiunione::attuali() = {};
    riunioni.reset();
    archivio.reset();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  template <class F>
  void esegui(F f) {
    auto m = fondamenta::avvia(fondamenta::principale(), f, "banco");
    ASSERT_TRUE(attendi([&] { return m.finito(); }, 10000));
  }
  void crea(const Riunione& r) {
    esegui([this, r]() -> fondamenta::Compito<void> { co_await archivio->crea(r); });
    ASSERT_TRUE(attendi([&] { return elencata(r.id); }));
  }
  bool elencata(const fondamenta::Uuid& id) const {
    for (const auto& r : riunioni->elenco())
      if (r.id == id) return true;
    return false;
  }
  std::optional<Riunione> leggi(const fondamenta::Uuid& id) {
    std::optional<Riunione> r;
    esegui([&]() -> fondamenta::Compito<void> { r = co_await archivio->riunione(id); });
    return r;
  }

  // The page in a window of the test.
  QQuickWindow* mostra(const fondamenta::Uuid& id, int larghezza = 820, int altezza = 720) {
    chiudiFinestra();
    motore = std::make_unique<QQmlEngine>();
    velanto::preparaMotore(*motore);
    QQmlComponent c(motore.get());
    c.setData(QByteArray("import QtQuick\nimport QtQuick.Controls\nimport Velanto\n"
                         "ApplicationWindow { visible: true; color: Marchio.sfondo\n"
                         "  PaginaRiunione { objectName: \"pagina\"; anchors.fill: parent } }"),
              QUrl::fromLocalFile(QString::fromStdString((dir / "finestra.qml").string())));
    EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
    auto* o = c.create();
    EXPECT_TRUE(o) << c.errorString().toStdString();
    finestra.reset(qobject_cast<QQuickWindow*>(o));
    if (!finestra) return nullptr;
    finestra->resize(larghezza, altezza);
    trova("pagina")->setProperty("idRiunione", QString::fromStdString(id.testo()));
    EXPECT_TRUE(prova_qt::esposta(finestra.get()));
    disegna();
    return finestra.get();
  }
  void chiudiFinestra() {
    finestra.reset();
    motore.reset();
    QCoreApplication::processEvents();
  }
  void disegna() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (finestra) finestra->grabWindow();
    QCoreApplication::processEvents();
  }

  // Every item of that name, through the visual tree (popups included).
  static void raccogli(QQuickItem* i, const QString& nome, QList<QQuickItem*>& l) {
    if (i->objectName() == nome && !l.contains(i)) l.push_back(i);
    for (auto* c : i->childItems()) raccogli(c, nome, l);
  }
  QQuickItem* trova(const QString& nome) const {
    if (!finestra) return nullptr;
    QList<QQuickItem*> tutti;
    auto* radice = finestra->contentItem()->parentItem() ? finestra->contentItem()->parentItem()
                                                          : finestra->contentItem();
    raccogli(radice, nome, tutti);
    // Popups' items hang from the overlay, reached through the object tree.
    for (auto* o : finestra->findChildren<QQuickItem*>(nome))
      if (!tutti.contains(o)) tutti.push_back(o);
    for (auto* i : tutti)
      if (i->isVisible()) return i;
    return tutti.isEmpty() ? nullptr : tutti.front();
  }
  QString testo(const QString& nome) const {
    auto* i = trova(nome);
    return i ? i->property("text").toString() : QString();
  }
  static bool mostrato(QQuickItem* i) {
    if (!i || !i->isVisible() || i->width() <= 0 || i->height() <= 0) return false;
    const auto r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    return r.intersects(QRectF(0, 0, i->window()->width(), i->window()->height()));
  }
  // A real click at the item's centre: hidden and covered items miss it.
  void clic(const QString& nome, int volte = 1) {
    auto* i = trova(nome);
    ASSERT_TRUE(mostrato(i)) << nome.toStdString();
    const auto c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    if (volte == 2)
      QTest::mouseDClick(finestra.get(), Qt::LeftButton, Qt::NoModifier, c);
    else
      QTest::mouseClick(finestra.get(), Qt::LeftButton, Qt::NoModifier, c);
    disegna();
  }
  void tasto(Qt::Key k) {
    QTest::keyClick(finestra.get(), k);
    disegna();
  }
  // Replaces a field's text as a user would: select all, type.
  void scrivi(const QString& nome, const QString& t) {
    auto* i = trova(nome);
    ASSERT_TRUE(mostrato(i)) << nome.toStdString();
    i->forceActiveFocus();
    QMetaObject::invokeMethod(i, "selectAll");
    for (QChar c : t) {
      QKeyEvent giu(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QKeyEvent su(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QGuiApplication::sendEvent(finestra.get(), &giu);
      QGuiApplication::sendEvent(finestra.get(), &su);
    }
    disegna();
  }
  velanto::LettoreRiunione* lettore() const {
    return finestra ? finestra->findChild<velanto::LettoreRiunione*>() : nullptr;
  }
  velanto::ModelloRiunione* modello() const {
    return finestra ? finestra->findChild<velanto::ModelloRiunione*>() : nullptr;
  }
  // A screenshot kept beside the test's output for a look.
  void foto(const std::string& nome) {
    disegna();
    // The tests' executables live in the build tree's "tests".
    const auto cartella = fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() /
                          "artefatti" / "riunione-pagina";
    fs::create_directories(cartella);
    finestra->grabWindow().save(QString::fromStdString((cartella / (nome + ".png")).string()));
  }

  QApplication& app;
  fs::path dir = fs::path(::testing::TempDir()) / ("pagina-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio;
  std::shared_ptr<nucleo::RiunioniApp> riunioni;
  std::vector<fondamenta::Uuid> nelCestino;
  // Titles of the reports and texts of the notes the trash took; meetings whose columns were opened.
  std::vector<std::string> rapportiNelCestino, appuntiNelCestino;
  std::vector<fondamenta::Uuid> colonneAperte;
  nucleo::RiunioniApp::Regolazioni regolazioni;
  // What a test adds to the controller's services before `apri` makes it.
  std::function<void(nucleo::RiunioniApp::Servizi&)> servizi;
  std::shared_ptr<cervello::ClienteLLM> cliente;
  std::vector<Riunione::Condivisione> condivisioni;
  std::unique_ptr<QQmlEngine> motore;
  std::unique_ptr<QQuickWindow> finestra;
};

}  // namespace banco_pagina
