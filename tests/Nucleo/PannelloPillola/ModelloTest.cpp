// The pill model: change notification and the countdown bar on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/PannelloPillola/ModelloPillola.hpp"

using namespace nucleo;
using namespace std::chrono_literals;
using Caso = FasePillola::Caso;

namespace {
// Collects the names of the changed fields in order, so tests can check both how many
// notifications arrive and their sequence.
struct Modello : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  ModelloPillola m;
  std::vector<std::string> notifiche;
  // Declared after the model and the list it writes to, so it is destroyed first and no
  // notification can reach a dead vector.
  fondamenta::Sottoscrizione s = m.cambiato.collega([this](const std::string& n) { notifiche.push_back(n); });
  double resto() const { return m.restoBarra(amb.adessoParete()); }
};
}  // namespace

TEST_F(Modello, StartsHiddenWithAnEightSecondBar) {
  EXPECT_EQ(m.fase.valore(), FasePillola::di(Caso::nascosta));
  EXPECT_EQ(m.faseMostrata.valore(), FasePillola::di(Caso::nascosta));
  EXPECT_FALSE(m.firma.valore());
  EXPECT_EQ(m.modo.valore(), cervello::ModoDettatura::normale);
  EXPECT_EQ(m.durataBarra.valore(), 8s);
  EXPECT_FALSE(m.ripresaBarra.valore());
}

TEST_F(Modello, NotifiesOnlyRealChangesButEveryClosureWrite) {
  m.fase.imposta(FasePillola::errore("a"));
  m.fase.imposta(FasePillola::errore("a"));
  m.fase.imposta(FasePillola::errore("b"));
  m.fase.imposta(FasePillola::avviso("b"));
  // Four writes give three notifications: the repeated error "a" is silent, while the notice "b"
  // differs from the error "b" by its case alone.
  EXPECT_EQ(notifiche, (std::vector<std::string>{"fase", "fase", "fase"}));
  notifiche.clear();
  ModelloPillola::Azione a = [] {};
  m.impostaSuTocco(a);
  m.impostaSuTocco(a);
  // std::function objects cannot be compared for equality, so writing the same closure twice
  // notifies twice.
  EXPECT_EQ(notifiche, (std::vector<std::string>{"suTocco", "suTocco"}));
  EXPECT_EQ(m.leggiCampo("fase"), (nlohmann::json{{"caso", "avviso"}, {"testo", "b"}}));
}

TEST_F(Modello, BarRunsOutOverItsDuration) {
  m.avviaBarra(8s);
  EXPECT_DOUBLE_EQ(resto(), 1);
  amb.avanza(4s);
  EXPECT_DOUBLE_EQ(resto(), 0.5);
  amb.avanza(4s);
  EXPECT_DOUBLE_EQ(resto(), 0);
  amb.avanza(10s);
  // Past its end the bar stays at 0 and does not go negative.
  EXPECT_DOUBLE_EQ(resto(), 0);
}

TEST_F(Modello, PauseKeepsTheWidthAndResumeGoesOnFromIt) {
  m.avviaBarra(8s);
  amb.avanza(2s);
  m.pausaBarra(true);
  // Counting the 2 s again would leave 4 / 8 = 0.5 instead of the 0.75 expected below.
  m.pausaBarra(true);  // the elapsed time counts once
  amb.avanza(10s);
  EXPECT_DOUBLE_EQ(resto(), 0.75);
  m.pausaBarra(false);
  EXPECT_DOUBLE_EQ(resto(), 0.75);
  amb.avanza(1s);
  // Elapsed time is 2 s before the pause plus 1 + 5 s after the first resume, 8 s in all.
  // Restarting from this second call would count only 7 s and leave 0.125.
  m.pausaBarra(false);  // the first resume date stays
  amb.avanza(5s);
  EXPECT_DOUBLE_EQ(resto(), 0);
  m.avviaBarra(8s);
  // The new bar starts full, so 5.999 s of 8 leave about a quarter.
  amb.avanza(5s + 999ms);
  EXPECT_GT(resto(), 0);
}

TEST_F(Modello, ZeroDurationCountsAsOneMillisecondAndAClockSetBackGivesFull) {
  m.avviaBarra(0s);
  EXPECT_DOUBLE_EQ(resto(), 1);
  amb.avanza(1ms);
  EXPECT_DOUBLE_EQ(resto(), 0);
  // A negative duration is raised to 1 ms like zero, so half a millisecond leaves half the bar.
  m.avviaBarra(-3s);
  amb.avanza(500us);
  EXPECT_NEAR(resto(), 0.5, 1e-9);
  m.avviaBarra(8s);
  // Asking for an instant 2 s before the start would give 10 / 8 = 1.25 without the upper bound of
  // 1.
  EXPECT_DOUBLE_EQ(m.restoBarra(amb.adessoParete() - 2s), 1);
}

TEST_F(Modello, BarWritesNotifyInOrder) {
  m.avviaBarra(6s);
  EXPECT_EQ(notifiche, (std::vector<std::string>{"durataBarra", "ripresaBarra"}));
  notifiche.clear();
  amb.avanza(1s);
  m.pausaBarra(true);
  // The elapsed time is stored before the resume date is cleared. In the reverse order a listener
  // would briefly see a paused bar without the second that has just run.
  EXPECT_EQ(notifiche, (std::vector<std::string>{"trascorsoBarra", "ripresaBarra"}));
  EXPECT_TRUE(m.leggiCampo("ripresaBarra").is_null());
  // Durations are exposed to JSON as a number of seconds.
  EXPECT_DOUBLE_EQ(m.leggiCampo("trascorsoBarra").get<double>(), 1.0);
}
