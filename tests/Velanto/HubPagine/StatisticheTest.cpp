// The statistics page: time saved and the month's change at their limits, the
// 20 weeks of the map, the shares, and the team's leaderboard against a
// scripted server.
#include "Velanto/BancoHub.hpp"
#include "Velanto/Hub/VistaStatistiche.hpp"

using namespace banco_hub;
using namespace std::chrono_literals;
using velanto::VistaStatistiche;

namespace {

TEST(StatisticheTesti, TimeSavedAndMonth) {
  struct Caso {
    std::int64_t parole;
    double secondi;
    const char* atteso;
  };
  for (const auto& c : {Caso{900, 60, "19 min"}, Caso{5400, 0, "2 ore"}, Caso{8070, 0, "2 ore"}, Caso{0, 600, "0 min"},
                        Caso{5377, 0, "119 min"}, Caso{5378, 0, "2 ore"}, Caso{45, 60, "0 min"}})
    EXPECT_EQ(VistaStatistiche::testoRisparmio(c.parole, c.secondi), c.atteso) << c.parole;
  struct Mese {
    std::int64_t questo, prima;
    const char* atteso;
  };
  for (const auto& m : {Mese{5, 0, ""}, Mese{7, 7, "0% questo mese"}, Mese{0, 4, "-100% questo mese"},
                        Mese{1, 3, "-67% questo mese"}, Mese{3, 2, "50% questo mese"}, Mese{1, 1, "0% questo mese"}})
    EXPECT_EQ(VistaStatistiche::testoMese(m.questo, m.prima), m.atteso) << m.questo << "/" << m.prima;
}

TEST(StatisticheTesti, TwentyWeeksEndingWithTheCurrentOne) {
  // Thursday 15 January 2026, noon UTC.
  const auto giovedi = std::chrono::sys_days{std::chrono::year{2026} / 1 / 15} + 12h;
  const auto k = VistaStatistiche::settimane(giovedi);
  ASSERT_EQ(k.size(), 140u);
  EXPECT_EQ(k[133], "2026-01-12");  // the current week's Monday
  EXPECT_EQ(k[139], "2026-01-18");
  EXPECT_EQ(k[0], "2025-09-01");
}

struct Statistiche : ::testing::Test {
  Banco b{"offscreen"};
  QQuickWindow* apri() {
    auto* w = b.apri("hub");
    b.hub->impostaSezione("statistiche");
    b.disegna(w);
    return w;
  }
  VistaStatistiche* vista(QQuickWindow* w) {
    auto* p = trova(w, "statistiche");
    return p ? qobject_cast<VistaStatistiche*>(p->property("vista").value<QObject*>()) : nullptr;
  }
};

TEST_F(Statistiche, NumbersSharesAndMap) {
  b.server.collegato = false;
  const auto adesso = fondamenta::orologioParete().adesso();
  for (auto c : {nucleo::CategoriaApp::messaggi, nucleo::CategoriaApp::email, nucleo::CategoriaApp::documenti})
    b.storico->contaDettaturaSubito({adesso, c, 300, 60});
  b.storico->contaCorrezioni(1234, adesso, nucleo::CategoriaApp::email);
  auto* w = apri();
  auto* v = vista(w);
  ASSERT_TRUE(v);
  EXPECT_EQ(testo(w, "statistiche.ppm.valore"), "300");
  EXPECT_EQ(testo(w, "statistiche.risparmio.valore"), "17 min");
  EXPECT_EQ(testo(w, "statistiche.categoria.0"), "Messaggi");
  EXPECT_EQ(testo(w, "statistiche.categoria.2"), "Documenti");
  for (const char* q : {"statistiche.quota.0", "statistiche.quota.1", "statistiche.quota.2"}) EXPECT_EQ(testo(w, q), "33%");
  EXPECT_FALSE(trova(w, "statistiche.categoria.3"));
  EXPECT_EQ(testo(w, "statistiche.giorni"), "1 giorni di fila");
  EXPECT_EQ(testo(w, "statistiche.record"), "Record: 1");
  // The month: all of it this month, none before.
  EXPECT_FALSE(mostrato(trova(w, "statistiche.mese")));
  const auto mappa = v->mappa();
  ASSERT_EQ(mappa.size(), 140);
  int piene = 0;
  for (const auto& c : mappa) piene += c.toMap()["parole"].toInt() > 0;
  EXPECT_EQ(piene, 1);
  // Signed out: no leaderboard box, no request.
  EXPECT_FALSE(mostrato(trova(w, "statistiche.classifica")));
  EXPECT_TRUE(b.server.chiamate.empty());
}

nlohmann::json classifica(bool nascosta, bool partecipo, nlohmann::json righe) {
  return {{"nascosta", nascosta}, {"partecipo", partecipo}, {"righe", righe}};
}

// The page shown before the store opened (the main window opens before the
// start gets to the history where there is no tray area), then another store in
// its place: the numbers are those of the store the app has now, read once more
// each time without asking for the leaderboard again; new dictations are not
// followed while the page stays open.
TEST_F(Statistiche, TheNumbersAreReadFromAStoreOpenedAfterThePageAndOneInItsPlace) {
  b.server.risposte["GET /v1/utilizzo/classifica"] = {classifica(false, false, {})};
  const auto adesso = fondamenta::orologioParete().adesso();
  auto aperto = std::move(b.storico);
  auto* w = apri();
  ASSERT_EQ(testo(w, "statistiche.parole"), "0");
  auto classifiche = [&] {
    return std::count_if(b.server.chiamate.begin(), b.server.chiamate.end(),
                         [](const auto& c) { return c.percorso == "/v1/utilizzo/classifica"; });
  };
  ASSERT_EQ(classifiche(), 1);
  aperto->contaDettaturaSubito({adesso, nucleo::CategoriaApp::email, 900, 60});
  b.storico = std::move(aperto);
  b.annunciStato.notificaCambio("storico");
  auto mostra = [&](const char* parole) {
    return attendi([&] {
      b.disegna(w);
      return testo(w, "statistiche.parole") == parole;
    });
  };
  EXPECT_TRUE(mostra("900")) << testo(w, "statistiche.parole").toStdString();
  EXPECT_EQ(testo(w, "statistiche.categoria.0"), "Email");
  // A new dictation while the page is open: a snapshot, not followed.
  b.storico->contaDettaturaSubito({adesso, nucleo::CategoriaApp::email, 300, 10});
  b.amb.eseguiFinoAQuiete();
  b.disegna(w);
  EXPECT_EQ(testo(w, "statistiche.parole"), "900");
  // A new history in place of that one.
  b.storico = std::make_unique<nucleo::StoricoSQLite>(b.dir / "nuovo");
  b.storico->contaDettaturaSubito({adesso, nucleo::CategoriaApp::documenti, 7, 1});
  b.annunciStato.notificaCambio("storico");
  EXPECT_TRUE(mostra("7")) << testo(w, "statistiche.parole").toStdString();
  EXPECT_EQ(testo(w, "statistiche.categoria.0"), "Documenti");
  EXPECT_EQ(classifiche(), 1);
}

TEST_F(Statistiche, LeaderboardStatesAndTheSwitch) {
  const nlohmann::json righe = {{{"posizione", 4}, {"nome", "Anna"}, {"parole", 12345}, {"sonoIo", false}},
                                {{"posizione", 5}, {"nome", "Io"}, {"parole", 10}, {"sonoIo", true}}};
  struct Caso {
    nlohmann::json risposta;
    QString stato;
  };
  auto senzaSonoIo = righe;
  senzaSonoIo[1].erase("sonoIo");
  for (const auto& c : {Caso{classifica(true, false, righe), "nascosta"}, Caso{classifica(false, false, {}), "vuota"},
                        Caso{classifica(false, true, righe), "righe"}, Caso{nullptr, ""},
                        Caso{classifica(false, true, senzaSonoIo), ""}}) {
    b.server.risposte["GET /v1/utilizzo/classifica"] = {c.risposta};
    auto* w = apri();
    EXPECT_EQ(vista(w)->statoClassifica(), c.stato) << c.risposta.dump();
    EXPECT_TRUE(mostrato(trova(w, "statistiche.classifica")));
    b.hub->impostaSezione("home");
    b.disegna(w);
  }
  b.server.risposte["GET /v1/utilizzo/classifica"] = {classifica(false, false, righe)};
  auto* w = apri();
  EXPECT_EQ(testo(w, "statistiche.nome.0"), "Anna");
  EXPECT_EQ(testo(w, "statistiche.nome.1"), "Io (tu)");
  EXPECT_FALSE(trova(w, "statistiche.partecipo")->property("checked").toBool());
  // On: PATCH true, then the reload decides the switch.
  b.server.risposte["PATCH /v1/io"] = {nlohmann::json{{"ok", true}}};
  b.server.risposte["GET /v1/utilizzo/classifica"] = {classifica(false, true, righe)};
  const auto prima = b.server.chiamate.size();
  clic(b, w, "statistiche.partecipo");
  ASSERT_EQ(b.server.chiamate.size(), prima + 2);
  EXPECT_EQ(b.server.chiamate[prima].metodo, "PATCH");
  EXPECT_EQ(b.server.chiamate[prima].corpo, (nlohmann::json{{"inClassifica", true}}));
  EXPECT_TRUE(trova(w, "statistiche.partecipo")->property("checked").toBool());
  // A refusal: the reload shows the old position again.
  b.server.risposte.erase("PATCH /v1/io");
  clic(b, w, "statistiche.partecipo");
  EXPECT_TRUE(trova(w, "statistiche.partecipo")->property("checked").toBool());
}

}  // namespace
