// The trash model over real stores in a temporary folder, on the virtual loop.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/VistaGlossarioPersonale.hpp"
#include "Velanto/Hub/VistaSnippetHub.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

using namespace std::chrono;
using cervello::ElementoCestino;
using fondamenta::Compito;
using fondamenta::FileAtomico;
using velanto::CestinoApp;
using Tipo = ElementoCestino::Tipo;
namespace fs = std::filesystem;

namespace {

struct RiunioniFinte : velanto::RipristinoRiunioni {
  std::vector<std::string> chiamate;
  bool trattieni = false;  // a meeting's restore waits while this holds
  Compito<void> ripristinaRiunione(fondamenta::Uuid riunione, fs::path cartella) override {
    chiamate.push_back("riunione " + riunione.testo() + " " + cartella.filename().string());
    while (trattieni) co_await fondamenta::dormi(seconds(1));
  }
  Compito<void> ripristinaInRiunione(ElementoCestino e) override {
    chiamate.push_back("in " + std::string(ElementoCestino::nome(e.tipo)));
    throw fondamenta::Errore("La sua riunione non c'è più: ripristina prima la riunione.");
    co_return;
  }
  Compito<void> ripristinaCartella(ElementoCestino e) override {
    chiamate.push_back("cartella");
    throw CestinoApp::GiaPresente("C'è già una cartella «" + e.titolo + "».");
    co_return;
  }
};

struct Cestino : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  prova_basi::CartellaProvvisoria base;
  fs::path dati = *base / "Velanto";
  std::shared_ptr<nucleo::StoricoSQLite> storico = std::make_shared<nucleo::StoricoSQLite>(dati);
  std::shared_ptr<nucleo::Taccuino> taccuino = nucleo::Taccuino::crea(dati / "scratchpad.json");
  std::shared_ptr<RiunioniFinte> riunioni = std::make_shared<RiunioniFinte>();
  std::vector<std::string> ricariche;
  std::vector<std::pair<std::string, nlohmann::json>> inviati;
  std::optional<std::string> rifiutoServer;
  std::shared_ptr<CestinoApp> cestino = nuovo();

  std::shared_ptr<CestinoApp> nuovo(bool conRiunioni = true) {
    CestinoApp::Collaboratori c;
    c.dati = dati;
    c.storico = [this] { return storico; };
    c.taccuino = taccuino;
    if (conRiunioni) c.riunioni = riunioni;
    c.inviaTeam = [this](std::string percorso, nlohmann::json corpo) -> Compito<nlohmann::json> {
      if (rifiutoServer) throw fondamenta::Errore(*rifiutoServer);
      inviati.emplace_back(percorso, corpo);
      co_return nlohmann::json{{"id", "nuovo"}};
    };
    c.scaricaCondivisi = [this]() -> Compito<void> {
      ricariche.push_back("condivisi");
      co_return;
    };
    c.caricaGlossario = [this] { ricariche.push_back("glossario"); };
    c.caricaSnippet = [this] { ricariche.push_back("snippet"); };
    c.ricaricaChiavi = [this] { ricariche.push_back("chiavi"); };
    c.aggiornaUltime = [this] { ricariche.push_back("ultime"); };
    return CestinoApp::crea(dati / "cestino", std::move(c));
  }
  void attendi(Compito<void> c) {
    auto m = fondamenta::avvia(amb.principale(),
                               [c = std::move(c)]() mutable -> Compito<void> { co_await std::move(c); });
    amb.completa(m);
  }
  template <class T>
  T attendiValore(Compito<T> c) {
    auto m = fondamenta::avvia(amb.principale(),
                               [c = std::move(c)]() mutable -> Compito<T> { co_return co_await std::move(c); });
    return amb.completa(m);
  }
  const ElementoCestino& primo() { return cestino->elenco().front(); }
  std::string ripristinaPrimo() {
    attendi(cestino->ripristina(primo()));
    return cestino->errore().value_or("");
  }
};

}  // namespace

TEST_F(Cestino, MettiAggiungeInTestaEUnFallimentoNonCambiaNulla) {
  int notifiche = 0;
  auto s = cestino->osservaElenco([&](const auto&) { ++notifiche; });
  EXPECT_TRUE(cestino->mettiSnippet({"firma", "Saluti"}));
  amb.avanza(seconds(1));
  EXPECT_TRUE(cestino->mettiSnippet({"firma", "Saluti"}));
  ASSERT_EQ(cestino->elenco().size(), 2u);
  EXPECT_NE(cestino->elenco()[0].id, cestino->elenco()[1].id);
  EXPECT_GT(cestino->elenco()[0].toltoIl, cestino->elenco()[1].toltoIl);
  EXPECT_EQ(notifiche, 2);
  cervello::GlossarioAppreso::Voce c{"Jon", "John", std::nullopt, 1, {}, {}, {}, {}};
  amb.avanza(seconds(1));
  EXPECT_TRUE(cestino->mettiCorrezione(c));
  EXPECT_EQ(primo().titolo, "Jon \u2192 John");
  c.termine = "Johnny";
  amb.avanza(seconds(1));
  EXPECT_TRUE(cestino->mettiCorrezione(c));
  EXPECT_EQ(primo().titolo, "Jon \u2192 Johnny");
  // A trash that cannot be written: false, and nothing changes.
  fs::remove_all(dati / "cestino");
  FileAtomico::scrivi(dati / "cestino", "un file");
  const auto prima = cestino->elenco();
  EXPECT_FALSE(cestino->mettiNota({fondamenta::Uuid::casuale(), "x", {}, {}}));
  EXPECT_EQ(cestino->elenco(), prima);
  EXPECT_EQ(notifiche, 4);
}

TEST_F(Cestino, PuliziaAllAvvioEOgniGiornoSulTempoVirtuale) {
  cestino->mettiNota({fondamenta::Uuid::casuale(), "vecchia", {}, {}});
  amb.avanza(hours(24 * 20));
  cestino->mettiNota({fondamenta::Uuid::casuale(), "nuova", {}, {}});
  amb.avanza(hours(24 * 10) - seconds(1));
  EXPECT_EQ(cestino->elenco().size(), 2u);
  cestino->avviaPulizia();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(cestino->elenco().size(), 2u);  // 1 s short of 30 days at launch
  amb.avanza(seconds(86'399));
  EXPECT_EQ(cestino->elenco().size(), 2u);
  amb.avanza(seconds(1));  // the daily run
  ASSERT_EQ(cestino->elenco().size(), 1u);
  EXPECT_EQ(primo().titolo, "nuova");
  amb.avanza(hours(24 * 20));
  EXPECT_TRUE(cestino->elenco().empty());
}

TEST_F(Cestino, RipristinoNeiFileConIDoppioni) {
  const auto fileGlossario = nucleo::GlossarioPersonale::file(dati);
  nucleo::GlossarioPersonale::salva({{"Perché", {}, "", "", false, std::nullopt}}, fileGlossario);
  const auto prima = FileAtomico::leggi(fileGlossario);
  cestino->mettiVoceGlossario({"PERCHE", {"perke"}, "", "", false, std::nullopt});
  EXPECT_EQ(ripristinaPrimo(), "Nel glossario c'è già «PERCHE».");
  EXPECT_EQ(FileAtomico::leggi(fileGlossario), prima);
  EXPECT_EQ(cestino->elenco().size(), 1u);
  cestino->archivio().svuota();
  cestino->ricarica();
  cestino->mettiVoceGlossario({"Velanto", {"velanto"}, "", "", false, std::nullopt});
  EXPECT_EQ(ripristinaPrimo(), "");
  EXPECT_EQ(nucleo::GlossarioPersonale::carica(fileGlossario).back().termine, "Velanto");
  EXPECT_TRUE(cestino->elenco().empty());
  EXPECT_EQ(ricariche, (std::vector<std::string>{"glossario"}));

  nucleo::Snippet::aggiungi("La mia firma", "Ciao", dati / "snippet.json");
  cestino->mettiSnippet({"la mia FIRMA!", "Saluti"});
  EXPECT_EQ(ripristinaPrimo(), "C'è già uno snippet con la frase «la mia FIRMA!».");
  cestino->archivio().svuota();
  cestino->mettiSnippet({"indirizzo", "Via Roma 1"});
  cestino->ricarica();
  EXPECT_EQ(ripristinaPrimo(), "");  // the next restore clears the text
  EXPECT_EQ(nucleo::Snippet::carica(dati / "snippet.json").size(), 2u);

  // Same id: not added twice, and the item still leaves the trash.
  const auto fileT = dati / "trasformazioni.json";
  nucleo::Trasformazioni::salva(nucleo::Trasformazioni::predefinite(), fileT);
  cestino->mettiTrasformazione(nucleo::Trasformazioni::predefinite()[0]);
  cestino->mettiTrasformazione({"mia", "Mia", "", "fai così", 5});
  EXPECT_EQ(ripristinaPrimo(), "");
  EXPECT_EQ(ripristinaPrimo(), "");
  EXPECT_EQ(nucleo::Trasformazioni::carica(fileT).size(), 3u);
  EXPECT_TRUE(cestino->elenco().empty());

  const auto fileM = dati / "riassunti" / "modelli.json";
  cestino->mettiModelloPersonale({"m1", "Verbale", "Punti e decisioni"});
  EXPECT_EQ(ripristinaPrimo(), "");
  EXPECT_EQ(nucleo::ModelliRiassunto::caricaModelliPersonali(fileM).size(), 1u);

  cervello::GlossarioAppreso::Voce c{"Jon", "John", std::nullopt, 1, {}, {}, {}, {}};
  cestino->mettiCorrezione(c);
  EXPECT_EQ(ripristinaPrimo(), "");
  EXPECT_EQ(nucleo::GlossarioAppreso::carica(nucleo::GlossarioAppreso::file(dati)).voci.size(), 1u);
}

// A note comes back as it was, a piece of a split note holding nothing but
// line breaks too.
TEST_F(Cestino, NotaTornaNelTaccuino) {
  const struct {
    std::string testo;
    const char* titolo;
  } casi[] = {{"Lista spesa\nlatte", "Lista spesa"}, {std::string(60000, '\n'), "Nota senza titolo"}};
  for (const auto& c : casi) {
    SCOPED_TRACE(c.titolo);
    nucleo::NotaRapida n{fondamenta::Uuid::casuale(), c.testo, amb.adessoParete(), amb.adessoParete()};
    EXPECT_TRUE(cestino->mettiNota(n));
    EXPECT_EQ(primo().titolo, c.titolo);
    EXPECT_EQ(ripristinaPrimo(), "");
    const auto note = attendiValore(taccuino->cerca(""));
    ASSERT_EQ(note.size(), 1u);
    EXPECT_EQ(note[0].id, n.id);
    EXPECT_TRUE(note[0].testo == c.testo) << note[0].testo.size() << " bytes";
    EXPECT_EQ(nucleo::Taccuino::decodifica(FileAtomico::leggi(dati / "scratchpad.json")).size(), 1u);
    attendi(taccuino->togli(n.id));
  }
}

TEST_F(Cestino, ElementiDelTeamTornanoAlServer) {
  cestino->mettiTermineTeam({"t1", "Velanto", {"velanto", "vel anto"}, true, true});
  EXPECT_EQ(ripristinaPrimo(), "");
  ASSERT_EQ(inviati.size(), 1u);
  EXPECT_EQ(inviati[0].first, "/v1/condivisi/glossario");
  EXPECT_EQ(inviati[0].second,
            (nlohmann::json{{"termine", "Velanto"}, {"varianti", {"velanto", "vel anto"}}, {"nelPrompt", true}}));
  EXPECT_EQ(ricariche, (std::vector<std::string>{"condivisi", "glossario"}));
  cestino->mettiSnippetTeam({"s1", "firma", "Saluti", false});
  EXPECT_EQ(ripristinaPrimo(), "");
  EXPECT_EQ(inviati[1].second, (nlohmann::json{{"innesco", "firma"}, {"testo", "Saluti"}}));
  cestino->mettiModelloTeam({"m1", "Verbale", "Punti", false});
  rifiutoServer = "Non sei collegato.";
  EXPECT_EQ(ripristinaPrimo(), "Non ripristinato: Non sei collegato.");
  EXPECT_EQ(cestino->elenco().size(), 1u);
  rifiutoServer.reset();
  EXPECT_EQ(ripristinaPrimo(), "");
  EXPECT_EQ(inviati[2].first, "/v1/condivisi/modelli");
  EXPECT_TRUE(cestino->elenco().empty());
}

TEST_F(Cestino, DettaturaEIlSuoAudioAndataERitorno) {
  nucleo::VoceStorico v;
  v.data = amb.adessoParete();
  v.grezzo = "ciao mondo";
  v.finale = "Ciao mondo.";
  v.motoreTrascrizione = "whisper";
  v.app = "com.apple.TextEdit";
  v.programma = "org.xfce.mousepad";
  v = storico->aggiungiSubito(v, std::vector<float>(1600, 0.25f));
  const auto audioStorico = storico->fileAudioDi(v);
  ASSERT_TRUE(audioStorico);
  attendi(cestino->mettiDettatura(v));
  EXPECT_EQ(storico->conta(), 0);
  EXPECT_FALSE(fs::exists(*audioStorico));
  ASSERT_EQ(cestino->elenco().size(), 1u);
  EXPECT_EQ(primo().titolo, "Ciao mondo.");
  EXPECT_TRUE(fs::exists(cestino->archivio().fileAudio(primo().id)));
  const auto id = primo().id;
  EXPECT_EQ(ripristinaPrimo(), "");
  EXPECT_FALSE(fs::exists(cestino->archivio().fileAudio(id)));
  ASSERT_EQ(storico->conta(), 1);
  const auto tornata = storico->ultime(1).front();
  EXPECT_EQ(tornata.finale, "Ciao mondo.");
  // Where it went, as the trash kept it.
  EXPECT_EQ(tornata.app, "com.apple.TextEdit");
  EXPECT_EQ(tornata.programma, "org.xfce.mousepad");
  EXPECT_NE(tornata.id, v.id);
  EXPECT_TRUE(storico->audio(tornata));
  EXPECT_EQ(std::count(ricariche.begin(), ricariche.end(), "ultime"), 2);

  // Without an id, or without audio.
  nucleo::VoceStorico senzaId = v;
  senzaId.id.reset();
  attendi(cestino->mettiDettatura(senzaId));
  EXPECT_TRUE(cestino->elenco().empty());
  attendi(cestino->mettiDettatura(storico->aggiungiSubito(v, std::nullopt)));
  ASSERT_EQ(cestino->elenco().size(), 1u);
  EXPECT_FALSE(fs::exists(cestino->archivio().fileAudio(primo().id)));
  // Clearing the whole history takes the trashed dictations with it.
  cestino->mettiNota({fondamenta::Uuid::casuale(), "resta", {}, {}});
  cestino->svuotaDettature();
  ASSERT_EQ(cestino->elenco().size(), 1u);
  EXPECT_EQ(primo().tipo, Tipo::nota);
}

TEST_F(Cestino, RiunioniDanneggiatiEDoppiRipristini) {
  const auto r = fondamenta::Uuid::casuale();
  cestino->mettiRiunione(r, "Riunione di lunedì");
  EXPECT_EQ(primo().riunione, r);
  EXPECT_EQ(primo().dati, std::nullopt);
  EXPECT_EQ(ripristinaPrimo(), "");
  EXPECT_EQ(riunioni->chiamate.back(), "riunione " + r.testo() + " " + r.testo());
  cervello::CartellaTolta tolta;
  tolta.cartella.nome = "Clienti";
  ASSERT_TRUE(cestino->mettiCartella(tolta));
  EXPECT_EQ(primo().valore<cervello::CartellaTolta>(), tolta);
  EXPECT_EQ(ripristinaPrimo(), "C'è già una cartella «Clienti».");
  cestino->archivio().svuota();
  cestino->metti(nlohmann::json::object(), Tipo::appunto, "nota", r);
  EXPECT_EQ(ripristinaPrimo(), "Non ripristinato: La sua riunione non c'è più: ripristina prima la riunione.");
  // An item missing what its kind needs stays, with its own text.
  cestino->archivio().svuota();
  cestino->archivio().aggiungi({fondamenta::Uuid::casuale(), Tipo::snippet, "", amb.adessoParete(), {}, {}});
  cestino->ricarica();
  EXPECT_EQ(ripristinaPrimo(), "Non ripristinato: l'elemento nel cestino è danneggiato.");
  EXPECT_EQ(cestino->elenco().size(), 1u);
  // Without the meetings controller.
  cestino->archivio().svuota();
  auto senza = nuovo(false);
  senza->mettiRiunione(r, "x");
  attendi(senza->ripristina(senza->elenco().front()));
  EXPECT_EQ(senza->errore(), "Non ripristinato: le riunioni non sono disponibili.");
}

// A second restore of an item whose first restore is still running returns at
// once and does nothing; once the first has ended, the item is gone.
TEST_F(Cestino, UnSecondoRipristinoDelloStessoElementoNonFaNulla) {
  const auto r = fondamenta::Uuid::casuale();
  cestino->mettiRiunione(r, "Budget");
  const auto e = primo();
  auto lancia = [&] {
    return fondamenta::avvia(amb.principale(), [c = cestino, e]() -> Compito<> {
      auto x = c->ripristina(e);
      co_await std::move(x);
    });
  };
  riunioni->trattieni = true;
  auto a = lancia();
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(riunioni->chiamate.size(), 1u);
  auto b = lancia();
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(b.finito()) << "the second one waits for nothing";
  EXPECT_FALSE(a.finito());
  EXPECT_EQ(riunioni->chiamate.size(), 1u);
  EXPECT_EQ(cestino->elenco().size(), 1u) << "still there while the first runs";
  riunioni->trattieni = false;
  amb.completa(a);
  EXPECT_EQ(riunioni->chiamate.size(), 1u);
  EXPECT_TRUE(cestino->elenco().empty());
  EXPECT_EQ(cestino->errore(), std::nullopt);
}

TEST_F(Cestino, LePagineDelGlossarioEDegliSnippetTolgonoPassandoDalCestino) {
  const auto fileGlossario = nucleo::GlossarioPersonale::file(dati);
  const auto fileSnippet = dati / "snippet.json";
  nucleo::GlossarioPersonale::salva({{"Velanto", {"vela nto"}, "", "", false, std::nullopt}}, fileGlossario);
  nucleo::Snippet::aggiungi("la mia firma", "Saluti", fileSnippet);
  velanto::VistaGlossarioPersonale glossario({.file = fileGlossario, .cestino = cestino});
  velanto::VistaSnippetHub snippet(
      {.file = fileSnippet, .cestino = [this](const cervello::VoceSnippet& v) { return cestino->mettiSnippet(v); }});
  glossario.carica();
  snippet.carica();
  // A trash that cannot be written keeps both where they are.
  fs::remove_all(dati / "cestino");
  FileAtomico::scrivi(dati / "cestino", "un file");
  glossario.togli(0);
  snippet.togli(0);
  EXPECT_EQ(nucleo::GlossarioPersonale::carica(fileGlossario).size(), 1u);
  EXPECT_EQ(nucleo::Snippet::carica(fileSnippet).size(), 1u);
  fs::remove(dati / "cestino");
  glossario.togli(0);
  snippet.togli(0);
  EXPECT_TRUE(nucleo::GlossarioPersonale::carica(fileGlossario).empty());
  EXPECT_TRUE(nucleo::Snippet::carica(fileSnippet).empty());
  ASSERT_EQ(cestino->elenco().size(), 2u);
  EXPECT_EQ(ripristinaPrimo(), "");
  EXPECT_EQ(ripristinaPrimo(), "");
  EXPECT_EQ(nucleo::GlossarioPersonale::carica(fileGlossario).size(), 1u);
  EXPECT_EQ(nucleo::Snippet::carica(fileSnippet).size(), 1u);
}
