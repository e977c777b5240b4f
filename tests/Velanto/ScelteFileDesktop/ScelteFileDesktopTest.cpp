// Every file picker of the real application on the harness's desktop, where no
// desktop portal or platform theme gives a native dialog: the glossary's and the
// snippets' imports and the meetings' audio import in the main window, on a
// meeting's page the export panel's "Sfoglia…", "Scarica il video" and the
// diagram's save, and the settings' import and speech model, each open a file
// dialog with its title and its file types, which a cancel closes with the
// application still running and nothing said by the button. Each dialog is
// modal to the window it was opened from: transient for it and marked modal on
// the X server, and a real click on that window while the dialog is open
// changes nothing there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <set>

#include "Harness.hpp"
#include "Piattaforma/Audio/FileAudio.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "Velanto/RiunioneProva.hpp"

namespace {

using namespace prova_app;

// A finished meeting with its report, its diagram, two lines and twenty seconds
// of screen recording, as the archive keeps them under `dati`.
void conRiunione(const fs::path& dati) {
  auto r = prova_riunione::finita(20, {{cervello::Canale::io, 0.5, 3, "Il fatturato cresce."}});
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
  const auto cartella = prova_riunione::archivia(dati, r);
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
  std::string titolo;
  std::vector<std::string> tipi;  // the file types it offers, in order
  // A control of the window it was opened from that a click would change, and
  // one that window shows until it changes.
  std::string dietro, resta;
};
void PrintTo(const Caso& c, std::ostream* o) { *o << c.picker; }

// Qt's own titles of its file dialog, from its Italian catalogue: what a dialog
// given no title shows.
const std::string kApri = "Apri", kSalvaCome = "Salva come";
const std::string kTesto = "Testo, CSV, TSV o JSON (*.txt *.csv *.tsv *.json)";

std::string filtroAudio() {
  std::string estensioni;
  for (const auto& f : piattaforma::formatiLeggibili()) estensioni += (estensioni.empty() ? "*." : " *.") + f.estensione;
  return "Audio e video (" + estensioni + ")";
}

// The titles: Qt's own where none is set (the text imports and the three
// saves), else the picker's own.
using enum Passo::Modo;
std::vector<Caso> casi() {
  return {
      {"glossario",
       {{primo, "Glossario"}, {scorri, "Come va scritto"}, {primo, "Importa da file…"}},
       kApri,
       {kTesto},
       "Home",
       "Importa da file…"},
      {"snippet",
       {{primo, "Snippet"}, {scorri, "Quando detti solo la frase*"}, {primo, "Importa da file…"}},
       kApri,
       {kTesto},
       "Home",
       "Importa da file…"},
      {"audio",
       {{primo, "Rorurorad"}, {primo, "Importa un audio…"}},
       "Importa un audio",
       {filtroAudio()},
       "Home",
       "Importa un audio…"},
      // The export panel is modal in its page: the click goes to its own "Annulla".
      {"esporta",
       {{primo, "Rorurorad"}, {primo, "Scarica"}, {primo, "Sfoglia…"}},
       kSalvaCome,
       {"Word (.docx) (*.docx)"},
       "Annulla",
       "Sfoglia…"},
      {"video",
       {{primo, "Rorurorad"}, {primo, "Video"}, {primo, "Scarica il video"}},
       kSalvaCome,
       {"Filmato MPEG-4 (*.mp4)"},
       "Home",
       "Scarica il video"},
      {"schema",
       {{primo, "Rorurorad"}, {primo, "Schema"}, {ultimo, "Scarica"}, {primo, "PDF"}},
       kSalvaCome,
       {"Documento PDF (*.pdf)"},
       "Home",
       "Rifai lo schema"},
      // The settings' glossary tab (the personal glossary page again) and speech
      // model, in a window of its own opened after the main one.
      {"impostazioni",
       {{primo, "Impostazioni"}, {ultimo, "Glossario"}, {scorri, "Come va scritto"}, {primo, "Importa da file…"}},
       kApri,
       {kTesto},
       "Generale",
       "Importa da file…"},
      {"modello",
       {{primo, "Impostazioni"}, {primo, "Scegli un modello…"}},
       "Scegli un modello della voce",
       {"Modelli ONNX (*.onnx)"},
       "Formattazione",
       "Scegli un modello…"},
  };
}

// The app's dialogs and X windows (finestre.py), and with `punto` the window a
// click there reaches.
nlohmann::json finestre(AppVera& app, std::optional<std::pair<int, int>> punto = std::nullopt) {
  std::vector<std::string> argv{"/usr/bin/python3", std::string(VELANTO_SORGENTI) + "/tests/Velanto/ScelteFileDesktop/finestre.py",
                                std::to_string(app.processo()->pid())};
  if (punto) {
    argv.push_back(std::to_string(punto->first));
    argv.push_back(std::to_string(punto->second));
  }
  return nlohmann::json::parse(prova_desktop::uscitaDi(argv).value_or("{}"), nullptr, false);
}

struct Rettangolo {
  int x = 0, y = 0, w = 0, h = 0;
  bool contiene(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The extents of every shown control named `nome` in tocca.py's list, in its order.
std::vector<Rettangolo> controlli(const std::string& elenco, const std::string& nome) {
  static const std::regex riga(R"(^.+? (['"])(.*)\1 \((-?\d+), (-?\d+), (-?\d+), (-?\d+)\)$)");
  std::vector<Rettangolo> r;
  std::istringstream in(elenco);
  std::smatch m;
  for (std::string l; std::getline(in, l);)
    if (std::regex_match(l, m, riga) && m[2] == nome && std::stoi(m[5]) > 0 && std::stoi(m[6]) > 0)
      r.push_back({std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])});
  return r;
}

struct ScelteFileDesktop : ::testing::TestWithParam<Caso> {};

TEST_P(ScelteFileDesktop, OpensAFileDialogModalToItsWindowThatACancelCloses) {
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
  std::set<long> finestrePrima;
  for (const auto& p : c.passi) {
    prima = dialoghi();
    finestrePrima.clear();
    const auto ora = finestre(app);
    for (const auto& f : ora["finestre"]) finestrePrima.insert(f["id"].get<long>());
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

  // The dialog's X window: one that came with it, titled as a dialog is on the
  // accessibility bus (the pill may come and go meanwhile).
  auto stato = finestre(app);
  std::vector<nlohmann::json> nuove;
  for (const auto& f : stato["finestre"])
    if (!finestrePrima.contains(f["id"].get<long>()) &&
        std::ranges::any_of(stato["dialoghi"], [&](const auto& d) { return d["titolo"] == f["nome"]; }))
      nuove.push_back(f);
  ASSERT_EQ(nuove.size(), 1u) << stato.dump(1);
  const auto dialogo = nuove.front();
  const auto id = dialogo["id"].get<long>();
  EXPECT_EQ(dialogo["nome"].get<std::string>(), c.titolo) << stato.dump(1);
  EXPECT_TRUE(dialogo["modale"].get<bool>()) << "_NET_WM_STATE without _NET_WM_STATE_MODAL\n" << stato.dump(1);
  // Its title and types as the accessibility bus reads them.
  auto accessibile = [&](const nlohmann::json& s) -> std::optional<nlohmann::json> {
    for (const auto& d : s["dialoghi"])
      if (d["titolo"] == dialogo["nome"]) return d;
    return std::nullopt;
  };
  const auto letto = accessibile(stato);
  ASSERT_TRUE(letto) << stato.dump(1);
  EXPECT_EQ((*letto)["tipi"].get<std::vector<std::string>>(), c.tipi);

  // Moved aside to the screen's bottom left corner, as a user would, it leaves
  // the window behind it to be clicked; Qt has learnt where it is once the
  // accessibility bus says so.
  const auto schermo = prova_desktop::uscitaDi({"xdotool", "getdisplaygeometry"}).value_or("");
  std::istringstream dimensioni(schermo);
  int larghezza = 0, altezza = 0;
  ASSERT_TRUE(dimensioni >> larghezza >> altezza) << schermo;
  const Rettangolo spostato{0, altezza - dialogo["h"].get<int>(), dialogo["w"].get<int>(), dialogo["h"].get<int>()};
  ASSERT_EQ(prova_desktop::esegui({"xdotool", "windowmove", "--sync", std::to_string(id), "0", std::to_string(spostato.y)}),
            0);
  ASSERT_TRUE(finoA(
      [&] {
        const auto d = accessibile(finestre(app));
        return d && (*d)["x"] == 0 && (*d)["y"] == spostato.y;
      },
      kDialogo))
      << finestre(app).dump(1);
  std::optional<std::pair<int, int>> punto;
  for (const auto& r : controlli(app.controlli(), c.dietro)) {
    const int x = r.x + r.w / 2, y = r.y + r.h / 2;
    if (!spostato.contiene(x, y)) {
      punto = {x, y};
      break;
    }
  }
  ASSERT_TRUE(punto) << "no «" << c.dietro << "» outside the dialog" << app.controlli();
  const auto qui = finestre(app, punto);
  ASSERT_TRUE(qui["sotto"].is_number()) << qui.dump(1);
  EXPECT_NE(qui["sotto"].get<long>(), id);
  EXPECT_EQ(dialogo["transitoria"], qui["sotto"])
      << "WM_TRANSIENT_FOR is not the window «" << c.dietro << "» is in\n" << qui.dump(1);
  ASSERT_EQ(prova_desktop::esegui({"xdotool", "mousemove", std::to_string(punto->first), std::to_string(punto->second),
                                   "click", "1"}),
            0);

  // Its own "Annulla", the newest window's. The app takes the clicks in order:
  // once the cancel has closed the dialog, the click behind has been had too.
  ASSERT_TRUE(app.tocca("Annulla", 30s, true)) << "the dialog went with the click on «" << c.dietro << "»"
                                               << app.controlli();
  EXPECT_TRUE(finoA([&] { return dialoghi() == prima; }, kDialogo))
      << "the dialog stays after the cancel" << app.controlli();
  EXPECT_FALSE(controlli(app.controlli(), c.resta).empty())
      << "the click on «" << c.dietro << "» behind the dialog changed its window" << app.controlli();
  EXPECT_TRUE(app.processo()->vivo()) << app.coda();
}

INSTANTIATE_TEST_SUITE_P(Picker, ScelteFileDesktop, ::testing::ValuesIn(casi()),
                         [](const auto& i) { return std::string(i.param.picker); });

}  // namespace
