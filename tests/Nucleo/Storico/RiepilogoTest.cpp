// Word counts, day keys and the statistics summary, against values written here.
#include <gtest/gtest.h>

#include "Nucleo/Storico/Riepilogo.hpp"

using namespace nucleo;

TEST(Conteggi, WordsFollowTheirOwnRulesForHyphensDecimalsAndApostrophes) {
  const std::pair<const char*, std::int64_t> casi[] = {
      {"", 0},        {"ciao mondo", 2}, {"e-mail", 1},         {"3,14", 1},     {"3, 14", 2},
      {"a,b", 2},     {"l'acqua", 2},    {"1.000.000 euro", 2}, {"- elenco", 1}, {"a -b", 2},
      {"parola-", 1}, {"perché sì", 2},  {"🎉 festa!", 1},       {"x-", 1},       {"--", 0},
  };
  for (auto [t, n] : casi) EXPECT_EQ(Conteggio::contaParole(t), n) << t;
}

TEST(Conteggi, DayKeysShiftByCalendarDaysAndLeaveOtherTextAlone) {
  EXPECT_EQ(Giorni::sposta("2024-03-01", -1), "2024-02-29");
  EXPECT_EQ(Giorni::sposta("2025-12-31", 1), "2026-01-01");
  EXPECT_EQ(Giorni::sposta("2025-03-30", 1), "2025-03-31");  // across the summer-time change
  EXPECT_EQ(Giorni::sposta("ieri", 1), "ieri");
  using namespace std::chrono;
  auto t = sys_days(2025y / 1 / 1) + 23h + 30min;  // 2025-01-01 23:30 UTC
  EXPECT_EQ(RigaConteggio::giornoDi(t, "UTC"), "2025-01-01");
  EXPECT_EQ(RigaConteggio::giornoDi(t, "Europe/Rome"), "2025-01-02");
  EXPECT_EQ(RigaConteggio::giornoDi(t, "America/Los_Angeles"), "2025-01-01");
  EXPECT_EQ(categoriaDa("email"), CategoriaApp::email);
  EXPECT_EQ(categoriaDa("Email"), std::nullopt);
}

namespace {
RigaConteggio riga(const char* g, std::int64_t parole, std::int64_t dettature = 1, CategoriaApp c = CategoriaApp::altro,
                   double secondi = 10) {
  return {g, c, parole, dettature, secondi, 0};
}
}  // namespace

TEST(Conteggi, SummaryCountsRunsFromTodayOrYesterdayAndTheLongestRun) {
  EXPECT_EQ(Riepilogo::daRighe({}, "2025-02-10"), Riepilogo{});
  struct Caso {
    std::vector<RigaConteggio> righe;
    std::int64_t diFila, record;
  };
  const Caso casi[] = {
      {{riga("2025-02-08", 1), riga("2025-02-09", 1), riga("2025-02-10", 1)}, 3, 3},
      {{riga("2025-02-08", 1), riga("2025-02-09", 1)}, 2, 2},
      {{riga("2025-02-07", 1), riga("2025-02-08", 1)}, 0, 2},
      {{riga("2025-01-30", 1), riga("2025-01-31", 1), riga("2025-02-01", 1), riga("2025-02-03", 1)}, 0, 3},
      {{riga("2025-02-10", 5, 0)}, 0, 0},  // no dictation: not an active day
  };
  for (const auto& c : casi) {
    auto r = Riepilogo::daRighe(c.righe, "2025-02-10");
    EXPECT_EQ(r.giorniDiFila, c.diFila) << c.righe.front().giorno;
    EXPECT_EQ(r.recordGiorniDiFila, c.record) << c.righe.front().giorno;
  }
  auto r =
      Riepilogo::daRighe({riga("2025-02-10", 5, 0, CategoriaApp::email), riga("2025-02-09", 7, 1, CategoriaApp::email),
                          riga("2025-02-09", 3, 2, CategoriaApp::prompt)},
                         "2025-02-10");
  EXPECT_EQ(r.parole, 15);
  EXPECT_EQ(r.dettature, 3);
  EXPECT_EQ(r.perGiorno, (std::map<std::string, std::int64_t>{{"2025-02-09", 10}}));
  EXPECT_EQ(r.perCategoria,
            (std::map<CategoriaApp, std::int64_t>{{CategoriaApp::email, 12}, {CategoriaApp::prompt, 3}}));
  EXPECT_EQ(r.giorniDiFila, 1);
}

TEST(Conteggi, WordsPerMinuteAndMinutesSaved) {
  auto conS = [](std::int64_t parole, double secondi) {
    Riepilogo r;
    r.parole = parole;
    r.secondi = secondi;
    return r;
  };
  EXPECT_EQ(conS(150, 60).paroleAlMinuto(), 150);
  EXPECT_EQ(conS(100, 45).paroleAlMinuto(), 133);
  EXPECT_EQ(conS(100, 0).paroleAlMinuto(), 0);
  EXPECT_EQ(conS(1, 120).paroleAlMinuto(), 1);  // 0.5 rounds away from zero
  EXPECT_EQ(conS(450, 120).minutiRisparmiati(), 8);
  EXPECT_EQ(conS(10, 600).minutiRisparmiati(), 0);
  EXPECT_EQ(conS(45 * 3, 90).minutiRisparmiati(), 2);  // 1.5 rounds to 2
}
