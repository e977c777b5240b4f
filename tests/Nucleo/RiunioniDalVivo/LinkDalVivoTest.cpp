// The live link's decisions on the virtual-time loop, over a request function
// that notes every request and answers as the server would.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/ErroreAccount.hpp"
#include "Nucleo/Riunioni/LinkDalVivo.hpp"
#include "tests/Nucleo/RiunioniDalVivo/ProvaDalVivo.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::Riunione;
using nlohmann::json;
using nucleo::ErroreAccount;
using nucleo::LinkDalVivo;
using prova_dal_vivo::riga;

namespace {

// One request as the link made it. The body is kept parsed, so tests compare JSON values and not
// key order or spacing; it is empty when the request carried no body, as a DELETE does.
struct Richiesta {
  std::string metodo, percorso;
  std::optional<json> corpo;
};

// The link meets the outside only through two functions given at construction, the request
// function and the clock. Both read members of this fixture when called, so a test steers the
// server and the time by assigning to those members between calls.
struct Link : ::testing::Test {
  prova::Ambiente env;
  std::vector<Richiesta> richieste;
  // What the server answers to a phrase send; a thrown error when set.
  std::optional<ErroreAccount> erroreFrasi;
  int erroriFrasi = 0;  // how many sends fail with it (then they succeed)
  std::string rispostaFrasi = R"({"data":{"spettatori":3}})";
  std::string rispostaCrea = R"({"data":{"id":"L1","token":"tok-SEGRETO","url":"https://velanto.example/l/L1"}})";
  // Moves only when a test adds to it. The loop's virtual time is separate, so waiting on the loop
  // brings no keep-alive nearer.
  std::chrono::system_clock::time_point ora = std::chrono::sys_days{std::chrono::year{2026} / 3 / 2};
  std::shared_ptr<MemoriaRegistro> registro = std::make_shared<MemoriaRegistro>();

  std::shared_ptr<LinkDalVivo> link = std::make_shared<LinkDalVivo>(
      [this](std::string metodo, std::string percorso, std::optional<std::string> corpo) -> Compito<std::string> {
        // Noted before any answer or throw, so failed sends count in richieste as well.
        richieste.push_back({metodo, percorso, corpo ? std::optional<json>(Json::analizza(*corpo)) : std::nullopt});
        // The comparison is exact: a phrase send goes to "/v1/dal-vivo/L1/frasi" and falls through
        // to the error countdown below. Creation and deletion return before it, so erroreFrasi
        // touches phrase sends alone.
        if (metodo == "POST" && percorso == "/v1/dal-vivo") co_return rispostaCrea;
        if (metodo == "DELETE") co_return "";
        if (erroreFrasi && erroriFrasi > 0) {
          --erroriFrasi;
          throw *erroreFrasi;
        }
        co_return rispostaFrasi;
      },
      [this] { return ora; });

  void SetUp() override { installaDestinazioneRegistro(registro); }
  void TearDown() override {
    // The log destination is taken out before its lines are read. Then each test of this fixture
    // also checks that the token in the creation answer, which contains SEGRETO, has reached no
    // log message.
    installaDestinazioneRegistro(nullptr);
    for (const auto& r : registro->righe()) EXPECT_EQ(r.messaggio.find("SEGRETO"), std::string::npos) << r.messaggio;
  }

  // Runs a task to its end on the virtual loop and returns its result or rethrows its error. The
  // task is moved into the closure, which is mutable so that it can be moved out again to be
  // awaited.
  template <class T>
  T esegui(Compito<T> c) {
    auto m = avvia(env.principale(), [c = std::move(c)]() mutable -> Compito<T> { co_return co_await std::move(c); });
    return env.completa(m);
  }
  std::string apri(const Riunione& r) { return esegui(link->apri(r)); }
  std::optional<int> invia(const Riunione& r) { return esegui(link->invia(r)); }
  // The phrase numbers in the order they were sent. It needs a request with a body that holds
  // "frasi", so it fits phrase sends and not creations or deletions.
  std::vector<long long> numeri(const Richiesta& q) {
    std::vector<long long> v;
    for (const auto& f : q.corpo->at("frasi")) v.push_back(f.at("n").get<long long>());
    return v;
  }
};

}  // namespace

TEST_F(Link, OpeningCreatesTheLinkThenSendsEveryLineOnce) {
  auto r = prova_dal_vivo::riunione(2);
  r.titolo = std::string(250, 'x');
  EXPECT_EQ(apri(r), "https://velanto.example/l/L1");
  ASSERT_EQ(richieste.size(), 2u);
  EXPECT_EQ(richieste[0].percorso, "/v1/dal-vivo");
  EXPECT_EQ(*richieste[0].corpo, json({{"lingue", {"it"}}, {"titolo", std::string(200, 'x')}}));
  EXPECT_EQ(richieste[1].percorso, "/v1/dal-vivo/L1/frasi");
  EXPECT_EQ(numeri(richieste[1]), (std::vector<long long>{0, 200}));
  // The creation request has just given the languages, so the first send leaves them out; "tolte"
  // appears only when there are removed lines to report.
  EXPECT_FALSE(richieste[1].corpo->contains("lingue"));
  EXPECT_FALSE(richieste[1].corpo->contains("tolte"));
  EXPECT_EQ(link->spettatoriDi(r.id), 3);
  // Open already: the same address without a request.
  EXPECT_EQ(apri(r), "https://velanto.example/l/L1");
  EXPECT_EQ(richieste.size(), 2u);
}

TEST_F(Link, APhraseCarriesItsFieldsCutToTheirLimits) {
  auto r = prova_dal_vivo::riunione(0);
  auto s = riga(0, cervello::Canale::altri, std::string(4100, 'a'));
  // A start before zero is sent as 0, and the number is computed to match: 0 for the start plus 1
  // for the channel.
  s.da = -2;
  s.lingua = "de";
  // Each translation meets a different rule: "it" is a column and is cut from 4100 to 4000
  // characters, "en" is a column but empty, "fr" is not a column. Only the first survives.
  s.traduzioni = std::map<std::string, std::string>{{"it", std::string(4100, 'b')}, {"en", ""}, {"fr", "salut"}};
  r.segmenti.push_back(s);
  r.traduzione = cervello::ImpostazioniTraduzione{{"it", "en"}, "it", true};
  const auto frasi = LinkDalVivo::frasi(r);
  ASSERT_EQ(frasi.size(), 1u);
  EXPECT_EQ(frasi[0].n, 1);  // start 0, other participants: odd
  EXPECT_EQ(frasi[0].chi, "altri");
  EXPECT_EQ(frasi[0].da, 0);
  EXPECT_EQ(frasi[0].testo.size(), 4000u);
  // Only the link's languages and only texts that say something.
  EXPECT_EQ(frasi[0].traduzioni, (std::map<std::string, std::string>{{"it", std::string(4000, 'b')}}));
  const auto j = frasi[0].comeJson();
  EXPECT_EQ(j.at("lingua"), "de");
  auto senza = frasi[0];
  // A missing language and an empty map leave their keys out of the JSON altogether, instead of
  // sending null or an empty object.
  senza.lingua.reset();
  senza.traduzioni.clear();
  EXPECT_FALSE(senza.comeJson().contains("lingua"));
  EXPECT_FALSE(senza.comeJson().contains("traduzioni"));
  // The fingerprint leaves the number, channel and start out.
  auto altrove = frasi[0];
  altrove.n = 99;
  altrove.da = 7;
  EXPECT_EQ(altrove.firma(), frasi[0].firma());
  altrove.testo += "!";
  EXPECT_NE(altrove.firma(), frasi[0].firma());
}

TEST_F(Link, TheLanguagesAreTheFirstFourColumnsOrTheMeetingsOwn) {
  auto r = prova_dal_vivo::riunione(0, cervello::LinguaDettatura::en);
  EXPECT_EQ(LinkDalVivo::lingue(r), std::vector<std::string>{"en"});
  r.lingua = cervello::LinguaDettatura::it;
  EXPECT_EQ(LinkDalVivo::lingue(r), std::vector<std::string>{"it"});
  // The columns count even while translation is switched off, as the last value here says. Five
  // are given and "es", the fifth, is dropped.
  r.traduzione = cervello::ImpostazioniTraduzione{{"de", "en", "it", "fr", "es"}, "it", false};
  EXPECT_EQ(LinkDalVivo::lingue(r), (std::vector<std::string>{"de", "en", "it", "fr"}));
  // Settings without columns give an empty list: the meeting's own language steps in only when
  // there are no settings at all.
  r.traduzione->colonne.clear();
  EXPECT_TRUE(LinkDalVivo::lingue(r).empty());
}

TEST_F(Link, NothingChangedSendsNothingUntilTheKeepAlive) {
  auto r = prova_dal_vivo::riunione(1);
  apri(r);
  const auto prima = richieste.size();
  rispostaFrasi = R"({"data":{"spettatori":5}})";
  // The minute runs from the last send. At 59 s the stored count is returned; one second more
  // reaches exactly 60 s, which is enough for the keep-alive.
  ora += 59s;
  EXPECT_EQ(invia(r), 3);  // the stored count, no request
  EXPECT_EQ(richieste.size(), prima);
  ora += 1s;
  EXPECT_EQ(invia(r), 5);
  ASSERT_EQ(richieste.size(), prima + 1);
  EXPECT_TRUE(richieste.back().corpo->at("frasi").empty());  // a keep-alive
}

TEST_F(Link, ChangedLinesGoAgainUnderTheirNumberAndRemovedOnesOnce) {
  auto r = prova_dal_vivo::riunione(3);
  apri(r);
  // Numbers come from the start and not from the text, so the changed line keeps 200 and replaces
  // its old version. The erased third line started at 20 s and is reported as 400.
  r.segmenti[1].testo = "Frase cambiata.";
  r.segmenti.erase(r.segmenti.begin() + 2);
  invia(r);
  EXPECT_EQ(numeri(richieste.back()), std::vector<long long>{200});
  EXPECT_EQ(richieste.back().corpo->at("tolte"), json({400}));
  invia(r);  // nothing new within the minute
  EXPECT_EQ(richieste.size(), 3u);
  // The keep-alive forces a request although nothing changed, which shows that a removal already
  // reported is not repeated.
  ora += 60s;
  invia(r);
  EXPECT_FALSE(richieste.back().corpo->contains("tolte"));
}

TEST_F(Link, ANewColumnSendsTheLanguagesAndTheLinesWhoseTranslationsChanged) {
  auto r = prova_dal_vivo::riunione(2);
  r.segmenti[0].traduzioni = std::map<std::string, std::string>{{"en", "Sentence zero."}};
  apri(r);
  r.traduzione = cervello::ImpostazioniTraduzione{{"it", "en"}, "it", true};
  invia(r);
  EXPECT_EQ(richieste.back().corpo->at("lingue"), json({"it", "en"}));
  EXPECT_EQ(numeri(richieste.back()), std::vector<long long>{0});
  invia(r);
  EXPECT_EQ(richieste.size(), 3u);
}

TEST_F(Link, ManyNewLinesGoOutFiftyAtATimeNewestFirst) {
  auto r = prova_dal_vivo::riunione(0);
  apri(r);
  for (int i = 0; i < 120; ++i) r.segmenti.push_back(riga(i));
  // First and last line of each batch. The newest fifty go first, but inside a batch the lines run
  // from oldest to newest: 70 to 119, 20 to 69, then the remaining 0 to 19.
  const std::vector<std::pair<int, int>> attesi = {{70, 119}, {20, 69}, {0, 19}};
  for (auto [da, a] : attesi) {
    invia(r);
    const auto n = numeri(richieste.back());
    ASSERT_EQ(n.size(), static_cast<std::size_t>(a - da + 1));
    EXPECT_EQ(n.front(), riga(da).chiaveFrase());
    EXPECT_EQ(n.back(), riga(a).chiaveFrase());
  }
}

TEST_F(Link, ManyRemovedLinesGoOutTwoHundredAtATimeSmallestFirst) {
  auto r = prova_dal_vivo::riunione(0);
  for (int i = 0; i < 250; ++i) r.segmenti.push_back(riga(i));
  apri(r);
  for (int k = 0; k < 4; ++k) invia(r);  // 250 lines: all sent after the opening and four more sends
  r.segmenti.clear();
  invia(r);
  const auto& prima = richieste.back().corpo->at("tolte");
  ASSERT_EQ(prima.size(), 200u);
  EXPECT_EQ(prima.front().get<long long>(), 0);
  EXPECT_EQ(prima.back().get<long long>(), riga(199).chiaveFrase());
  invia(r);
  EXPECT_EQ(richieste.back().corpo->at("tolte").size(), 50u);
}

TEST_F(Link, AnAnswerWithoutViewersStillCountsAsSent) {
  auto r = prova_dal_vivo::riunione(1);
  // A missing viewer count is read as 0, not as a failure. The line is therefore remembered as
  // sent, and the next call makes no third request.
  rispostaFrasi = R"({"data":{}})";
  apri(r);
  EXPECT_EQ(link->spettatoriDi(r.id), 0);
  EXPECT_EQ(invia(r), 0);
  EXPECT_EQ(richieste.size(), 2u);
}

TEST_F(Link, AServerFailureReachesTheCallerAndTheSameLinesGoAgain) {
  auto r = prova_dal_vivo::riunione(1);
  erroreFrasi = ErroreAccount::server(404, "altro", "non trovato");
  erroriFrasi = 2;
  apri(r);  // its first send fails, quietly
  EXPECT_THROW(invia(r), ErroreAccount);
  invia(r);
  EXPECT_EQ(numeri(richieste.back()), std::vector<long long>{0});
  EXPECT_EQ(link->spettatoriDi(r.id), 3);
}

TEST_F(Link, AClosedLinkIsForgotten) {
  for (int stato : {410, 403}) {
    auto r = prova_dal_vivo::riunione(1);
    erroreFrasi = ErroreAccount::server(stato, "chiuso", "");
    erroriFrasi = 0;
    apri(r);
    erroriFrasi = 1;
    // Without a new line nothing would be sent within the minute, and the link would not learn
    // that the server closed it. Each round has a meeting with its own random id, so the first
    // leaves nothing behind for the second.
    r.segmenti.push_back(riga(5));
    EXPECT_EQ(invia(r), std::nullopt) << stato;
    EXPECT_EQ(link->indirizzo(r.id), std::nullopt);
    EXPECT_EQ(link->spettatoriDi(r.id), std::nullopt);
  }
}

TEST_F(Link, ALinkTheServerLostIsMadeAgainUnderItsIdentityAndEveryLineGoesAgain) {
  auto r = prova_dal_vivo::riunione(2);
  apri(r);
  r.segmenti.push_back(riga(7));
  erroreFrasi = ErroreAccount::server(404, "link_finito", "");
  erroriFrasi = 1;
  EXPECT_EQ(invia(r), 3);
  ASSERT_EQ(richieste.size(), 5u);
  EXPECT_EQ(richieste[3].percorso, "/v1/dal-vivo");
  EXPECT_EQ(*richieste[3].corpo,
            json({{"id", "L1"}, {"lingue", {"it"}}, {"titolo", "Riunione di prova"}, {"token", "tok-SEGRETO"}}));
  EXPECT_EQ(numeri(richieste[4]), (std::vector<long long>{0, 200, 1400}));
  EXPECT_EQ(link->indirizzo(r.id), "https://velanto.example/l/L1");
  // Lost again and again: after a few attempts the failure reaches the caller.
  erroriFrasi = 100;
  r.segmenti.push_back(riga(8));
  EXPECT_THROW(invia(r), ErroreAccount);
}

TEST_F(Link, ACreationAnswerWithoutAnAddressOpensNothing) {
  auto r = prova_dal_vivo::riunione(1);
  // The address is checked before anything is stored: a text that is no address becomes an error
  // with code "url", and the meeting stays without a link. An answer lacking the token and address
  // fails too.
  rispostaCrea = R"({"data":{"id":"L1","token":"t","url":"non un indirizzo"}})";
  try {
    apri(r);
    FAIL();
  } catch (const ErroreAccount& e) {
    EXPECT_EQ(e.stato(), 500);
    EXPECT_EQ(e.codice(), "url");
  }
  EXPECT_EQ(link->indirizzo(r.id), std::nullopt);
  rispostaCrea = R"({"data":{"id":"L1"}})";
  EXPECT_THROW(apri(r), ErroreAccount);
  EXPECT_EQ(link->indirizzo(r.id), std::nullopt);
}

TEST_F(Link, LinesStartingInTheSameTenthShareANumberAndTheLaterWins) {
  auto r = prova_dal_vivo::riunione(0);
  auto a = riga(1);
  auto b = riga(1, cervello::Canale::io, "Seconda frase, altro parlante.");
  a.voce = 0;
  b.voce = 1;
  // 10.05 s falls in the same tenth as 10.0 s, so both lines get 200. They are two speakers on one
  // channel, and the channel is the only other part of the number.
  b.da += 0.05;
  r.segmenti = {a, b};
  apri(r);
  ASSERT_EQ(numeri(richieste.back()), (std::vector<long long>{200, 200}));
  // The number holds the later line's fingerprint: the earlier line differs from it.
  invia(r);
  EXPECT_EQ(richieste.size(), 3u);
  EXPECT_EQ(richieste.back().corpo->at("frasi").at(0).at("testo"), "Frase numero 1.");
}

TEST_F(Link, ClosingForgetsFirstAndNeverFails) {
  auto r = prova_dal_vivo::riunione(1);
  // Closing a meeting that has no link makes no request. After a real close, invia returns nothing
  // instead of opening the link again.
  esegui(link->chiudi(r.id));
  EXPECT_TRUE(richieste.empty());
  apri(r);
  esegui(link->chiudi(r.id));
  EXPECT_EQ(richieste.back().metodo, "DELETE");
  EXPECT_EQ(richieste.back().percorso, "/v1/dal-vivo/L1");
  EXPECT_FALSE(richieste.back().corpo);
  EXPECT_EQ(link->indirizzo(r.id), std::nullopt);
  EXPECT_EQ(invia(r), std::nullopt);
}
