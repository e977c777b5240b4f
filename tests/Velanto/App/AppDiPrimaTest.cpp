// The frontmost-application tracker on the virtual clock: what it remembers, and
// how long giving the front back waits and what it answers, against a desktop
// whose application comes to the front (or not) when the test says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Velanto/App/AppDiPrima.hpp"

namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;
using fondamenta::Durata;
using piattaforma::AppAttiva;
using velanto::AppDiPrima;

const AppAttiva kEditor{4242, 0x400001, "com.example.editor"};
const AppAttiva kAltra{4343, 0x500001, "com.example.altra"};
const AppAttiva kSenzaId{4444, 0x600001, ""};
// Holds the real pid of the process running the tests; a made-up number like those above would
// stand for some other process.
const AppAttiva kNoi{static_cast<std::int32_t>(getpid()), 0x700001, "com.morvalesolutions.velanto"};

// A desktop whose requested application comes to the front `arriva` after the
// request and gives it to `kAltra` again `perde` after that.
struct ScrivaniaProva : piattaforma::Scrivania {
  std::optional<AppAttiva> davanti;
  // Empty `arriva` means the application never comes to the front. `perde` counts from the
  // arrival, not from the request.
  std::optional<Durata> arriva, perde;
  std::set<std::uint32_t> chiuse;
  std::vector<AppAttiva> attivate;
  std::optional<fondamenta::Istante> richiesta;
  std::function<void(const AppAttiva&)> osservatore;

  // The answer is worked out from the clock at each call, with no timers. With `arriva` 500 ms and
  // `perde` 150 ms it is `davanti` before 500, the requested application from 500, and `kAltra`
  // from 650. The loss is tested first because those times also satisfy the arrival test.
  std::optional<AppAttiva> inPrimoPiano() override {
    if (richiesta && arriva) {
      const auto trascorso = fondamenta::orologio().adesso() - *richiesta;
      if (perde && trascorso >= *arriva + *perde) return kAltra;
      if (trascorso >= *arriva) return attivate.back();
    }
    return davanti;
  }
  // The callback is only kept; a test calls it by hand to play an activation.
  void osservaAttivazioni(std::function<void(const AppAttiva&)> f) override { osservatore = std::move(f); }
  // Only the window decides, so a test closes an application by putting its window in `chiuse`.
  bool esiste(const AppAttiva& a) override { return !chiuse.count(a.finestra); }
  void attiva(const AppAttiva& a) override {
    attivate.push_back(a);
    richiesta = fondamenta::orologio().adesso();
  }
};

struct AppDiPrimaTest : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  fondamenta::SuEsecutore su{&amb.principale()};
  std::shared_ptr<ScrivaniaProva> scrivania = std::make_shared<ScrivaniaProva>();

  std::shared_ptr<AppDiPrima> crea(std::optional<AppAttiva> davanti) {
    scrivania->davanti = davanti;
    return AppDiPrima::crea(scrivania);
  }
  // `app` was in front, then the user came to this application (its menu, a window).
  std::shared_ptr<AppDiPrima> poiNoi(const AppAttiva& app) {
    auto t = crea(app);
    // The front changes without calling the observer, so the tracker keeps what it saw at
    // creation, and this application stays in front until the requested one arrives.
    scrivania->davanti = kNoi;
    return t;
  }
  // The task holds its own shared pointer, so the tracker lives at least until the answer is
  // given.
  auto riattiva(const std::shared_ptr<AppDiPrima>& t) {
    return fondamenta::avvia(amb.principale(), [t]() -> Compito<std::optional<std::string>> {
      auto c = t->riattiva();
      co_return co_await std::move(c);
    });
  }
  // The answer and how long after the call it came.
  std::pair<std::optional<std::string>, Durata> cronometra(const std::shared_ptr<AppDiPrima>& t) {
    const auto inizio = amb.adesso();
    auto m = riattiva(t);
    auto r = amb.completa(m);
    return {r, amb.adesso() - inizio};
  }
};

TEST_F(AppDiPrimaTest, RemembersTheApplicationInFrontAtCreationUnlessItIsThisOne) {
  EXPECT_EQ(crea(kEditor)->ultima(), kEditor);
  EXPECT_FALSE(crea(kNoi)->ultima());
  EXPECT_FALSE(crea(std::nullopt)->ultima());
}

TEST_F(AppDiPrimaTest, FollowsActivationsOfOtherApplicationsOnly) {
  auto t = crea(kEditor);
  ASSERT_TRUE(scrivania->osservatore);
  scrivania->osservatore(kNoi);
  EXPECT_EQ(t->ultima(), kEditor);
  // An activation without a process id cannot be told apart from our own, so it leaves the memory
  // as it was.
  scrivania->osservatore(AppAttiva{std::nullopt, 0x800001, "senza.processo"});
  EXPECT_EQ(t->ultima(), kEditor);
  scrivania->osservatore(kAltra);
  EXPECT_EQ(t->ultima(), kAltra);
  // Once the tracker is gone a late activation does nothing.
  auto osservatore = scrivania->osservatore;
  // Drops the test's only pointer to the tracker, while the copied callback stays callable.
  t.reset();
  osservatore(kEditor);
}

struct Tempi {
  std::optional<Durata> arriva, perde;
  std::optional<std::string> risposta;
  Durata dopo;
};

TEST_F(AppDiPrimaTest, WaitsForTheFrontThenForTheQuietPause) {
  const std::optional<std::string> id = "com.example.editor";
  // The front is awaited for up to 1000 ms, then checked again after a 150 ms pause. It is looked
  // at in steps: an arrival at 990 is noticed at 1000 and answered at 1150, while one at 1010 is
  // too late. Arriving at 500 and losing the front after 150 fails, because the second look at 650
  // already finds the other application; losing it after 160 goes unnoticed.
  const std::vector<Tempi> casi{
      {0ms, {}, id, 150ms},
      {500ms, {}, id, 650ms},
      {990ms, {}, id, 1150ms},
      {1000ms, {}, id, 1150ms},
      {1010ms, {}, std::nullopt, 1000ms},
      {{}, {}, std::nullopt, 1000ms},
      {500ms, 100ms, std::nullopt, 650ms},
      {500ms, 150ms, std::nullopt, 650ms},
      {500ms, 160ms, id, 650ms},
  };
  for (const auto& c : casi) {
    // Both resets belong together: with an old request time and an empty `attivate`,
    // `inPrimoPiano` would take the last element of an empty vector.
    scrivania->richiesta.reset();
    scrivania->attivate.clear();
    scrivania->arriva = c.arriva;
    scrivania->perde = c.perde;
    auto t = poiNoi(kEditor);
    auto [r, dopo] = cronometra(t);
    // Dividing by 1000000 turns the nanosecond count into milliseconds; -1 marks an empty value.
    const auto etichetta = ::testing::Message()
                           << "arriva " << (c.arriva ? c.arriva->count() / 1000000 : -1) << " ms, perde "
                           << (c.perde ? c.perde->count() / 1000000 : -1) << " ms";
    EXPECT_EQ(r, c.risposta) << etichetta;
    EXPECT_EQ(dopo, c.dopo) << etichetta;
    // Exactly one request per call, also in the rows where the application never arrives or loses
    // the front.
    EXPECT_EQ(scrivania->attivate, std::vector<AppAttiva>{kEditor}) << etichetta;
  }
}

TEST_F(AppDiPrimaTest, NothingRememberedOrGoneAnswersAtOnceWithoutActivating) {
  auto t = crea(kNoi);
  auto [r, dopo] = cronometra(t);
  EXPECT_FALSE(r);
  EXPECT_EQ(dopo, 0ms);

  auto u = poiNoi(kEditor);
  // Had it been asked for, the application would have come at once, so the empty answer below is
  // due to the closed window alone.
  scrivania->arriva = 0ms;
  scrivania->chiuse = {kEditor.finestra};
  auto [r2, dopo2] = cronometra(u);
  EXPECT_FALSE(r2);
  EXPECT_EQ(dopo2, 0ms);
  // Covers both calls above, since the list is not cleared between them.
  EXPECT_TRUE(scrivania->attivate.empty());
}

TEST_F(AppDiPrimaTest, AnApplicationWithoutIdentifierAnswersEmptyText) {
  auto t = poiNoi(kSenzaId);
  scrivania->arriva = 200ms;
  auto [r, dopo] = cronometra(t);
  // Empty text and no value differ: the first says the application came back but has no
  // identifier, the second that nothing came back.
  EXPECT_EQ(r, std::optional<std::string>(""));
  // 200 ms until it arrives plus the 150 ms pause.
  EXPECT_EQ(dopo, 350ms);
}

TEST_F(AppDiPrimaTest, KeepsBringingBackTheApplicationOfTheCallWhenAnotherIsActivatedMeanwhile) {
  auto t = poiNoi(kEditor);
  scrivania->arriva = 300ms;
  auto m = riattiva(t);
  // Lets the call start and make its request, and stops well inside the 300 ms wait for the
  // arrival.
  amb.avanza(100ms);
  scrivania->osservatore(kAltra);
  EXPECT_EQ(t->ultima(), kAltra);
  EXPECT_EQ(amb.completa(m), std::optional<std::string>("com.example.editor"));
}

TEST_F(AppDiPrimaTest, ACancelledWaitEndsWithNothingAtOnce) {
  auto t = poiNoi(kEditor);
  const auto inizio = amb.adesso();
  auto m = riattiva(t);
  // `arriva` is unset, so without the cancellation the answer would come only at 1000 ms; the
  // clock must not move past 310.
  amb.avanza(310ms);
  m.annulla();
  EXPECT_FALSE(amb.completa(m));
  EXPECT_EQ(amb.adesso() - inizio, 310ms);
}

}  // namespace
