// The hub's home page over a real history store in a temporary folder: the
// greeting and sign-in card, the three numbers, the days, search after the
// pause, paging, copy and replay.
#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QLocale>

#include "Velanto/BancoHub.hpp"
#include "Velanto/Hub/VistaHome.hpp"

using namespace banco_hub;
using namespace std::chrono_literals;

namespace {

struct Home : ::testing::Test {
  Banco b{"offscreen"};
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  std::chrono::system_clock::time_point adesso() { return fondamenta::orologioParete().adesso(); }
  static QDateTime locale(std::chrono::system_clock::time_point t) {
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
  }
  // The virtual clock moved on to the next `ora` of the local day: what a test says
  // of today and yesterday then holds in whatever time zone it runs.
  void portaAlle(QTime ora) {
    const auto qui = locale(adesso());
    QDateTime allora(qui.date(), ora);
    if (allora <= qui) allora = allora.addDays(1);
    b.amb.avanza(std::chrono::milliseconds(qui.msecsTo(allora)));
  }
  nucleo::VoceStorico voce(std::string finale, std::chrono::system_clock::time_point quando) {
    nucleo::VoceStorico v;
    v.data = quando;
    v.finale = std::move(finale);
    v.grezzo = v.finale;
    return v;
  }
  QQuickWindow* apri() {
    auto* w = b.apri("hub");
    b.hub->impostaSezione("home");
    b.disegna(w);
    return w;
  }
  velanto::VistaHome* vista(QQuickWindow* w) {
    auto* p = trova(w, "home");
    return p ? qobject_cast<velanto::VistaHome*>(p->property("vista").value<QObject*>()) : nullptr;
  }
};

TEST_F(Home, AnEmptyHistory) {
  auto* w = apri();
  ASSERT_TRUE(vista(w));
  EXPECT_EQ(testo(w, "home.saluto"), "Bentornato");
  EXPECT_FALSE(mostrato(trova(w, "home.accesso")));  // signed in
  EXPECT_EQ(testo(w, "home.parole.valore"), "0");
  EXPECT_EQ(testo(w, "home.ppm.valore"), "0");
  EXPECT_EQ(testo(w, "home.giorni.valore"), "0");
  EXPECT_EQ(testo(w, "home.giorni.etichetta"), "giorni di fila");
  EXPECT_TRUE(mostrato(trova(w, "home.vuoto")));
  EXPECT_EQ(testo(w, "home.vuoto"), "Ancora niente: tieni premuto il tasto di dettatura e parla.");
  EXPECT_FALSE(mostrato(trova(w, "home.altre")));
}

TEST_F(Home, GreetingAndSignIn) {
  b.server.collegato = false;
  b.server.nome = "Giulia";
  auto* w = apri();
  EXPECT_EQ(testo(w, "home.saluto"), "Bentornato, Giulia");
  ASSERT_TRUE(mostrato(trova(w, "home.accesso")));
  clic(b, w, "home.accedi");
  EXPECT_EQ(b.server.accessi, 1);
  b.server.cambiaCollegato(true);
  b.disegna(w);
  EXPECT_FALSE(mostrato(trova(w, "home.accesso")));
}

TEST_F(Home, NumbersDaysCopyAndReplay) {
  portaAlle(QTime(12, 0));  // a minute ago and a day ago fall on today and yesterday
  const auto oggi = adesso();
  // Words: 12345 today over 600 s, and one day before: a run of 2 days.
  b.storico->contaDettaturaSubito({oggi, nucleo::CategoriaApp::altro, 12000, 600});
  b.storico->contaDettaturaSubito({oggi - 24h, nucleo::CategoriaApp::altro, 345, 0});
  b.storico->aggiungiSubito(voce("vecchia", oggi - 72h), std::nullopt);
  b.storico->aggiungiSubito(voce("di ieri", oggi - 24h), std::nullopt);
  b.storico->aggiungiSubito(voce("  con audio\n", oggi - 1min), std::vector<float>(1600, 0.1f));
  auto* w = apri();
  EXPECT_EQ(testo(w, "home.parole.valore"), "12.345");
  EXPECT_EQ(testo(w, "home.ppm.valore"), "1235");
  EXPECT_EQ(testo(w, "home.giorni.valore"), "2");
  EXPECT_EQ(testo(w, "home.giorno.0"), "Oggi");
  EXPECT_EQ(testo(w, "home.giorno.1"), "Ieri");
  const auto tre = locale(oggi - 72h);
  EXPECT_EQ(testo(w, "home.giorno.2"), QLocale().toString(tre.date(), "dddd d MMMM"));
  EXPECT_EQ(testo(w, "home.testo.0"), "  con audio\n");
  EXPECT_FALSE(mostrato(trova(w, "home.vuoto")));
  EXPECT_FALSE(mostrato(trova(w, "home.altre")));  // fewer than 100
  // Replay only where the audio is kept.
  EXPECT_TRUE(trova(w, "home.ascolta.0")->isVisible());
  EXPECT_FALSE(trova(w, "home.ascolta.1")->isVisible());
  vista(w)->ascolta(0);
  ASSERT_EQ(b.suonati.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(b.suonati[0]));
  // Copy: trimmed; the check mark for 1.5 s.
  vista(w)->copia(0);
  EXPECT_EQ(b.copiati, (std::vector<std::string>{"con audio"}));
  b.disegna(w);
  auto simbolo = [&] { return trova(w, "home.copia.0")->property("contentItem").value<QQuickItem*>()->property("name"); };
  EXPECT_EQ(simbolo(), "checkmark");
  b.amb.avanza(1400ms);
  b.disegna(w);
  EXPECT_EQ(simbolo(), "checkmark");
  b.amb.avanza(100ms);
  b.disegna(w);
  EXPECT_EQ(simbolo(), "doc.on.doc");
}

TEST_F(Home, SearchWaitsForThePauseAndPagingStopsAtTheEnd) {
  const auto t = adesso() - 1h;
  for (int i = 0; i < 100; ++i) b.storico->aggiungiSubito(voce("voce " + std::to_string(i), t + std::chrono::seconds(i)), std::nullopt);
  auto* w = apri();
  auto* v = vista(w);
  ASSERT_EQ(v->mostrate().size(), 100u);
  EXPECT_TRUE(v->mostraAltre());
  v->caricaAltre();
  b.disegna(w);
  EXPECT_EQ(v->mostrate().size(), 100u);
  EXPECT_FALSE(v->mostraAltre());
  // Typed within 0.25 s: only what stands after the pause is searched.
  v->impostaCerca("voce 9");
  b.amb.avanza(200ms);
  v->impostaCerca("voce 99");
  b.amb.avanza(200ms);
  EXPECT_EQ(v->mostrate().size(), 100u);
  b.amb.avanza(50ms);
  b.disegna(w);
  ASSERT_EQ(v->mostrate().size(), 1u);
  EXPECT_EQ(v->mostrate()[0].finale, "voce 99");
  v->impostaCerca("nulla");
  b.amb.avanza(250ms);
  b.disegna(w);
  EXPECT_EQ(testo(w, "home.vuoto"), "Nessuna dettatura con «nulla».");
  v->impostaCerca("");
  b.disegna(w);
  EXPECT_EQ(v->mostrate().size(), 100u);
}

// The rows of the page's list that exist as items.
int righeCostruite(QQuickItem* i) {
  int n = i->objectName().startsWith(QStringLiteral("home.testo.")) ? 1 : 0;
  for (auto* c : i->childItems()) n += righeCostruite(c);
  return n;
}
int righeCostruite(QQuickWindow* w) { return righeCostruite(w->contentItem()); }

// A full page of a hundred dictations, read again after each new one: only the
// rows in view are built (the page held every row of its pages, twenty megabytes
// and more that each dictation built anew); a new dictation goes in above the
// rows in view without moving them, and scrolling builds the rows it reaches.
TEST_F(Home, OnlyTheRowsInViewAreBuilt) {
  const auto t = adesso() - 1h;
  for (int i = 0; i < 150; ++i)
    b.storico->aggiungiSubito(voce("voce " + std::to_string(i), t + std::chrono::seconds(i)), std::nullopt);
  auto* w = apri();
  ASSERT_EQ(vista(w)->mostrate().size(), 100u);
  QAbstractItemModelTester verifica(vista(w)->righe(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_GT(righeCostruite(w), 0);
  EXPECT_LT(righeCostruite(w), 30);
  auto* lista = trova(w, "home")->childItems().front();
  auto scorriA = [&](int riga) {
    QMetaObject::invokeMethod(lista, "positionViewAtIndex", Q_ARG(int, riga), Q_ARG(int, 0));
    b.disegna(w);
  };
  scorriA(40);
  ASSERT_TRUE(mostrato(trova(w, "home.testo.40")));
  EXPECT_EQ(testo(w, "home.testo.40"), "voce 109");
  b.storico->aggiungiSubito(voce("appena dettata", adesso()), std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    b.disegna(w);
    return vista(w)->mostrate().front().finale == "appena dettata";
  }, 5000));
  EXPECT_TRUE(mostrato(trova(w, "home.testo.41")));
  EXPECT_EQ(testo(w, "home.testo.41"), "voce 109");
  EXPECT_LT(righeCostruite(w), 30);
  scorriA(0);
  EXPECT_EQ(testo(w, "home.testo.0"), "appena dettata");
  scorriA(99);
  EXPECT_EQ(testo(w, "home.testo.99"), "voce 51");
  EXPECT_LT(righeCostruite(w), 30);
}

// Lets the virtual clock and Qt run until the condition holds (a few seconds at most).
bool finche(Banco& b, QQuickWindow* w, const std::function<bool()>& fatto) {
  return QTest::qWaitFor([&] {
    b.disegna(w);
    return fatto();
  }, 5000);
}

// The store written while the page is open: the numbers and the list follow it.
TEST_F(Home, TheOpenPageFollowsTheStore) {
  auto* w = apri();
  ASSERT_TRUE(mostrato(trova(w, "home.vuoto")));
  const auto oggi = adesso();
  b.storico->contaDettaturaSubito({oggi, nucleo::CategoriaApp::altro, 1200, 60});
  b.storico->aggiungiSubito(voce("appena dettata", oggi), std::nullopt);
  EXPECT_TRUE(finche(b, w, [&] { return testo(w, "home.testo.0") == "appena dettata"; }))
      << testo(w, "home.testo.0").toStdString();
  EXPECT_EQ(testo(w, "home.parole.valore"), "1.200");
  EXPECT_EQ(testo(w, "home.giorni.valore"), "1");
  EXPECT_FALSE(mostrato(trova(w, "home.vuoto")));
  // A removal too, while a search is shown.
  const auto id = *b.storico->ultime(1).front().id;
  vista(w)->impostaCerca("appena");
  b.amb.avanza(250ms);
  ASSERT_TRUE(finche(b, w, [&] { return vista(w)->mostrate().size() == 1; }));
  b.storico->elimina(id);
  b.amb.avanza(250ms);  // the search runs again after its pause
  EXPECT_TRUE(finche(b, w, [&] { return vista(w)->mostrate().empty() && mostrato(trova(w, "home.vuoto")); }));
  EXPECT_EQ(testo(w, "home.vuoto"), "Nessuna dettatura con «appena».");
}

// An entry kept on the page but changed in the store shows as it is now: its text
// rewritten, its audio gone (no replay button left), its day once midnight has
// passed (the evening's dictation under "Ieri" when the next one comes).
TEST_F(Home, AnEntryChangedInPlaceShowsAsItIsNow) {
  portaAlle(QTime(23, 58));
  auto v = b.storico->aggiungiSubito(voce("prima stesura", adesso() - 1min), std::vector<float>(1600, 0.1f));
  auto* w = apri();
  ASSERT_EQ(testo(w, "home.testo.0"), "prima stesura");
  ASSERT_TRUE(trova(w, "home.ascolta.0")->isVisible());
  ASSERT_EQ(testo(w, "home.giorno.0"), "Oggi");

  v.finale = "seconda stesura";
  ASSERT_TRUE(b.storico->aggiorna(v));
  EXPECT_TRUE(finche(b, w, [&] { return testo(w, "home.testo.0") == "seconda stesura"; }))
      << testo(w, "home.testo.0").toStdString();

  b.storico->togliTuttoLAudio();
  EXPECT_TRUE(finche(b, w, [&] { return !trova(w, "home.ascolta.0")->isVisible(); })) << "replay of audio that is gone";
  vista(w)->ascolta(0);
  EXPECT_TRUE(b.suonati.empty());

  b.amb.avanza(5min);  // past midnight
  b.storico->aggiungiSubito(voce("dopo mezzanotte", adesso()), std::nullopt);
  EXPECT_TRUE(finche(b, w, [&] { return testo(w, "home.testo.0") == "dopo mezzanotte"; }));
  EXPECT_EQ(testo(w, "home.giorno.0").toStdString(), "Oggi");
  EXPECT_EQ(testo(w, "home.giorno.1").toStdString(), "Ieri") << "yesterday's entry still under today";
  EXPECT_EQ(testo(w, "home.testo.1").toStdString(), "seconda stesura");
}

// The page holds the audio paths of the entries it shows, not of every entry it
// ever showed: a new dictation pushes the oldest off the page, a search keeps
// only what it finds.
TEST_F(Home, ThePageHoldsTheAudioOfTheEntriesItShowsOnly) {
  const auto t = adesso() - 1h;
  const std::vector<float> audio(160, 0.1f);
  for (int i = 0; i < velanto::VistaHome::kPagina; ++i)
    b.storico->aggiungiSubito(voce("voce " + std::to_string(i), t + std::chrono::seconds(i)), audio);
  auto* w = apri();
  auto* v = vista(w);
  ASSERT_EQ(v->mostrate().size(), 100u);
  EXPECT_EQ(v->audioTenuti(), 100u);
  b.storico->aggiungiSubito(voce("appena dettata", adesso()), audio);
  ASSERT_TRUE(finche(b, w, [&] { return v->mostrate().front().finale == "appena dettata"; }));
  ASSERT_EQ(v->mostrate().size(), 100u);
  EXPECT_EQ(v->audioTenuti(), 100u) << "the audio of the entry that left the page is still held";
  v->impostaCerca("appena");
  b.amb.avanza(velanto::VistaHome::kAttesaRicerca);
  ASSERT_TRUE(finche(b, w, [&] { return v->mostrate().size() == 1; }));
  EXPECT_EQ(v->audioTenuti(), 1u);
  v->ascolta(0);
  ASSERT_EQ(b.suonati.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(b.suonati[0]));
}

// The page shown before the store opened (the main window opens before the
// start gets to the history where there is no tray area), and then another
// store in its place: the list follows the store the app has now.
TEST_F(Home, TheListFollowsAStoreOpenedAfterThePageAndOneInItsPlace) {
  auto aperto = std::move(b.storico);
  auto* w = apri();
  ASSERT_TRUE(mostrato(trova(w, "home.vuoto")));
  b.storico = std::move(aperto);
  b.storico->aggiungiSubito(voce("di prima", adesso() - 1min), std::nullopt);
  b.annunciStato.notificaCambio("storico");
  EXPECT_TRUE(finche(b, w, [&] { return testo(w, "home.testo.0") == "di prima"; }));
  b.storico->aggiungiSubito(voce("appena dettata", adesso()), std::nullopt);
  EXPECT_TRUE(finche(b, w, [&] { return testo(w, "home.testo.0") == "appena dettata"; }))
      << testo(w, "home.testo.0").toStdString();
  // A new history in place of that one.
  b.storico = std::make_unique<nucleo::StoricoSQLite>(b.dir / "nuovo");
  b.annunciStato.notificaCambio("storico");
  EXPECT_TRUE(finche(b, w, [&] { return mostrato(trova(w, "home.vuoto")); }));
  b.storico->aggiungiSubito(voce("nella nuova", adesso()), std::nullopt);
  EXPECT_TRUE(finche(b, w, [&] { return testo(w, "home.testo.0") == "nella nuova"; }))
      << testo(w, "home.testo.0").toStdString();
}

// A further page asked for just as a new dictation arrives (the list scrolled
// to its end) does not take the place of the list read again from the top.
TEST_F(Home, ANewDictationWhileMoreArePagedStillTopsTheList) {
  const auto t = adesso() - 1h;
  for (int i = 0; i < 150; ++i)
    b.storico->aggiungiSubito(voce("voce " + std::to_string(i), t + std::chrono::seconds(i)), std::nullopt);
  auto* w = apri();
  auto* v = vista(w);
  ASSERT_EQ(v->mostrate().size(), 100u);
  ASSERT_TRUE(v->mostraAltre());
  // Told after the page: the further page is asked for once its reload began.
  bool chiesta = false;
  auto dopo = b.storico->osservaCambi([&] {
    if (!std::exchange(chiesta, true)) v->caricaAltre();
  });
  b.storico->aggiungiSubito(voce("appena dettata", adesso()), std::nullopt);
  EXPECT_TRUE(finche(b, w, [&] { return chiesta && testo(w, "home.testo.0") == "appena dettata"; }))
      << testo(w, "home.testo.0").toStdString();
  EXPECT_EQ(v->mostrate().size(), 100u);
}

// Said while only one language is transcribed, gone when that changes.
TEST_F(Home, TheLanguagesNoticeStaysWhileItHolds) {
  b.avvisoLingue = "Qui la dettatura trascrive solo l'inglese";
  auto* w = apri();
  ASSERT_TRUE(mostrato(trova(w, "home.lingue")));
  EXPECT_EQ(testo(w, "home.lingue.testo"), "Qui la dettatura trascrive solo l'inglese");
  clic(b, w, "home.lingue.impostazioni");
  EXPECT_EQ(b.impostazioniAperte, 1);
  b.avvisoLingue.reset();
  b.annunciStato.notificaCambio("lingue");
  EXPECT_TRUE(finche(b, w, [&] { return !mostrato(trova(w, "home.lingue")); }));
}

// "Accedi…" whose browser never came says so on the card.
TEST_F(Home, ASignInThatOpensNoBrowserSaysSo) {
  b.server.collegato = false;
  auto* w = apri();
  EXPECT_FALSE(mostrato(trova(w, "home.accesso.errore")));
  clic(b, w, "home.accedi");
  b.server.errore = "Il browser non si apre";
  b.server.annunci.notificaCambio("stato");
  EXPECT_TRUE(finche(b, w, [&] { return mostrato(trova(w, "home.accesso.errore")); }));
  EXPECT_EQ(testo(w, "home.accesso.errore"), "Il browser non si apre");
}

// The footer's invitations: an address no browser takes is shown to open by hand.
TEST_F(Home, AnInvitationNoBrowserOpensIsShownToOpenByHand) {
  struct Caso {
    Banco::Browser browser;
    bool detto;
  };
  for (const auto& c : {Caso{Banco::Browser::apre, false}, Caso{Banco::Browser::nonParte, true},
                        Caso{Banco::Browser::senzaBrowser, true}}) {
    auto* w = apri();
    b.browser = c.browser;
    for (const char* bottone : {"hub.invitaTeam", "hub.invitaAmico"}) {
      clic(b, w, bottone);
      const auto atteso = QString::fromStdString(b.aperti.back());
      EXPECT_TRUE(finche(b, w, [&] { return mostrato(trova(w, "hub.nonAperto")) == c.detto; })) << bottone;
      if (c.detto) EXPECT_EQ(testo(w, "hub.nonAperto.indirizzo"), atteso) << bottone;
    }
    if (c.detto) {
      clic(b, w, "hub.nonAperto.chiudi");
      EXPECT_FALSE(mostrato(trova(w, "hub.nonAperto")));
    }
  }
}

// The quick-notes page shows a note saved elsewhere while it is open.
TEST_F(Home, TheQuickNotesPageFollowsItsStore) {
  auto* w = apri();
  b.hub->impostaSezione("scratchpad");
  b.disegna(w);
  ASSERT_TRUE(mostrato(trova(w, "scratchpadHub.nessuna")));
  const auto t = adesso();
  b.salvaNota({fondamenta::Uuid::casuale(), "Comprare il pane", t, t});
  EXPECT_TRUE(finche(b, w, [&] { return mostrato(trova(w, "scratchpadHub.nota.0")); }));
  EXPECT_FALSE(mostrato(trova(w, "scratchpadHub.nessuna")));
}

}  // namespace
