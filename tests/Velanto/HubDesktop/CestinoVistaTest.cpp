// The trash page on the harness's desktop over a real trash, quick notes and history.
#include "Cervello/Glossario/Condivisi.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/VistaCestino.hpp"
#include "tests/Velanto/HubDesktop/PaginaProva.hpp"

using namespace std::chrono;
using cervello::ElementoCestino;
using Tipo = ElementoCestino::Tipo;

namespace {

struct CestinoPagina : prova_hub::PaginaProva {
  std::shared_ptr<nucleo::Taccuino> taccuino;
  std::shared_ptr<velanto::CestinoApp> cestino;
  std::unique_ptr<velanto::VistaCestino> vista;

  void SetUp() override {
    PaginaProva::SetUp();
    if (IsSkipped()) return;
    taccuino = nucleo::Taccuino::crea(dati / "scratchpad.json");
    velanto::CestinoApp::Collaboratori c;
    c.dati = dati;
    c.taccuino = taccuino;
    cestino = velanto::CestinoApp::crea(dati / "cestino", c);
    vista = std::make_unique<velanto::VistaCestino>(cestino);
  }
  void TearDown() override {
    PaginaProva::TearDown();
    vista.reset();
  }
  QString id(int posizione) { return QString::fromStdString(cestino->elenco().at(posizione).id.testo()); }
};

}  // namespace

TEST_F(CestinoPagina, VuotoConLaSpiegazioneELoSvuotaSpento) {
  apri("Hub/CestinoVista.qml", vista.get());
  EXPECT_TRUE(mostrato("cestino.vuoto"));
  EXPECT_EQ(testo("cestino.vuoto"), "Il cestino è vuoto.");
  EXPECT_FALSE(abilitato("cestino.svuota"));
  EXPECT_TRUE(testo("cestino.spiegazione")
                  .startsWith("Quello che togli resta qui 30 giorni, sul computer, poi si cancella da solo:"));
  EXPECT_FALSE(testo("cestino.spiegazione").contains("Mac"));
  EXPECT_FALSE(mostrato("cestino.errore"));
  EXPECT_EQ(trova("cestino.gruppo.0"), nullptr);
  foto("cestino-vuoto");
}

TEST_F(CestinoPagina, GruppiRigheERipristino) {
  const auto adesso = fondamenta::orologioParete().adesso();
  // Kinds of every group that has a put-away today, some by hand with older dates.
  ASSERT_TRUE(cestino->mettiNota({fondamenta::Uuid::casuale(), "Lista della spesa\nlatte", adesso, adesso}));
  ASSERT_TRUE(cestino->mettiTermineTeam({"t1", "", {"velanto"}, false, true}));
  ASSERT_TRUE(cestino->metti(nlohmann::json::object(), Tipo::riassunto, "Riunione di lunedì · Verbale",
                             fondamenta::Uuid::casuale()));
  ASSERT_TRUE(cestino->mettiCartella(cervello::CartellaTolta{{fondamenta::Uuid::casuale(), "Clienti", adesso}, {}}));
  cestino->archivio().aggiungi({fondamenta::Uuid::casuale(), Tipo::snippet, "firma", adesso - seconds(29 * 86'400 + 1),
                                std::nullopt, std::string("{\"frase\":\"firma\",\"testo\":\"Ciao\"}")});
  cestino->ricarica();
  apri("Hub/CestinoVista.qml", vista.get());
  EXPECT_FALSE(mostrato("cestino.vuoto"));
  EXPECT_TRUE(abilitato("cestino.svuota"));
  const QStringList attesi{"Riunioni", "Dentro le riunioni", "Snippet", "Note", "Del team"};
  for (int i = 0; i < attesi.size(); ++i) EXPECT_EQ(testo("cestino.titoloGruppo." + QString::number(i)), attesi[i]);
  EXPECT_EQ(trova("cestino.titoloGruppo.5"), nullptr);
  // An empty title shows the kind's label; days left are counted from the removal.
  for (const auto& e : cestino->elenco()) {
    const auto i = QString::fromStdString(e.id.testo());
    if (e.tipo == Tipo::glossarioTeam) {
      EXPECT_EQ(testo("cestino.titolo." + i), "Termine del team");
    }
    if (e.tipo == Tipo::nota) {
      EXPECT_EQ(testo("cestino.titolo." + i), "Lista della spesa");
      EXPECT_TRUE(testo("cestino.dettaglio." + i).endsWith(" · si cancella fra 30 giorni"));
      EXPECT_TRUE(testo("cestino.dettaglio." + i).startsWith("Tolto il "));
      EXPECT_EQ(trova("cestino.simbolo." + i)->property("name").toString(), "note.text");
    }
    if (e.tipo == Tipo::snippet) {
      EXPECT_TRUE(testo("cestino.dettaglio." + i).endsWith("si cancella fra 1 giorni"));
    }
    if (e.tipo == Tipo::cartellaRiunioni) {
      EXPECT_EQ(testo("cestino.titolo." + i), "Clienti");
    }
  }
  foto("cestino-gruppi");
  allaMisuraDelHub("sezione-cestino");

  // "Ripristina" puts the note back into the quick notes.
  QString nota;
  for (const auto& e : cestino->elenco())
    if (e.tipo == Tipo::nota) nota = QString::fromStdString(e.id.testo());
  clic("cestino.ripristina." + nota);
  ASSERT_TRUE(aspetta([&] { return trova("cestino.riga." + nota) == nullptr; }));
  EXPECT_NE(fondamenta::FileAtomico::leggi(dati / "scratchpad.json").find("Lista della spesa"), std::string::npos);
  // A restore that cannot work shows its text in orange, and the item stays.
  QString riassunto;
  for (const auto& e : cestino->elenco())
    if (e.tipo == Tipo::riassunto) riassunto = QString::fromStdString(e.id.testo());
  clic("cestino.ripristina." + riassunto);
  ASSERT_TRUE(aspetta([&] { return mostrato("cestino.errore"); }));
  EXPECT_EQ(testo("cestino.testoErrore"), "Non ripristinato: le riunioni non sono disponibili.");
  EXPECT_NE(trova("cestino.riga." + riassunto), nullptr);
  foto("cestino-errore");

  // "Elimina per sempre" at once, no question.
  clic("cestino.elimina." + riassunto);
  ASSERT_TRUE(aspetta([&] { return trova("cestino.riga." + riassunto) == nullptr; }));
  EXPECT_EQ(trova("cestino.titoloGruppo.4"), nullptr);  // "Dentro le riunioni" went with it

  // Emptying asks first; cancelling changes nothing.
  clic("cestino.svuota");
  ASSERT_TRUE(aspetta([&] { return mostrato("cestino.confermaSvuota"); }));
  foto("cestino-conferma");
  clic("cestino.annulla");
  ASSERT_TRUE(aspetta([&] { return !mostrato("cestino.confermaSvuota"); }));
  EXPECT_EQ(cestino->elenco().size(), 3u);
  clic("cestino.svuota");
  ASSERT_TRUE(aspetta([&] { return mostrato("cestino.confermaSvuota"); }));
  clic("cestino.confermaSvuota");
  ASSERT_TRUE(aspetta([&] { return mostrato("cestino.vuoto"); }));
  EXPECT_TRUE(cestino->elenco().empty());
}

// An index read only in part: the line about the unreadable items stays through a
// restore that works and one that fails, beside that one's own line.
TEST_F(CestinoPagina, LaRigaDegliIlleggibiliRestaDopoUnRipristino) {
  const auto adesso = fondamenta::orologioParete().adesso();
  ASSERT_TRUE(cestino->mettiNota({fondamenta::Uuid::casuale(), "Lista della spesa\nlatte", adesso, adesso}));
  ASSERT_TRUE(cestino->metti(nlohmann::json::object(), Tipo::riassunto, "Verbale", fondamenta::Uuid::casuale()));
  const auto id = std::find_if(cestino->elenco().begin(), cestino->elenco().end(), [](const auto& e) {
                    return e.tipo == Tipo::nota;
                  })->id;
  const auto riassunto = std::find_if(cestino->elenco().begin(), cestino->elenco().end(), [](const auto& e) {
                           return e.tipo == Tipo::riassunto;
                         })->id;
  // A kind a newer version wrote, put in the index beside the two this one reads,
  // then the trash read again as at the next launch.
  const auto file = dati / "cestino" / "cestino.json";
  auto indice = nlohmann::json::parse(fondamenta::FileAtomico::leggi(file));
  ASSERT_EQ(indice.size(), 2u);
  indice.insert(indice.begin() + 1, nlohmann::json::parse(
                                        R"({"id":"00000000-0000-4000-8000-000000000002","tipo":"lavagna",)"
                                        R"("titolo":"x","toltoIl":"2026-01-14T09:00:00Z"})"));
  fondamenta::FileAtomico::scrivi(file, indice.dump());
  vista.reset();
  velanto::CestinoApp::Collaboratori c;
  c.dati = dati;
  c.taccuino = taccuino;
  cestino = velanto::CestinoApp::crea(dati / "cestino", c);
  ASSERT_EQ(cestino->elenco().size(), 2u);
  vista = std::make_unique<velanto::VistaCestino>(cestino);
  apri("Hub/CestinoVista.qml", vista.get());
  const QString illeggibili =
      "Alcuni elementi del cestino non si leggono, forse perché li ha scritti una versione più recente di Velanto: "
      "restano nel cestino così come sono.";
  ASSERT_TRUE(mostrato("cestino.illeggibili"));
  EXPECT_EQ(testo("cestino.testoIlleggibili"), illeggibili);
  EXPECT_FALSE(mostrato("cestino.errore"));

  clic("cestino.ripristina." + QString::fromStdString(id.testo()));
  ASSERT_TRUE(aspetta([&] { return trova("cestino.riga." + QString::fromStdString(id.testo())) == nullptr; }));
  EXPECT_TRUE(mostrato("cestino.illeggibili")) << "gone with the restore";
  EXPECT_EQ(testo("cestino.testoIlleggibili"), illeggibili);
  foto("cestino-illeggibili-dopo-ripristino");

  clic("cestino.ripristina." + QString::fromStdString(riassunto.testo()));
  ASSERT_TRUE(aspetta([&] { return mostrato("cestino.errore"); }));
  EXPECT_TRUE(mostrato("cestino.illeggibili"));
  foto("cestino-illeggibili-ed-errore");
}

// A trash whose only items this version cannot read is not called empty: the
// line about them stands alone.
TEST_F(CestinoPagina, ConSoloElementiIlleggibiliNonSiDiceVuoto) {
  std::filesystem::create_directories(dati / "cestino");
  fondamenta::FileAtomico::scrivi(dati / "cestino" / "cestino.json",
                                  R"([{"id":"00000000-0000-4000-8000-000000000002","tipo":"lavagna",)"
                                  R"("titolo":"x","toltoIl":"2026-01-14T09:00:00Z"}])");
  vista.reset();
  velanto::CestinoApp::Collaboratori c;
  c.dati = dati;
  c.taccuino = taccuino;
  cestino = velanto::CestinoApp::crea(dati / "cestino", c);
  ASSERT_TRUE(cestino->elenco().empty());
  vista = std::make_unique<velanto::VistaCestino>(cestino);
  apri("Hub/CestinoVista.qml", vista.get());
  ASSERT_TRUE(mostrato("cestino.illeggibili"));
  EXPECT_FALSE(mostrato("cestino.vuoto"));
  foto("cestino-solo-illeggibili");
}

TEST_F(CestinoPagina, AprireLaPaginaTogliGliScaduti) {
  const auto adesso = fondamenta::orologioParete().adesso();
  cestino->archivio().aggiungi({fondamenta::Uuid::casuale(), Tipo::nota, "vecchia", adesso - seconds(2'592'000),
                                std::nullopt, std::nullopt});
  cestino->archivio().aggiungi({fondamenta::Uuid::casuale(), Tipo::nota, "recente", adesso - seconds(2'591'000),
                                std::nullopt, std::nullopt});
  cestino->ricarica();
  ASSERT_EQ(cestino->elenco().size(), 2u);
  apri("Hub/CestinoVista.qml", vista.get());
  ASSERT_EQ(cestino->elenco().size(), 1u);
  EXPECT_EQ(cestino->elenco()[0].titolo, "recente");
  EXPECT_TRUE(testo("cestino.dettaglio." + id(0)).endsWith("si cancella fra 1 giorni"));
}
