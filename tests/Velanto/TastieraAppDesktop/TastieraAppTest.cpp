// The keyboard in the real application's windows on the harness's desktop,
// driven as a user would, through XTest: a dialog closed with Return is gone and
// the next click reaches the window (the export's confirmation in the main
// window, the history's alert in the settings); the application still ends in
// order once the export panel was made; the shortcuts the menu shows act in the
// application's own windows, once also while the menu is open, and Ctrl+Q takes
// the menu's way out, with its question about a note the full disk cannot take;
// another program's clipboard that never answers holds none of its windows, nor
// does a silent owner of the primary selection at a middle click, which pastes
// at the click. Pastes at the sizes a user copies: a quick note takes up to
// 64 KB, typed as pasted, each edit of it answering its window, and says beyond
// in its window, naming the 64 KB; a note kept from before, longer, opens to be
// read without holding the window, its words and buttons in view, copied as the
// user's own copy and split into notes that fit, losing nothing whatever it
// holds, through a kill right after; every other field pastes what
// it takes or says why not, in its own measure, by the field. Notes of any
// length the file holds (one of 33.5 MB, four of 12 MB) come back at the next
// start, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "ChiudiFinestra.hpp"
#include "Harness.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"
#include "PingFinestra.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "Velanto/RiunioneProva.hpp"
#include "Velanto/RiunioniPannelliDesktop/Gestore.hpp"
#include "tests/Fondamenta/Basi/DiscoPiccolo.hpp"

namespace {

using namespace prova_app;
using prova_harness::kRete;

// A finished meeting with its report and two lines.
cervello::Riunione riunioneConRapporto() {
  auto r = prova_riunione::finita(24, {{cervello::Canale::io, 0.5, 3, "Buongiorno a tutti."},
                                       {cervello::Canale::altri, 3.5, 6, "Il fatturato cresce."}});
  cervello::Rapporto rapporto;
  rapporto.id = fondamenta::Uuid::casuale();
  rapporto.modello = "riunione";
  rapporto.nomeModello = "Riunione";
  rapporto.testo = "# Bilancio\n\n- Fatturato in crescita\n";
  r.rapporti = std::vector<cervello::Rapporto>{rapporto};
  r.rapportoPrincipale = rapporto.id;
  return r;
}

constexpr std::size_t kMB = std::size_t{1} << 20;

// `byte` bytes of numbered lines, as a long document copied whole.
std::string righe(std::size_t byte) {
  std::string t;
  t.reserve(byte + 64);
  for (int i = 1; t.size() < byte; ++i) t += "Riga " + std::to_string(i) + " di un documento lungo, copiato tutto.\n";
  t.resize(byte);
  return t;
}

// One line of `byte` bytes, as a single-line field takes it.
std::string riga(std::size_t byte) {
  std::string t;
  t.reserve(byte + 16);
  while (t.size() < byte) t += "parola ";
  t.resize(byte);
  t.back() = '.';
  return t;
}

// What the user is told of a copy beyond what a field takes (`quanto`).
std::string detto(const std::string& quanto) {
  return "Quello che hai copiato è più lungo di quanto accoglie questo campo (" + quanto + "): non l'ho incollato.";
}

class TastieraApp : public ::testing::Test {
 protected:
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    app_ = std::make_unique<AppVera>(VELANTO_PROGRAMMA, VELANTO_CACHE);
    ASSERT_FALSE(app_->radice().empty());
    // Past the first start: the main window opens at launch (no tray area here).
    std::ofstream(app_->radice() / "config/Velanto/impostazioni.json") << R"({"primoAvvioFatto":true})";
  }
  void TearDown() override {
    proprietario_.reset();
    if (app_) app_->ferma();
    app_.reset();
  }
  std::string coda() const { return app_->coda() + app_->controlli(); }

  // The meeting in the archive the application opens at launch.
  void conRiunione(const fs::path& dati) {
    prova_riunione::archivia(dati, riunioneConRapporto());
  }
  void avvia() { ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda(); }

  // A control or window the application shows now, as "ruolo 'nome'".
  bool mostra(const std::string& voce) const { return app_->controlli().find(voce) != std::string::npos; }
  bool attendiChe(const std::string& voce) const {
    return prova_harness::finoA([&] { return mostra(voce); });
  }

  static std::string finestraDi(const std::string& titolo, const std::string& dimensione = "") {
    for (const auto& id : prova_comando::finestre(titolo))
      if (dimensione.empty() ||
          prova_comando::esegui({"xdotool", "getwindowgeometry", id}).value_or("").find(dimensione) !=
              std::string::npos)
        return id;
    return {};
  }
  static std::string fuoco() {
    auto f = prova_comando::esegui({"xdotool", "getwindowfocus"});
    return f ? f->substr(0, f->find_last_not_of('\n') + 1) : std::string();
  }
  // The keyboard to window `id`, as a window manager gives it on a click.
  static void daiIlFuoco(const std::string& id) {
    ASSERT_TRUE(prova_comando::esegui({"xdotool", "windowfocus", "--sync", id})) << id;
  }
  void tasto(const std::string& tasti) { ASSERT_TRUE(app_->tasto({"key", "--clearmodifiers", tasti})) << tasti; }

  // The quick notes, with the keyboard on their editor.
  void apriNote() {
    tasto("ctrl+alt+n");
    ASSERT_TRUE(prova_harness::finoA([&] {
      const auto n = finestraDi("Scratchpad");
      return !n.empty() && fuoco() == n;
    })) << coda();
  }
  // The quick notes as saved.
  std::string nota() const {
    std::ifstream in(app_->radice() / "data/Velanto/scratchpad.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A silent owner that pings the window as it is asked (appunti.py's muto and
  // primaria-muto with the window): the window answered before the clipboard's
  // thread gave up on the owner, the X server telling the owner of both in the
  // order they happened; and the owner was asked by the clipboard's own thread,
  // never by the toolkit's requestor, which asks on the window's thread.
  static void nessunaAttesa(Figlio& muto) {
    ASSERT_TRUE(prova_harness::finoA([&] { return muto.uscita().find("lasciato") != std::string::npos; }))
        << muto.uscita();
    const auto u = muto.uscita();
    EXPECT_LT(u.find("ping risposto"), u.find("lasciato")) << "the window waited for the clipboard's thread\n" << u;
    EXPECT_NE(u.find("chiesto UTF8_STRING da -"), std::string::npos) << u;
    EXPECT_EQ(u.find("Qt Clipboard Requestor Window"), std::string::npos) << u;
  }
  // The notes' file holds `testo` (as JSON writes it: line breaks escaped).
  bool nelFile(const std::string& testo) const {
    std::string scritto;
    for (char c : testo) scritto += c == '\n' ? std::string("\\n") : std::string(1, c);
    return nota().find(scritto) != std::string::npos;
  }
  // A click in the note's editor, below its text: the keyboard and the caret there.
  void cliccaNellaNota() {
    const auto note = finestraDi("Scratchpad");
    ASSERT_FALSE(note.empty());
    ASSERT_TRUE(app_->tasto({"mousemove", "--window", note, "560", "420", "click", "1"}));
    ASSERT_TRUE(prova_harness::finoA([&] { return fuoco() == note; })) << fuoco();
  }
  bool notaHa(const std::string& testo) const {
    return prova_harness::finoA([&] { return nota().find(testo) != std::string::npos; });
  }

  // Started, and its pages settled once the speech service has started (or not).
  void avviaEAssesta() {
    ASSERT_NO_FATAL_FAILURE(avvia());
    ASSERT_TRUE(prova_harness::finoA([&] {
      const auto r = app_->registro();
      return r.find("trascrizione pronta") != std::string::npos || r.find("trascrizione non pronta") != std::string::npos;
    })) << app_->coda();
  }
  // Another program owning the clipboard with `testo` (under the names GTK offers a text under).
  void copiaAltrove(const std::string& testo) {
    proprietario_.reset();
    const auto file = app_->radice() / "copia.txt", html = app_->radice() / "copia.html";
    std::ofstream(file, std::ios::binary) << testo;
    std::ofstream(html, std::ios::binary) << "";
    proprietario_ = std::make_unique<Figlio>(
        std::vector<std::string>{"/usr/bin/python3", kAppunti, "nomi", file.string(), html.string()},
        (app_->radice() / "proprietario.out").string());
    ASSERT_TRUE(prova_harness::finoA([&] { return proprietario_->uscita().find("pronto ") != std::string::npos; }))
        << proprietario_->uscita();
  }
  // The text of the one note the file holds, once it holds `byte` bytes or more.
  std::optional<std::string> notaSalvata(std::size_t byte) const {
    const auto file = app_->radice() / "data/Velanto/scratchpad.json";
    std::error_code e;
    if (std::filesystem::file_size(file, e) < byte || e) return std::nullopt;
    try {
      const auto note = nucleo::Taccuino::decodifica(prova_desktop::leggi(file.string()));
      if (note.size() == 1) return note.front().testo;
    } catch (const std::exception&) {
      // Being written: read again.
    }
    return std::nullopt;
  }
  // Clicks the `indice`-th text field of the main window, counted from the
  // top, the window raised first as a window manager would on a click.
  bool cliccaCampo(std::size_t indice) {
    const auto hub = finestraDi("Velanto", "980x680");
    if (hub.empty() || !prova_comando::esegui({"xdotool", "windowraise", hub})) return false;
    std::vector<std::pair<int, int>> centri;
    std::istringstream in(app_->controlli());
    bool nellHub = false;
    for (std::string l; std::getline(in, l);) {
      int x, y, w, h;
      const bool misura = std::sscanf(l.c_str() + std::min(l.size(), l.rfind('(')), "(%d, %d, %d, %d)", &x, &y, &w, &h) == 4;
      if (l.rfind("frame ", 0) == 0) nellHub = misura && l.rfind("frame 'Velanto'", 0) == 0 && w == 980;
      if (nellHub && misura && l.rfind("text '", 0) == 0) centri.emplace_back(y + h / 2, x + w / 2);
    }
    std::sort(centri.begin(), centri.end());
    if (indice >= centri.size()) return false;
    return app_->tasto({"mousemove", std::to_string(centri[indice].second), std::to_string(centri[indice].first),
                        "click", "1"});
  }
  // What the focused field holds, copied from it: the owner leaves the
  // clipboard to the application.
  std::string nelCampo() {
    tasto("ctrl+a");
    tasto("ctrl+c");
    EXPECT_TRUE(prova_harness::finoA([&] { return !proprietario_ || !proprietario_->vivo(); }, 20s))
        << "the copy did not take the clipboard";
    return appunti();
  }

  // Where the application shows the control `voce` ("ruolo 'nome'", a prefix
  // of its line), on the screen: x, y, width, height.
  std::optional<std::array<int, 4>> dove(const std::string& voce) const {
    std::istringstream in(app_->controlli());
    for (std::string l; std::getline(in, l);) {
      std::array<int, 4> e{};
      const auto p = l.rfind('(');
      if (l.rfind(voce, 0) == 0 && p != std::string::npos &&
          std::sscanf(l.c_str() + p, "(%d, %d, %d, %d)", &e[0], &e[1], &e[2], &e[3]) == 4)
        return e;
    }
    return std::nullopt;
  }
  // A real click at the centre of the control `voce`, where it shows.
  void clicca(const std::string& voce) {
    std::optional<std::array<int, 4>> e;
    ASSERT_TRUE(prova_harness::finoA([&] { return (e = dove(voce)).has_value(); })) << voce << coda();
    ASSERT_TRUE(app_->tasto({"mousemove", std::to_string((*e)[0] + (*e)[2] / 2), std::to_string((*e)[1] + (*e)[3] / 2),
                             "click", "1"}));
  }
  // The quick notes' window closed, then opened again by its shortcut.
  void riapriNote() {
    const auto note = finestraDi("Scratchpad");
    ASSERT_FALSE(note.empty());
    chiudiFinestra(static_cast<xcb_window_t>(std::stoul(note)));
    ASSERT_TRUE(prova_harness::finoA([] { return finestraDi("Scratchpad").empty(); })) << coda();
    ASSERT_NO_FATAL_FAILURE(apriNote());
  }
  // Notes stored before the start: `testi`, the first the newest.
  void conNote(const std::vector<std::string>& testi) {
    const auto ieri = std::chrono::system_clock::now() - std::chrono::hours(24);
    std::vector<nucleo::NotaRapida> note;
    for (std::size_t i = 0; i < testi.size(); ++i)
      note.push_back({fondamenta::Uuid::casuale(), testi[i], ieri - std::chrono::minutes(i), ieri - std::chrono::minutes(i)});
    fs::create_directories(app_->radice() / "data/Velanto");
    std::ofstream(app_->radice() / "data/Velanto/scratchpad.json", std::ios::binary) << nucleo::Taccuino::codifica(note);
  }
  std::vector<nucleo::NotaRapida> salvate() const {
    try {
      return nucleo::Taccuino::filtra(
          nucleo::Taccuino::decodifica(prova_desktop::leggi((app_->radice() / "data/Velanto/scratchpad.json").string())),
          "");
    } catch (const std::exception&) {
      return {};
    }
  }

  std::unique_ptr<AppVera> app_;
  std::unique_ptr<Figlio> proprietario_;
};

TEST_F(TastieraApp, ADialogClosedWithReturnIsGoneAndTheNextClickReachesTheWindow) {
  conRiunione(app_->radice() / "data");
  ASSERT_NO_FATAL_FAILURE(avvia());
  ASSERT_TRUE(app_->tocca("Rorurorad")) << coda();
  ASSERT_TRUE(app_->tocca("Scarica")) << coda();
  ASSERT_TRUE(attendiChe("push button 'Salva'")) << coda();
  ASSERT_TRUE(app_->tocca("Salva")) << coda();
  ASSERT_TRUE(attendiChe("dialog 'Report salvato'")) << coda();
  tasto("Return");
  // One click, at once: the panel it opens shows that the window took it.
  ASSERT_TRUE(app_->tocca("Scarica")) << coda();
  ASSERT_TRUE(attendiChe("push button 'Salva'")) << "the click after Return was lost" << coda();
  EXPECT_FALSE(mostra("dialog 'Report salvato'")) << coda();
  tasto("Escape");

  // The settings window's alert: Return answers with its safe button.
  ASSERT_TRUE(app_->tocca("Impostazioni")) << coda();
  ASSERT_TRUE(app_->tocca("Storico")) << coda();
  ASSERT_TRUE(app_->tocca("Cancella tutto lo storico…")) << coda();
  ASSERT_TRUE(attendiChe("dialog 'Cancellare tutto lo storico?'")) << coda();
  tasto("Return");
  ASSERT_TRUE(app_->tocca("Cancella tutto lo storico…")) << coda();
  ASSERT_TRUE(prova_harness::finoA([&] {
    return mostra("dialog 'Cancellare tutto lo storico?'") && mostra("push button 'Cancella tutto'");
  })) << "the click after Return was lost" << coda();
  tasto("Escape");
  EXPECT_TRUE(prova_harness::finoA([&] { return !mostra("dialog 'Cancellare tutto lo storico?'"); })) << coda();
}

// The export panel, once made, goes with its window at the end without taking
// the process down.
TEST_F(TastieraApp, TheApplicationEndsInOrderOnceTheExportPanelWasMade) {
  conRiunione(app_->radice() / "data");
  ASSERT_NO_FATAL_FAILURE(avvia());
  ASSERT_TRUE(app_->tocca("Rorurorad")) << coda();
  ASSERT_TRUE(app_->tocca("Scarica")) << coda();
  ASSERT_TRUE(attendiChe("push button 'Salva'")) << coda();
  ASSERT_TRUE(app_->tocca("Annulla")) << coda();
  EXPECT_EQ(app_->ferma(kRete), 0) << coda();
}

TEST_F(TastieraApp, TheMenusShortcutsActInTheApplicationsWindowsAndCtrlQAsksAsTheMenuDoes) {
  // The data folder on a disk that fills once the application is up. The
  // speech service the first start installs there does not fit: the disk is
  // filled only once that install is over, or the room its failure gives back
  // takes the note.
  prova_basi::DiscoPiccolo disco(std::size_t(64) << 20);
  ASSERT_TRUE(disco.montato()) << disco.perche();
  fs::remove_all(app_->radice() / "data");
  fs::create_directory_symlink(*disco, app_->radice() / "data");
  ASSERT_NO_FATAL_FAILURE(avvia());
  ASSERT_TRUE(prova_harness::finoA([&] {
    const auto r = app_->registro();
    return r.find("voce non preparata") != std::string::npos || r.find("trascrizione pronta") != std::string::npos ||
           r.find("trascrizione non pronta") != std::string::npos;
  })) << "the speech service's install has not ended"
      << coda();
  const auto hub = finestraDi("Velanto", "980x680");
  ASSERT_FALSE(hub.empty()) << coda();

  // Ctrl+, in the main window: the settings.
  ASSERT_NO_FATAL_FAILURE(daiIlFuoco(hub));
  tasto("ctrl+comma");
  ASSERT_TRUE(prova_harness::finoA([] { return !finestraDi("Impostazioni di Velanto").empty(); })) << coda();
  const auto impostazioni = finestraDi("Impostazioni di Velanto");
  ASSERT_TRUE(prova_harness::finoA([&] { return fuoco() == impostazioni; })) << fuoco() << coda();
  EXPECT_EQ(app_->quante("app: scorciatoia Ctrl+,"), 1u) << coda();

  // With the menu open (its button in the main window), the same key acts once
  // and the menu closes; the settings come forward again.
  ASSERT_NO_FATAL_FAILURE(daiIlFuoco(hub));
  ASSERT_TRUE(prova_harness::finoA([&] { return fuoco() == hub; })) << fuoco();
  auto mostrate = [] {
    std::set<std::string> r;
    std::istringstream in(
        prova_comando::esegui({"xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ""}).value_or(""));
    for (std::string id; in >> id;) r.insert(id);
    return r;
  };
  const auto prima = mostrate();
  ASSERT_TRUE(app_->tocca("Menu di Velanto")) << coda();
  std::set<std::string> menu;
  ASSERT_TRUE(prova_harness::finoA([&] {
    menu.clear();
    for (const auto& id : mostrate())
      if (!prima.count(id)) menu.insert(id);
    return !menu.empty();
  })) << "the menu did not open";
  tasto("ctrl+comma");
  ASSERT_TRUE(prova_harness::finoA([&] { return fuoco() == impostazioni; })) << fuoco() << coda();
  EXPECT_EQ(app_->quante("app: scorciatoia Ctrl+,"), 2u) << "acted more than once" << coda();
  EXPECT_TRUE(prova_harness::finoA([&] {
    const auto ora = mostrate();
    return std::none_of(menu.begin(), menu.end(), [&](const auto& id) { return ora.count(id) > 0; });
  })) << "the menu stays open";

  // A quick note the full disk cannot take.
  disco.riempi();
  ASSERT_TRUE(app_->tocca("Scratchpad")) << coda();
  ASSERT_TRUE(app_->tocca("Nuova nota")) << coda();
  ASSERT_TRUE(prova_harness::finoA([] {
    auto n = prova_comando::esegui({"xdotool", "getwindowfocus", "getwindowname"});
    return n && n->find("Scratchpad") != std::string::npos;
  })) << coda();
  ASSERT_TRUE(app_->tasto({"type", "--delay", "20", "Latte e pane"}));

  // Ctrl+Q in the settings window asks first, as the menu's item does; staying
  // open is honoured, and from the notes' window quitting anyway quits.
  const auto domande = app_->quante("uscita chiesta con 1 note non salvate");
  ASSERT_NO_FATAL_FAILURE(daiIlFuoco(impostazioni));
  tasto("ctrl+q");
  ASSERT_TRUE(app_->attendiNelRegistro("uscita chiesta con 1 note non salvate", domande, kRete)) << coda();
  ASSERT_TRUE(app_->tocca("Resta aperta")) << coda();
  ASSERT_TRUE(prova_harness::finoA([&] { return !mostra("push button 'Resta aperta'"); })) << coda();
  EXPECT_TRUE(app_->processo()->vivo());
  const auto note = finestraDi("Scratchpad");
  ASSERT_FALSE(note.empty()) << coda();
  ASSERT_NO_FATAL_FAILURE(daiIlFuoco(note));
  tasto("ctrl+q");
  ASSERT_TRUE(app_->attendiNelRegistro("uscita chiesta con 1 note non salvate", domande + 1, kRete)) << coda();
  ASSERT_TRUE(app_->tocca("Esci comunque")) << coda();
  EXPECT_EQ(app_->processo()->fine(kRete), 0) << coda();
}

// Another program owns the clipboard and answers nothing (hung as it copied): the
// application's windows go on answering, the paste shortcut in one of its fields
// asks that owner from the clipboard's own thread, and a SIGTERM is acted on at
// once. With an owner that answers, the same shortcut pastes its text there.
TEST_F(TastieraApp, ASilentClipboardOwnerHoldsNoWindowAndTheFieldsOwnPasteStillWorks) {
  ASSERT_NO_FATAL_FAILURE(avvia());
  Figlio utente({"/usr/bin/python3", kAppunti, "proprietario", "Dal programma accanto", "<b>accanto</b>"},
                (app_->radice() / "utente.out").string());
  ASSERT_TRUE(prova_harness::finoA([&] { return utente.uscita().find("pronto ") != std::string::npos; }));
  ASSERT_NO_FATAL_FAILURE(apriNote());
  tasto("ctrl+v");
  ASSERT_TRUE(notaHa("Dal programma accanto")) << nota() << coda();

  // The silent owner pings the note's window as it is asked: a window's thread
  // that waited for the clipboard's would answer only after that gave up.
  Figlio muto({"/usr/bin/python3", kAppunti, "muto", finestraDi("Scratchpad")}, (app_->radice() / "muto.out").string());
  ASSERT_TRUE(prova_harness::finoA([&] { return muto.uscita().find("pronto ") != std::string::npos; }));
  tasto("ctrl+v");
  ASSERT_TRUE(app_->tasto({"type", "--delay", "20", " e poi"}));
  EXPECT_TRUE(notaHa("Dal programma accanto e poi")) << nota() << coda();
  nessunaAttesa(muto);
  // A bound far beyond a loaded machine's, far below the seconds a silent owner
  // used to hold the window's thread for each field.
  const auto segnali = app_->quante("ricevuto, chiusura");
  app_->processo()->segnale(SIGTERM);
  EXPECT_TRUE(app_->attendiNelRegistro("ricevuto, chiusura", segnali, 20s)) << "SIGTERM non ascoltato" << coda();
  EXPECT_EQ(app_->processo()->fine(kRete), 0) << coda();
}

// A middle click in a field of the application pastes the primary selection at
// the click, as X's own does, read on the clipboard's thread. An owner of it that
// never answers holds no window: the window answers the owner's ping before the
// clipboard's thread gives up on the owner, and the keys that follow the click
// are in the note. The note's text copied then outlives the app's orderly end.
TEST_F(TastieraApp, AMiddleClickPastesThePrimarySelectionAtTheClickAndASilentOwnerHoldsNoWindow) {
  ASSERT_NO_FATAL_FAILURE(avvia());
  ASSERT_NO_FATAL_FAILURE(apriNote());
  ASSERT_TRUE(app_->tasto({"type", "--delay", "20", "Nota:"}));
  ASSERT_TRUE(notaHa("Nota:")) << nota() << coda();
  const auto note = finestraDi("Scratchpad");
  // Below the note's one line, in the editor: the point after its text.
  const std::vector<std::string> clic{"mousemove", "--window", note, "560", "420", "click", "2"};

  Figlio selezione({"/usr/bin/python3", kAppunti, "primaria-proprietario", " dalla selezione"},
                   (app_->radice() / "selezione.out").string());
  ASSERT_TRUE(prova_harness::finoA([&] { return selezione.uscita().find("pronto ") != std::string::npos; }));
  // The caret at the start: the text goes at the click, and the caret after it.
  tasto("ctrl+Home");
  ASSERT_TRUE(app_->tasto(clic));
  ASSERT_TRUE(notaHa("Nota: dalla selezione")) << nota() << coda();
  ASSERT_TRUE(app_->tasto({"type", "!"}));
  EXPECT_TRUE(notaHa("Nota: dalla selezione!")) << nota() << coda();

  // The owner pings the window as it is asked: a window's thread that waited
  // for the owner would answer only after the clipboard's thread gave up on it,
  // and the X server tells the owner of both in the order they happened.
  Figlio muto({"/usr/bin/python3", kAppunti, "primaria-muto", note}, (app_->radice() / "muto.out").string());
  ASSERT_TRUE(prova_harness::finoA([&] { return muto.uscita().find("pronto ") != std::string::npos; }));
  auto clicETasti = clic;
  clicETasti.insert(clicETasti.end(), {"type", " ok"});
  ASSERT_TRUE(app_->tasto(clicETasti));
  nessunaAttesa(muto);
  // The keys after the click are in the note, and the click pasted nothing.
  ASSERT_TRUE(app_->tasto({"type", "."}));
  EXPECT_TRUE(notaHa("Nota: dalla selezione! ok.")) << nota() << coda();

  // What the user copies in one of the app's own fields is theirs: it outlives an
  // orderly quit, kept by a keeper where no clipboard manager runs.
  tasto("ctrl+a");
  tasto("ctrl+c");
  ASSERT_TRUE(prova_harness::finoA([] { return appunti() == "Nota: dalla selezione! ok."; })) << appunti();
  app_->processo()->segnale(SIGTERM);
  ASSERT_EQ(app_->processo()->fine(kRete), 0) << coda();
  EXPECT_EQ(appunti(), "Nota: dalla selezione! ok.") << "la copia fatta nella nota non è sopravvissuta all'uscita";
}

// A copy the user made in the quick note (its text selected, the primary
// selection too), with a clipboard manager that takes the clipboard for its save
// and stalls: the copy outlives the orderly quit, kept by a keeper, and the
// manager is asked to save it once, by us; the toolkit's own hand-over at its
// end does not ask it again (it would take the keeper's copy and stall on it).
TEST_F(TastieraApp, ACopyInTheQuickNoteOutlivesTheQuitWithAStalledManagerAskedOnce) {
  Figlio gestore({"/usr/bin/python3", kAppunti, "gestore-fermo"}, (app_->radice() / "gestore.out").string());
  ASSERT_TRUE(prova_harness::finoA([&] { return gestore.uscita().find("pronto ") != std::string::npos; }));
  ASSERT_NO_FATAL_FAILURE(avvia());
  ASSERT_NO_FATAL_FAILURE(apriNote());
  ASSERT_TRUE(app_->tasto({"type", "--delay", "20", "Copiata nella nota"}));
  ASSERT_TRUE(notaHa("Copiata nella nota")) << nota() << coda();
  tasto("ctrl+a");
  tasto("ctrl+c");
  ASSERT_TRUE(prova_harness::finoA([] { return appunti() == "Copiata nella nota"; })) << appunti();
  app_->processo()->segnale(SIGTERM);
  ASSERT_EQ(app_->processo()->fine(kRete), 0) << coda();
  EXPECT_TRUE(prova_harness::finoA([] { return appunti() == "Copiata nella nota"; }, 30s))
      << "la copia fatta nella nota è persa: «" << appunti() << "»";
  const auto chiesto = gestore.uscita();
  std::size_t volte = 0;
  for (auto i = chiesto.find("salva da "); i != std::string::npos; i = chiesto.find("salva da ", i + 1)) ++volte;
  EXPECT_EQ(volte, 1u) << chiesto;
  // The toolkit knew the copy was no longer its own before its end.
  EXPECT_EQ(app_->quante("il toolkit tiene ancora la copia dei campi"), 0u) << coda();
}

// Each edit of a quick note at its bound answers the window within a bound far
// beyond a loaded machine's (the benchmark has the figures): a note of 10 MB,
// kept from before, shown to be read; a paste of 64 KB, its undo and redo, the
// whole text selected and deleted, a line of 64 KB and a key at its end (in
// the place of its last character: one more is refused and said). A copy beyond
// the bound is said in the note's window and nothing goes in.
TEST_F(TastieraApp, EachEditOfAQuickNoteAtItsBoundAnswersTheWindowAndBeyondItIsSaidThere) {
  const auto ieri = std::chrono::system_clock::now() - std::chrono::hours(24);
  const auto grande = righe(10 * kMB);
  fs::create_directories(app_->radice() / "data/Velanto");
  std::ofstream(app_->radice() / "data/Velanto/scratchpad.json", std::ios::binary)
      << nucleo::Taccuino::codifica({{fondamenta::Uuid::casuale(), grande, ieri, ieri},
                                     {fondamenta::Uuid::casuale(), "Piccola", ieri + 1h, ieri + 1h}});
  ASSERT_NO_FATAL_FAILURE(avviaEAssesta());
  ASSERT_NO_FATAL_FAILURE(apriNote());
  PingFinestra ping(static_cast<xcb_window_t>(std::stoul(finestraDi("Scratchpad"))));
  constexpr auto kRisposta = std::chrono::milliseconds(1000);
  // `fai`, then the window's work until `fatto` and what it queued behind: its
  // longest wait. Once `fatto` shows, the window has answered two pings sent
  // after it (the one under way then may have been sent before): the second went
  // out only at the first's answer, so it waited behind whatever the window took
  // up meanwhile, the rest of the edit's work (its layout) included.
  const auto attesa = [&](const std::function<void()>& fai, const std::function<bool()>& fatto) {
    ping.avvia();
    fai();
    const bool arrivato = prova_harness::finoA(fatto, 120s);
    const auto risposte = ping.risposte();
    const bool dopo = prova_harness::finoA([&] { return ping.risposte() >= risposte + 3; }, 120s);
    ping.ferma();
    EXPECT_TRUE(arrivato) << app_->coda();
    EXPECT_TRUE(dopo) << "la finestra non ha più risposto dopo la modifica" << app_->coda();
    return std::chrono::milliseconds(static_cast<long long>(ping.peggioreMs()));
  };
  EXPECT_LT(attesa([&] { ASSERT_TRUE(app_->tocca("Riga 1 di un documento lungo, copiato tutto.")) << coda(); },
                   [&] { return mostra("Questa nota è di 10,0 MB"); }),
            kRisposta)
      << "the long note held the window";
  ASSERT_TRUE(app_->tocca("Piccola")) << coda();
  ASSERT_NO_FATAL_FAILURE(cliccaNellaNota());

  // Beyond the bound: nothing goes in, and the note's window says why. A bound
  // gone would paste megabytes, holding the window for minutes: the window
  // must answer all along, and the test ends at once when it does not.
  const auto incollati = app_->quante("campo: incollati");
  ASSERT_NO_FATAL_FAILURE(copiaAltrove(righe(10 * kMB)));
  tasto("ctrl+End");
  tasto("ctrl+v");
  PingFinestra finestraNote(static_cast<xcb_window_t>(std::stoul(finestraDi("Scratchpad"))));
  const auto rifiutato = [&] { return app_->quante("campo: non incollato: " + detto("64 KB")) > 0; };
  for (const auto fine = std::chrono::steady_clock::now() + 120s; !rifiutato();) {
    ASSERT_EQ(app_->quante("campo: incollati"), incollati) << "10 MB pasted into the note" << app_->coda();
    ASSERT_TRUE(finestraNote.risponde(10s)) << "the note's window held by the paste" << app_->coda();
    ASSERT_LT(std::chrono::steady_clock::now(), fine) << app_->coda();
  }
  EXPECT_TRUE(attendiChe(detto("64 KB"))) << "not said in the window" << coda();
  EXPECT_EQ(app_->quante("campo: incollati"), incollati) << app_->coda();

  // At the bound, each edit answers.
  std::string incollate;
  for (int i = 1; incollate.size() < 64 * 1024; ++i) incollate += "Incollata, riga " + std::to_string(i) + " del testo.\n";
  incollate.resize(64 * 1024);
  const struct {
    const char* cosa;
    std::string copia;
  } casi[] = {{"righe", incollate}, {"una riga", riga(64 * 1024)}};
  for (const auto& c : casi) {
    SCOPED_TRACE(c.cosa);
    ASSERT_NO_FATAL_FAILURE(copiaAltrove(c.copia));
    const auto inizio = c.copia.substr(0, 200), fine = c.copia.substr(c.copia.size() - 200);
    const auto con = [&] { return nelFile(inizio) && nelFile(fine); };
    const auto senza = [&] { return !nelFile(inizio); };
    EXPECT_LT(attesa([&] { tasto("ctrl+a"); tasto("Delete"); tasto("ctrl+v"); }, con), kRisposta) << "paste";
    EXPECT_LT(attesa([&] { tasto("ctrl+z"); }, senza), kRisposta) << "undo";
    EXPECT_LT(attesa([&] { tasto("ctrl+shift+z"); }, con), kRisposta) << "redo";
    EXPECT_LT(attesa([&] { tasto("ctrl+a"); tasto("Delete"); }, senza), kRisposta) << "select all, delete";
    EXPECT_LT(attesa([&] { tasto("ctrl+z"); }, con), kRisposta) << "undo of the delete";
    // Full: a key at its end is refused and said; in the place of its last
    // character it goes in.
    tasto("ctrl+End");
    tasto("x");
    EXPECT_TRUE(attendiChe("Questo campo è pieno: accoglie 64 KB in tutto.")) << coda();
    EXPECT_LT(attesa([&] { tasto("ctrl+End"); tasto("shift+Left"); tasto("x"); },
                     [&] { return nelFile(fine.substr(0, fine.size() - 1) + "x"); }),
              kRisposta)
        << "a key at its end";
  }
  // The long note is in the file as it was.
  EXPECT_TRUE(nelFile(grande.substr(grande.size() - 4096)));
}

// The notes the file holds, however long (as an earlier version let them be
// made), come back at the next start byte for byte: listed, edited beside them,
// the file rewritten with them whole, and read again at the start after.
TEST_F(TastieraApp, EveryQuickNoteComesBackAtTheNextStartWhateverItsLength) {
  const auto lunga = [](std::size_t byte, int n) {
    std::string t;
    t.reserve(byte + 80);
    for (int i = 1; t.size() < byte; ++i)
      t += "Nota " + std::to_string(n) + ", riga " + std::to_string(i) + " di un documento lungo, città e perché.\n";
    t.resize(byte);
    return t;
  };
  const struct {
    const char* cosa;
    std::vector<std::size_t> byte;
  } casi[] = {{"una di 33,5 MB", {std::size_t{67} << 19}},
              {"quattro di 12 MB", {12 * kMB, 12 * kMB, 12 * kMB, 12 * kMB}}};
  for (const auto& c : casi) {
    SCOPED_TRACE(c.cosa);
    TearDown();
    SetUp();
    const auto ieri = std::chrono::system_clock::now() - std::chrono::hours(24);
    std::vector<nucleo::NotaRapida> note;
    for (std::size_t i = 0; i < c.byte.size(); ++i)
      note.push_back({fondamenta::Uuid::casuale(), lunga(c.byte[i], static_cast<int>(i) + 1), ieri + std::chrono::minutes(i),
                      ieri + std::chrono::minutes(i)});
    note.push_back({fondamenta::Uuid::casuale(), "Piccola", ieri - 1h, ieri - 1h});
    const auto file = app_->radice() / "data/Velanto/scratchpad.json";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << nucleo::Taccuino::codifica(note);
    // Started: every note listed; the small one edited, the file then holds
    // every note whole. Started again: every note listed, the file not set aside.
    for (const bool modifica : {true, false}) {
      ASSERT_NO_FATAL_FAILURE(avvia());
      ASSERT_NO_FATAL_FAILURE(apriNote());
      for (std::size_t i = 0; i + 1 < note.size(); ++i)
        EXPECT_TRUE(attendiChe(note[i].titolo())) << note[i].titolo() << " is not listed" << coda();
      ASSERT_TRUE(attendiChe("Piccola")) << coda();
      EXPECT_FALSE(mostra("Le note salvate non si leggono")) << coda();
      if (modifica) {
        ASSERT_TRUE(app_->tocca("Piccola")) << coda();
        ASSERT_NO_FATAL_FAILURE(cliccaNellaNota());
        tasto("ctrl+End");
        ASSERT_TRUE(app_->tasto({"type", "--delay", "20", " e poi"}));
        ASSERT_TRUE(prova_harness::finoA([&] { return nelFile("Piccola e poi"); }, 300s))
            << "the small note was not saved" << app_->coda();
        const auto salvate = nucleo::Taccuino::decodifica(prova_desktop::leggi(file.string()));
        ASSERT_EQ(salvate.size(), note.size());
        for (std::size_t i = 0; i + 1 < note.size(); ++i) {
          const auto n =
              std::find_if(salvate.begin(), salvate.end(), [&](const auto& x) { return x.id == note[i].id; });
          ASSERT_NE(n, salvate.end()) << i;
          EXPECT_TRUE(n->testo == note[i].testo) << i << ": " << n->testo.size() << " bytes of " << note[i].testo.size();
        }
      }
      for (const auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_FALSE(e.path().filename().string().starts_with("scratchpad.json.corrotto-")) << e.path();
      ASSERT_EQ(app_->ferma(kRete), 0) << coda();
    }
  }
}

// Each field as the user meets it: the home search, the glossary's term, the
// snippets' phrase and text; a copy it takes goes in whole, one beyond it is
// said in the field's own measure and nothing goes in.
TEST_F(TastieraApp, EveryFieldPastesWhatItTakesOrSaysWhyNot) {
  ASSERT_NO_FATAL_FAILURE(avviaEAssesta());
  struct Caso {
    const char* pagina;  // the main window's section, none for the home
    std::size_t campo;   // its text fields counted from the top
    std::size_t byte;
    const char* misura;  // what is said, none when it pastes
    bool accentato = false;  // `byte` characters of two bytes each
  };
  const Caso casi[] = {
      {nullptr, 0, 7, nullptr},
      {nullptr, 0, 11 * kMB, "32.767 caratteri"},
      {nullptr, 0, 40 * kMB, "32.767 caratteri"},
      {"Glossario", 0, 40000, "32.767 caratteri"},
      {"Glossario", 0, 32767, nullptr},
      // The bound counts characters: twice as many bytes go in.
      {"Glossario", 0, 32767, nullptr, true},
      {"Glossario", 0, 32768, "32.767 caratteri", true},
      {"Snippet", 0, 40000, "32.767 caratteri"},
      {"Snippet", 1, 2 * kMB, "32 KB"},
      {"Snippet", 1, 32769, "32 KB"},
      {"Snippet", 1, 32768, nullptr},
  };
  const char* sezione = nullptr;
  for (const auto& c : casi) {
    SCOPED_TRACE(std::string(c.pagina ? c.pagina : "Home") + " " + std::to_string(c.campo) + ", " +
                 std::to_string(c.byte) + (c.accentato ? " caratteri accentati" : " byte"));
    if (c.pagina && (!sezione || std::string(sezione) != c.pagina)) {
      ASSERT_TRUE(app_->tocca(c.pagina)) << app_->coda();
      sezione = c.pagina;
    }
    // A single-line field is given one line.
    std::string testo = c.byte == 7 ? std::string("Ciao 42") : c.campo == 1 ? righe(c.byte) : riga(c.byte);
    if (c.accentato) {
      testo.clear();
      for (std::size_t i = 0; i < c.byte; ++i) testo += "à";
    }
    ASSERT_NO_FATAL_FAILURE(copiaAltrove(testo));
    ASSERT_TRUE(prova_harness::finoA([&] { return cliccaCampo(c.campo); }, 10s)) << app_->controlli();
    const auto incollati = app_->quante("campo: incollati");
    const std::string riuscito =
        "campo: incollati " + std::to_string(c.accentato ? c.byte : testo.size()) + " caratteri";
    const std::string rifiuto = c.misura ? "campo: non incollato: " + detto(c.misura) : std::string();
    const auto riusciti = app_->quante(riuscito), rifiuti = c.misura ? app_->quante(rifiuto) : 0;
    // The notice of the case before gone, the pill says this one anew.
    ASSERT_TRUE(app_->attendiPillolaNascosta(30s)) << app_->coda();
    const auto avvisi = app_->quante("pillola: avviso");
    tasto("ctrl+v");
    if (c.misura) {
      EXPECT_TRUE(app_->attendiNelRegistro(rifiuto, rifiuti, 60s)) << app_->coda();
      EXPECT_TRUE(app_->attendiNelRegistro("pillola: avviso", avvisi, 20s)) << "not said" << app_->coda();
      EXPECT_TRUE(attendiChe(detto(c.misura))) << "not said in the window" << coda();
      EXPECT_EQ(app_->quante("campo: incollati"), incollati) << app_->coda();
    } else {
      ASSERT_TRUE(app_->attendiNelRegistro(riuscito, riusciti, 60s)) << app_->coda();
      const auto tiene = nelCampo();
      EXPECT_TRUE(tiene == testo) << "the field holds " << tiene.size() << " bytes of " << testo.size() << ": «"
                                  << tiene.substr(0, 40) << "…»";
    }
    // The field emptied for the next case.
    tasto("ctrl+a");
    tasto("Delete");
  }
}

// A note a few bytes short of its bound, typed into at its end as a user
// would: what fits goes in, then the keys are refused and the note says so by
// its caret; its file holds 64 KB at most, and the window opened again shows it
// to be edited, as it takes a deletion and what fits after it.
TEST_F(TastieraApp, TypingPastTheNotesBoundIsRefusedThereAndTheNoteOpensEditableAgain) {
  const auto quasi = righe(64 * 1024 - 20);
  ASSERT_NO_FATAL_FAILURE(conNote({quasi, "Piccola"}));
  ASSERT_NO_FATAL_FAILURE(avvia());
  ASSERT_NO_FATAL_FAILURE(apriNote());
  ASSERT_NO_FATAL_FAILURE(cliccaNellaNota());
  tasto("ctrl+End");
  const std::string scritto = "Aggiunte in fondo, una dopo l'altra, ben oltre il limite della nota.";
  ASSERT_TRUE(app_->tasto({"type", "--delay", "10", scritto}));
  const std::string pieno = "Questo campo è pieno: accoglie 64 KB in tutto. Togli qualcosa per scrivere ancora.";
  EXPECT_TRUE(attendiChe(pieno)) << "not said in the window" << coda();
  EXPECT_TRUE(notaHa(scritto.substr(0, 20))) << coda();
  ASSERT_TRUE(prova_harness::finoA([&] {
    const auto n = salvate();
    return !n.empty() && n.front().testo == quasi + scritto.substr(0, 20);
  })) << (salvate().empty() ? 0 : salvate().front().testo.size()) << " bytes saved" << coda();
  // Opened again: to be edited, as it was typed.
  ASSERT_NO_FATAL_FAILURE(riapriNote());
  ASSERT_TRUE(attendiChe("label 'Riga 1 di un documento lungo")) << coda();
  EXPECT_FALSE(mostra("label \"Questa nota è di")) << "the note opened read-only" << coda();
  ASSERT_NO_FATAL_FAILURE(cliccaNellaNota());
  tasto("ctrl+End");
  tasto("BackSpace");
  ASSERT_TRUE(app_->tasto({"type", "--delay", "10", "!"}));
  EXPECT_TRUE(prova_harness::finoA([&] {
    const auto n = salvate();
    return !n.empty() && n.front().testo == quasi + scritto.substr(0, 19) + "!";
  })) << coda();
}

// A note kept from before the bound, longer, with a real window manager: the
// words wrap above the editor, beside their buttons, and a real click on each
// answers: «Copia la nota» puts it whole on the clipboard as an ordinary copy
// of the user's (none of a dictation's marks, which a clipboard manager honours
// by dropping it), «Dividi in 2 note» makes it notes the editor edits, none of
// it lost, and the next start opens them to be edited.
TEST_F(TastieraApp, ANoteKeptPastTheBoundIsSaidAboveTheEditorAndItsButtonsAnswerARealClick) {
  prova_gestore::Gestore gestore(app_->radice().string() + "/openbox");
  ASSERT_TRUE(gestore.pronto()) << "openbox non è partito";
  // Lines of 80 characters, as a document copied whole.
  std::string lunga;
  for (int i = 1; lunga.size() < 66000; ++i) {
    auto riga = "Riga " + std::to_string(i) + " di una nota lunga, scritta prima del limite.";
    riga.resize(79, '.');
    lunga += riga + "\n";
  }
  lunga.resize(66003);
  ASSERT_NO_FATAL_FAILURE(conNote({lunga, "Piccola"}));
  ASSERT_NO_FATAL_FAILURE(avviaEAssesta());
  ASSERT_NO_FATAL_FAILURE(apriNote());
  const std::string parole = "label \"Questa nota è di 65 KB";
  // The three in one look at the window: it may still be coming up.
  std::optional<std::array<int, 4>> testo, copia, note;
  ASSERT_TRUE(prova_harness::finoA([&] {
    testo = dove(parole);
    copia = dove("push button 'Copia la nota'");
    note = dove("frame 'Scratchpad'");
    return testo && copia && note;
  })) << coda() << app_->controlli();
  // Wrapped within the window, beside its buttons.
  EXPECT_LE((*testo)[0] + (*testo)[2], (*copia)[0]) << coda();
  EXPECT_LE((*copia)[0] + (*copia)[2], (*note)[0] + (*note)[2]) << coda();
  EXPECT_GT((*testo)[3], 20) << "one line, cut at the window's edge" << coda();

  // Another copy on the clipboard first: the click's is the note's.
  ASSERT_NO_FATAL_FAILURE(copiaAltrove("Copiato altrove"));
  ASSERT_NO_FATAL_FAILURE(clicca("push button 'Copia la nota'"));
  EXPECT_TRUE(prova_harness::finoA([&] { return appunti() == lunga; }, 20s))
      << appunti().size() << " bytes on the clipboard" << coda();
  const auto tipi = appunti("TARGETS");
  for (const char* marca : {"x-kde-passwordManagerHint", "org.nspasteboard.ConcealedType",
                            "org.nspasteboard.TransientType", "org.nspasteboard.AutoGeneratedType"})
    EXPECT_EQ(tipi.find(marca), std::string::npos) << marca << " on the user's own copy:\n" << tipi;

  ASSERT_NO_FATAL_FAILURE(clicca("push button 'Dividi in 2 note'"));
  ASSERT_TRUE(prova_harness::finoA([&] { return salvate().size() == 3; })) << coda();
  const auto n = salvate();
  EXPECT_TRUE(n[0].testo + n[1].testo == lunga) << n[0].testo.size() << " + " << n[1].testo.size();
  EXPECT_EQ(n[2].testo, "Piccola");
  EXPECT_TRUE(prova_harness::finoA([&] { return !mostra(parole); })) << coda();
  EXPECT_EQ(app_->quante("Binding loop detected"), 0u) << coda();
  // The next start opens the notes to be edited.
  ASSERT_EQ(app_->ferma(kRete), 0) << coda();
  ASSERT_NO_FATAL_FAILURE(avvia());
  ASSERT_NO_FATAL_FAILURE(apriNote());
  ASSERT_TRUE(attendiChe("label 'Riga 1 di una nota lunga")) << coda();
  EXPECT_FALSE(mostra("label \"Questa nota è di")) << "a note opened read-only" << coda();
}

// Notes kept past the bound, of the shapes whose split once lost text (a run
// of line breaks longer than a note, line breaks at its end, the bound between
// a letter and its accent): a real click on «Dividi in N note» makes as many
// notes, which join to the note byte for byte and part no character; killed
// right after that write, the application starts on them all, to be edited,
// and the file still holds them after its quit.
TEST_F(TastieraApp, ASplitByARealClickKeepsEveryByteOfTheNoteThroughAKill) {
  const struct {
    const char* cosa;
    std::string testo;
    int parti;
  } casi[] = {
      {"a run of line breaks longer than a note",
       riga(40000) + std::string(100000, '\n') + "Una riga dopo gli a capo\n" + riga(40000), 3},
      {"line breaks at its end", riga(65530) + std::string(100, '\n'), 2},
      {"a combining accent across the bound", riga(65535) + "e\u0301 e poi altro.", 2},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.cosa);
    TearDown();
    SetUp();
    const auto tutta = [&](const char* quando) {
      const auto n = salvate();
      ASSERT_EQ(n.size(), static_cast<std::size_t>(c.parti) + 1) << quando << coda();
      std::string insieme;
      for (std::size_t i = 0; i + 1 < n.size(); ++i) {
        EXPECT_LE(n[i].testo.size(), std::size_t{64} << 10) << quando << ", piece " << i;
        EXPECT_TRUE(fondamenta::testo::eConfine(c.testo, insieme.size())) << quando << ": a character parted at " << i;
        insieme += n[i].testo;
      }
      EXPECT_TRUE(insieme == c.testo) << quando << ": " << insieme.size() << " bytes of " << c.testo.size();
      EXPECT_EQ(n.back().testo, "Piccola") << quando;
    };
    ASSERT_NO_FATAL_FAILURE(conNote({c.testo, "Piccola"}));
    ASSERT_NO_FATAL_FAILURE(avvia());
    ASSERT_NO_FATAL_FAILURE(apriNote());
    ASSERT_NO_FATAL_FAILURE(clicca("push button 'Dividi in " + std::to_string(c.parti) + " note'"));
    // Killed as soon as the file took the click: nothing of a quit's writes.
    ASSERT_TRUE(prova_harness::finoA([&] {
      const auto n = salvate();
      return !n.empty() && std::none_of(n.begin(), n.end(), [&](const auto& x) { return x.testo == c.testo; });
    })) << "the split was not written" << coda();
    app_->processo()->segnale(SIGKILL);
    ASSERT_EQ(app_->processo()->fine(10s), 128 + SIGKILL) << "l'app non è morta entro 10 s dal SIGKILL";
    ASSERT_NO_FATAL_FAILURE(tutta("after the kill"));
    const auto primo = salvate().front().titolo();
    ASSERT_NO_FATAL_FAILURE(avvia());
    ASSERT_NO_FATAL_FAILURE(apriNote());
    EXPECT_TRUE(attendiChe("Piccola") && attendiChe(primo)) << primo << coda();
    EXPECT_FALSE(mostra("label \"Questa nota è di")) << "a note opened read-only" << coda();
    ASSERT_EQ(app_->ferma(kRete), 0) << coda();
    ASSERT_NO_FATAL_FAILURE(tutta("after the next start"));
  }
}

}  // namespace
