// Every file picker of the real application on the harness's desktop, where no
// desktop portal or platform theme gives a native dialog: the glossary's and the
// snippets' imports in the main window, and on a meeting's page the export
// panel's "Sfoglia…", "Scarica il video" and the diagram's save, and the
// settings' import, each open a file dialog, which a cancel closes with the
// application still running and nothing said by the button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Harness.hpp"
#include "Velanto/Dettatura/AppVera.hpp"

namespace {

using namespace prova_app;

// A finished meeting with its report, its diagram, two lines and twenty seconds
// of screen recording, as the archive keeps them under `dati`.
void conRiunione(const fs::path& dati) {
  cervello::Riunione r;
  r.id = fondamenta::Uuid::casuale();
  r.titolo = "Bilancio";
  r.inizio = std::chrono::system_clock::time_point(std::chrono::seconds(1765965600));
  r.durata = 20;
  r.stato = cervello::Riunione::Stato::pronta;
  cervello::SegmentoRiunione a;
  a.canale = cervello::Canale::io;
  a.da = 0.5;
  a.a = 3;
  a.testo = "Il fatturato cresce.";
  r.segmenti = {a};
  cervello::Rapporto rapporto;
  rapporto.id = fondamenta::Uuid::casuale();
  rapporto.modello = "riunione";
  rapporto.nomeModello = "Riunione";
  rapporto.testo = "# Bilancio\n\n- Fatturato in crescita\n";
  r.rapporti = std::vector<cervello::Rapporto>{rapporto};
  r.rapportoPrincipale = rapporto.id;
  cervello::SchemaRiunione schema;
  schema.titolo = "Bilancio";
  cervello::SchemaRiunione::Scheda scheda;
  scheda.titolo = "Decisione";
  scheda.testo = "Budget approvato.";
  schema.schede = {scheda};
  r.schema = schema;
  r.schermo = std::vector<cervello::TrattoSchermo>{{0, 20}};
  const auto cartella = dati / "Velanto/riunioni" / r.id.testo();
  fs::create_directories(cartella);
  std::ofstream(cartella / "nota.json") << r.datiJSON();
  ASSERT_EQ(prova_desktop::esegui({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10",
                                   "-t", "20", "-c:v", "mpeg4", "-q:v", "3", (cartella / "schermo.mov").string()},
                                  "/dev/null"),
            0);
  ASSERT_EQ(prova_desktop::esegui({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=20",
                                   "-c:a", "aac", "-b:a", "64k", (cartella / "audio.m4a").string()},
                                  "/dev/null"),
            0);
}

// One step of the way to a picker: press the first control of that name, the
// last one (a tab's, below the page's own), or scroll down over it (a button
// below the fold).
struct Passo {
  enum Modo { primo, ultimo, scorri } modo;
  std::string nome;
};
struct Caso {
  const char* picker;
  std::vector<Passo> passi;  // the last one opens the dialog
};
void PrintTo(const Caso& c, std::ostream* o) { *o << c.picker; }

using enum Passo::Modo;
const Caso kCasi[] = {
    {"glossario", {{primo, "Glossario"}, {scorri, "Come va scritto"}, {primo, "Importa da file…"}}},
    {"snippet", {{primo, "Snippet"}, {scorri, "Quando detti solo la frase*"}, {primo, "Importa da file…"}}},
    {"esporta", {{primo, "Rorurorad"}, {primo, "Scarica"}, {primo, "Sfoglia…"}}},
    {"video", {{primo, "Rorurorad"}, {primo, "Video"}, {primo, "Scarica il video"}}},
    {"schema", {{primo, "Rorurorad"}, {primo, "Schema"}, {ultimo, "Scarica"}, {primo, "PDF"}}},
    // The settings' import, in a window of its own opened after the main one.
    {"impostazioni", {{primo, "Impostazioni"}, {ultimo, "Glossario"}, {primo, "Scegli…"}}},
};

struct ScelteFileDesktop : ::testing::TestWithParam<Caso> {};

TEST_P(ScelteFileDesktop, OpensAFileDialogThatACancelCloses) {
  VELANTO_SOLO_NEL_HARNESS();
  const auto& c = GetParam();
  // The diagram's web page: the web engine starts no sandbox for root, as the
  // harness runs (the app inherits this).
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox", 1);
  // A dialog shows within a second here (13 processors, sanitizers): a minute
  // leaves room for two processors.
  constexpr auto kDialogo = 60s;
  AppVera app(VELANTO_PROGRAMMA, VELANTO_CACHE);
  ASSERT_FALSE(app.radice().empty());
  // Past the first start: the main window opens at launch (no tray area here).
  std::ofstream(app.radice() / "config/Velanto/impostazioni.json") << R"({"primoAvvioFatto":true})";
  ASSERT_NO_FATAL_FAILURE(conRiunione(app.radice() / "data"));
  ASSERT_TRUE(app.avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << app.coda();
  // The dialogs the app shows (the export panel is one), whatever makes them.
  auto dialoghi = [&] { return conta(app.controlli(), "\ndialog '"); };
  std::size_t prima = 0;
  for (const auto& p : c.passi) {
    prima = dialoghi();
    ASSERT_TRUE(p.modo == scorri ? app.scorri(p.nome, 30s) : app.tocca(p.nome, 30s, p.modo == ultimo))
        << p.nome << app.coda() << app.controlli();
  }
  const auto chiesto = Orologio::now();
  EXPECT_TRUE(finoA([&] { return dialoghi() > prima || !app.processo()->vivo(); }, kDialogo));
  RecordProperty(
      "ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Orologio::now() - chiesto).count()));
  ASSERT_TRUE(app.processo()->vivo()) << "the app died opening the dialog" << app.coda();
  ASSERT_GT(dialoghi(), prima) << "no file dialog within " << kDialogo.count() << " s" << app.coda() << app.controlli();
  EXPECT_EQ(app.controlli().find("non si apre"), std::string::npos) << app.controlli();
  // Its own "Annulla", the newest window's.
  ASSERT_TRUE(app.tocca("Annulla", 30s, true)) << app.controlli();
  EXPECT_TRUE(finoA([&] { return dialoghi() == prima; }, kDialogo))
      << "the dialog stays after the cancel" << app.controlli();
  EXPECT_TRUE(app.processo()->vivo()) << app.coda();
}

INSTANTIATE_TEST_SUITE_P(Picker, ScelteFileDesktop, ::testing::ValuesIn(kCasi),
                         [](const auto& i) { return std::string(i.param.picker); });

}  // namespace
