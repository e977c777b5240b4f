// The meeting panels on a real X server with a real window manager (openbox,
// started here): the recorder panel comes up on top and on every workspace
// without taking the keyboard from the window the user types in, its note field
// takes the keyboard while it is used and gives it back, the screen chooser
// lists a desktop window by its title and a program with all its windows, and
// each panel is photographed.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QDir>
#include <array>
#include <functional>
#include <map>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Harness.hpp"
#include "Velanto/RiunioniPannelliDesktop/Gestore.hpp"
#include "Piattaforma/X11/ElencoFinestre.hpp"
#include "Velanto/Riunioni/FinestraTraduzione.hpp"
#include "Velanto/Riunioni/PannelloRegistratore.hpp"
#include "Velanto/Riunioni/SceltaSchermo.hpp"
#include "Velanto/RiunioniPannelli/Banco.hpp"

extern char** environ;

using namespace banco_riunioni;
namespace fs = std::filesystem;

namespace {

using namespace prova_gestore;

class PannelliDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (prova_harness::nelHarness()) gestore_ = std::make_unique<Gestore>(std::string(VELANTO_ARTEFATTI));
  }
  static void TearDownTestSuite() { gestore_.reset(); }
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    ASSERT_TRUE(gestore_ && gestore_->pronto()) << "openbox did not start";
    prova_app::applicazione("xcb");
    motore();
    avvisi().clear();
    artefatti_ = fs::path(VELANTO_ARTEFATTI);
    fs::create_directories(artefatti_);
    fonte->riunione = riunioneProva();
    fonte->grigie = {{cervello::Canale::altri, "and the second quarter looks"}};
    fonte->secondi = 754;
    fonte->io = {0.8f, 0.6f, 0.7f, 0.3f, 0.5f, 0.2f, 0.4f, 0.1f, 0.3f};
    fonte->altri = {0.3f, 0.5f, 0.2f, 0.6f, 0.1f, 0.0f, 0.2f, 0.4f, 0.2f};
    prova_ = std::make_unique<FinestraProva>("Finestra di prova della chiamata");
    ASSERT_TRUE(prova_->mappata()) << uscita({"xwininfo", "-root", "-tree"});
    uscita({"xdotool", "windowactivate", "--sync", prova_->id()});
    ASSERT_TRUE(prova_app::attendi([&] { return attiva() == prova_->id(); })) << attiva();
  }
  void TearDown() override {
    pannello.reset();
    prova_.reset();
    QCoreApplication::processEvents();
  }
  void foto(QQuickWindow* w, const std::string& nome) {
    disegna(w);
    const auto immagine = w->grabWindow();
    EXPECT_FALSE(immagine.isNull()) << nome;
    EXPECT_TRUE(immagine.save(QString::fromStdString((artefatti_ / (nome + ".png")).string()))) << nome;
  }
  // A real click through the X server at an item's centre.
  void clicVero(QQuickWindow* w, const char* nome) {
    ASSERT_TRUE(prova_app::attendi([&] { return w->isExposed(); })) << nome;
    disegna(w);
    auto* i = trova(w, nome);
    ASSERT_TRUE(mostrato(i)) << nome;
    // Relative to the window itself: where the manager put its frame does not matter.
    const auto p = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    uscita({"xdotool", "mousemove", "--window", std::to_string(w->winId()), std::to_string(p.x()),
            std::to_string(p.y()), "click", "1"});
    prova_app::attendi([] { return false; }, 200);  // lets the click arrive
  }
  std::string idPannello() { return std::to_string(pannello->finestra()->winId()); }
  // The recorder panel shown and drawn; none when it did not come up.
  QQuickWindow* mostraPannello() {
    pannello = std::make_unique<velanto::PannelloRegistratore>(motore(), fonte, difetti);
    pannello->mostra(false);
    auto* w = pannello->finestra();
    if (!w || !prova_app::attendi([&] { return w->isExposed(); })) return nullptr;
    disegna(w);
    return w;
  }

  static inline std::unique_ptr<Gestore> gestore_;
  fs::path artefatti_;
  std::unique_ptr<FinestraProva> prova_;
  std::shared_ptr<FonteProva> fonte = std::make_shared<FonteProva>();
  fondamenta::DifettiMemoria difetti;
  std::unique_ptr<velanto::PannelloRegistratore> pannello;
};

}  // namespace

TEST_F(PannelliDesktop, ThePanelComesUpOnTopEverywhereWithoutTakingTheKeyboard) {
  const auto prima = attiva();
  pannello = std::make_unique<velanto::PannelloRegistratore>(motore(), fonte, difetti);
  pannello->mostra(false);
  ASSERT_TRUE(pannello->finestra());
  ASSERT_TRUE(prova_app::attendi([&] {
    return uscita({"xdotool", "search", "--onlyvisible", "--name", "Registrazione della riunione"}) == idPannello();
  }));
  prova_app::attendi([] { return false; }, 300);
  EXPECT_EQ(attiva(), prima) << "the panel took the keyboard";
  const auto stati = piattaforma::x11::statiFinestra(std::uint32_t(pannello->finestra()->winId()));
  EXPECT_NE(std::find(stati.begin(), stati.end(), "_NET_WM_STATE_ABOVE"), stati.end());
  // Every workspace: the manager's sticky state, or the all-workspaces number.
  const auto scrivania = uscita({"xprop", "-id", idPannello(), "_NET_WM_DESKTOP"});
  EXPECT_TRUE(std::find(stati.begin(), stati.end(), "_NET_WM_STATE_STICKY") != stati.end() ||
              scrivania.find("4294967295") != std::string::npos)
      << scrivania;
  // At the top right of the screen.
  const auto g = pannello->finestra()->geometry();
  const auto schermo = pannello->finestra()->screen()->availableGeometry();
  EXPECT_EQ(g.right() + 1, schermo.right() + 1 - 12);
  foto(pannello->finestra(), "registratore-stretto");
  pannello->mostraFrasi(true);
  prova_app::attendi([] { return false; }, 200);
  EXPECT_EQ(attiva(), prima) << "opening the pane took the keyboard";
  foto(pannello->finestra(), "registratore-largo");
}

// The narrow panel's tooltips come in a window of their own beside it: whole
// words on one line, on the screen, left of the panel, and the keyboard stays
// with the window the user types in.
TEST_F(PannelliDesktop, TheNarrowPanelsTooltipsAreWholeLinesBesideIt) {
  const auto prima = attiva();
  auto* w = mostraPannello();
  ASSERT_TRUE(w && w->isExposed());
  auto punta = []() -> QQuickWindow* {
    for (auto* f : QGuiApplication::topLevelWindows())
      if (f->objectName() == "registratore.suggerimento" && f->isVisible()) return qobject_cast<QQuickWindow*>(f);
    return nullptr;
  };
  for (const auto& [bottone, testo] : std::vector<std::pair<const char*, QString>>{
           {"registratore.traduzione", "Traduzione dal vivo"},
           {"registratore.ferma", "Ferma la registrazione (tasto destro: ferma e scarta)"}}) {
    SCOPED_TRACE(bottone);
    auto* i = trova(w, bottone);
    ASSERT_TRUE(mostrato(i));
    const auto p = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    uscita({"xdotool", "mousemove", "--window", idPannello(), std::to_string(p.x()), std::to_string(p.y())});
    QQuickWindow* t = nullptr;
    ASSERT_TRUE(prova_app::attendi([&] { return (t = punta()) && t->isExposed(); })) << "no tooltip";
    disegna(t);
    auto* etichetta = trova(t, "registratore.suggerimento.testo");
    ASSERT_TRUE(etichetta);
    EXPECT_EQ(etichetta->property("text").toString(), testo);
    EXPECT_EQ(etichetta->property("lineCount").toInt(), 1) << "wrapped";
    EXPECT_GE(t->width(), etichetta->width());
    const auto g = t->geometry(), pannelloG = w->geometry();
    EXPECT_TRUE(w->screen()->geometry().contains(g)) << "off the screen";
    EXPECT_LE(g.right(), pannelloG.left()) << "over the panel";
    foto(t, std::string("registratore-suggerimento-") + (bottone + std::string("registratore.").size()));
    EXPECT_TRUE(w->screen()->grabWindow(0).save(QString::fromStdString(
        (artefatti_ / (std::string("registratore-suggerimento-schermo-") + (bottone + 13) + ".png")).string())));
    // Away from the button, the tooltip goes.
    uscita({"xdotool", "mousemove", "0", "0"});
    EXPECT_TRUE(prova_app::attendi([&] { return punta() == nullptr; }));
  }
  EXPECT_EQ(attiva(), prima) << "a tooltip took the keyboard";
}

TEST_F(PannelliDesktop, DraggingThePanelRemembersItsTopRightCorner) {
  auto* w = mostraPannello();
  ASSERT_TRUE(w && w->isExposed());
  const auto prima = w->geometry();
  // The background beside the close button.
  uscita({"xdotool", "mousemove", "--window", idPannello(), "6", "30", "mousedown", "1"});
  for (int i = 1; i <= 4; ++i) {
    uscita({"xdotool", "mousemove_relative", "--", "-50", "25"});
    prova_app::attendi([] { return false; }, 30);
  }
  uscita({"xdotool", "mouseup", "1"});
  ASSERT_TRUE(prova_app::attendi([&] { return difetti.contiene("angoloRegistratore"); })) << "no corner remembered";
  const auto g = w->geometry();
  EXPECT_LT(g.x(), prima.x() - 100);
  const auto schermo = QGuiApplication::primaryScreen()->geometry();
  // Top right, with y growing upwards from the primary screen's bottom.
  EXPECT_EQ(difetti.valore(fondamenta::Chiave<nlohmann::json>{"angoloRegistratore", {}}),
            nlohmann::json::array({double(g.x() + g.width()), double(schermo.height() - g.y())}));
  // The next panel is built there.
  pannello->chiudi();
  pannello->mostra(false);
  ASSERT_TRUE(pannello->finestra());
  EXPECT_EQ(pannello->finestra()->geometry().topRight(), g.topRight());
}

TEST_F(PannelliDesktop, TheNoteFieldTakesTheKeyboardWhileUsedAndGivesItBack) {
  const auto prima = attiva();
  pannello = std::make_unique<velanto::PannelloRegistratore>(motore(), fonte, difetti);
  pannello->mostra(false);
  ASSERT_TRUE(pannello->finestra());
  disegna(pannello->finestra());
  clicVero(pannello->finestra(), "registratore.appunto");
  ASSERT_TRUE(prova_app::attendi([&] { return attiva() == idPannello(); })) << "the note button gave no keyboard";
  uscita({"xdotool", "type", "--delay", "20", "servono i preventivi"});
  uscita({"xdotool", "key", "Return"});
  ASSERT_TRUE(prova_app::attendi([&] { return !fonte->chiamate.empty(); }));
  EXPECT_EQ(fonte->chiamate, std::vector<std::string>{"aggiungiAppunto servono i preventivi"});
  foto(pannello->finestra(), "registratore-appunto");
  // The user goes back to the call's window: a click in the field takes the keyboard again.
  uscita({"xdotool", "windowactivate", "--sync", prima});
  ASSERT_TRUE(prova_app::attendi([&] { return attiva() == prima; }));
  clicVero(pannello->finestra(), "frasi.appunto");
  ASSERT_TRUE(prova_app::attendi([&] { return attiva() == idPannello(); })) << "a click in the field gave no keyboard";
  // Escape leaves the field and the keyboard goes back where it was.
  uscita({"xdotool", "key", "Escape"});
  EXPECT_TRUE(prova_app::attendi([&] { return attiva() == prima; }))
      << attiva() << " panel " << idPannello() << " writing " << pannello->scrivendo();
  EXPECT_FALSE(pannello->scrivendo());
}

TEST_F(PannelliDesktop, TheScreenChooserOffersTheDisplayEachProgramAndEachWindow) {
  using namespace std::string_literals;
  FinestraProva documento("Relazione trimestrale", 424242, "scrittore\0Scrittore\0"s);
  FinestraProva strumenti("Strumenti di formato", 424242, "scrittore\0Scrittore\0"s);
  ASSERT_TRUE(documento.mappata() && strumenti.mappata());
  // The harness's display has Composite: one window is recorded from its own contents.
  ASSERT_TRUE(piattaforma::finestreProprieX11());
  velanto::SceltaSchermo scelta(
      motore(), [] { return piattaforma::x11::finestreElencate(); }, piattaforma::finestreProprieX11());
  std::optional<piattaforma::FiltroSchermo> scelto;
  scelta.apri([&](piattaforma::FiltroSchermo f) { scelto = f; });
  ASSERT_TRUE(scelta.finestra());
  const auto voci = scelta.voci();
  auto riga = [&](const char* tipo, const QString& titolo) {
    int n = 0, trovata = -1;
    for (int i = 0; i < voci.size(); ++i)
      if (voci[i].toMap()["tipo"] == tipo && voci[i].toMap()["titolo"] == titolo) ++n, trovata = i;
    return n == 1 ? trovata : -1;
  };
  EXPECT_EQ(riga("schermo", "Tutto lo schermo"), 0);
  const int finestra = riga("finestra", "Finestra di prova della chiamata");
  const int programma = riga("applicazione", "Scrittore");
  ASSERT_GE(finestra, 1) << "the window is not listed";
  ASSERT_GE(programma, 1) << "the program is not offered";
  EXPECT_EQ(voci[programma].toMap()["dettaglio"].toString(),
            "Applicazione con 2 finestre: Relazione trimestrale · Strumenti di formato");
  // Each of the program's windows can still be chosen alone.
  EXPECT_GE(riga("finestra", "Relazione trimestrale"), 1);
  for (const auto& v : voci) EXPECT_NE(v.toMap()["titolo"].toString(), "Scegli cosa registrare") << "our own window";
  disegna(scelta.finestra());
  EXPECT_TRUE(mostrato(trova(scelta.finestra(), "sceltaSchermo.avviso")));
  EXPECT_EQ(trova(scelta.finestra(), "sceltaSchermo.avviso")->property("text").toString(),
            QString::fromUtf8("Registrando tutto lo schermo si vedono anche i riquadri di Velanto; un'applicazione o "
                              "una finestra sola no."));
  // Where the display cannot give a window's own contents, what covers it is recorded too, and said.
  velanto::SceltaSchermo senza(motore(), {}, false);
  EXPECT_EQ(senza.avviso(),
            QString::fromUtf8("Registrando tutto lo schermo si vedono anche i riquadri di Velanto; registrando "
                              "un'applicazione o una finestra sola si vede anche quello che le copre, riquadri di "
                              "Velanto compresi."));
  EXPECT_TRUE(mostrato(trova(scelta.finestra(), ("sceltaSchermo.dettaglio." + std::to_string(programma)).c_str())));
  foto(scelta.finestra(), "scelta-schermo");
  const QRect dentro = scelta.finestra()->geometry();
  clicVero(scelta.finestra(), ("sceltaSchermo.voce." + std::to_string(finestra)).c_str());
  ASSERT_TRUE(prova_app::attendi([&] { return scelto.has_value(); }));
  EXPECT_EQ(std::to_string(scelto->finestra), prova_->id());
  EXPECT_FALSE(scelto->applicazione);
  EXPECT_FALSE(scelta.finestra()->isVisible());
  // Where the chooser lay, the manager's frame and title bar with it, goes with the pick.
  ASSERT_EQ(scelto->lasciate.size(), 1u);
  const auto& lasciata = scelto->lasciate.front();
  EXPECT_LE(lasciata.x, dentro.x());
  EXPECT_LT(lasciata.y, dentro.y()) << "without the title bar";
  EXPECT_GE(lasciata.x + lasciata.larghezza, dentro.x() + dentro.width());
  EXPECT_GE(lasciata.y + lasciata.altezza, dentro.y() + dentro.height());
  // Opened again, the program is chosen with all its windows.
  scelto.reset();
  scelta.apri([&](piattaforma::FiltroSchermo f) { scelto = f; });
  clicVero(scelta.finestra(), ("sceltaSchermo.voce." + std::to_string(programma)).c_str());
  ASSERT_TRUE(prova_app::attendi([&] { return scelto.has_value(); }));
  EXPECT_EQ(scelto->finestra, 0u);
  ASSERT_TRUE(scelto->applicazione);
  EXPECT_EQ(scelto->applicazione->processo, 424242u);
}

TEST_F(PannelliDesktop, TheTranslationWindowPhotographed) {
  auto modello = std::make_shared<ModelloProva>();
  auto r = riunioneProva();
  r.traduzione->colonne = {"it", "en", "ar"};
  r.segmenti[0].traduzioni =
      std::map<std::string, std::string>{{"it", "Cominciamo dal budget."}, {"ar", "لنبدأ بالميزانية."}};
  r.segmenti[1].traduzioni = std::map<std::string, std::string>{{"en", "All right, let us begin."}};
  modello->elenco = {r};
  modello->inCorso = r.id;
  modello->link[r.id] = "https://esempio.invalid/l/1";
  modello->visti[r.id] = 2;
  modello->grigie = {{cervello::Canale::altri, 41, "and the second quarter", "en"}};
  velanto::FinestraTraduzione finestra(motore(), modello, difetti);
  finestra.apri(r.id);
  ASSERT_TRUE(finestra.finestra());
  foto(finestra.finestra(), "traduzione");
  // Every translation stands in its column's cells, the Arabic one laid out right to left.
  std::map<QString, QQuickItem*> celle;
  std::function<void(QQuickItem*)> raccogli = [&](QQuickItem* i) {
    if (i->objectName().startsWith("cella.") && mostrato(i)) celle[i->property("text").toString()] = i;
    for (auto* f : i->childItems()) raccogli(f);
  };
  raccogli(finestra.finestra()->contentItem());
  for (const char* t : {"Cominciamo dal budget.", "لنبدأ بالميزانية.", "All right, let us begin."})
    EXPECT_TRUE(celle.count(QString::fromUtf8(t))) << t;
  if (auto it = celle.find(QString::fromUtf8("لنبدأ بالميزانية.")); it != celle.end())
    EXPECT_EQ(it->second->property("horizontalAlignment").toInt(), int(Qt::AlignRight));
  modello->traduttore = false;
  modello->cambia();
  foto(finestra.finestra(), "traduzione-non-disponibile");
}
