// The team tab's model on the virtual clock over the scripted server: loading,
// its failures, invitations and their result line, the link; the role labels.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Velanto/Impostazioni/VistaAccount.hpp"
#include "Velanto/Impostazioni/VistaTeam.hpp"
#include "tests/Velanto/ImpostazioniDesktop/FinestraProva.hpp"
#include "tests/sostituti/Nucleo/SessioneAccountProva.hpp"

using namespace fondamenta;
using velanto::VistaAccount;
using velanto::VistaTeam;

namespace {

struct Team : ::testing::Test {
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    prova_impostazioni::applicazione();
    // The token has to be stored before `avvia`, so that the account comes up signed in without
    // going through the browser.
    custode->token = "rt";
    auto servizio = std::make_shared<nucleo::ServizioAccount>(
        nucleo::ServizioAccount::Configurazione{"https://api.prova", "https://sito.prova"}, custode, sessione, "P", "1",
        std::nullopt);
    account = nucleo::AccountApp::crea({servizio, "https://sito.prova", "/nonexistent", [this](const std::string& u, std::function<void(int)>) {
                                          aperti.push_back(u);
                                          return true;
                                        }});
    account->avvia(nullptr);
    // Runs the start-up work to its end, so the view is built over an account that has settled.
    amb.eseguiFinoAQuiete();
    vista = std::make_unique<VistaTeam>(account);
  }
  void TearDown() override {
    // The view goes before the account it reads is stopped; the last run then lets the remaining
    // tasks finish while the executor still exists.
    vista.reset();
    account->ferma();
    amb.eseguiFinoAQuiete();
  }
  void carica() {
    auto m = avvia(principale(), [this]() -> Compito<> { auto c = vista->caricaOra(); co_await std::move(c); });
    amb.completa(m);
  }
  bool invia(std::string t) {
    auto m = avvia(principale(), [this, t]() -> Compito<bool> { auto c = vista->inviaOra(t); co_return co_await std::move(c); });
    return amb.completa(m);
  }
  // Flattens each row to "name|role" and keeps the order, so one list comparison checks names,
  // roles and positions together.
  QStringList nomi() {
    QStringList r;
    for (const auto& m : vista->membri()) r << m.toMap()["nome"].toString() + "|" + m.toMap()["ruolo"].toString();
    return r;
  }

  prova::Ambiente amb;
  std::shared_ptr<prova_account::CustodeMemoria> custode = std::make_shared<prova_account::CustodeMemoria>();
  std::shared_ptr<prova_account::SessioneFinta> sessione = std::make_shared<prova_account::SessioneFinta>();
  std::shared_ptr<nucleo::AccountApp> account;
  std::unique_ptr<VistaTeam> vista;
  std::vector<std::string> aperti;
};

}  // namespace

TEST(TeamIndirizzi, SeparatorsAreCommasSemicolonsSpacesAndLineEnds) {
  using V = std::vector<std::string>;
  EXPECT_EQ(VistaTeam::indirizzi("a@x.it, b@x.it, c@x.it"), (V{"a@x.it", "b@x.it", "c@x.it"}));
  EXPECT_EQ(VistaTeam::indirizzi("a@x.it;b@x.it;c@x.it"), (V{"a@x.it", "b@x.it", "c@x.it"}));
  EXPECT_EQ(VistaTeam::indirizzi("a@x.it\nb@x.it\nc@x.it\n"), (V{"a@x.it", "b@x.it", "c@x.it"}));
  // Pieces without an @ are dropped, so text made of separators and plain words gives an empty
  // list.
  EXPECT_EQ(VistaTeam::indirizzi(" ,;\n parole senza chiocciola"), V{});
  // Containing an @ is enough: "@" and "a@" pass, the case is left alone and a repeated address
  // stays repeated.
  EXPECT_EQ(VistaTeam::indirizzi("@ a@ A@x.it A@x.it"), (V{"@", "a@", "A@x.it", "A@x.it"}));
  EXPECT_EQ(VistaTeam::indirizzi("a@x.it\tb@x.it"), (V{"a@x.it\tb@x.it"}));  // a tab does not separate
  // This check is looser than `indirizzi`: text that is not blank passes, even a lone comma that
  // yields no address. Sending therefore has to cope with an empty list itself.
  EXPECT_TRUE(VistaTeam::puoInvitare(" parole "));
  EXPECT_TRUE(VistaTeam::puoInvitare(","));
  EXPECT_FALSE(VistaTeam::puoInvitare(" \t "));
  EXPECT_FALSE(VistaTeam::puoInvitare(""));
}

TEST(RuoloEtichetta, OnlyAdminItselfIsAdmin) {
  EXPECT_EQ(VistaAccount::etichettaRuolo("admin"), "Admin");
  // The match is exact, so another case or a trailing space gives the ordinary member's label.
  for (const auto* r : {"Admin", "ADMIN", "", "membro", "admin "}) EXPECT_EQ(VistaAccount::etichettaRuolo(r), "Membro") << r;
}

TEST_F(Team, TheTeamAndItsMembersLoadWithTheUsersOwnRowMarked) {
  carica();
  EXPECT_TRUE(vista->collegato());
  EXPECT_TRUE(vista->admin());
  EXPECT_EQ(vista->titolo(), "Orbita");
  EXPECT_EQ(nomi(), (QStringList{"Bo Li|Membro", "Ada Rossi (tu)|Admin"}));
  EXPECT_FALSE(vista->haLink());
  EXPECT_EQ(vista->errore(), "");

  // The members fail: the team is already the new one, the rows stay, the message shows.
  sessione->risposte["/v1/team"] = R"({"data":{"nome":"Orbita 2","membri":2,"linkInvito":"https://sito.prova/i/1"}})";
  sessione->stati["/v1/team/membri"] = 500;
  carica();
  EXPECT_EQ(vista->titolo(), "Orbita 2");
  EXPECT_TRUE(vista->haLink());
  EXPECT_EQ(nomi().size(), 2);
  EXPECT_EQ(vista->errore(), "Il team non si carica: 500 errore: Internal Server Error");
  // With the forced status gone the next load succeeds, and that success has to erase the message
  // left by the failed one.
  sessione->stati.clear();
  carica();
  EXPECT_EQ(vista->errore(), "");

  // A null team is a successful answer, not a failure: the title falls back to "Team" and the link
  // from the previous load must go, where a failed load would have kept the rows.
  sessione->risposte["/v1/team"] = R"({"data":null})";
  carica();
  EXPECT_EQ(vista->titolo(), "Team");
  EXPECT_FALSE(vista->haLink());
}

TEST_F(Team, InvitationsSendTheAddressesAndCountOnlyThoseSent) {
  carica();
  // The count before sending is also the index of the next request, which is how the body of the
  // invitation is found below.
  auto prima = sessione->richieste.size();
  // No piece holds an @, so the call ends with false before any request and leaves no result line.
  EXPECT_FALSE(invia(" ,; parole"));
  EXPECT_EQ(sessione->richieste.size(), prima);
  EXPECT_FALSE(vista->haEsito());

  // Two addresses are sent but only one is listed under `mandati`, so the result line must say 1,
  // not 2.
  sessione->risposte["/v1/team/inviti"] = R"({"data":{"mandati":["a@x.it"],"giaNelTeam":["b@x.it"]}})";
  EXPECT_TRUE(invia("a@x.it, b@x.it"));
  auto corpo = Json::analizza(sessione->corpi[prima]);
  EXPECT_EQ(corpo, (nlohmann::json{{"email", {"a@x.it", "b@x.it"}}, {"ruolo", "membro"}}));
  EXPECT_EQ(vista->esito(), "1 inviti mandati");
  EXPECT_TRUE(vista->esitoRiuscito());
  EXPECT_EQ(sessione->richieste.back(), "/v1/team/membri");  // reloaded after

  sessione->stati["/v1/team/inviti"] = 422;
  sessione->risposte["/v1/team/inviti"] = R"({"error":{"codice":"email","messaggio":"indirizzo non valido"}})";
  // "x@" passes the local test for an @, so this refusal comes from the server; the line joins its
  // status, `codice` and `messaggio`.
  EXPECT_FALSE(invia("x@"));
  EXPECT_EQ(vista->esito(), "Inviti non mandati: 422 email: indirizzo non valido");
  EXPECT_FALSE(vista->esitoRiuscito());
}

TEST_F(Team, TheLinkIsCopiedAndThePortalOpens) {
  sessione->risposte["/v1/team"] = R"({"data":{"nome":"Orbita","membri":2,"linkInvito":"https://sito.prova/i/xyz"}})";
  carica();
  // The link copied is the one from the last load, so `carica` has to come first.
  vista->copiaLink();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://sito.prova/i/xyz");
  EXPECT_EQ(vista->esito(), "Link copiato");
  vista->apriPortale();
  EXPECT_EQ(aperti.back(), "https://sito.prova/app/team");
}

TEST_F(Team, SignedOutNothingLoads) {
  auto m = avvia(principale(), [this]() -> Compito<> { auto c = account->esci(); co_await std::move(c); });
  amb.completa(m);
  // Counted after signing out, so that requests made by the sign-out itself do not blur the
  // comparison.
  auto prima = sessione->richieste.size();
  carica();
  EXPECT_EQ(sessione->richieste.size(), prima);
  EXPECT_FALSE(vista->collegato());
  EXPECT_FALSE(vista->admin());
}
