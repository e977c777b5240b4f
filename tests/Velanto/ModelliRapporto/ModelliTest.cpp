// The report templates sheet over real files, the real trash and the account
// service talking to a loopback stand-in of the account server; and the chooser
// of a new report's template and language over the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "Cervello/Riunioni/Lingue.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/Indirizzi.hpp"
#include "Nucleo/Account/InvioStatistiche.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "Velanto/ModelliRapporto/SceltaModelloRapporto.hpp"
#include "Velanto/ModelliRapporto/VistaModelliPersonali.hpp"
#include "tests/Nucleo/AccountRete/ServerAccountProva.hpp"

using namespace fondamenta;
using nucleo::ServizioAccount;
using velanto::SceltaModelloRapporto;
using velanto::VistaModelliPersonali;
namespace fs = std::filesystem;

namespace {

struct Modelli : ::testing::Test {
  void SetUp() override {
    // A proxy named in the environment could take the requests meant for the loopback server.
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
    installaDestinazioneRegistro(registro);
    // The folder is named after the process id, which the system reuses, so an earlier run may
    // have left one with the same name.
    fs::remove_all(radice);
    fs::create_directories(radice);
    auto& h = srv.f.srv();
    // The three handlers run on the server's threads and take the lock before they touch elenco.
    // When autorizza refuses the request they leave at once, with the list untouched.
    h.Get("/v1/condivisi/modelli", [this](const httplib::Request& q, httplib::Response& r) {
      if (!srv.autorizza(q, r)) return;
      std::lock_guard l(m);
      r.set_content(R"({"data":)" + elenco.dump() + "}", "application/json");
    });
    h.Post("/v1/condivisi/modelli", [this](const httplib::Request& q, httplib::Response& r) {
      if (!srv.autorizza(q, r)) return;
      std::lock_guard l(m);
      // A status other than 200 answers with an error body and adds nothing to the list.
      r.status = statoCrea;
      if (statoCrea != 200) {
        r.set_content(R"({"error":{"codice":"interno","messaggio":"guasto"}})", "application/json");
        return;
      }
      auto corpo = nlohmann::json::parse(q.body);
      // With no prepared answer the template really joins the list, under an id made from the
      // list's size: n0 when it was empty. The answer names another id, "nuovo", and no name, so
      // the listed entry has to come from a later GET.
      if (rispostaCrea.empty()) {
        elenco.push_back({{"id", "n" + std::to_string(elenco.size())},
                          {"nome", corpo["nome"]},
                          {"istruzioni", corpo["istruzioni"]},
                          {"mio", true}});
        r.set_content(R"({"data":{"id":"nuovo"}})", "application/json");
      } else {
        // A prepared answer goes out as it is and the list stays unchanged, even though the status
        // is 200.
        r.set_content(rispostaCrea, "application/json");
      }
    });
    h.Delete(R"(/v1/condivisi/modelli/(.+))", [this](const httplib::Request& q, httplib::Response& r) {
      if (!srv.autorizza(q, r)) return;
      std::lock_guard l(m);
      // The part of the path the route's pattern captured, after the last fixed slash.
      const std::string id = q.matches[1];
      auto rimasti = nlohmann::json::array();
      for (const auto& e : elenco)
        if (e["id"] != id) rimasti.push_back(e);
      elenco = rimasti;
      // The entry is already gone whatever this body says, so {"ok":false} still leads to a
      // shorter list at the next GET.
      r.set_content(rispostaTogli, "application/json");
    });
    // Routes are registered before the server starts, and the service comes after it because it is
    // built with the server's address.
    srv.f.avvia();
    servizio = std::make_shared<ServizioAccount>(ServizioAccount::Configurazione{srv.f.base(), "https://sito.prova"},
                                                 custode, ServizioAccount::trasportoPredefinito(), "Portatile", "1.0",
                                                 std::nullopt);
    cestino = velanto::CestinoApp::crea(radice / "cestino", {.dati = radice});
  }
  void TearDown() override {
    // The view goes first, while the folder and the log destination are still in place.
    vista.reset();
    installaDestinazioneRegistro(nullptr);
    fs::remove_all(radice);
  }

  // Starts the task on the main executor and turns the loop until it is complete, then hands back
  // its result. Since the call does not return earlier, callers can capture their locals by
  // reference.
  template <class F>
  auto esegui(F f) {
    auto h = avvia(principale(), std::move(f));
    return ciclo.completa(h);
  }
  // Goes through the sign-in as the browser's return would. The state is the second item of the
  // query in the service's own address and has to come back unchanged in the link, while the
  // server is told beforehand to expect the code "c".
  void collega() {
    auto state = *nucleo::Indirizzi::elementiQuery(servizio->indirizzoCollegamento())[1].second;
    srv.codice("c");
    esegui([&]() -> Compito<bool> {
      auto c = servizio->completaCollegamento("velanto://accesso?codice=c&state=" + state);
      co_await std::move(c);
      co_return true;
    });
  }
  // Builds a fresh view, loads it and settles its first task. The reference lasts until the next
  // apri() or TearDown, since either one destroys the view; tests that call this in a loop must
  // take the new reference each time.
  VistaModelliPersonali& apri() {
    VistaModelliPersonali::Collaboratori c{.impostazioni = &impostazioni,
                                           .filePersonali = filePersonali,
                                           .fileTeam = nucleo::InvioStatistiche::fileModelliTeam(radice),
                                           .cestino = cestino};
    // Asked of the credential store at each call, so a sign-in made after the view was opened is
    // seen without building it again.
    c.collegato = [this] { return servizio->custode().leggi().has_value(); };
    // Read at each call too, which lets a test change the role under an open view.
    c.ruolo = [this] { return ruolo; };
    c.chiamata = [this](std::string metodo, std::string percorso, std::optional<nlohmann::json> corpo) {
      return servizio->chiama(std::move(metodo), std::move(percorso), std::move(corpo), true);
    };
    c.scaricaCondivisi = [this]() -> Compito<bool> {
      // Uses the same folder fileTeam is derived from, so what is downloaded lands where the view
      // reads the team's list.
      auto s = nucleo::InvioStatistiche::scaricaCondivisi(*servizio, radice);
      co_return co_await std::move(s);
    };
    vista = std::make_unique<VistaModelliPersonali>(std::move(c));
    vista->carica();
    finisci();
    return *vista;
  }
  // The sheet's last task run to its end on the real loop.
  void finisci() {
    // The handle is empty when the view has started no task, and then there is nothing to wait
    // for. A failed ASSERT in here ends this helper but not the test that called it.
    auto h = vista->ultimoCompito();
    if (h) {
      ASSERT_TRUE(ciclo.attendi(h));
    }
  }
  void scrivi(VistaModelliPersonali& v, const char* nome, const char* istruzioni) {
    v.impostaNome(QString::fromUtf8(nome));
    v.impostaIstruzioni(QString::fromUtf8(istruzioni));
  }
  std::vector<std::string> nomi(const QVariantList& l) {
    std::vector<std::string> r;
    for (const auto& v : l) r.push_back(v.toMap()["nome"].toString().toStdString());
    return r;
  }
  // The requests about team templates made with that method.
  std::vector<prova_rete::Ricevuta> richieste(const std::string& metodo) {
    // Matching by prefix takes both the collection's path and that of a single template, such as
    // /v1/condivisi/modelli/a. Requests from earlier turns of a loop are included, in the order
    // received.
    std::vector<prova_rete::Ricevuta> r;
    for (auto& q : srv.f.ricevute())
      if (q.metodo == metodo && q.percorso.rfind("/v1/condivisi/modelli", 0) == 0) r.push_back(q);
    return r;
  }
  // Also called with nobody signed in, as in the first turn of the loops below.
  void esci() {
    esegui([&]() -> Compito<bool> {
      auto c = servizio->esci();
      co_await std::move(c);
      co_return true;
    });
  }

  // Stays ahead of filePersonali and impostazioni, whose initialisers use it: members are built in
  // the order they are declared.
  fs::path radice = fs::temp_directory_path() / ("velanto-modelli-" + std::to_string(::getpid()));
  fs::path filePersonali = radice / "riassunti" / "modelli.json";
  std::shared_ptr<MemoriaRegistro> registro = std::make_shared<MemoriaRegistro>();
  DifettiMemoria difetti;
  velanto::Impostazioni impostazioni{difetti, radice};
  // Shared with the service, which keeps the credentials of the signed-in account here.
  std::shared_ptr<prova_account::CustodeMemoria> custode = std::make_shared<prova_account::CustodeMemoria>();
  std::shared_ptr<ServizioAccount> servizio;
  std::shared_ptr<velanto::CestinoApp> cestino;
  prova_rete::CicloReale ciclo;
  prova_account::ServerAccount srv;
  std::mutex m;
  // What the server lists for the team. Tests replace it as a whole, and the POST and DELETE
  // handlers change it.
  nlohmann::json elenco = nlohmann::json::array();
  int statoCrea = 200;
  std::string rispostaCrea;  // empty: the template is created
  std::string rispostaTogli = R"({"data":{"ok":true}})";
  std::optional<std::string> ruolo;
  // Declared last so that it is destroyed first: its callbacks and its settings pointer refer to
  // the members above.
  std::unique_ptr<VistaModelliPersonali> vista;
};

TEST_F(Modelli, TheMainButtonNeedsANameInstructionsAndOnTheTeamTabAnAccount) {
  struct Caso {
    const char* nome;
    const char* istruzioni;
    int scheda;
    bool collegato;
    bool atteso;
  };
  // The order counts. A case can sign in but none signs out, so the ones that need no account come
  // first and the last two run with one. The team tab is tried with the same texts before and
  // after the sign-in, which leaves the account as the one difference.
  const Caso casi[] = {
      {"Vendite", "Gli importi", 0, false, true},  {"   \t", "Gli importi", 0, false, false},
      {"Vendite", "\n\n  \n", 0, false, false},   {"Vendite", "Gli importi", 1, false, false},
      {"Vendite", "Gli importi", 1, true, true},   {"", "", 0, true, false},
  };
  auto& v = apri();
  for (const auto& c : casi) {
    if (c.collegato && !servizio->custode().leggi()) collega();
    // Set before the texts are written, because changing tab empties the editor.
    v.impostaScheda(c.scheda);
    scrivi(v, c.nome, c.istruzioni);
    EXPECT_EQ(v.puoSalvare(), c.atteso) << c.nome << "|" << c.istruzioni << "|" << c.scheda;
  }
}

TEST_F(Modelli, PersonalTemplatesAreAddedEditedAndKeptInFileOrder) {
  auto& v = apri();
  EXPECT_TRUE(v.miei().isEmpty());
  // Saving trims both fields, line feeds included, while the words inside stay as written.
  scrivi(v, "  Vendite ", "\n Gli importi \n");
  v.salva();
  scrivi(v, "Tecnico", "Le decisioni");
  v.salva();
  ASSERT_EQ(v.modelliMiei().size(), 2u);
  // A UUID in capital letters: groups of 8, 4, 4, 4 and 12 hexadecimal digits.
  EXPECT_TRUE(std::regex_match(v.modelliMiei()[0].id, std::regex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}")));
  EXPECT_EQ(v.modelliMiei()[0].nome, "Vendite");
  EXPECT_EQ(v.modelliMiei()[0].istruzioni, "Gli importi");
  EXPECT_EQ(v.nome(), "");
  EXPECT_FALSE(v.inModifica());

  // A copy, since saving changes the list this id is read from.
  const auto primo = v.modelliMiei()[0].id;
  v.modifica(QString::fromStdString(primo));
  EXPECT_TRUE(v.inModifica());
  EXPECT_EQ(v.nome(), "Vendite");
  v.impostaNome("Vendite EMEA");
  v.salva();
  // An edit keeps the template's place and its id; one that removed and added again would put
  // "Vendite EMEA" after "Tecnico" and give it a new id.
  EXPECT_EQ(nomi(v.miei()), (std::vector<std::string>{"Vendite EMEA", "Tecnico"}));
  EXPECT_EQ(v.modelliMiei()[0].id, primo);
  // Read back from disk, to show that the file and the view's list agree on order, ids and texts.
  EXPECT_EQ(nucleo::ModelliRiassunto::caricaModelliPersonali(filePersonali), v.modelliMiei());
}

TEST_F(Modelli, ATemplateRemovedWhileEditedIsSavedAgainAsANewOneAtTheEnd) {
  auto& v = apri();
  for (const char* n : {"Uno", "Due"}) {
    scrivi(v, n, "istruzioni");
    v.salva();
  }
  const auto id = QString::fromStdString(v.modelliMiei()[0].id);
  v.modifica(id);
  v.togli(id);
  EXPECT_EQ(nomi(v.miei()), (std::vector<std::string>{"Due"}));
  EXPECT_TRUE(v.inModifica());  // the editor is left alone
  ASSERT_EQ(cestino->elenco().size(), 1u);
  EXPECT_EQ(cestino->elenco()[0].titolo, "Uno");
  // The id under edit is no longer in the list, so the save finds nothing to replace and appends.
  // Uno comes back after Due, with a new id, as the last check shows.
  v.salva();
  EXPECT_EQ(nomi(v.miei()), (std::vector<std::string>{"Due", "Uno"}));
  EXPECT_NE(QString::fromStdString(v.modelliMiei()[1].id), id);
}

TEST_F(Modelli, RemovingTheDefaultPersonalTemplateFallsBackToTheAutomaticOne) {
  auto& v = apri();
  for (const char* n : {"Uno", "Due"}) {
    scrivi(v, n, "istruzioni");
    v.salva();
  }
  const auto uno = v.modelliMiei()[0].id, due = v.modelliMiei()[1].id;
  // The setting holds the kind and the id together, the same form the chooser uses.
  impostazioni.assegna("modelloRiassunto", "personale:" + uno);
  // Removing the other template first shows that the fallback depends on the id in the setting,
  // and not on any removal.
  v.togli(QString::fromStdString(due));
  EXPECT_EQ(impostazioni.valore("modelloRiassunto"), "personale:" + uno);
  v.togli(QString::fromStdString(uno));
  EXPECT_EQ(impostazioni.valore("modelloRiassunto"), "automatico");
  EXPECT_TRUE(v.miei().isEmpty());
}

TEST_F(Modelli, AFailedWriteSaysSoAndKeepsTheEditor) {
  fs::create_directories(radice);
  // A plain file takes the name of the folder modelli.json belongs in, so the write cannot succeed
  // whatever rights the test runs with.
  std::ofstream(radice / "riassunti") << "un file, non una cartella";
  auto& v = apri();
  scrivi(v, "Vendite", "Gli importi");
  v.salva();
  EXPECT_TRUE(v.errore().startsWith("Non salvato: ")) << v.errore().toStdString();
  // The text is still there for another attempt, and the list does not show a template the disk
  // never received.
  EXPECT_EQ(v.nome(), "Vendite");
  EXPECT_TRUE(v.miei().isEmpty());
}

TEST_F(Modelli, SwitchingTabEmptiesTheEditorAndLeavesEditMode) {
  auto& v = apri();
  scrivi(v, "Uno", "istruzioni");
  v.salva();
  // Fills the editor and enters edit mode, so the empty values checked below are the tab change's
  // doing.
  v.modifica(QString::fromStdString(v.modelliMiei()[0].id));
  v.impostaScheda(1);
  EXPECT_EQ(v.nome(), "");
  EXPECT_EQ(v.istruzioni(), "");
  EXPECT_FALSE(v.inModifica());
}

TEST_F(Modelli, SigningInWhileOpenIsAnnouncedOnce) {
  auto& v = apri();
  int cambi = 0;
  // Connected after apri(), so the signals of the first load are not counted.
  QObject::connect(&v, &VistaModelliPersonali::cambiata, [&] { ++cambi; });
  collega();
  // The first call finds the account changed since the view last looked; the second finds the same
  // state and stays silent. The sign-in alone does not reach the view, so whoever hosts it has to
  // make this call.
  v.aggiornaAccount();
  v.aggiornaAccount();
  EXPECT_EQ(cambi, 1);
  EXPECT_TRUE(v.collegato());
}

TEST_F(Modelli, SignedOutTheTeamListIsReadFromTheCacheWithoutADownload) {
  fs::create_directories(radice / "glossario");
  // Stands for a list downloaded earlier: the view has no account, so this file is its one source
  // for the team's templates.
  fondamenta::FileAtomico::scrivi(nucleo::InvioStatistiche::fileModelliTeam(radice),
                                  R"([{"id":"t1","nome":"Team","istruzioni":"x","mio":false}])");
  auto& v = apri();
  EXPECT_FALSE(v.collegato());
  EXPECT_EQ(nomi(v.team()), (std::vector<std::string>{"Team"}));
  // Not a single request, rather than a refused one.
  EXPECT_TRUE(srv.f.ricevute().empty());
}

TEST_F(Modelli, ATeamTemplateIsCreatedOnTheServerAndArrivesWithTheReload) {
  collega();
  auto& v = apri();
  v.impostaScheda(1);
  scrivi(v, " Vendite ", "Gli importi\n");
  v.salva();
  finisci();
  auto post = richieste("POST");
  ASSERT_EQ(post.size(), 1u);
  // The body is compared whole: trimmed texts, two fields and nothing else, such as an id chosen
  // by the client.
  EXPECT_EQ(nlohmann::json::parse(post[0].corpo), (nlohmann::json{{"nome", "Vendite"}, {"istruzioni", "Gli importi"}}));
  // The server's answer to the POST holds no name; this one comes from the list fetched again
  // afterwards.
  EXPECT_EQ(nomi(v.team()), (std::vector<std::string>{"Vendite"}));
  EXPECT_EQ(v.errore(), "");
  EXPECT_EQ(v.nome(), "");
}

TEST_F(Modelli, AFailedTeamAddShowsTheAccountsWordsAndKeepsTheEditor) {
  struct Caso {
    int stato;
    const char* risposta;
    bool collegato;
    const char* inizio;
  };
  // The first two answers have status 200 but lack the id or the whole data object, and must count
  // as failures. The third has the server refuse. In the last the server would have created the
  // template, but the call ends earlier for want of an account. Only the start of each message is
  // compared, since its end varies with the answer.
  const Caso casi[] = {
      {200, R"({"data":{"nome":"senza id"}})", true, "Non aggiunto al team: Il server ha risposto 200: risposta non leggibile: "},
      {200, R"({"ok":true})", true, "Non aggiunto al team: Il server ha risposto 200: risposta non leggibile: "},
      {500, "", true, "Non aggiunto al team: Il server ha risposto 500: "},
      {200, "", false, "Non aggiunto al team: Nessun account collegato su questo computer."},
  };
  for (const auto& c : casi) {
    // Each turn starts signed out and signs in again if its case asks for it, so the account of
    // one case does not carry into the next.
    esci();
    if (c.collegato) collega();
    statoCrea = c.stato;
    rispostaCrea = c.risposta;
    auto& v = apri();
    v.impostaScheda(1);
    scrivi(v, "Vendite", "Gli importi");
    v.salva();
    finisci();
    EXPECT_TRUE(v.errore().startsWith(QString::fromUtf8(c.inizio))) << v.errore().toStdString();
    EXPECT_EQ(v.nome(), "Vendite") << c.inizio;
  }
}

TEST_F(Modelli, CopyingToTheTeamClearsTheEditorAndOpensTheSharedTab) {
  collega();
  auto& v = apri();
  scrivi(v, "Personale", "istruzioni");
  v.salva();
  // Text in progress that the copy must neither send nor keep: the template is picked by id from
  // the saved ones, so the team gets "Personale" and the editor ends empty.
  scrivi(v, "In corso", "non salvato");
  v.copiaAlTeam(QString::fromStdString(v.modelliMiei()[0].id));
  finisci();
  EXPECT_EQ(v.scheda(), 1);
  EXPECT_EQ(v.nome(), "");
  EXPECT_EQ(nomi(v.team()), (std::vector<std::string>{"Personale"}));
}

TEST_F(Modelli, OnlyOwnTeamTemplatesOrAnAdminsCanBeRemoved) {
  elenco = nlohmann::json::parse(R"([{"id":"a","nome":"Mio","istruzioni":"x","mio":true},
                                     {"id":"b","nome":"Altrui","istruzioni":"y","mio":false}])");
  collega();
  auto& v = apri();
  // Asks the view for the list at each call, so the flags reflect the role of that moment.
  auto puo = [&] {
    std::vector<bool> r;
    for (const auto& t : v.team()) r.push_back(t.toMap()["puoTogliere"].toBool());
    return r;
  };
  EXPECT_EQ(puo(), (std::vector<bool>{true, false}));
  int cambi = 0;
  QObject::connect(&v, &VistaModelliPersonali::cambiata, [&] { ++cambi; });
  v.aggiornaAccount();
  EXPECT_EQ(cambi, 0);  // nothing changed, nothing announced
  ruolo = "membro";
  // The role went from none to "membro", which is announced although the flags come out the same.
  v.aggiornaAccount();
  EXPECT_EQ(cambi, 1);
  EXPECT_EQ(puo(), (std::vector<bool>{true, false}));
  // No refresh follows this change: the flags are worked out with the current role when the list
  // is read.
  ruolo = "admin";
  EXPECT_EQ(puo(), (std::vector<bool>{true, true}));
}

TEST_F(Modelli, ATeamTemplateGoesIntoTheTrashThenOffTheServerWhateverItAnswers) {
  // Success, a refusal, null data and an empty object must all end the same way, with the template
  // in the trash and off the list.
  for (const char* risposta : {R"({"data":{"ok":true}})", R"({"data":{"ok":false}})", R"({"data":null})", R"({})"}) {
    // Put back at each turn, since the previous one removed "a" from the server.
    elenco = nlohmann::json::parse(R"([{"id":"a","nome":"Mio","istruzioni":"x","mio":true},
                                       {"id":"b","nome":"Resta","istruzioni":"y","mio":true}])");
    rispostaTogli = risposta;
    esci();
    collega();
    auto& v = apri();
    // The trash keeps what earlier turns put there, so the count is compared with this turn's
    // start.
    const auto primaNelCestino = cestino->elenco().size();
    v.togliDalTeam("a");
    finisci();
    EXPECT_EQ(cestino->elenco().size(), primaNelCestino + 1) << risposta;
    // The last one received, because the deletions of earlier turns are still recorded.
    EXPECT_EQ(richieste("DELETE").back().percorso, "/v1/condivisi/modelli/a");
    EXPECT_EQ(nomi(v.team()), (std::vector<std::string>{"Resta"})) << risposta;
  }
}

// ---- the chooser ----

struct Scelta : Modelli {
  // What one confirmation handed to the scegli callback, kept in the order of the calls.
  struct Scelto {
    cervello::ModelloRiassunto modello;
    bool principale;
    std::optional<std::string> lingua;
  };
  // Each call builds a separate chooser over the same settings and files. Its callback writes into
  // this fixture, so the chooser has to be gone before the fixture is.
  std::unique_ptr<SceltaModelloRapporto> scelta(std::optional<cervello::Riunione> riunione = std::nullopt) {
    return std::make_unique<SceltaModelloRapporto>(SceltaModelloRapporto::Collaboratori{
        .impostazioni = &impostazioni,
        .filePersonali = filePersonali,
        .fileTeam = nucleo::InvioStatistiche::fileModelliTeam(radice),
        .riunione = std::move(riunione),
        .scegli = [this](cervello::ModelloRiassunto m, bool p, std::optional<std::string> l) {
          scelti.push_back({std::move(m), p, std::move(l)});
        }});
  }
  // Writes both files directly, with no view or server involved. The ids are bare here, P1 and T1;
  // the chooser puts "personale:" or "team:" in front of them.
  void scriviModelli() {
    nucleo::ModelliRiassunto::salvaModelliPersonali({{"P1", "Mio", "Le mie istruzioni"}}, filePersonali);
    fs::create_directories(radice / "glossario");
    FileAtomico::scrivi(nucleo::InvioStatistiche::fileModelliTeam(radice),
                        R"([{"id":"T1","nome":"Del team","istruzioni":"Quelle del team","mio":false}])");
  }
  // Without a fixed language the channel map is left unset, which is different from a channel
  // present with no language.
  static cervello::Riunione riunioneCon(std::optional<std::string> fissataAltri,
                                        std::optional<cervello::ImpostazioniTraduzione> traduzione = std::nullopt) {
    cervello::Riunione r;
    r.traduzione = std::move(traduzione);
    if (fissataAltri) {
      cervello::LinguaCanale l;
      l.fissata = fissataAltri;
      r.lingueCanali = std::map<std::string, cervello::LinguaCanale>{{"altri", l}};
    }
    return r;
  }
  std::vector<Scelto> scelti;
};

std::vector<std::string> titoli(const QVariantList& gruppi) {
  std::vector<std::string> r;
  for (const auto& g : gruppi) r.push_back(g.toMap()["titolo"].toString().toStdString());
  return r;
}

TEST_F(Scelta, GroupsShowOnlyWhenTheyHaveTemplates) {
  auto s = scelta();
  EXPECT_EQ(titoli(s->gruppi()), (std::vector<std::string>{"Di Velanto"}));
  scriviModelli();
  const auto g = s->gruppi();  // read again, nothing cached
  ASSERT_EQ(titoli(g), (std::vector<std::string>{"Di Velanto", "I miei", "Del team"}));
  const auto mio = g[1].toMap()["modelli"].toList()[0].toMap();
  EXPECT_EQ(mio["id"], "personale:P1");
  EXPECT_EQ(mio["testo"], "Le mie istruzioni");
  EXPECT_EQ(g[2].toMap()["modelli"].toList()[0].toMap()["id"], "team:T1");
  const auto integrato = g[0].toMap()["modelli"].toList()[0].toMap();
  EXPECT_FALSE(integrato["testo"].toString().isEmpty());  // its description
}

TEST_F(Scelta, LanguagesOfTheMeetingComeFirstEachOnce) {
  cervello::Riunione r;
  r.traduzione = cervello::ImpostazioniTraduzione{{"en"}, "it", true};
  cervello::SegmentoRiunione seg;
  seg.lingua = "de";
  // Two segments in the same language, to show that "de" is listed once.
  r.segmenti = {seg, seg};
  const auto codici = scelta(r)->codiciLingue();
  const auto& tutti = cervello::Lingue::codici();
  // The meeting changes the order and not the set: equal sizes mean no language is added or lost.
  EXPECT_EQ(codici.size(), tutti.size());
  EXPECT_EQ(std::vector<std::string>(codici.begin(), codici.begin() + 7),
            (std::vector<std::string>{"en", "de", "it", "es", "fr", "pt", "ar"}));
  auto senza = scelta();
  EXPECT_EQ(senza->codiciLingue(), tutti);
  const auto voci = senza->lingue();
  // One entry more than the codes: the first, with an empty value, stands for no language chosen.
  ASSERT_EQ(voci.size(), static_cast<qsizetype>(tutti.size() + 1));
  EXPECT_EQ(voci[0].toMap()["nome"], "Di serie");
  EXPECT_EQ(voci[0].toMap()["valore"], "");
}

TEST_F(Scelta, TheFollowUpEmailTakesTheOtherParticipantsLanguage) {
  struct Caso {
    std::optional<cervello::Riunione> riunione;
    const char* giaScelta;
    const char* attesa;
  };
  impostazioni.assegna("linguaMiaRiunioni", "it");
  // The email template proposes the others' language when it differs from one's own: "de" against
  // "it" gives "de", while "it" against "it" gives nothing. A language picked by hand, "fr", is
  // not replaced. Nothing is proposed either with no fixed language, with no meeting, or when the
  // translation settings name "de" as their second value, even though the general setting says
  // "it".
  const Caso casi[] = {
      {riunioneCon("de"), "", "de"},
      {riunioneCon("de"), "fr", "fr"},
      {riunioneCon("it"), "", ""},
      {riunioneCon(std::nullopt), "", ""},
      {riunioneCon("de", cervello::ImpostazioniTraduzione{{}, "de", true}), "", ""},
      {std::nullopt, "", ""},
  };
  for (const auto& c : casi) {
    auto s = scelta(c.riunione);
    s->impostaLinguaScelta(c.giaScelta);
    s->impostaScelto("email");
    EXPECT_EQ(s->linguaScelta(), c.attesa) << c.giaScelta;
    s->impostaScelto("automatico");
    // Going back to another template does not withdraw the language already filled in.
    EXPECT_EQ(s->linguaScelta(), c.attesa);
  }
  impostazioni.assegna("modelloRiassunto", "email");
  auto s = scelta(riunioneCon("de"));
  // A default read from the settings must bring the language along just as a choice made by hand
  // does.
  s->preseleziona();
  EXPECT_EQ(s->scelto(), "email");
  EXPECT_EQ(s->linguaScelta(), "de");
}

TEST_F(Scelta, ConfirmingHandsOverTheTemplateTheFlagAndTheLanguage) {
  scriviModelli();
  auto s = scelta();
  s->preseleziona();
  EXPECT_EQ(s->scelto(), "automatico");
  s->impostaScelto("personale:P1");
  s->impostaPrincipale(true);
  EXPECT_TRUE(s->conferma());
  // The same chooser confirms twice: the first confirmation does not use it up, and the second
  // must carry the new values.
  s->impostaScelto("team:T1");
  s->impostaPrincipale(false);
  s->impostaLinguaScelta("en");
  EXPECT_TRUE(s->conferma());
  ASSERT_EQ(scelti.size(), 2u);
  EXPECT_EQ(scelti[0].modello.nome, "Mio");
  EXPECT_TRUE(scelti[0].principale);
  // No language picked is handed over as an absent value and not as an empty string.
  EXPECT_EQ(scelti[0].lingua, std::nullopt);
  EXPECT_EQ(scelti[1].modello.id, "team:T1");
  EXPECT_EQ(scelti[1].lingua, "en");
}

TEST_F(Scelta, ADefaultThatNoLongerExistsStartsNoReport) {
  // No template file exists in this test, so the id in the setting matches nothing.
  impostazioni.assegna("modelloRiassunto", "personale:SPARITO");
  auto s = scelta();
  s->preseleziona();
  // The refusal shows in the return value, and the callback is not reached at all, so no other
  // template takes the missing one's place.
  EXPECT_FALSE(s->conferma());
  EXPECT_TRUE(scelti.empty());
}

}  // namespace
