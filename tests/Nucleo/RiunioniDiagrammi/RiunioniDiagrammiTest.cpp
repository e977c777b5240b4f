// The controller's folders, card diagram and questions on the virtual-time loop,
// over a real archive in a folder of its own and a language model that answers
// what the test scripts.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::Riunione;
using nucleo::RiunioniApp;

namespace {

constexpr const char* kSchemaBuono = R"({"titolo":"Budget","schede":[{"titolo":"Decisione","testo":"Budget approvato."}]})";

// Answers after a virtual second, so a test can ask twice while the first waits.
struct ModelloFinto : cervello::ClienteLLM {
  std::string risposta = kSchemaBuono;
  std::optional<std::string> errore;
  std::vector<cervello::RichiestaLLM> richieste;
  std::string motore() const override { return "finto"; }
  Compito<std::string> completa(cervello::RichiestaLLM r) override {
    richieste.push_back(r);
    co_await dormi(1s);
    if (errore) throw Errore(*errore);
    co_return risposta;
  }
};

struct Diagrammi : ::testing::Test {
  prova::Ambiente env;
  prova_basi::CartellaProvvisoria cartella;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(*cartella / "riunioni");
  std::shared_ptr<ModelloFinto> modello = std::make_shared<ModelloFinto>();
  bool conModello = true;
  RiunioniApp::Regolazioni regolazioni;
  std::vector<cervello::CartellaTolta> cartelleNelCestino;
  std::vector<std::string> ritirati;
  std::vector<cervello::DomandaRiunione> domandeNelCestino;
  bool cestinoAccetta = true;
  std::shared_ptr<RiunioniApp> app;

  void SetUp() override {
    RiunioniApp::Servizi s;
    s.archivio = archivio;
    s.regolazioni = [this] { return regolazioni; };
    s.clienteAI = [this]() -> std::shared_ptr<cervello::ClienteLLM> { return conModello ? modello : nullptr; };
    app = RiunioniApp::crea(std::move(s));
    app->impostaCestino({.mettiCartella = [this](const cervello::CartellaTolta& c) -> std::optional<std::string> {
                           if (!cestinoAccetta) return std::nullopt;
                           cartelleNelCestino.push_back(c);
                           return "elemento-1";
                         },
                         .ritira = [this](const std::string& id) { ritirati.push_back(id); },
                         .mettiDomanda = [this](Uuid, const cervello::DomandaRiunione& d) {
                           if (cestinoAccetta) domandeNelCestino.push_back(d);
                           return cestinoAccetta;
                         }});
  }

  template <class F>
  void esegui(F f) {
    env.completa(avvia(env.principale(), f), 1h);
  }
  Riunione nuova(std::string titolo, bool conParlato = true) {
    Riunione r;
    r.id = Uuid::casuale();
    r.titolo = std::move(titolo);
    r.inizio = orologioParete().adesso();
    r.stato = Riunione::Stato::pronta;
    if (conParlato) {
      cervello::SegmentoRiunione s;
      s.da = 1;
      s.a = 4;
      s.testo = "Approviamo il budget del trimestre.";
      r.segmenti.push_back(s);
    }
    esegui([&]() -> Compito<void> { co_await archivio->crea(r); });
    return r;
  }
  Riunione leggi(Uuid id) {
    std::optional<Riunione> r;
    esegui([&]() -> Compito<void> { r = co_await archivio->riunione(id); });
    EXPECT_TRUE(r);
    return r.value_or(Riunione{});
  }
  std::optional<cervello::CartellaRiunioni> crea(std::string nome) {
    std::optional<cervello::CartellaRiunioni> c;
    esegui([&]() -> Compito<void> { c = co_await app->nuovaCartella(nome); });
    return c;
  }
  std::vector<std::string> nomi() const {
    std::vector<std::string> n;
    for (const auto& c : app->cartelle()) n.push_back(c.nome);
    return n;
  }
};

TEST_F(Diagrammi, FolderNamesAreCheckedAndTheirRefusalsShown) {
  ASSERT_TRUE(crea("Clienti"));
  const std::string lungo(70, 'a');
  struct Caso {
    std::string nome;
    std::optional<std::string> errore;
  };
  for (const auto& c : std::vector<Caso>{{" \t ", "Scrivi un nome per la cartella."},
                                         {"clienti", "C'è già una cartella «clienti»."},
                                         {"  Clìenti ", "C'è già una cartella «Clìenti»."},
                                         {"  Fornitori  ", std::nullopt},
                                         {lungo, std::nullopt}}) {
    SCOPED_TRACE(c.nome);
    const auto fatta = crea(c.nome);
    EXPECT_EQ(app->errore(), c.errore);
    EXPECT_EQ(fatta.has_value(), !c.errore);
  }
  EXPECT_EQ(nomi(), (std::vector<std::string>{std::string(60, 'a'), "Clienti", "Fornitori"}));  // the archive's order
}

TEST_F(Diagrammi, RenameSkipsTheFolderItselfAndRefusesAnotherFoldersName) {
  const auto clienti = crea("Clienti");
  const auto fornitori = crea("Fornitori");
  ASSERT_TRUE(clienti && fornitori);
  esegui([&]() -> Compito<void> { co_await app->rinominaCartella(fornitori->id, "CLIENTI"); });
  EXPECT_EQ(app->errore(), "C'è già una cartella «CLIENTI».");
  esegui([&]() -> Compito<void> { co_await app->rinominaCartella(clienti->id, "CLIENTI"); });
  EXPECT_EQ(app->errore(), std::nullopt);  // a new attempt clears the old text
  EXPECT_EQ(nomi(), (std::vector<std::string>{"CLIENTI", "Fornitori"}));
}

TEST_F(Diagrammi, AFolderGoesToTheTrashOnlyWhenTheTrashTakesIt) {
  const auto cartella = crea("Clienti");
  auto r = nuova("Kick-off");
  esegui([&]() -> Compito<void> { co_await archivio->mettiInCartella(r.id, cartella->id); });

  cestinoAccetta = false;
  esegui([&]() -> Compito<void> { co_await app->togliCartella(cartella->id); });
  EXPECT_EQ(app->errore(), "Cartella non tolta: non riesco a metterla nel cestino.");
  EXPECT_EQ(app->cartelle().size(), 1u);
  EXPECT_EQ(leggi(r.id).cartella, cartella->id);

  cestinoAccetta = true;
  esegui([&]() -> Compito<void> { co_await app->togliCartella(cartella->id); });
  EXPECT_TRUE(app->cartelle().empty());
  ASSERT_EQ(cartelleNelCestino.size(), 1u);
  EXPECT_EQ(cartelleNelCestino[0].riunioni, std::vector<Uuid>{r.id});
  EXPECT_EQ(leggi(r.id).cartella, std::nullopt);  // the meeting stays, in no folder
  ASSERT_EQ(app->elenco().size(), 1u);
  EXPECT_TRUE(ritirati.empty());
}

TEST_F(Diagrammi, DiagramOutcomes) {
  struct Caso {
    const char* nome;
    bool conModello;
    bool conParlato;
    std::optional<std::string> errore;  // of the model call
    std::string risposta;
    std::optional<std::string> atteso;  // in erroreSchema
    bool schemaNuovo;
    std::size_t chiamate;
  };
  for (const auto& c : std::vector<Caso>{
           {"buono", true, true, {}, kSchemaBuono, {}, true, 1},
           {"senza modello", false, true, {}, kSchemaBuono, {}, false, 0},
           {"senza parlato", true, false, {}, kSchemaBuono, {}, false, 0},
           {"risposta inutile", true, true, {}, "non è JSON", "Schema non riuscito: riprova.", false, 1},
           {"chiamata fallita", true, true, "Rete assente.", kSchemaBuono, "Schema non riuscito: Rete assente.", false,
            1},
       }) {
    SCOPED_TRACE(c.nome);
    modello->richieste.clear();
    conModello = c.conModello;
    modello->errore = c.errore;
    modello->risposta = c.risposta;
    const auto r = nuova("Budget", c.conParlato);
    esegui([&]() -> Compito<void> { co_await app->creaSchema(r.id); });
    EXPECT_EQ(modello->richieste.size(), c.chiamate);
    const auto letta = leggi(r.id);
    EXPECT_EQ(letta.schema.has_value(), c.schemaNuovo);
    if (letta.schema) {
      EXPECT_EQ(letta.schema->schede.at(0).titolo, "Decisione");
    }
    const auto e = app->erroreSchema().find(r.id);
    EXPECT_EQ(e == app->erroreSchema().end() ? std::nullopt : std::optional(e->second), c.atteso);
    EXPECT_FALSE(app->inSchema().contains(r.id));
  }
}

TEST_F(Diagrammi, OneDiagramPerMeetingAtATimeAndANewRequestClearsTheOldFailure) {
  const auto a = nuova("A");
  const auto b = nuova("B");
  modello->risposta = "niente";
  esegui([&]() -> Compito<void> { co_await app->creaSchema(a.id); });
  ASSERT_TRUE(app->erroreSchema().contains(a.id));
  modello->risposta = kSchemaBuono;
  auto primo = avvia(env.principale(), [&]() -> Compito<void> { co_await app->creaSchema(a.id); });
  env.avanza(100ms);
  EXPECT_TRUE(app->inSchema().contains(a.id));
  EXPECT_FALSE(app->erroreSchema().contains(a.id));
  esegui([&]() -> Compito<void> { co_await app->creaSchema(a.id); });  // ignored: returns at once
  auto altro = avvia(env.principale(), [&]() -> Compito<void> { co_await app->creaSchema(b.id); });
  env.completa(std::move(primo), 1h);
  env.completa(std::move(altro), 1h);
  EXPECT_EQ(modello->richieste.size(), 3u);  // the failed one, A once more, B
  EXPECT_TRUE(leggi(a.id).schema);
  EXPECT_TRUE(leggi(b.id).schema);
  EXPECT_TRUE(app->inSchema().empty());
}

TEST_F(Diagrammi, QuestionsAreTrimmedAnsweredAndStored) {
  auto r = nuova("Budget");
  conModello = false;
  using Fallita = nucleo::RiunioniApp::DomandaFallita;
  auto fallita = [&]() -> std::optional<Fallita> {
    const auto f = app->domandeFallite().find(r.id);
    return f == app->domandeFallite().end() ? std::nullopt : std::optional(f->second);
  };
  esegui([&]() -> Compito<void> { co_await app->chiedi(r.id, " \n\t "); });
  EXPECT_EQ(fallita(), std::nullopt);  // blanks do nothing, even without a model
  esegui([&]() -> Compito<void> { co_await app->chiedi(r.id, "Chi decide?"); });
  EXPECT_EQ(fallita(),
            (Fallita{"Chi decide?",
                     "Per le domande serve l'AI di Velanto o una chiave AI (Impostazioni › Formattazione)."}));

  conModello = true;
  modello->risposta = "\n  Decide Anna [0:01].  \n";
  esegui([&]() -> Compito<void> { co_await app->chiedi(r.id, "  Chi decide?\n"); });
  auto letta = leggi(r.id);
  ASSERT_TRUE(letta.domande);
  ASSERT_EQ(letta.domande->size(), 1u);
  EXPECT_EQ(letta.domande->at(0).domanda, "Chi decide?");
  EXPECT_EQ(letta.domande->at(0).risposta, "Decide Anna [0:01].");
  EXPECT_TRUE(app->inDomanda().empty());
  EXPECT_EQ(fallita(), std::nullopt) << "the next question clears the failure";

  // A failure is the question's own, told in its tab: not the controller's error,
  // which the meetings list shows.
  modello->errore = "Chiave rifiutata.";
  esegui([&]() -> Compito<void> { co_await app->chiedi(r.id, "E poi?"); });
  EXPECT_EQ(fallita(), (Fallita{"E poi?", "Domanda non riuscita: Chiave rifiutata."}));
  EXPECT_EQ(app->errore(), std::nullopt);
  EXPECT_EQ(leggi(r.id).domande->size(), 1u);
}

TEST_F(Diagrammi, TheMeetingsOwnLanguageWinsOverTheSettings) {
  regolazioni.linguaMia = "it";
  auto r = nuova("Weekly");
  esegui([&]() -> Compito<void> {
    co_await archivio->aggiorna(r.id, [](Riunione& m) { m.traduzione = cervello::ImpostazioniTraduzione{{}, "en", false}; });
  });
  const auto senza = nuova("Settimanale");
  esegui([&]() -> Compito<void> { co_await app->chiedi(r.id, "Who decides?"); });
  esegui([&]() -> Compito<void> { co_await app->chiedi(senza.id, "Chi decide?"); });
  ASSERT_EQ(modello->richieste.size(), 2u);
  auto testo = [&](std::size_t i) { return modello->richieste[i].sistema + modello->richieste[i].utente; };
  EXPECT_NE(testo(0).find("Rispondi in inglese"), std::string::npos) << testo(0);
  EXPECT_NE(testo(1).find("Rispondi in italiano"), std::string::npos) << testo(1);
}

TEST_F(Diagrammi, AQuestionLeavesTheMeetingOnlyWhenTheTrashTakesIt) {
  auto r = nuova("Budget");
  esegui([&]() -> Compito<void> { co_await app->chiedi(r.id, "Chi decide?"); });
  const auto domanda = leggi(r.id).domande->at(0);
  cestinoAccetta = false;
  esegui([&]() -> Compito<void> { co_await app->togliDomanda(r.id, domanda.id); });
  EXPECT_EQ(leggi(r.id).domande->size(), 1u);
  cestinoAccetta = true;
  esegui([&]() -> Compito<void> { co_await app->togliDomanda(r.id, domanda.id); });
  EXPECT_TRUE(leggi(r.id).domande.value_or(std::vector<cervello::DomandaRiunione>{}).empty());
  ASSERT_EQ(domandeNelCestino.size(), 1u);
  EXPECT_EQ(domandeNelCestino[0], domanda);
}

}  // namespace
