// The usage upload and the team's shared items against the stateful fake:
// rows marked sent, entity tags sent back byte for byte, 304 and 404 leaving the
// caches alone, bodies that are not JSON, and a revoked session on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/Indirizzi.hpp"
#include "Nucleo/Account/InvioStatistiche.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "tests/Nucleo/AccountRete/ServerAccountProva.hpp"

using namespace fondamenta;
using namespace nucleo;
using prova_account::CustodeMemoria;
using prova_account::ServerAccount;
namespace fs = std::filesystem;

namespace {

// Runs the real transport against a local server whose answers the tests change between calls. The
// routes check authorisation first, then answer from contenuti or collect the upload in caricati.
struct InvioCondivisi : ::testing::Test {
  void SetUp() override {
    // A proxy set in the environment could take the requests meant for the local server.
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
    installaDestinazioneRegistro(registro);
    fs::create_directories(dati);
    auto& h = srv.f.srv();
    for (const auto* tipo : {"glossario", "snippet", "modelli"}) {
      // The name is captured as a string of the handler's own, because requests come long after
      // the loop has ended.
      h.Get(std::string("/v1/condivisi/") + tipo, [this, tipo = std::string(tipo)](const httplib::Request& q,
                                                                                    httplib::Response& r) {
        if (!srv.autorizza(q, r)) return;
        // The server handles requests on threads of its own; the lock keeps two handlers from
        // using the shared map and list together.
        std::lock_guard l(m);
        auto& c = contenuti[tipo];
        if (c.stato != 200) {
          r.status = c.stato;
          // Error answers go out as text/html even when the body is JSON, as in the 503 case
          // below, so the client has to find the error in the body and not by the content type.
          r.set_content(c.corpo, "text/html");
          return;
        }
        // A plain comparison of strings: a tag sent back without its quotes or its W/ prefix would
        // not match and would get the full answer.
        if (!c.etag.empty() && q.get_header_value("If-None-Match") == c.etag) {
          r.status = 304;
          return;
        }
        if (!c.etag.empty()) r.set_header("ETag", c.etag);
        r.set_content(c.corpo, "application/json");
      });
    }
    h.Post("/v1/utilizzo", [this](const httplib::Request& q, httplib::Response& r) {
      if (!srv.autorizza(q, r)) return;
      std::lock_guard l(m);
      caricati.push_back(Json::analizza(q.body));
      r.set_content(rispostaUtilizzo, "application/json");
    });
    srv.f.avvia();
    servizio = std::make_shared<ServizioAccount>(ServizioAccount::Configurazione{srv.f.base(), "https://sito.prova"},
                                                 custode, ServizioAccount::trasportoPredefinito(), "Portatile", "1.0",
                                                 std::nullopt);
  }
  void TearDown() override {
    installaDestinazioneRegistro(nullptr);
    fs::remove_all(radice);
  }

  template <class F>
  auto esegui(F f) {
    // Drives the real loop until the coroutine ends and hands back its result; what the coroutine
    // throws is what the tests catch around scarica() and invia().
    auto h = avvia(principale(), std::move(f));
    return ciclo.completa(h);
  }
  void collega() {
    // Plays the browser's part: takes the state, the second query item, from the address the
    // service made, gives the server a code to accept, and returns both to the service. The state
    // must come from this very call, as it belongs to the attempt just opened.
    auto state = *Indirizzi::elementiQuery(servizio->indirizzoCollegamento())[1].second;
    srv.codice("c");
    esegui([&]() -> Compito<bool> {
      auto c = servizio->completaCollegamento("velanto://accesso?codice=c&state=" + state);
      co_await std::move(c);
      co_return true;
    });
  }
  bool scarica() {
    return esegui([&]() -> Compito<bool> {
      auto c = InvioStatistiche::scaricaCondivisi(*servizio, dati);
      co_return co_await std::move(c);
    });
  }
  std::int64_t invia(StoricoSQLite& s) {
    return esegui([&]() -> Compito<std::int64_t> {
      auto c = InvioStatistiche::invia(s, *servizio);
      co_return co_await std::move(c);
    });
  }
  std::optional<std::string> etagInviato(const std::string& tipo, std::size_t dalla = 0) {
    auto ric = srv.f.ricevute();
    // Goes from the newest request back to index `dalla` included. The test comes before the
    // decrement, so the unsigned index stops properly at 0.
    for (std::size_t i = ric.size(); i-- > dalla;)
      if (ric[i].percorso == "/v1/condivisi/" + tipo) {
        auto it = ric[i].intestazioni.find("If-None-Match");
        // No value means that the request was made without a tag, while the text at the end means
        // that no such request was found; the two must stay distinct for the tests.
        if (it == ric[i].intestazioni.end()) return std::nullopt;
        return it->second;
      }
    return "nessuna richiesta";
  }

  struct Contenuto {
    int stato = 200;
    std::string corpo;
    // Empty means that the answer carries no ETag header and can never become a 304.
    std::string etag;
  };
  std::mutex m;
  std::map<std::string, Contenuto> contenuti{
      {"glossario",
       {200, R"({"data":[{"id":"t1","termine":"Velanto","varianti":["vela"],"nelPrompt":true,"mio":false}]})",
        "\"g-1\""}},
      {"snippet", {200, R"({"data":[{"id":"s1","innesco":"firma","testo":"Ada Rossi","mio":true}]})", "W/\"s 1\""}},
      {"modelli", {200, R"({"data":[]})", ""}}};
  std::vector<nlohmann::json> caricati;
  std::string rispostaUtilizzo = R"({"data":{"salvati":2}})";

  fs::path radice = fs::temp_directory_path() / ("velanto-condivisi-" + std::to_string(::getpid()));
  fs::path dati = radice / "Velanto";
  std::shared_ptr<MemoriaRegistro> registro = std::make_shared<MemoriaRegistro>();
  std::shared_ptr<CustodeMemoria> custode = std::make_shared<CustodeMemoria>();
  std::shared_ptr<ServizioAccount> servizio;
  prova_rete::CicloReale ciclo;
  // Declared last, so it is destroyed first, while the mutex, answers and lists that its handlers
  // use still exist.
  ServerAccount srv;
};

}  // namespace

TEST_F(InvioCondivisi, SignedOutNothingIsSentOrWritten) {
  StoricoSQLite storico(radice / "storico");
  // Leaves a count due, so that the 0 below comes from being signed out and not from an empty
  // history.
  storico.contaDettaturaSubito({std::chrono::system_clock::now(), CategoriaApp::email, 5, 2.0});
  EXPECT_FALSE(scarica());
  EXPECT_EQ(invia(storico), 0);
  EXPECT_TRUE(srv.f.ricevute().empty());
  EXPECT_FALSE(fs::exists(InvioStatistiche::fileGlossarioTeam(dati)));
}

TEST_F(InvioCondivisi, ItemsAreCachedWithTheirTagsAndAnUnchangedAnswerWritesNothing) {
  collega();
  EXPECT_TRUE(scarica());
  auto fg = InvioStatistiche::fileGlossarioTeam(dati);
  auto fs_ = InvioStatistiche::fileSnippetTeam(dati);
  ASSERT_TRUE(fs::exists(fg));
  struct stat st {};
  ASSERT_EQ(::stat(fg.c_str(), &st), 0);
  // The mask keeps the permission bits alone: the cache may be read and written by its owner and
  // nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FileAtomico::leggi(fs::path(fg.string() + ".etag")), "\"g-1\"");
  EXPECT_EQ(FileAtomico::leggi(fs::path(fs_.string() + ".etag")), "W/\"s 1\"");
  EXPECT_FALSE(fs::exists(InvioStatistiche::fileModelliTeam(dati).string() + ".etag"));  // answer without a tag
  EXPECT_EQ(Json::analizza(FileAtomico::leggi(InvioStatistiche::fileModelliTeam(dati))), nlohmann::json::array());
  ASSERT_EQ(nucleo::Condivisi::termini(fg).size(), 1u);
  EXPECT_EQ(nucleo::Condivisi::termini(fg)[0].termine, "Velanto");
  EXPECT_EQ(nucleo::Condivisi::snippet(fs_).size(), 1u);
  EXPECT_EQ(etagInviato("glossario"), std::nullopt);  // the first download has no tag to send

  // Marks where the next round's requests begin, so that etagInviato() does not find those of the
  // first.
  auto prima = srv.f.ricevute().size();
  auto scrittoAlle = fs::last_write_time(fg);
  // The templates have no tag and are answered in full again, yet the result is still false.
  EXPECT_FALSE(scarica());  // both answered 304
  EXPECT_EQ(etagInviato("glossario", prima), "\"g-1\"");
  EXPECT_EQ(etagInviato("snippet", prima), "W/\"s 1\"");
  // The time of writing shows that the file was not rewritten, which equal contents alone could
  // not show.
  EXPECT_EQ(fs::last_write_time(fg), scrittoAlle);

  // A cache deleted by hand while its tag stays: no tag sent, the whole answer written again.
  fs::remove(fg);
  prima = srv.f.ricevute().size();
  EXPECT_TRUE(scarica());
  EXPECT_EQ(etagInviato("glossario", prima), std::nullopt);
  EXPECT_TRUE(fs::exists(fg));
}

TEST_F(InvioCondivisi, NotFoundCountsAsUnchangedAndABodyThatIsNotJsonStopsTheRound) {
  collega();
  // With no earlier cache, a 404 leaves none behind: it neither creates an empty file nor ends the
  // round.
  contenuti["glossario"] = {404, "<html>not found</html>", ""};
  contenuti["modelli"] = {500, "<html>boom</html>", ""};
  EXPECT_TRUE(scarica());  // snippets written; the templates' failure is dropped
  EXPECT_FALSE(fs::exists(InvioStatistiche::fileGlossarioTeam(dati)));

  // A page with status 200, as a network's login portal gives: the status is good, so it is the
  // parsing that fails.
  contenuti["glossario"] = {200, "<html>portale</html>", ""};
  auto prima = srv.f.ricevute().size();
  EXPECT_THROW(scarica(), ErroreJson);
  auto ric = srv.f.ricevute();
  EXPECT_EQ(ric.size(), prima + 1);  // neither snippets nor templates asked
  contenuti["glossario"] = {200, R"({"dati":[]})", ""};
  EXPECT_FALSE(scarica());  // no "data": nothing written, and the snippets are unchanged
  // The glossary's server error reaches the caller with its code and message, unlike the
  // templates' 500, which is still in place and was dropped above.
  contenuti["glossario"] = {503, R"({"error":{"codice":"giu","messaggio":"in manutenzione"}})", ""};
  try {
    scarica();
    ADD_FAILURE() << "nessun errore";
  } catch (const ErroreAccount& e) {
    EXPECT_EQ(e, ErroreAccount::server(503, "giu", "in manutenzione"));
  }
}

TEST_F(InvioCondivisi, CountsGoUpRoundedAreMarkedSentAndStayDueWhenTheAnswerIsBad) {
  StoricoSQLite storico(radice / "storico");
  auto ieri = std::chrono::system_clock::now() - std::chrono::hours(24);
  // The seconds go up as whole numbers: 2.5 becomes 3 and 2.4 becomes 2, as checked below.
  storico.contaDettaturaSubito({ieri, CategoriaApp::email, 12, 2.5});
  storico.contaDettaturaSubito({std::chrono::system_clock::now(), CategoriaApp::prompt, 3, 2.4});
  collega();
  // Status 200 without "salvati" does not confirm the upload, so the call fails with the code
  // "risposta" and both rows stay due.
  rispostaUtilizzo = R"({"data":{}})";
  try {
    invia(storico);
    ADD_FAILURE() << "nessun errore";
  } catch (const ErroreAccount& e) {
    EXPECT_EQ(e.codice(), "risposta");
    EXPECT_EQ(e.stato(), 200);
  }
  EXPECT_EQ(storico.conteggiDaInviare(10).size(), 2u);

  rispostaUtilizzo = R"({"data":{"salvati":2}})";
  EXPECT_EQ(invia(storico), 2);
  // Both attempts reached the server; the refused answer came after the first body had been
  // received.
  ASSERT_EQ(caricati.size(), 2u);
  auto& corpo = caricati.back();
  EXPECT_EQ(corpo["dispositivo"], "Portatile");
  ASSERT_EQ(corpo["giorni"].size(), 2u);
  // The older day comes first, so yesterday's email count is at index 0 and today's at 1.
  EXPECT_EQ(corpo["giorni"][0]["categoria"], "email");
  EXPECT_EQ(corpo["giorni"][0]["secondi"], 3);
  EXPECT_EQ(corpo["giorni"][0]["parole"], 12);
  EXPECT_EQ(corpo["giorni"][0]["dettature"], 1);
  EXPECT_EQ(corpo["giorni"][1]["secondi"], 2);
  EXPECT_EQ(corpo["giorni"][1]["categoria"], "prompt");
  EXPECT_TRUE(storico.conteggiDaInviare(10).empty());
  EXPECT_EQ(invia(storico), 0);  // nothing due: no request
  EXPECT_EQ(caricati.size(), 2u);
  EXPECT_TRUE(registro->contiene("conteggi inviati: 2 giorni"));
}

TEST_F(InvioCondivisi, ARevokedSessionOnTheWayFailsTheRoundAndSignsOut) {
  collega();
  srv.revocaAccessi();
  // With the access tokens revoked and the refresh refused as well, the service has no way to
  // renew the session.
  srv.regole.rifiutaRefresh = true;
  EXPECT_THROW(scarica(), ErroreAccount);
  // The refused refresh has removed the stored token, so the next round is that of a signed-out
  // user: it returns false and does not throw.
  EXPECT_FALSE(servizio->custode().leggi());
  EXPECT_FALSE(scarica());
}
