// Following the pasted region on the virtual clock, with a scripted field whose
// text changes at chosen instants and a scripted keystroke tally.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/OsservaCorrezioni/OsservaCorrezioni.hpp"
#include "sostituti/Nucleo/CampoProva.hpp"

namespace nucleo {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;
using fondamenta::Durata;
using Fine = OsservaCorrezioni::Seguito::Fine;
using Salto = OsservaCorrezioni::Salto;

const std::string kIncollatoSegui = "ci vediamo domani con Rossini al bar";
const std::string kCampoSegui = "Caro Marco, ci vediamo domani con Rossini al bar. Saluti";
const std::string kCorrettoSegui = "Caro Marco, ci vediamo domani con Rossetti al bar. Saluti";

using CampoScritto = prova::CampoProva;

struct Segui : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  fondamenta::Istante t0 = amb.adesso();
  std::shared_ptr<CampoScritto> campo = std::make_shared<CampoScritto>();
  Osservazione::Regolazioni r;
  // Keys: the count and last press from each instant on.
  std::map<Durata, std::int64_t> tasti;
  bool conBattute = true;
  std::vector<std::pair<Durata, std::string>> imparati;
  bool conMentreScrive = true;

  Battute battute() const {
    const auto t = amb.adesso() - t0;
    auto i = tasti.upper_bound(t);
    if (i == tasti.begin()) return {};
    --i;
    return Battute{i->second, t0 + i->first};
  }
  fondamenta::Maniglia<OsservaCorrezioni::EsitoSegui> avvia() {
    OsservaCorrezioni::FonteBattute fb;
    if (conBattute) fb = [this] { return battute(); };
    OsservaCorrezioni::MentreScrive ms;
    if (conMentreScrive)
      ms = [this](Osservazione::Regione reg, std::string t) -> Compito<void> {
        EXPECT_EQ(reg.incollato, kIncollatoSegui);
        imparati.emplace_back(amb.adesso() - t0, t);
        co_return;
      };
    return fondamenta::avvia(amb.principale(), [c = campo, r = r, fb, ms]() -> Compito<OsservaCorrezioni::EsitoSegui> {
      co_return co_await OsservaCorrezioni::segui(c, kIncollatoSegui, r, fb, ms);
    });
  }
  OsservaCorrezioni::EsitoSegui esegui() { return amb.completa(avvia()); }
  static const OsservaCorrezioni::Seguito& seguito(const OsservaCorrezioni::EsitoSegui& e) {
    static const OsservaCorrezioni::Seguito vuoto;
    auto* s = std::get_if<OsservaCorrezioni::Seguito>(&e);
    EXPECT_TRUE(s) << "saltato";
    return s ? *s : vuoto;
  }
};

TEST_F(Segui, FirstReadingSkipsWhenTheTextIsNotThereTheFocusLeftOrTheFieldIsSecret) {
  struct Caso {
    const char* nome;
    std::map<Durata, LetturaCampo> dal;
    OsservaCorrezioni::EsitoSegui atteso;
    std::size_t letture;
  };
  const std::vector<Caso> casi{
      {"illeggibile 8 volte", {}, Salto::regioneNonTrovata, 8},
      {"testo diverso", {{0ms, LetturaCampo::testo("tutt'altro discorso qui")}}, Salto::regioneNonTrovata, 8},
      {"altro campo", {{0ms, LetturaCampo::altroCampo()}}, Salto::regioneNonTrovata, 1},
      {"protetto", {{0ms, LetturaCampo::protetto()}}, Salto::protetto, 1},
  };
  for (const auto& k : casi) {
    campo = std::make_shared<CampoScritto>();
    t0 = amb.adesso();
    campo->dal = k.dal;
    EXPECT_EQ(esegui(), k.atteso) << k.nome;
    EXPECT_EQ(campo->letture.size(), k.letture) << k.nome;
  }
  // The eight attempts each wait 0.15 s first: 1.2 s in all.
  campo = std::make_shared<CampoScritto>();
  t0 = amb.adesso();
  esegui();
  EXPECT_EQ(campo->letture.back(), 1200ms);
}

TEST_F(Segui, TheTextFoundOnALaterAttemptStartsTheFollow) {
  r.tentativiPrimaLettura = 0;  // at least one attempt is made
  campo->dal = {{0ms, LetturaCampo::testo(kCampoSegui)}};
  EXPECT_EQ(esegui(), OsservaCorrezioni::EsitoSegui(Salto::nienteCambiato));
  r.tentativiPrimaLettura = 8;
  campo = std::make_shared<CampoScritto>();
  t0 = amb.adesso();
  campo->dal = {{1050ms, LetturaCampo::ricreato(kCampoSegui)}, {3s, LetturaCampo::testo(kCorrettoSegui)}};
  const auto s = seguito(esegui());
  EXPECT_EQ(campo->letture.front(), 150ms);
  EXPECT_EQ(s.incollato, kIncollatoSegui);
  EXPECT_EQ(s.prima, "Caro Marco, ");
  EXPECT_EQ(s.dopo, ". Saluti");
  EXPECT_EQ(s.finale, kCorrettoSegui);
}

TEST_F(Segui, PollsFastForOneAndAHalfSecondsAfterEachChangeOrKeyThenEveryFourTenths) {
  campo->dal = {{0ms, LetturaCampo::testo(kCampoSegui)}, {10s, LetturaCampo::testo(kCorrettoSegui)}};
  tasti = {{20s, 1}};
  const auto s = seguito(esegui());
  std::vector<Durata> intervalli;
  for (std::size_t i = 1; i < campo->letture.size(); ++i)
    intervalli.push_back(campo->letture[i] - campo->letture[i - 1]);
  // Found at 0.15 s: 19 fast intervals (the last starts at 1.59 s), then 0.4 s.
  for (std::size_t i = 0; i < 19; ++i) EXPECT_EQ(intervalli[i], 80ms) << i;
  EXPECT_EQ(intervalli[19], 400ms);
  // Then readings every 0.4 s from 1.67 s: the change is seen at 10.07 s and
  // polled fast up to 11.59 s; the key pressed at 20 s shows at the scheduling
  // after the reading at 20.39 s, fast up to 21.51 s.
  auto dopo = [&](Durata t) {
    auto i = std::lower_bound(campo->letture.begin(), campo->letture.end(), t);
    return std::vector<Durata>(i, i + 21);
  };
  struct Tratto {
    Durata da, primaLettura;
    std::size_t veloci;
  };
  for (const auto& k : {Tratto{10s, 10070ms, 19}, Tratto{20s, 20390ms, 14}}) {
    auto l = dopo(k.da);
    EXPECT_EQ(l[0], k.primaLettura);
    for (std::size_t i = 1; i <= k.veloci; ++i)
      EXPECT_EQ(l[i] - l[i - 1], 80ms) << fondamenta::secondi(k.da) << " " << i;
    EXPECT_EQ(l[k.veloci + 1] - l[k.veloci], 400ms);
  }
  EXPECT_EQ(s.fine, Fine::tempo);
  EXPECT_EQ(s.finale, kCorrettoSegui);
  EXPECT_EQ(s.battute, 1);
  EXPECT_EQ(s.veloci, 52);
  EXPECT_EQ(s.letture, static_cast<std::int64_t>(campo->letture.size()));
  // Time is up at 120 s after the text was found.
  EXPECT_LT(campo->letture.back(), 120150ms + 400ms);
  EXPECT_GE(campo->letture.back(), 120150ms);
}

TEST_F(Segui, NothingEditedFor120SecondsSkips) {
  campo->dal = {{0ms, LetturaCampo::testo(kCampoSegui)}};
  EXPECT_EQ(esegui(), OsservaCorrezioni::EsitoSegui(Salto::nienteCambiato));
  EXPECT_GE(campo->letture.back(), 120150ms);
  EXPECT_LT(campo->letture.back(), 120150ms + 400ms);
}

TEST_F(Segui, StillTypingAtTheDeadlineGoesOnUntilSettledOrTheExtraTimeRunsOut) {
  // The text changes at 119.9 s, a key every 50 ms until 125 s: every reading
  // sees new keys until then, the second one after the last key sees none.
  campo->dal = {{0ms, LetturaCampo::testo(kCampoSegui)}, {119900ms, LetturaCampo::testo(kCorrettoSegui)}};
  for (int i = 0; i <= 200; ++i) tasti[Durata(115s) + i * 50ms] = i + 1;
  auto s = seguito(esegui());
  EXPECT_EQ(s.fine, Fine::tempo);
  EXPECT_EQ(s.finale, kCorrettoSegui);
  EXPECT_GT(campo->letture.back(), 125s);
  EXPECT_LE(campo->letture.back(), 125160ms);

  // A text that changes at every reading never settles: the follow ends at 135 s.
  campo = std::make_shared<CampoScritto>();
  t0 = amb.adesso();
  tasti.clear();
  campo->dal = {{0ms, LetturaCampo::testo(kCampoSegui)}, {30s, LetturaCampo::testo(kCorrettoSegui)}};
  for (int i = 0; i < 1000; ++i)
    campo->dal[Durata(119s) + i * 40ms] =
        LetturaCampo::testo(kCorrettoSegui + std::string(static_cast<std::size_t>(i % 3 + 1), '!'));
  s = seguito(esegui());
  EXPECT_EQ(s.fine, Fine::tempo);
  EXPECT_EQ(s.finale, kCorrettoSegui);  // the last settled text
  EXPECT_GE(campo->letture.back(), 135150ms);
  EXPECT_LT(campo->letture.back(), 135150ms + 100ms);
}

TEST_F(Segui, EndsWhenTheTextVanishesTheFocusLeavesOrReadingsFail) {
  struct Caso {
    const char* nome;
    std::map<Durata, LetturaCampo> dal;
    Fine fine;
    std::string finale;
  };
  const auto incompleto = "Caro Marco, ci vediamo domani con Rossetti al b";
  const std::vector<Caso> casi{
      {"sparito",
       {{0ms, LetturaCampo::testo(kCampoSegui)},
        {5s, LetturaCampo::testo(kCorrettoSegui)},
        {10s, LetturaCampo::testo("Caro Marco, al bar. Saluti")}},
       Fine::sparito,
       kCorrettoSegui},
      // The focus leaves a text not yet settled: it is still the final one.
      {"altro campo",
       {{0ms, LetturaCampo::testo(kCampoSegui)},
        {5s, LetturaCampo::testo(incompleto)},
        {5300ms, LetturaCampo::altroCampo()}},
       Fine::altroCampo,
       incompleto},
      {"tre letture fallite",
       {{0ms, LetturaCampo::testo(kCampoSegui)}, {5s, LetturaCampo::testo(kCorrettoSegui)}, {10s, LetturaCampo::illeggibile()}},
       Fine::letture,
       kCorrettoSegui},
  };
  for (const auto& k : casi) {
    campo = std::make_shared<CampoScritto>();
    t0 = amb.adesso();
    campo->dal = k.dal;
    const auto s = seguito(esegui());
    EXPECT_EQ(s.fine, k.fine) << k.nome;
    EXPECT_EQ(s.finale, k.finale) << k.nome;
  }
  // Two failed readings between good ones do not end it.
  campo = std::make_shared<CampoScritto>();
  t0 = amb.adesso();
  campo->dal = {{0ms, LetturaCampo::testo(kCampoSegui)}, {5s, LetturaCampo::testo(kCorrettoSegui)},
                {10s, LetturaCampo::illeggibile()}, {10700ms, LetturaCampo::testo(kCorrettoSegui)},
                {11s, LetturaCampo::illeggibile()}, {11700ms, LetturaCampo::testo(kCorrettoSegui)}};
  EXPECT_EQ(seguito(esegui()).fine, Fine::tempo);
  // A field that became secret skips.
  campo = std::make_shared<CampoScritto>();
  t0 = amb.adesso();
  campo->dal = {
      {0ms, LetturaCampo::testo(kCampoSegui)}, {5s, LetturaCampo::testo(kCorrettoSegui)}, {10s, LetturaCampo::protetto()}};
  EXPECT_EQ(esegui(), OsservaCorrezioni::EsitoSegui(Salto::protetto));
}

TEST_F(Segui, ASettledTextIsLearntWhileTypingAfterAPauseOnce) {
  campo->dal = {{0ms, LetturaCampo::testo(kCampoSegui)}, {5s, LetturaCampo::testo(kCorrettoSegui)}};
  tasti = {{6s, 1}};  // a key (an arrow) a second after the change
  const auto s = seguito(esegui());
  ASSERT_EQ(imparati.size(), 1u);
  EXPECT_EQ(imparati[0].second, kCorrettoSegui);
  // 1.2 s after the later of the change (seen at 5.27 s) and the key (6 s), at
  // the next fast reading.
  EXPECT_EQ(imparati[0].first, 7270ms);
  EXPECT_EQ(s.finale, kCorrettoSegui);
}

TEST_F(Segui, TextsThatNeverSettleAreNeverHandedToLearning) {
  campo->dal = {{0ms, LetturaCampo::testo(kCampoSegui)}};
  for (int i = 0; i < 3500; ++i)
    campo->dal[Durata(1s) + i * 40ms] =
        LetturaCampo::testo(kCorrettoSegui + std::string(static_cast<std::size_t>(i % 3 + 1), '!'));
  // Keys every 0.2 s throughout: no text is ever settled either.
  for (int i = 0; i < 700; ++i) tasti[Durata(1s) + i * 200ms] = i + 1;
  EXPECT_EQ(esegui(), OsservaCorrezioni::EsitoSegui(Salto::nienteCambiato));
  EXPECT_TRUE(imparati.empty());
}

TEST_F(Segui, WithoutATallyEveryUnchangedTextIsSettled) {
  conBattute = false;
  campo->dal = {{0ms, LetturaCampo::testo(kCampoSegui)}, {5s, LetturaCampo::testo(kCorrettoSegui)}};
  const auto s = seguito(esegui());
  EXPECT_EQ(s.battute, 0);
  ASSERT_EQ(imparati.size(), 1u);
  // 1.2 s after the change was seen (5.27 s).
  EXPECT_EQ(imparati[0].first, 6470ms);
}

TEST_F(Segui, CancellationEndsTheFollow) {
  // During the first reading: nothing changed.
  campo->dal = {{0ms, LetturaCampo::testo(kCampoSegui)}};
  auto m = avvia();
  amb.avanza(100ms);
  m.annulla();
  EXPECT_EQ(amb.completa(m), OsservaCorrezioni::EsitoSegui(Salto::nienteCambiato));
  // Later, with a settled change: still followed, ending interrupted.
  campo = std::make_shared<CampoScritto>();
  t0 = amb.adesso();
  campo->dal = {{0ms, LetturaCampo::testo(kCampoSegui)}, {5s, LetturaCampo::testo(kCorrettoSegui)}};
  conMentreScrive = false;
  m = avvia();
  amb.avanza(6s);
  m.annulla();
  const auto s = seguito(amb.completa(m));
  EXPECT_EQ(s.fine, Fine::interrotta);
  EXPECT_EQ(s.finale, kCorrettoSegui);
  // Later without a change: nothing changed.
  campo = std::make_shared<CampoScritto>();
  t0 = amb.adesso();
  campo->dal = {{0ms, LetturaCampo::testo(kCampoSegui)}};
  m = avvia();
  amb.avanza(6s);
  m.annulla();
  EXPECT_EQ(amb.completa(m), OsservaCorrezioni::EsitoSegui(Salto::nienteCambiato));
}

}  // namespace
}  // namespace nucleo
