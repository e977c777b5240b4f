// The account, team and privacy tabs offscreen over a real account model and
// the scripted server: what each state shows, the sign-in started and
// abandoned, a callback that signs in while the window is open.
#include <cstdlib>
#include <tuple>

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Nucleo/Account/Indirizzi.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "tests/Velanto/ImpostazioniDesktop/FinestraProva.hpp"
#include "tests/sostituti/Nucleo/SessioneAccountProva.hpp"

namespace {

struct Pagine : prova_impostazioni::FinestraProva {
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    prova_impostazioni::applicazione();
    // Kept for the whole process, like the application's.
    static auto* esecutore = new velanto::EsecutoreQt();
    fondamenta::installaPrincipale(esecutore);
    FinestraProva::SetUp();
    auto servizio = std::make_shared<nucleo::ServizioAccount>(
        nucleo::ServizioAccount::Configurazione{"https://api.prova", "https://sito.prova"}, custode, sessione, "P", "1",
        std::nullopt);
    account = nucleo::AccountApp::crea(
        {servizio, "https://sito.prova", dir / "dati", [this](const std::string& u, std::function<void(int)> nonAperto) {
           aperti.push_back(u);
           if (browser == Browser::senzaBrowser && nonAperto) nonAperto(3);  // as xdg-open exits
           return browser != Browser::nonParte;
         }});
    account->avvia(nullptr);
    prova_qt::svuota();
    finestra.reset();
    finestra = std::make_unique<velanto::FinestraImpostazioni>(velanto::FinestraImpostazioni::Dipendenze{
        *impostazioni, *avvio, {}, [this] { return storico.get(); }, [] { return false; }, {}, {}, {}, nullptr, account});
    w = finestra->mostra();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(prova_qt::esposta(w));
  }
  void TearDown() override {
    finestra.reset();
    account->ferma();
    prova_qt::svuota();
    FinestraProva::TearDown();
    fondamenta::installaPrincipale(nullptr);
  }
  bool visibile(const char* nome) {
    auto* i = trova(nome);
    return i && i->isVisible();
  }
  std::string state() { return *nucleo::Indirizzi::elementiQuery(aperti.back())[1].second; }

  std::shared_ptr<prova_account::CustodeMemoria> custode = std::make_shared<prova_account::CustodeMemoria>();
  std::shared_ptr<prova_account::SessioneFinta> sessione = std::make_shared<prova_account::SessioneFinta>();
  std::shared_ptr<nucleo::AccountApp> account;
  std::vector<std::string> aperti;
  // How the desktop takes an address: opened, the opener not even started, or
  // started and finding no browser to hand it to.
  enum class Browser { apre, nonParte, senzaBrowser } browser = Browser::apre;
};

}  // namespace

VELANTO_SOPPRESSIONI_FONTCONFIG

TEST_F(Pagine, SignInFromTheAccountTabAndEveryTabFollowsTheState) {
  apriScheda("account");
  EXPECT_TRUE(visibile("account.accedi"));
  EXPECT_FALSE(visibile("account.errore"));
  clic(trova("account.accedi"));
  ASSERT_EQ(aperti.size(), 1u);
  EXPECT_TRUE(visibile("account.continua"));
  EXPECT_FALSE(visibile("account.accedi"));
  clic(trova("account.annulla"));
  // Giving up signs out, whose keyring calls run on the keychain's queue.
  EXPECT_TRUE(QTest::qWaitFor([&] { return visibile("account.accedi"); }, 10000));

  apriScheda("privacy");
  EXPECT_TRUE(trova("privacy.controlli")->isEnabled());
  EXPECT_TRUE(trova("privacy.privacy")->isEnabled());
  EXPECT_FALSE(trova("privacy.esporta")->isEnabled());
  clic(trova("privacy.controlli"));
  EXPECT_EQ(aperti.back(), "https://sito.prova/controlli-dati");
  apriScheda("team");
  EXPECT_TRUE(visibile("team.accedi"));

  // The browser comes back while the window is open.
  apriScheda("account");
  clic(trova("account.accedi"));
  account->gestisciRitorno("velanto://accesso?codice=c&state=" + state());
  // The sign-in finishes on tasks of its own: the page changes when they end.
  EXPECT_TRUE(QTest::qWaitFor([&] { return visibile("account.esci"); }, 10000));
  ASSERT_NE(trova("account.valore.Email"), nullptr);
  EXPECT_EQ(trova("account.valore.Email")->property("text").toString(), "ada@x.it");
  EXPECT_EQ(trova("account.valore.Ruolo")->property("text").toString(), "Admin");
  clic(trova("account.gestisci"));
  EXPECT_EQ(aperti.back(), "https://sito.prova/app/impostazioni/personale");

  apriScheda("team");
  EXPECT_TRUE(QTest::qWaitFor([&] { return trova("team.nome") && trova("team.nome")->property("text") == "Orbita"; },
                              10000));
  EXPECT_FALSE(visibile("team.accedi"));
  EXPECT_EQ(trova("team.nome")->property("text").toString(), "Orbita");
  EXPECT_TRUE(visibile("team.membro.2"));
  EXPECT_TRUE(visibile("team.invita"));
  EXPECT_FALSE(trova("team.invita")->isEnabled());
  EXPECT_FALSE(visibile("team.copiaLink"));

  apriScheda("privacy");
  EXPECT_TRUE(trova("privacy.esporta")->isEnabled());
  clic(trova("privacy.esporta"));
  EXPECT_EQ(aperti.back(), "https://sito.prova/app/privacy");

  apriScheda("account");
  clic(trova("account.esci"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return visibile("account.accedi"); }, 10000));
  EXPECT_EQ(custode->token, std::nullopt);
  EXPECT_TRUE(avvisiQt().isEmpty()) << avvisiQt().join("\n").toStdString();
}

TEST_F(Pagine, AFailedSignInShowsItsMessageUnderTheButton) {
  apriScheda("account");
  clic(trova("account.accedi"));
  account->gestisciRitorno("velanto://accesso?codice=c&state=sbagliato");
  ASSERT_TRUE(QTest::qWaitFor([&] { return visibile("account.errore"); }, 10000));
  EXPECT_TRUE(visibile("account.accedi"));
  EXPECT_EQ(trova("account.errore")->property("text").toString(),
            "Il collegamento dal browser non è valido: riprova.");
}

// The privacy tab's pages when no browser opens: said as the hub says it, with
// the address to open by hand, and logged; the next click that opens clears it.
TEST_F(Pagine, APrivacyPageNoBrowserOpensIsSaidAndLogged) {
  auto log = std::make_shared<fondamenta::MemoriaRegistro>();
  auto prima = fondamenta::installaDestinazioneRegistro(log);
  apriScheda("privacy");
  EXPECT_FALSE(visibile("privacy.nonAperto"));
  for (auto [modo, bottone, indirizzo] :
       {std::tuple{Browser::nonParte, "privacy.controlli", "https://sito.prova/controlli-dati"},
        std::tuple{Browser::senzaBrowser, "privacy.privacy", "https://sito.prova/privacy"}}) {
    SCOPED_TRACE(bottone);
    browser = modo;
    clic(trova(bottone));
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibile("privacy.nonAperto"); }, 5000));
    EXPECT_EQ(trova("privacy.nonAperto.indirizzo")->property("text").toString().toStdString(), indirizzo);
    clic(trova("privacy.nonAperto.chiudi"));
    EXPECT_FALSE(visibile("privacy.nonAperto"));
  }
  std::vector<std::string> righe;
  for (const auto& r : log->righe())
    if (r.messaggio.starts_with("sito:")) righe.push_back(r.messaggio);
  EXPECT_EQ(righe, (std::vector<std::string>{"sito: il browser non si è avviato",
                                             "sito: il browser non si è aperto (codice 3)"}));
  browser = Browser::senzaBrowser;
  clic(trova("privacy.controlli"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return visibile("privacy.nonAperto"); }, 5000));
  browser = Browser::apre;
  clic(trova("privacy.privacy"));
  EXPECT_FALSE(visibile("privacy.nonAperto")) << "a page that opens clears the notice";
  fondamenta::installaDestinazioneRegistro(prima);
}
