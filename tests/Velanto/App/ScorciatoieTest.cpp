// The twelve shortcuts: what is held and in which order, the number → action
// mapping, refusals logged and kept while the others go on, registration once.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Registro.hpp"
#include "Velanto/App/Scorciatoie.hpp"

namespace {

using velanto::Scorciatoie;
using A = Scorciatoie::Azione;

// The chords' service: records what is held, refuses the numbers it is told to.
struct TastiProva : piattaforma::TastiRapidi {
  // Kept outside the service because `Scorciatoie` creates and owns that object; the tests share
  // this state with it and can read it at any time.
  struct Stato {
    // Key code, modifier mask and number, in the order they were asked for.
    std::vector<std::tuple<std::uint16_t, std::uint32_t, std::uint32_t>> chiesti;
    std::set<std::uint32_t> occupati;
    std::function<void(std::uint32_t)> pressione;
    // How many times the factory was called, to tell one registration from two.
    int create = 0;
  };
  explicit TastiProva(std::shared_ptr<Stato> s) : s_(std::move(s)) {}
  void allPressione(std::function<void(std::uint32_t)> f) override { s_->pressione = std::move(f); }
  bool registra(std::uint16_t codice, std::uint32_t mods, std::uint32_t numero) override {
    // Recorded before the answer, so refused chords appear in `chiesti` too.
    s_->chiesti.emplace_back(codice, mods, numero);
    return !s_->occupati.count(numero);
  }
  std::shared_ptr<Stato> s_;
};

struct ScorciatoieTest : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  fondamenta::SuEsecutore su{&amb.principale()};
  std::shared_ptr<TastiProva::Stato> stato = std::make_shared<TastiProva::Stato>();
  std::shared_ptr<fondamenta::MemoriaRegistro> log = std::make_shared<fondamenta::MemoriaRegistro>();
  // This initializer also installs the memory log, and keeps the earlier destination for the
  // destructor to put back. It must stay after `log`, which it uses.
  std::shared_ptr<fondamenta::DestinazioneRegistro> prima = fondamenta::installaDestinazioneRegistro(log);
  std::vector<A> azioni;
  // Declared after the state it captures and after the log is installed, so it is built last and
  // destroyed first.
  Scorciatoie s{[st = stato] {
    ++st->create;
    return std::make_unique<TastiProva>(st);
  }};

  ScorciatoieTest() {
    s.allAzione = [this](A a) { azioni.push_back(a); };
  }
  ~ScorciatoieTest() override { fondamenta::installaDestinazioneRegistro(prima); }

  // Keeps only this category, so lines logged by other parts do not disturb the comparisons.
  std::vector<std::string> righe() const {
    std::vector<std::string> r;
    for (auto& l : log->righe())
      if (l.categoria == "scorciatoie") r.push_back(l.messaggio);
    return r;
  }
};

TEST_F(ScorciatoieTest, HoldsTheTwelveChordsByPhysicalKeyWithControlAndAltInTableOrder) {
  s.registra();
  using R = std::tuple<std::uint16_t, std::uint32_t, std::uint32_t>;
  const std::uint32_t m = 0x1800;
  // The order of the rows is part of the check. Key codes do not follow the digits: 5 goes with 23
  // but 6 with 22, and 8 with 28 but 9 with 25, so a code cannot be computed from its number.
  EXPECT_EQ(stato->chiesti, (std::vector<R>{{18, m, 1},
                                            {19, m, 2},
                                            {20, m, 3},
                                            {21, m, 4},
                                            {23, m, 5},
                                            {22, m, 6},
                                            {26, m, 7},
                                            {28, m, 8},
                                            {25, m, 9},
                                            {40, m, 100},
                                            {45, m, 101},
                                            {15, m, 102}}));
  EXPECT_EQ(s.registrate(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 102}));
  EXPECT_TRUE(s.rifiutate().empty());
  EXPECT_TRUE(righe().empty());
}

TEST_F(ScorciatoieTest, EachNumberBecomesItsAction) {
  // 99 and 103 have no chord, yet they become transforms carrying their own number: just 100, 101
  // and 102 are set apart, and `esegui` does not check the range.
  const std::vector<std::pair<int, A>> casi{
      {1, A::trasformazione(1)}, {5, A::trasformazione(5)}, {9, A::trasformazione(9)}, {99, A::trasformazione(99)},
      {100, A::comando()},       {101, A::scratchpad()},    {102, A::riunione()},      {103, A::trasformazione(103)}};
  for (auto& [n, a] : casi) {
    azioni.clear();
    s.esegui(n);
    EXPECT_EQ(azioni, std::vector<A>{a}) << n;
  }
  // Equal only with the same case and, for transforms, the same number.
  EXPECT_NE(A::trasformazione(1), A::trasformazione(2));
  EXPECT_NE(A::comando(), A::scratchpad());
}

TEST_F(ScorciatoieTest, APressReachesTheActionThroughTheService) {
  s.registra();
  // Calling an empty `std::function` would throw, so the test stops here if registration has not
  // set the callback.
  ASSERT_TRUE(stato->pressione);
  stato->pressione(101);
  stato->pressione(7);
  EXPECT_EQ(azioni, (std::vector<A>{A::scratchpad(), A::trasformazione(7)}));
}

TEST_F(ScorciatoieTest, WithoutACallbackAPressDoesNothing) {
  // Removes the callback set by the fixture. `esegui` has to test for this, since calling an empty
  // `std::function` throws `std::bad_function_call`.
  s.allAzione = nullptr;
  s.esegui(100);  // must not throw
  EXPECT_TRUE(azioni.empty());
}

TEST_F(ScorciatoieTest, AChordHeldElsewhereIsLoggedWithItsNumberAndTheOthersGoOn) {
  // Numbers to refuse, one in the middle of the table and one near its end, set before registering
  // because the service is asked only then.
  stato->occupati = {5, 101};
  s.registra();
  // Still twelve requests: a refusal does not end the loop. The two lists below split them into 2
  // refused and 10 held, each in table order.
  EXPECT_EQ(stato->chiesti.size(), 12u);
  EXPECT_EQ(s.rifiutate(), (std::vector<int>{5, 101}));
  EXPECT_EQ(s.registrate(), (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9, 100, 102}));
  EXPECT_EQ(righe(), (std::vector<std::string>{"scorciatoia 5 già usata da un'altra app",
                                               "scorciatoia 101 già usata da un'altra app"}));
  for (auto& l : log->righe())
    if (l.categoria == "scorciatoie") {
      EXPECT_EQ(l.livello, fondamenta::Livello::info);
      EXPECT_EQ(l.sottosistema, "com.morvalesolutions.velanto");
    }
}

TEST_F(ScorciatoieTest, ASecondRegistrationDoesNothing) {
  s.registra();
  s.registra();
  // The factory ran once, and the requests stay at 12 rather than 24, so the second call returns
  // before creating or asking for anything.
  EXPECT_EQ(stato->create, 1);
  EXPECT_EQ(stato->chiesti.size(), 12u);
  EXPECT_EQ(s.registrate().size(), 12u);
}

TEST_F(ScorciatoieTest, WithoutADisplayNothingIsHeldOrReportedAsTaken) {
  // The factory gives a null pointer, as when there is no display, so `registra` has to check it
  // before use, on a repeated call as well.
  Scorciatoie senza([] { return std::unique_ptr<piattaforma::TastiRapidi>(); });
  senza.registra();
  senza.registra();
  EXPECT_TRUE(senza.registrate().empty());
  // A chord that was never asked for does not count as refused, so no line claims that another
  // application holds it.
  EXPECT_TRUE(senza.rifiutate().empty());
  EXPECT_TRUE(righe().empty());
}

}  // namespace
