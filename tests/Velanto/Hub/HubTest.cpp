// The hub offscreen: the window registry, the hub's sections and footer, the
// guided tour on the virtual clock, the help popover and the bell against a
// scripted server. QML warnings fail the test that caused them.
#include <QSignalSpy>

#include <mutex>

#include "Velanto/BancoHub.hpp"
#include "Velanto/Hub/VistaNotifiche.hpp"

using namespace banco_hub;
using namespace std::chrono_literals;

namespace {

std::mutex mAvvisiHub;
std::vector<std::string> avvisiHub;
QtMessageHandler precedenteHub = nullptr;
void raccogliHub(QtMsgType tipo, const QMessageLogContext& ctx, const QString& msg) {
  if (tipo != QtDebugMsg && tipo != QtInfoMsg && (msg.contains("qrc:") || msg.contains(".qml"))) {
    std::lock_guard l(mAvvisiHub);
    avvisiHub.push_back(msg.toStdString());
  }
  if (precedenteHub) precedenteHub(tipo, ctx, msg);
}

struct Hub : ::testing::Test {
  static void SetUpTestSuite() { precedenteHub = qInstallMessageHandler(raccogliHub); }
  void SetUp() override {
    std::lock_guard l(mAvvisiHub);
    avvisiHub.clear();
  }
  void TearDown() override {
    std::lock_guard l(mAvvisiHub);
    EXPECT_TRUE(avvisiHub.empty()) << avvisiHub.front();
  }
  Banco b{"offscreen"};
};

TEST_F(Hub, OneWindowPerIdClosingDestroysItAndKeepsItsFrame) {
  auto* w = b.apri("hub");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->title(), "Velanto");
  EXPECT_EQ(w->size(), QSize(980, 680));
  EXPECT_EQ(w->minimumSize(), QSize(820, 560));
  EXPECT_EQ(b.finestre->apri("hub"), w);
  QSignalSpy chiuse(b.finestre.get(), &velanto::Finestre::chiusa);
  w->resize(900, 600);
  b.disegna(w);
  QPointer<QQuickWindow> vecchia = w;
  b.finestre->chiudi("hub");
  ASSERT_TRUE(attendi([&] { return !vecchia; }));
  EXPECT_EQ(chiuse.count(), 1);
  EXPECT_EQ(b.finestre->finestra("hub"), nullptr);
  ASSERT_TRUE(b.finestre->cornice("hub"));
  EXPECT_EQ(b.finestre->cornice("hub")->size(), QSize(900, 600));
  auto* di = b.apri("hub");
  ASSERT_NE(di, nullptr);
  EXPECT_EQ(di->size(), QSize(900, 600));
  EXPECT_EQ(b.finestre->apri("nessuna"), nullptr);
  // A frame below the minimum comes back at the minimum.
  b.difetti.imposta(fondamenta::Chiave<nlohmann::json>{"finestra.scratchpad", nullptr},
                    nlohmann::json{{"x", 0}, {"y", 0}, {"larghezza", 100}, {"altezza", 100}});
  auto* s = b.apri("scratchpad");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->size(), QSize(720, 460));
}

TEST_F(Hub, SectionsInOrderAndEachPageMadeAfresh) {
  auto* w = b.apri("hub");
  ASSERT_NE(w, nullptr);
  const char* ordine[] = {"home",   "rorurorad",  "statistiche", "glossario", "snippet",
                          "stili",  "transforms", "scratchpad",  "cestino"};
  const char* titoli[] = {"Home",  "Rorurorad",  "Statistiche", "Glossario", "Snippet",
                          "Stili", "Transforms", "Scratchpad",  "Cestino"};
  double ySopra = -1;
  for (int i = 0; i < 9; ++i) {
    auto* riga = trova(w, QString("hub.sezione.") + ordine[i]);
    ASSERT_TRUE(mostrato(riga)) << ordine[i];
    EXPECT_EQ(riga->property("text").toString().isEmpty() ? riga->property("modelData").toMap()["titolo"].toString()
                                                           : riga->property("text").toString(),
              titoli[i]);
    const double y = riga->mapToScene(QPointF(0, 0)).y();
    EXPECT_GT(y, ySopra) << ordine[i];
    ySopra = y;
  }
  EXPECT_EQ(b.hub->sezione(), "home");
  // A page with its file in the module shows; one without shows an empty page.
  clic(b, w, "hub.sezione.scratchpad");
  EXPECT_EQ(b.hub->sezione(), "scratchpad");
  auto* pagina = trova(w, "scratchpadHub");
  ASSERT_TRUE(mostrato(pagina));
  clic(b, w, "hub.sezione.cestino");
  EXPECT_TRUE(trova(w, "hub.paginaVuota"));
  EXPECT_FALSE(trova(w, "scratchpadHub"));
  clic(b, w, "hub.sezione.scratchpad");
  EXPECT_NE(trova(w, "scratchpadHub"), pagina);
  // An unknown section clears the selection and the home page shows.
  b.hub->impostaSezione("inesistente");
  EXPECT_EQ(b.hub->sezione(), "");
  // The trash's badge: nothing at 0, the count above.
  auto* badge = trova(w, "hub.badge.cestino");
  EXPECT_FALSE(mostrato(badge));
  b.hub->impostaElementiCestino(3);
  b.disegna(w);
  EXPECT_TRUE(mostrato(badge));
  EXPECT_EQ(badge->property("text").toString(), "3");
  EXPECT_FALSE(mostrato(trova(w, "hub.badge.home")));
}

TEST_F(Hub, FooterButtons) {
  auto* w = b.apri("hub");
  // Velanto's menu on a button only where there is no tray area to hold it.
  EXPECT_FALSE(mostrato(trova(w, "hub.menu")));
  int menu = 0;
  b.contesto->impostaMenu([&] { ++menu; });
  b.disegna(w);
  clic(b, w, "hub.menu");
  EXPECT_EQ(menu, 1);
  clic(b, w, "hub.invitaTeam");
  clic(b, w, "hub.invitaAmico");
  EXPECT_EQ(b.aperti, (std::vector<std::string>{"https://sito.prova/base/app/team", "https://sito.prova/base/app/invita"}));
  clic(b, w, "hub.impostazioni");
  EXPECT_EQ(b.impostazioniAperte, 1);
  clic(b, w, "hub.aiuto");
  EXPECT_TRUE(b.hub->guidaAperta());
  EXPECT_TRUE(mostrato(trova(w, "guida.cerca")));
  clic(b, w, "hub.aiuto");  // already open: stays open
  EXPECT_TRUE(b.hub->guidaAperta());
}

TEST_F(Hub, GuidedTourStepsOverTheWindow) {
  QSignalSpy passi(b.hub.get(), &velanto::HubApp::passiCambiati);
  b.hub->avviaTour("Ctrl destro");
  EXPECT_EQ(b.difetti.valore(fondamenta::Chiave<bool>{"tourVisto", false}), true);
  ASSERT_EQ(b.hub->numeroPassi(), 9);
  EXPECT_EQ(b.hubRichiesto, 1);
  auto* w = b.finestre->finestra("hub");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
  b.amb.avanza(1s);
  b.disegna(w);
  EXPECT_TRUE(b.hub->pannello());
  // The first step highlights the whole window.
  ASSERT_TRUE(b.hub->area());
  EXPECT_EQ(*b.hub->area(), QRectF(0, 0, 980, 680));
  EXPECT_TRUE(mostrato(trova(w, "tour.fumetto")));
  EXPECT_EQ(testo(w, "tour.titolo"), "Benvenuto in Velanto");
  // The step's text carries the key's label; its section is shown.
  b.hub->avanti();
  b.amb.avanza(1s);
  b.disegna(w);
  EXPECT_EQ(b.hub->passoCorrente()->id, "home");
  EXPECT_NE(testo(w, "tour.testo").indexOf("Ctrl destro"), -1);
  // Starting again while it runs changes nothing.
  b.hub->avviaTour("Fn");
  EXPECT_EQ(b.hub->indice(), 1);
  EXPECT_EQ(passi.count(), 1);
  // The scratchpad step: its page, its box measured inside the window.
  b.hub->vaiAlPasso(6);
  b.disegna(w);
  b.amb.avanza(1s);
  b.disegna(w);
  EXPECT_EQ(b.hub->sezione(), "scratchpad");
  ASSERT_TRUE(b.hub->area());
  EXPECT_TRUE(QRectF(0, 0, 980, 680).contains(*b.hub->area()));
  EXPECT_GT(b.hub->area()->x(), 190);  // right of the sidebar
  // The statistics step: its numbers' row.
  b.hub->vaiAlPasso(2);
  b.disegna(w);
  b.amb.avanza(1s);
  b.disegna(w);
  EXPECT_EQ(b.hub->sezione(), "statistiche");
  ASSERT_TRUE(b.hub->area());
  EXPECT_GT(b.hub->area()->x(), 190);
  // Keys: back, Escape closes without changing the section.
  QTest::keyClick(w, Qt::Key_Left);
  b.disegna(w);
  EXPECT_EQ(b.hub->indice(), 1);
  QTest::keyClick(w, Qt::Key_Escape);
  b.disegna(w);
  EXPECT_EQ(b.hub->numeroPassi(), 0);
  EXPECT_FALSE(b.hub->pannello());
  EXPECT_EQ(b.hub->sezione(), "home");
  // Past the last step: back home, closed.
  b.hub->avviaTour("Fn");
  b.hub->vaiAlPasso(8);
  b.hub->impostaSezione("stili");
  b.hub->avanti();
  EXPECT_EQ(b.hub->numeroPassi(), 0);
  EXPECT_EQ(b.hub->sezione(), "home");
}

// Every step's card holds its title, text and buttons within its border.
TEST_F(Hub, EveryTourCardHoldsItsContent) {
  b.hub->avviaTour("Ctrl destro");
  auto* w = b.finestre->finestra("hub");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
  for (int passo = 0; passo < b.hub->numeroPassi(); ++passo) {
    b.hub->vaiAlPasso(passo);
    b.amb.avanza(1s);
    b.disegna(w);
    auto* fumetto = trova(w, "tour.fumetto");
    ASSERT_TRUE(mostrato(fumetto)) << passo;
    const auto bordo = fumetto->mapRectToScene(QRectF(0, 0, fumetto->width(), fumetto->height()));
    for (const char* nome : {"tour.titolo", "tour.testo", "tour.chiudi", "tour.indietro", "tour.avanti"}) {
      auto* i = trova(w, nome);
      ASSERT_TRUE(i) << nome;
      const auto r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
      EXPECT_TRUE(bordo.contains(r)) << "step " << passo << " " << nome << " " << descrivi(i) << " in "
                                     << descrivi(fumetto);
    }
  }
}

TEST_F(Hub, TourGivesUpWithoutTheWindowAndNeedsAGuide) {
  velanto::HubApp solo({.documento = [this] { return b.documento; }, .difetti = &b.difetti, .apriHub = [] {}});
  solo.avviaTour("Fn");
  ASSERT_EQ(solo.numeroPassi(), 9);
  b.amb.avanza(2900ms);
  EXPECT_EQ(solo.numeroPassi(), 9);
  b.amb.avanza(200ms);
  EXPECT_EQ(solo.numeroPassi(), 0);
  // A step whose anchor no view carries: nothing highlighted.
  const std::string senzaAncora = R"({"articoli": [], "tour": [{"id": "x", "ancora": "inesistente",
      "it": {"titolo": "t", "testo": "t"}, "en": {"titolo": "t", "testo": "t"}}]})";
  velanto::HubApp altro({.documento = [&] { return senzaAncora; }, .difetti = &b.difetti, .apriHub = [] {}});
  altro.avviaTour("Fn");
  ASSERT_EQ(altro.numeroPassi(), 1);
  b.amb.avanza(1s);
  EXPECT_FALSE(altro.area());
  // A damaged guide: no tour, but the tour counts as seen.
  fondamenta::DifettiMemoria d;
  velanto::HubApp rotto({.documento = [] { return std::string("{\"tour\": ["); }, .difetti = &d, .apriHub = [] {}});
  rotto.avviaTour("Fn");
  EXPECT_EQ(rotto.numeroPassi(), 0);
  EXPECT_EQ(d.valore(fondamenta::Chiave<bool>{"tourVisto", false}), true);
}

TEST_F(Hub, HelpListsSearchesAndOpensArticles) {
  auto* w = b.apri("hub");
  b.hub->impostaGuidaAperta(true);
  b.disegna(w);
  ASSERT_TRUE(mostrato(trova(w, "guida.articolo.0")));
  EXPECT_TRUE(trova(w, "guida.articolo.7"));
  EXPECT_FALSE(trova(w, "guida.articolo.8"));
  EXPECT_FALSE(mostrato(trova(w, "guida.nessuno")));
  digita(b, w, "guida.cerca.testo", "volume");
  // Title matches first: none has "volume" in its title, the microphone article explains it.
  ASSERT_TRUE(mostrato(trova(w, "guida.articolo.0")));
  EXPECT_FALSE(trova(w, "guida.articolo.1") && mostrato(trova(w, "guida.articolo.1")));
  clic(b, w, "guida.articolo.0");
  EXPECT_EQ(testo(w, "guida.titoloArticolo"), "Il microfono non sente");
  clic(b, w, "guida.indietro");
  EXPECT_EQ(trova(w, "guida.cerca.testo")->property("text").toString(), "volume");
  digita(b, w, "guida.cerca.testo", "zzz");
  EXPECT_EQ(testo(w, "guida.nessuno"), "Nessun articolo con «volumezzz».");
  clic(b, w, "guida.scrivici");
  ASSERT_EQ(b.aperti.size(), 1u);
  EXPECT_EQ(b.aperti[0], "mailto:supporto@velanto.app?subject=Aiuto%20con%20Velanto");
  clic(b, w, "guida.tour");
  EXPECT_FALSE(b.hub->guidaAperta());
  EXPECT_EQ(b.hub->numeroPassi(), 9);
}

TEST_F(Hub, HelpWithADamagedGuideSaysSo) {
  b.documento = "{\"articoli\": [{\"id\": 1}]}";
  auto* w = b.apri("hub");
  b.hub->impostaGuidaAperta(true);
  b.disegna(w);
  EXPECT_TRUE(mostrato(trova(w, "guida.nessuno")));
  EXPECT_EQ(testo(w, "guida.nessuno"), "Nessun articolo con «».");
  EXPECT_FALSE(trova(w, "guida.articolo.0"));
}

nlohmann::json notifiche(int nonLette, nlohmann::json elenco) { return {{"nonLette", nonLette}, {"elenco", elenco}}; }

TEST_F(Hub, BellPollsMarksReadAndOpensLinks) {
  b.server.risposte["GET /v1/notifiche"] = {
      notifiche(3, {{{"id", "a"}, {"titolo", "Novità"}, {"testo", "Leggi"}, {"link", "/app/novita"}, {"letta", false}},
                    {{"id", "b"}, {"titolo", "Solo titolo"}, {"testo", ""}, {"link", nullptr}, {"letta", true}}})};
  b.server.risposte["POST /v1/notifiche/lette"] = {nlohmann::json{{"ok", true}}};
  auto* w = b.apri("hub");
  ASSERT_EQ(b.server.chiamate.size(), 1u);
  EXPECT_EQ(trova(w, "notifiche.simbolo")->property("name").toString(), "bell.badge");
  clic(b, w, "notifiche.campanella");
  ASSERT_EQ(b.server.chiamate.size(), 2u);
  EXPECT_EQ(b.server.chiamate[1].percorso, "/v1/notifiche/lette");
  EXPECT_EQ(b.server.chiamate[1].corpo, nlohmann::json::object());
  EXPECT_EQ(trova(w, "notifiche.simbolo")->property("name").toString(), "bell");
  clic(b, w, "notifiche.riga.1");  // no link: nothing
  clic(b, w, "notifiche.riga.0");
  EXPECT_EQ(b.aperti, (std::vector<std::string>{"https://sito.prova/base/app/novita"}));
  // Open again with nothing unread: no request.
  clic(b, w, "notifiche.campanella");
  EXPECT_FALSE(mostrato(trova(w, "notifiche.riga.0")));
  clic(b, w, "notifiche.campanella");
  EXPECT_EQ(b.server.chiamate.size(), 2u);
  // Every 300 s; a null payload and a spoilt one change nothing.
  b.server.risposte["GET /v1/notifiche"] = {nullptr, notifiche(5, {{{"id", "c"}, {"titolo", "x"}, {"testo", ""}}})};
  b.amb.avanza(299s);
  EXPECT_EQ(b.server.chiamate.size(), 2u);
  b.amb.avanza(1s);
  EXPECT_EQ(b.server.chiamate.size(), 3u);
  b.amb.avanza(300s);
  EXPECT_EQ(b.server.chiamate.size(), 4u);
  b.disegna(w);
  EXPECT_EQ(trova(w, "notifiche.simbolo")->property("name").toString(), "bell");
  EXPECT_TRUE(trova(w, "notifiche.riga.1"));
  // Signed out: disabled, no more polling; signing in fetches at once.
  b.server.cambiaCollegato(false);
  b.disegna(w);
  EXPECT_FALSE(trova(w, "notifiche.campanella")->isEnabled());
  b.amb.avanza(900s);
  EXPECT_EQ(b.server.chiamate.size(), 4u);
  b.server.cambiaCollegato(true);
  b.amb.eseguiFinoAQuiete();
  EXPECT_EQ(b.server.chiamate.size(), 5u);
}

TEST_F(Hub, EmptyBellSaysAllCaughtUp) {
  b.server.risposte["GET /v1/notifiche"] = {notifiche(2, nlohmann::json::array())};
  auto* w = b.apri("hub");
  clic(b, w, "notifiche.campanella");
  EXPECT_TRUE(mostrato(trova(w, "notifiche.inPari")));
  EXPECT_EQ(testo(w, "notifiche.inPari"), "Sei in pari!");
  // The read-marking is sent even with an empty list, and fails silently.
  EXPECT_EQ(b.server.chiamate.back().percorso, "/v1/notifiche/lette");
  EXPECT_EQ(trova(w, "notifiche.simbolo")->property("name").toString(), "bell");
}

}  // namespace
