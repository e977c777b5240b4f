// The watched field over an in-memory accessibility tree, on the virtual loop.
#include <gtest/gtest.h>

#include <string>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/OsservaCorrezioni/CampoAX.hpp"
#include "sostituti/Nucleo/AccessibilitaProva.hpp"

namespace nucleo {
namespace {

using fondamenta::Compito;
using prova::AccessibilitaProva;

constexpr std::int32_t kNostro = 100, kAltra = 200, kTerza = 300;

struct CampoAXT : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<AccessibilitaProva> ax = std::make_shared<AccessibilitaProva>();
  std::map<std::int32_t, std::string> app{{kAltra, "org.prova.note"}, {kTerza, "org.prova.altra"}};

  std::optional<std::int32_t> davanti;
  CampoAX::Sistema sistema() {
    return {ax, kNostro,
            [this](std::int32_t pid) -> std::optional<std::string> {
              auto i = app.find(pid);
              return i == app.end() ? std::nullopt : std::optional(i->second);
            },
            [this] { return davanti; }};
  }
  static std::shared_ptr<prova::NodoProva> campo(std::int32_t pid, std::string testo,
                                                 std::string ruolo = "AXTextArea") {
    auto n = prova::nodo();
    n->pid = pid;
    n->ruolo = std::move(ruolo);
    n->testo = std::move(testo);
    n->scrivibile = true;
    return n;
  }
  std::shared_ptr<CampoAX> apri(std::optional<std::string> bundle = std::nullopt,
                                std::unordered_set<std::string> escluse = {}) {
    auto m = fondamenta::avvia(amb.principale(), [this, bundle, escluse]() -> Compito<std::shared_ptr<CampoAX>> {
      co_return co_await CampoAX::apri(sistema(), bundle, escluse);
    });
    return amb.completa(m);
  }
  LetturaCampo leggi(const std::shared_ptr<CampoAX>& c) {
    auto m = fondamenta::avvia(amb.principale(), [c]() -> Compito<LetturaCampo> { co_return co_await c->leggi(); });
    return amb.completa(m);
  }
};

TEST_F(CampoAXT, OpensTheFocusedFieldAndReadsItsText) {
  ax->fuoco = campo(kAltra, "Caro Marco, ci vediamo");
  auto c = apri("org.prova.note");
  ASSERT_TRUE(c);
  EXPECT_EQ(ax->attesa, CampoAX::attesaMessaggi);
  EXPECT_EQ(leggi(c), LetturaCampo::testo("Caro Marco, ci vediamo"));
  ax->fuoco->testo = "Caro Mirco, ci vediamo";
  EXPECT_EQ(leggi(c), LetturaCampo::testo("Caro Mirco, ci vediamo"));
}

TEST_F(CampoAXT, OpensNothingItMustNotRead) {
  struct Caso {
    const char* nome;
    std::function<void(CampoAXT&)> prepara;
    std::optional<std::string> bundle;
  };
  const std::vector<Caso> casi{
      {"non fidata", [](CampoAXT& t) { t.ax->fidata_ = false; }, std::nullopt},
      {"app esclusa data", [](CampoAXT&) {}, "org.prova.esclusa"},
      {"app esclusa dal pid", [](CampoAXT& t) { t.app[kAltra] = "org.prova.esclusa"; }, std::nullopt},
      {"nessun fuoco", [](CampoAXT& t) { t.ax->fuoco = nullptr; }, std::nullopt},
      {"senza pid", [](CampoAXT& t) { t.ax->fuoco->pid.reset(); }, std::nullopt},
      {"la nostra finestra", [](CampoAXT& t) { t.ax->fuoco->pid = kNostro; }, std::nullopt},
      {"ruolo segreto", [](CampoAXT& t) { t.ax->fuoco->ruolo = "AXSecureTextField"; }, std::nullopt},
      {"sottoruolo segreto", [](CampoAXT& t) { t.ax->fuoco->sottoruolo = "AXSecureTextField"; }, std::nullopt},
      {"ruolo illeggibile", [](CampoAXT& t) { t.ax->fuoco->ruolo.reset(); }, std::nullopt},
      {"senza testo", [](CampoAXT& t) { t.ax->fuoco->testo.reset(); }, std::nullopt},
  };
  for (const auto& caso : casi) {
    ax = std::make_shared<AccessibilitaProva>();
    app = {{kAltra, "org.prova.note"}};
    ax->fuoco = campo(kAltra, "segreto di prova");
    caso.prepara(*this);
    EXPECT_FALSE(apri(caso.bundle, {"org.prova.esclusa"})) << caso.nome;
    // A password field's text is never asked for.
    EXPECT_EQ(ax->conta("valore") + ax->conta("numeroCaratteri") + ax->conta("testoPerIntervallo"),
              std::string(caso.nome) == "senza testo" ? 2 : 0)
        << caso.nome;
  }
}

// No focus event since the layer started (the field had the focus before):
// the focused element of the frontmost application is watched, and the same
// rules apply to it.
TEST_F(CampoAXT, AFieldFocusedBeforeAnyFocusEventIsFoundInTheFrontmostApplication) {
  ax->fuoco = nullptr;
  auto testo = campo(kAltra, "Caro Marco, ci vediamo");
  ax->fuocoDi[kAltra] = testo;
  EXPECT_FALSE(apri()) << "nessuna applicazione davanti";
  davanti = kAltra;
  auto c = apri("org.prova.note");
  ASSERT_TRUE(c);
  EXPECT_EQ(leggi(c), LetturaCampo::testo("Caro Marco, ci vediamo"));
  testo->testo = "Caro Mirco, ci vediamo";
  EXPECT_EQ(leggi(c), LetturaCampo::testo("Caro Mirco, ci vediamo"));
  // The user goes to another application, which the focus events do name.
  davanti = kTerza;
  ax->fuoco = campo(kTerza, "altro");
  ax->fuoco->ruolo = "AXGroup";
  ax->fuoco->scrivibile = false;
  EXPECT_EQ(leggi(c), LetturaCampo::altroCampo());
  ax->fuoco = nullptr;
  davanti = kAltra;
  // Ours in front, an excluded application in front, a password field: never opened.
  ax->fuocoDi[kNostro] = campo(kNostro, "testo nostro");
  davanti = kNostro;
  EXPECT_FALSE(apri());
  davanti = kAltra;
  EXPECT_FALSE(apri(std::nullopt, {"org.prova.note"}));
  testo->ruolo = "AXSecureTextField";
  EXPECT_FALSE(apri());
}

// A program that is not on the bus takes the keyboard without a focus event: the
// field the events named last is not the field of the window in front, neither
// opened nor read while that window is in front.
TEST_F(CampoAXT, AFieldOfAnotherProgramThanTheWindowInFrontIsNeitherOpenedNorRead) {
  auto testo = campo(kAltra, "Caro Marco, ci vediamo");
  ax->fuoco = testo;
  davanti = kTerza;
  EXPECT_FALSE(apri("org.prova.altra"));
  davanti = kAltra;
  auto c = apri("org.prova.note");
  ASSERT_TRUE(c);
  davanti = kTerza;
  testo->testo = "Caro Mirco, ci vediamo";
  EXPECT_EQ(leggi(c), LetturaCampo::illeggibile());
  davanti = kAltra;
  EXPECT_EQ(leggi(c), LetturaCampo::testo("Caro Mirco, ci vediamo"));
}

TEST_F(CampoAXT, OurOwnWindowIsNeverOpenedWhateverTheExcludedSet) {
  ax->fuoco = campo(kNostro, "testo nostro");
  app[kNostro] = "org.prova.nostra";
  EXPECT_FALSE(apri(std::nullopt, {}));
}

TEST_F(CampoAXT, LongFieldsAreReadAsAWindowAroundTheSelection) {
  struct Caso {
    std::int64_t lunghezza, cursore, selezione;
    std::int64_t da, a;  // the expected window
  };
  const std::vector<Caso> casi{
      {10000, 5000, 0, 3000, 7000}, {9000, 500, 0, 0, 2500},  {9000, 8500, 200, 6500, 9000},
      {8001, 4000, 0, 2000, 6000},  {8000, 5000, 0, 0, 8000},  // not longer than the limit: whole
  };
  for (bool perIntervallo : {true, false}) {
    for (const auto& k : casi) {
      std::string testo;
      for (std::int64_t i = 0; i < k.lunghezza; ++i) testo.push_back(static_cast<char>('a' + i % 26));
      ax->fuoco = campo(kAltra, testo);
      ax->fuoco->selezione = piattaforma::IntervalloTesto{k.cursore, k.selezione};
      ax->fuoco->senzaPezzi = !perIntervallo;
      auto c = apri();
      ASSERT_TRUE(c);
      EXPECT_EQ(leggi(c), LetturaCampo::testo(testo.substr(k.da, k.a - k.da)))
          << k.lunghezza << " " << k.cursore << (perIntervallo ? " per intervallo" : " dal valore");
    }
  }
}

TEST_F(CampoAXT, AWindowOfTheValueKeepsWholeCharacters) {
  // An astral character straddles the window's start (UTF-16 units 2999–3000).
  std::string testo(2999, 'a');
  testo += "\U0001F600";
  testo += std::string(7000, 'b');
  ax->fuoco = campo(kAltra, testo);
  ax->fuoco->selezione = piattaforma::IntervalloTesto{5000, 0};
  ax->fuoco->senzaPezzi = true;
  auto c = apri();
  ASSERT_TRUE(c);
  EXPECT_EQ(leggi(c), LetturaCampo::testo("\U0001F600" + std::string(3999, 'b')));
}

TEST_F(CampoAXT, AnEmptyWindowIsTheEmptyTextWithoutAskingTheApplication) {
  ax->fuoco = campo(kAltra, std::string(9000, 'x'));
  ax->fuoco->selezione = piattaforma::IntervalloTesto{12000, 0};
  auto c = apri();
  ASSERT_TRUE(c);
  EXPECT_EQ(leggi(c), LetturaCampo::testo(""));
  EXPECT_EQ(ax->conta("testoPerIntervallo"), 0);
}

// Nothing is read of a field that turns secret, nor of one whose role cannot be
// read at the moment: the first ends the watch, the second is one failed reading.
TEST_F(CampoAXT, AWatchedFieldThatTurnsSecretReadsProtectedAndOneWhoseRoleCannotBeReadIsNotRead) {
  struct Caso {
    const char* nome;
    std::function<void(prova::NodoProva&)> cambia;
    LetturaCampo atteso;
  };
  const std::vector<Caso> casi{
      {"sottoruolo segreto", [](prova::NodoProva& n) { n.sottoruolo = "AXSecureTextField"; }, LetturaCampo::protetto()},
      {"ruolo segreto", [](prova::NodoProva& n) { n.ruolo = "AXSecureTextField"; }, LetturaCampo::protetto()},
      {"ruolo illeggibile", [](prova::NodoProva& n) { n.ruolo.reset(); }, LetturaCampo::illeggibile()},
  };
  for (const auto& c : casi) {
    ax->fuoco = campo(kAltra, "prima");
    auto aperto = apri();
    ASSERT_TRUE(aperto) << c.nome;
    c.cambia(*ax->fuoco);
    auto letture = [&] { return ax->conta("valore") + ax->conta("numeroCaratteri") + ax->conta("testoPerIntervallo"); };
    const auto prima = letture();
    EXPECT_EQ(leggi(aperto), c.atteso) << c.nome;
    EXPECT_EQ(letture(), prima) << c.nome;
  }
}

TEST_F(CampoAXT, FocusElsewhereReadsOtherFieldOrReattachesInTheSameApplication) {
  auto primo = campo(kAltra, "testo del primo");
  ax->fuoco = primo;
  auto c = apri();
  ASSERT_TRUE(c);
  ax->fuoco = nullptr;
  EXPECT_EQ(leggi(c), LetturaCampo::illeggibile());
  ax->fuoco = campo(kTerza, "altra app");
  EXPECT_EQ(leggi(c), LetturaCampo::altroCampo());
  // Same application, but a secret field or a control that takes no text.
  ax->fuoco = campo(kAltra, "segreto", "AXSecureTextField");
  EXPECT_EQ(leggi(c), LetturaCampo::altroCampo());
  ax->fuoco = campo(kAltra, "", "AXButton");
  ax->fuoco->scrivibile = false;
  EXPECT_EQ(leggi(c), LetturaCampo::altroCampo());
  // A rebuilt editor: a web area whose value can be set is accepted.
  auto nuovo = campo(kAltra, "testo ricreato", "AXWebArea");
  ax->fuoco = nuovo;
  EXPECT_EQ(leggi(c), LetturaCampo::ricreato("testo ricreato"));
  nuovo->testo = "testo ricreato e cambiato";
  EXPECT_EQ(leggi(c), LetturaCampo::testo("testo ricreato e cambiato"));
  // The first field is not watched any more.
  ax->fuoco = primo;
  EXPECT_EQ(leggi(c), LetturaCampo::ricreato("testo del primo"));
}

}  // namespace
}  // namespace nucleo
