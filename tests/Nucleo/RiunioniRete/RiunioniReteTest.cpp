// Notes upload and the live link over real HTTP: the account service against a
// loopback stand-in of the product's server that answers the note and live-link
// requests, with a second loopback host that must never hear from the app.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/ServizioAccount.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/LinkDalVivo.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Nucleo/Riunioni/SincronizzaNote.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/Nucleo/AccountRete/ServerAccountProva.hpp"
#include "tests/Nucleo/RiunioniDalVivo/ProvaDalVivo.hpp"

using namespace fondamenta;
using cervello::Riunione;
using nlohmann::json;
using nucleo::ErroreAccount;
using nucleo::RiunioniApp;
using nucleo::ServizioAccount;
namespace Note = nucleo::SincronizzaNote;

namespace {

struct Rete : ::testing::Test {
  prova_account::ServerAccount srv;
  prova_rete::ServerProva altroHost;  // where the public pages live: the app never calls it
  std::shared_ptr<prova_account::CustodeMemoria> custode = std::make_shared<prova_account::CustodeMemoria>();
  std::shared_ptr<MemoriaRegistro> registro = std::make_shared<MemoriaRegistro>();
  prova_rete::CicloReale ciclo;
  prova_basi::CartellaProvvisoria cartella;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(*cartella / "riunioni");
  std::shared_ptr<ServizioAccount> servizio;
  bool collegato = true;
  std::shared_ptr<RiunioniApp> app;
  std::mutex m;
  int statoNota = 200;
  std::string rispostaNota = R"({"data":{"id":"N1","condivisione":"privata"}})";
  std::string rispostaCondividi = R"({"data":{"id":"N1"}})";

  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
    installaDestinazioneRegistro(registro);
    auto& s = srv.f.srv();
    s.Post("/v1/note", [this](const httplib::Request& q, httplib::Response& r) {
      if (!srv.autorizza(q, r)) return;
      std::lock_guard l(m);
      r.status = statoNota;
      r.set_content(statoNota == 200 ? rispostaNota : R"({"error":{"codice":"guasto","messaggio":"guasto"}})",
                    "application/json");
    });
    s.Patch(R"(/v1/note/([^/]+))", [this](const httplib::Request& q, httplib::Response& r) {
      if (!srv.autorizza(q, r)) return;
      std::lock_guard l(m);
      r.set_content(rispostaCondividi, "application/json");
    });
    s.Post(R"(/v1/note/([^/]+)/link)", [this](const httplib::Request& q, httplib::Response& r) {
      if (!srv.autorizza(q, r)) return;
      r.set_content(R"({"data":{"url":")" + altroHost.base() + R"(/n/N1"}})", "application/json");
    });
    s.Delete(R"(/v1/note/([^/]+)(/link)?)", [this](const httplib::Request& q, httplib::Response& r) {
      if (!srv.autorizza(q, r)) return;
      r.status = 204;
    });
    s.Post("/v1/dal-vivo", [this](const httplib::Request& q, httplib::Response& r) {
      if (!srv.autorizza(q, r)) return;
      r.set_content(json{{"data", {{"id", "L1"}, {"token", "tok-link-SEGRETO"}, {"url", altroHost.base() + "/l/L1"}}}}.dump(),
                    "application/json");
    });
    s.Post(R"(/v1/dal-vivo/([^/]+)/frasi)", [this](const httplib::Request& q, httplib::Response& r) {
      if (!srv.autorizza(q, r)) return;
      r.set_content(R"({"data":{"spettatori":2}})", "application/json");
    });
    s.Delete(R"(/v1/dal-vivo/([^/]+))", [this](const httplib::Request& q, httplib::Response& r) {
      if (!srv.autorizza(q, r)) return;
      r.set_content("{}", "application/json");
    });
    srv.f.avvia();
    altroHost.avvia();
    // Signed in: a refresh token the stand-in knows.
    srv.refreshValidi.insert("rt-0-SEGRETO");
    custode->token = "rt-0-SEGRETO";
    servizio = std::make_shared<ServizioAccount>(
        ServizioAccount::Configurazione{srv.f.base() + "/", "https://sito.prova/"}, custode,
        ServizioAccount::trasportoPredefinito(), "Portatile di Ada", "1.2.3", std::nullopt);
    RiunioniApp::Servizi sv;
    sv.archivio = archivio;
    sv.collegamenti.account = [this]() -> std::shared_ptr<ServizioAccount> { return collegato ? servizio : nullptr; };
    app = RiunioniApp::crea(std::move(sv));
  }
  void TearDown() override {
    installaDestinazioneRegistro(nullptr);
    EXPECT_TRUE(altroHost.ricevute().empty()) << "una richiesta è andata a un altro host";
    for (const auto& r : registro->righe()) EXPECT_EQ(r.messaggio.find("SEGRETO"), std::string::npos) << r.messaggio;
  }

  template <class F>
  void esegui(F f) {
    auto h = avvia(principale(), std::move(f));
    ASSERT_TRUE(ciclo.attendi(h));
    if (auto e = h.stato()->errore()) std::rethrow_exception(e);
  }
  Riunione crea(Riunione r) {
    esegui([&]() -> Compito<void> { co_await archivio->crea(r); });
    return r;
  }
  Riunione leggi(Uuid id) {
    std::optional<Riunione> r;
    esegui([&]() -> Compito<void> { r = co_await archivio->riunione(id); });
    return *r;
  }
  std::vector<prova_rete::Ricevuta> ricevute(const std::string& percorso) {
    std::vector<prova_rete::Ricevuta> v;
    for (auto& q : srv.f.ricevute())
      if (q.percorso.rfind(percorso, 0) == 0) v.push_back(q);
    return v;
  }
  Riunione pronta() {
    auto r = prova_dal_vivo::riunione(2);
    r.stato = Riunione::Stato::pronta;
    r.durata = 90.5;
    return r;
  }
};

}  // namespace

TEST(CorpoNota, TheBodyCarriesTheWholeMeetingInTheServersShape) {
  auto r = prova_dal_vivo::riunione(0);
  r.titolo = std::string(250, 't');
  r.durata = 90.49;
  r.app = "Zoom";
  r.segmenti = {prova_dal_vivo::riga(0, cervello::Canale::io, std::string(5000, 'p'))};
  r.segmenti[0].traduzioni = std::map<std::string, std::string>{{"en", "hello"}, {"de", ""}};
  r.segmenti.push_back(prova_dal_vivo::riga(2, cervello::Canale::altri));
  r.segmenti[1].traduzioni = std::map<std::string, std::string>{{"de", ""}};
  r.riassunto = "Vecchio riassunto";
  auto c = json::parse(Note::corpo(r));
  EXPECT_EQ(c["idLocale"], r.id.testo());
  EXPECT_EQ(c["idLocale"].get<std::string>().size(), 36u);
  EXPECT_EQ(c["titolo"].get<std::string>().size(), 200u);
  EXPECT_EQ(c["inizio"], "2026-03-02T00:00:00Z");
  EXPECT_EQ(c["durataSecondi"], 90);
  EXPECT_EQ(c["app"], "Zoom");
  EXPECT_EQ(c["lingua"], "it");
  EXPECT_EQ(c["partecipanti"], json::array());
  EXPECT_EQ(c["condivisione"], "privata");
  EXPECT_FALSE(c.contains("eventoCalendario"));
  EXPECT_FALSE(c.contains("modelloRiassunto"));  // only the older single summary
  ASSERT_EQ(c["segmenti"].size(), 2u);
  EXPECT_EQ(c["segmenti"][0]["testo"].get<std::string>().size(), 5000u);  // never cut
  EXPECT_EQ(c["segmenti"][0]["traduzioni"], json({{"en", "hello"}}));
  EXPECT_FALSE(c["segmenti"][1].contains("traduzioni"));
  EXPECT_EQ(c["segmenti"][1]["da"], 20.0);
  EXPECT_EQ(c["segmenti"][1]["a"], 23.0);

  r.durata = 90.5;
  r.segmenti.clear();
  r.riassunto.clear();
  r.partecipanti = {{"Ada", "ada@example.com"}, {"Bruno", std::nullopt}};
  r.condivisione = Riunione::Condivisione::team;
  r.eventoCalendario = "ev-1";
  cervello::Rapporto rapporto;
  rapporto.id = Uuid::casuale();
  rapporto.modello = "verbale";
  rapporto.testo = "Testo";
  r.aggiungiRapporto(rapporto, true);
  c = json::parse(Note::corpo(r));
  EXPECT_EQ(c["durataSecondi"], 91);
  EXPECT_EQ(c["segmenti"], json::array());
  EXPECT_EQ(c["partecipanti"], json({{{"nome", "Ada"}, {"email", "ada@example.com"}}, {{"nome", "Bruno"}}}));
  EXPECT_EQ(c["condivisione"], "team");
  EXPECT_EQ(c["eventoCalendario"], "ev-1");
  EXPECT_EQ(c["modelloRiassunto"], "verbale");
}

TEST_F(Rete, AFinishedMeetingIsUploadedWithTheAccountsAuthorisation) {
  auto r = pronta();
  r.link = "https://vecchio.example/n";
  crea(r);
  esegui([&]() -> Compito<void> { co_await app->caricaNota(r.id); });
  const auto q = ricevute("/v1/note");
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].metodo, "POST");
  EXPECT_EQ(q[0].intestazioni.find("Content-Type")->second, "application/json");
  EXPECT_EQ(q[0].intestazioni.find("Authorization")->second.rfind("Bearer at-", 0), 0u);
  const auto corpo = json::parse(q[0].corpo);
  EXPECT_EQ(corpo["idLocale"], r.id.testo());
  EXPECT_EQ(corpo["durataSecondi"], 91);
  const auto m = leggi(r.id);
  EXPECT_EQ(m.idServer, "N1");
  EXPECT_EQ(m.link, std::nullopt);  // the answer has none: the old one goes
  EXPECT_TRUE(m.sincronizzataIl);
}

TEST_F(Rete, OnlyAReadyMeetingOfASignedInAccountIsUploaded) {
  auto inCorso = pronta();
  inCorso.stato = Riunione::Stato::riassunto;
  crea(inCorso);
  esegui([&]() -> Compito<void> { co_await app->caricaNota(inCorso.id); });
  const auto r = crea(pronta());
  collegato = false;
  esegui([&]() -> Compito<void> { co_await app->caricaNota(r.id); });
  esegui([&]() -> Compito<void> { co_await app->caricaNota(Uuid::casuale()); });
  EXPECT_TRUE(ricevute("/v1/note").empty());
  EXPECT_FALSE(leggi(r.id).sincronizzataIl);
}

TEST_F(Rete, AFailedUploadIsLoggedAndLeavesTheMeetingAsItWas) {
  auto r = pronta();
  r.idServer = "N0";
  crea(r);
  statoNota = 500;
  esegui([&]() -> Compito<void> { co_await app->caricaNota(r.id); });
  EXPECT_EQ(leggi(r.id), r);
  EXPECT_TRUE(registro->contiene("nota non caricata"));
  statoNota = 200;
  rispostaNota = R"({"data":{"condivisione":"privata"}})";  // no id: not a note
  esegui([&]() -> Compito<void> { co_await app->caricaNota(r.id); });
  EXPECT_EQ(leggi(r.id), r);
}

TEST_F(Rete, SharingLinkAndDeletionAreSingleRequests) {
  std::optional<std::string> acceso, spento = std::string("x");
  esegui([&]() -> Compito<void> {
    co_await Note::condividi("N1", Riunione::Condivisione::team, servizio);
    acceso = co_await Note::link("N1", true, servizio);
    spento = co_await Note::link("N1", false, servizio);
    co_await Note::elimina("N1", servizio);
  });
  const auto q = ricevute("/v1/note/N1");
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0].metodo, "PATCH");
  EXPECT_EQ(json::parse(q[0].corpo), json({{"condivisione", "team"}}));
  EXPECT_EQ(q[1].metodo, "POST");
  EXPECT_EQ(q[1].percorso, "/v1/note/N1/link");
  EXPECT_EQ(q[1].corpo, "{}");
  EXPECT_EQ(acceso, altroHost.base() + "/n/N1");
  EXPECT_EQ(q[2].metodo, "DELETE");
  EXPECT_EQ(q[2].percorso, "/v1/note/N1/link");
  EXPECT_TRUE(q[2].corpo.empty());
  EXPECT_EQ(spento, std::nullopt);
  EXPECT_EQ(q[3].metodo, "DELETE");
  EXPECT_EQ(q[3].percorso, "/v1/note/N1");

  rispostaCondividi = R"({"data":{}})";
  try {
    esegui([&]() -> Compito<void> { co_await Note::condividi("N1", Riunione::Condivisione::privata, servizio); });
    FAIL();
  } catch (const ErroreAccount& e) {
    EXPECT_EQ(e.stato(), 200);
    EXPECT_EQ(e.codice(), "risposta");
  }
}

TEST_F(Rete, TheLiveLinkTalksOnlyToTheAccountsServer) {
  auto r = crea(pronta());
  esegui([&]() -> Compito<void> { co_await app->creaLinkDalVivo(r.id); });
  EXPECT_EQ(app->linkDalVivo().at(r.id), altroHost.base() + "/l/L1");
  EXPECT_EQ(app->spettatori().at(r.id), 2);
  const auto creazione = ricevute("/v1/dal-vivo");
  ASSERT_EQ(creazione.size(), 2u);
  EXPECT_EQ(json::parse(creazione[0].corpo), json({{"lingue", {"it"}}, {"titolo", "Riunione di prova"}}));
  EXPECT_EQ(creazione[1].percorso, "/v1/dal-vivo/L1/frasi");
  EXPECT_EQ(json::parse(creazione[1].corpo)["frasi"].size(), 2u);
  for (const auto& q : creazione)
    EXPECT_EQ(q.intestazioni.find("Authorization")->second.rfind("Bearer at-", 0), 0u);
  esegui([&]() -> Compito<void> { co_await app->spegniLinkDalVivo(r.id); });
  EXPECT_EQ(ricevute("/v1/dal-vivo").back().metodo, "DELETE");
  EXPECT_TRUE(app->linkDalVivo().empty());
}

TEST_F(Rete, SignedOutTheLiveLinkIsNotCreatedAndSaysSo) {
  collegato = false;
  auto r = crea(pronta());
  esegui([&]() -> Compito<void> { co_await app->creaLinkDalVivo(r.id); });
  ASSERT_TRUE(app->erroreTraduzione());
  EXPECT_TRUE(app->erroreTraduzione()->starts_with("Link non creato: ")) << *app->erroreTraduzione();
  EXPECT_TRUE(ricevute("/v1/dal-vivo").empty());
}
