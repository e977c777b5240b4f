#pragma once
// Shared by the hub's view tests (offscreen and on the desktop harness): the hub
// model, the window registry and the pages' context built as the application
// builds them, over fixtures in a temporary folder, a scripted server and
// recorded actions (the snippets' file is shown as the app shows it); the
// virtual clock runs the hub's timed work.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FinestraAssestata.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Nucleo/Guida/Guida.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/ContestoHub.hpp"
#include "Velanto/Hub/Finestre.hpp"
#include "Velanto/Hub/FinestreApp.hpp"
#include "Velanto/Hub/HubApp.hpp"
#include "Velanto/Hub/PagineHub.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "Velanto/Marchio/Motion.hpp"
#include "Velanto/ModuloQml.hpp"

namespace banco_hub {

using prova_app::attendi;

// The server's side of the bell and the leaderboard: replies by "METHOD path",
// each call recorded; an absent reply fails like a network error.
struct ServerFinto {
  struct Chiamata {
    std::string metodo, percorso;
    std::optional<nlohmann::json> corpo;
  };
  std::map<std::string, std::deque<nlohmann::json>> risposte;
  std::vector<Chiamata> chiamate;
  bool collegato = true;
  std::optional<std::string> nome;
  int accessi = 0;
  std::string errore;  // the account's failed sign-in, as its state tells it
  struct Annunci : fondamenta::OggettoOsservabile {
    using fondamenta::OggettoOsservabile::notificaCambio;
  } annunci;

  velanto::ServerHub server() {
    velanto::ServerHub s;
    s.chiama = [this](std::string m, std::string p, std::optional<nlohmann::json> c) {
      return rispondi(this, std::move(m), std::move(p), std::move(c));
    };
    s.collegato = [this] { return collegato; };
    s.nome = [this] { return nome; };
    s.accedi = [this] { ++accessi; };
    s.errore = [this] { return errore; };
    s.annunci = &annunci;
    return s;
  }
  static fondamenta::Compito<nlohmann::json> rispondi(ServerFinto* io, std::string m, std::string p,
                                                      std::optional<nlohmann::json> c) {
    io->chiamate.push_back({m, p, c});
    auto& coda = io->risposte[m + " " + p];
    if (coda.empty()) throw std::runtime_error("rete assente");
    auto r = coda.front();
    if (coda.size() > 1) coda.pop_front();
    co_return r;
  }
  void cambiaCollegato(bool v) {
    collegato = v;
    annunci.notificaCambio("stato");
  }
};

// The file picker answering at once with the file set beforehand (none: cancelled).
struct SceltaFinta : velanto::SceltaFile {
  std::optional<std::filesystem::path> prossimo;
  int chieste = 0;
  void chiedi(Risposta fatto) override {
    ++chieste;
    fatto(prossimo ? std::optional(leggi(*prossimo)) : std::nullopt);
  }
};

struct Banco {
  // `fileNote`: where the notes store keeps its file (none: in `dir`).
  explicit Banco(const char* piattaforma, std::filesystem::path fileNote = {})
      : app(prova_app::applicazione(piattaforma)) {
    velanto::Motion::istanza()->impostaAbilitato(false);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    note = nucleo::Taccuino::crea(fileNote.empty() ? dir / "scratchpad.json" : fileNote);
    storico = std::make_unique<nucleo::StoricoSQLite>(dir / "storico");
    impostazioni = std::make_unique<velanto::Impostazioni>(difetti, dir / "dati");
    velanto::FinestreApp::prepara(*finestre, *contesto,
                                  velanto::DipendenzeHub{.documento = [this] { return documento; },
                                                         .server = server.server(),
                                                         .note = note,
                                                         .cestino = [this](const nucleo::NotaRapida& n) {
                                                           nelCestino.push_back(n);
                                                           if (cestino) return cestino->mettiNota(n);
                                                           return cestinoAccetta;
                                                         },
                                                         .storico = [this] { return storico.get(); },
                                                         .copia = [this](const std::string& t) { copiati.push_back(t); },
                                                         .suona = [this](const std::filesystem::path& f) {
                                                           suonati.push_back(f);
                                                         },
                                                         .fileSnippet = dir / "snippet.json",
                                                         .snippetCambiati = [this] { ++snippetCambiati; },
                                                         .cestinoSnippet =
                                                             [this](const cervello::VoceSnippet& v) {
                                                               snippetNelCestino.push_back(v);
                                                               return cestinoAccetta;
                                                             },
                                                         .sceltaFile = &scelta,
                                                         .mostraFile = velanto::PagineHub::mostraFileSnippet,
                                                         .impostazioni = impostazioni.get(),
                                                         .avvisoLingue = [this] { return avvisoLingue; },
                                                         .annunci = &annunciStato});
  }
  ~Banco() {
    finestre.reset();
    cestino.reset();
    storico.reset();
    QCoreApplication::processEvents();
    std::filesystem::remove_all(dir);
  }

  QGuiApplication& app;
  fondamenta::prova::Ambiente amb;
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                              ("hub-" + std::to_string(::getpid()) + "-" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string documento =
      nucleo::Guida::leggiDocumento(std::filesystem::path(VELANTO_SORGENTI) / "share/velanto/guida.json");
  fondamenta::DifettiMemoria difetti;
  ServerFinto server;
  // The app state's word on the dictation languages, and its announcements.
  std::optional<std::string> avvisoLingue;
  ServerFinto::Annunci annunciStato;
  std::vector<std::string> aperti;  // addresses given to the browser
  // How the desktop takes them: opened, the opener not even started, or started
  // and finding no browser to hand them to.
  enum class Browser { apre, nonParte, senzaBrowser } browser = Browser::apre;
  int impostazioniAperte = 0;
  int hubRichiesto = 0;
  std::vector<nucleo::NotaRapida> nelCestino;
  bool cestinoAccetta = true;
  std::shared_ptr<nucleo::Taccuino> note;
  // The real trash over the same notes store, when a test wants it (else the
  // notes are only recorded and `cestinoAccetta` answers).
  std::shared_ptr<velanto::CestinoApp> cestino;
  std::unique_ptr<nucleo::StoricoSQLite> storico;
  std::vector<std::string> copiati;
  std::vector<std::filesystem::path> suonati;
  int snippetCambiati = 0;
  std::vector<cervello::VoceSnippet> snippetNelCestino;
  SceltaFinta scelta;
  std::unique_ptr<velanto::Impostazioni> impostazioni;
  std::unique_ptr<QQmlEngine> motore = [] {
    auto m = std::make_unique<QQmlEngine>();
    velanto::preparaMotore(*m);
    return m;
  }();
  std::unique_ptr<velanto::Finestre> finestre = std::make_unique<velanto::Finestre>(*motore, &difetti);
  std::unique_ptr<velanto::HubApp> hub = std::make_unique<velanto::HubApp>(velanto::HubApp::Collaboratori{
      .documento = [this] { return documento; },
      .difetti = &difetti,
      .apriHub =
          [this] {
            ++hubRichiesto;
            finestre->apri("hub");
          },
      .lingua = "it"});
  std::unique_ptr<velanto::ContestoHub> contesto = std::make_unique<velanto::ContestoHub>(
      *hub, finestre.get(),
      velanto::ContestoHub::Azioni{.apriIndirizzo =
                                       [this](const std::string& u, std::function<void(int)> nonAperto) {
                                         aperti.push_back(u);
                                         if (browser == Browser::senzaBrowser) nonAperto(3);  // as xdg-open exits
                                         return browser != Browser::nonParte;
                                       },
                                   .indirizzoSito = "https://sito.prova/base",
                                   .apriImpostazioni = [this] { ++impostazioniAperte; },
                                   .etichettaTasto = [] { return std::string("Ctrl destro"); }});

  // The task run to its end on the virtual loop.
  template <class T>
  T attendi(fondamenta::Compito<T> c) {
    auto m = fondamenta::avvia(amb.principale(), [c = std::move(c)]() mutable -> fondamenta::Compito<T> {
      if constexpr (std::is_void_v<T>)
        co_await std::move(c);
      else
        co_return co_await std::move(c);
    });
    return amb.completa(m);
  }
  void salvaNota(nucleo::NotaRapida n) { attendi(note->salva(std::move(n))); }
  // The stored notes' texts, newest modification first.
  std::vector<std::string> testiNote() {
    std::vector<std::string> r;
    for (const auto& n : attendi(note->cerca(""))) r.push_back(n.testo);
    return r;
  }
  void creaCestino() {
    cestino = velanto::CestinoApp::crea(dir / "cestino", {.dati = dir, .taccuino = note});
  }

  QQuickWindow* apri(const char* id) {
    auto* w = finestre->apri(id);
    if (w) {
      EXPECT_TRUE(prova_qt::esposta(w)) << id;
      disegna(w);
    }
    return w;
  }
  // Lets the virtual clock and Qt settle, then draws a frame.
  void disegna(QQuickWindow* w) {
    for (int i = 0; i < 3; ++i) {
      amb.eseguiFinoAQuiete();
      QCoreApplication::processEvents();
    }
    if (w) w->grabWindow();
    QCoreApplication::processEvents();
  }
};

// Every item of that name: through the visual tree (popups under the overlay
// included) and the window's object tree.
inline void raccogli(QQuickItem* i, const QString& nome, QList<QQuickItem*>& l) {
  if (i->objectName() == nome && !l.contains(i)) l.push_back(i);
  for (auto* c : i->childItems()) raccogli(c, nome, l);
}
// The visible item of that name in the window, else any.
inline QQuickItem* trova(QQuickWindow* w, const QString& nome) {
  if (!w) return nullptr;
  QList<QQuickItem*> tutti;
  auto* radice = w->contentItem()->parentItem() ? w->contentItem()->parentItem() : w->contentItem();
  raccogli(radice, nome, tutti);
  for (auto* o : w->findChildren<QQuickItem*>(nome))
    if (!tutti.contains(o)) tutti.push_back(o);
  for (auto* i : tutti)
    if (i->isVisible()) return i;
  return tutti.isEmpty() ? nullptr : tutti.front();
}

using prova_app::mostrato;

inline std::string descrivi(QQuickItem* i) {
  if (!i) return "assente";
  const auto r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
  return (i->isVisible() ? "visibile " : "nascosto ") + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
         std::to_string(r.width()) + "x" + std::to_string(r.height());
}

inline QString testo(QQuickWindow* w, const QString& nome) {
  auto* i = trova(w, nome);
  return i ? i->property("text").toString() : QString();
}

// Scrolls the page so the item is on screen, as a user would first.
inline void scorriFino(Banco& b, QQuickItem* i) {
  if (!i) return;
  for (auto* p = i->parentItem(); p; p = p->parentItem()) {
    if (!p->inherits("QQuickFlickable")) continue;
    auto* contenuto = p->property("contentItem").value<QQuickItem*>();
    const double y = i->mapToItem(contenuto, QPointF(0, 0)).y();
    // A list's content may start above 0 (its header's place).
    const double inizio = p->property("originY").toDouble();
    const double massimo = std::max(inizio, inizio + p->property("contentHeight").toDouble() - p->height());
    p->setProperty("contentY", std::clamp(y - 40, inizio, massimo));
    b.disegna(i->window());
    return;
  }
}

// A real click at the item's centre: hidden, disabled and covered items miss it.
inline void clic(Banco& b, QQuickWindow* w, const QString& nome) {
  auto* i = trova(w, nome);
  scorriFino(b, i);
  ASSERT_TRUE(mostrato(i)) << nome.toStdString() << " " << descrivi(i);
  const auto c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, c);
  b.disegna(w);
}

// The glossary's and the snippets' import picker, declared in the page: Qt's
// own title, the four kinds of text, modal to the page's window.
inline void dialogoDiTesto(QQuickWindow* w, const QString& nome) {
  auto* d = w->findChild<QObject*>(nome);
  ASSERT_NE(d, nullptr) << nome.toStdString();
  EXPECT_EQ(d->property("title").toString().toStdString(), "");
  EXPECT_EQ(d->property("nameFilters").toStringList().join(" | ").toStdString(),
            "Testo, CSV, TSV o JSON (*.txt *.csv *.tsv *.json)");
  EXPECT_EQ(d->property("parentWindow").value<QWindow*>(), w);
}

inline void digita(Banco& b, QQuickWindow* w, const QString& nome, const QString& t) {
  auto* i = trova(w, nome);
  ASSERT_TRUE(mostrato(i)) << nome.toStdString();
  i->forceActiveFocus();
  // Typing goes at the end, where a user would click first.
  if (i->property("length").isValid()) i->setProperty("cursorPosition", i->property("length"));
  for (QChar c : t) {
    QKeyEvent giu(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent su(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QGuiApplication::sendEvent(w, &giu);
    QGuiApplication::sendEvent(w, &su);
  }
  b.disegna(w);
}

}  // namespace banco_hub
