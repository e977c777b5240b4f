// Every pop-up list of the real application's windows on the harness's desktop,
// with its windows on the accessibility bus as a user's session has them: each
// list opened with a real click and closed as a user closes it (Esc, Return, a
// click on another entry), then the change that makes its window, tab, page or
// row again (the app's state changing, a tab or a page left, a popover or a
// dialog closed, "Fatto"). The application stays up through each, and quits in
// order at the end. A list whose rows had been made went with its box and took
// the application with it (SIGSEGV, Qt Quick 6.4 under X only).
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <regex>

#include "Harness.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "Velanto/RiunioneProva.hpp"

namespace {

using namespace prova_app;

// One step on the way: press the first control of that name, the last one (the
// newest window's), scroll down over it (a box below the fold), or a key.
struct Passo {
  enum Modo { primo, ultimo, scorri, tasto } modo;
  std::string nome;
};
using enum Passo::Modo;

// A pop-up list: the steps to its box, the box (named by its entry), a row the
// open list shows, how the user closes it (Esc, Return, a click on another
// entry), and the change that makes the box again.
struct Lista {
  std::vector<Passo> via;
  Passo apri;
  std::string riga;
  Passo chiudi;
  std::vector<Passo> dopo;
};
const Passo esc{tasto, "Escape"}, invio{tasto, "Return"};

struct Finestra {
  const char* nome;
  bool primoAvvio = false;  // a first start, with the welcome window
  bool conRiunione = false;
  std::vector<Passo> apri;
  std::vector<Lista> liste;
  std::vector<Passo> fine;  // what ends the window itself
};
void PrintTo(const Finestra& f, std::ostream* o) { *o << f.nome; }

std::vector<Finestra> finestre() {
  // A tab of the settings is made each time it is shown.
  const std::vector<Passo> altraScheda{{ultimo, "Formattazione"}, {ultimo, "Generale"}};
  const std::vector<Passo> formattazione{{ultimo, "Formattazione"}, {scorri, "Usa l'AI di Velanto"}};
  // The meetings' settings form is made each time its popover opens, and goes when it closes.
  const std::vector<Passo> popover{{primo, "Impostazioni del Rorurorad"}};
  const std::vector<Passo> popoverInFondo{{primo, "Impostazioni del Rorurorad"},
                                          {scorri, "Proponi la traduzione nelle call internazionali"}};
  return {
      // The rows of the first-launch steps follow the app's state, which the
      // microphone chosen last changes; "Fatto" closes the window.
      {"primoavvio",
       true,
       false,
       {},
       {{{}, {primo, "Automatico*"}, "Unix FIFO source*", esc, {}},
        {{}, {primo, "Automatico*"}, "Unix FIFO source*", invio, {}},
        {{}, {primo, "Automatico*"}, "Unix FIFO source*", {primo, "Unix FIFO source*"}, {}}},
       {{primo, "Fatto"}}},
      // The language's list then the tabs the tester went through first.
      {"impostazioni",
       false,
       false,
       {{primo, "Impostazioni"}},
       {{{},
         {primo, "English*"},
         "Italiano*",
         esc,
         {{ultimo, "Formattazione"}, {ultimo, "Glossario"}, {ultimo, "Generale"}}},
        {{}, {primo, "Ctrl destro da solo"}, "Alt Gr da solo", invio, altraScheda},
        {{{scorri, "Tasto della dettatura"}},
         {ultimo, "Automatico*"},
         "Unix FIFO source*",
         {primo, "Unix FIFO source*"},
         altraScheda},
        {{}, {primo, "P"}, "Ctrl", esc, altraScheda},
        {{}, {primo, "⇧ Maiuscole"}, "Alt", {primo, "Alt"}, altraScheda},
        {formattazione, {primo, "Più veloce"}, "Più curato", invio, {{ultimo, "Generale"}}},
        {formattazione, {primo, "La mia chiave AI"}, "Claude Code*", esc, {{ultimo, "Generale"}}}},
       {}},
      // A page of the main window is made each time it is shown; the editor's dialog stays.
      {"transforms",
       false,
       false,
       {{primo, "Transforms"}},
       {{{}, {primo, "Nessuna"}, "Prompt Engineer", esc, {{primo, "Home"}, {primo, "Transforms"}}},
        {{{primo, "Crea la tua"}},
         {primo, "Ctrl+Alt+3"},
         "Ctrl+Alt+4",
         {primo, "Ctrl+Alt+4"},
         {{primo, "Annulla"}, {primo, "Home"}, {primo, "Transforms"}}}},
       {}},
      {"riunioni",
       false,
       false,
       {{primo, "Rorurorad"}},
       {{popover, {primo, "2 ore"}, "1 ora", esc, {esc}},
        {popover, {primo, "Quella dell'interfaccia"}, "Italiano", invio, {esc}},
        {popoverInFondo, {primo, "Inglese"}, "Nessuna", {primo, "Nessuna"}, {esc}},
        {popoverInFondo, {primo, "Automatico"}, "Automatico", esc, {esc}}},
       {}},
      // A meeting's page is made each time it is shown, its transcript each time
      // its tab is. (The list of a new report's language is in a dialog that
      // opens only with a formatter, which the harness has none of.)
      {"riunione",
       false,
       true,
       {{primo, "Rorurorad"}},
       {{{{primo, "Trascrizione"}}, {primo, "Nessuna"}, "Inglese", {primo, "Inglese"}, {{primo, "Report"}}},
        {{{primo, "Trascrizione"}}, {primo, "Inglese"}, "Nessuna", invio, {{primo, "Home"}, {primo, "Rorurorad"}}}},
       {}},
  };
}

// A finished meeting with two lines and an English column of translation, in
// the archive under `dati`.
void conRiunione(const fs::path& dati) {
  auto r = prova_riunione::finita(20, {{cervello::Canale::io, 0.5, 3, "Il fatturato cresce."},
                                       {cervello::Canale::io, 4, 7, "Il budget è approvato."}});
  r.traduzione = cervello::ImpostazioniTraduzione{{"en"}, "it", false, false};
  prova_riunione::archivia(dati, r);
}

// A shown control of the list's rows (a pop-up list's or a menu's) named
// `nome`, in tocca.py's list of controls ("*" ends a prefix).
bool rigaMostrata(const std::string& elenco, const std::string& nome) {
  static const std::regex riga(R"(^(list item|menu item) (['"])(.*)\2 \((-?\d+), (-?\d+), (\d+), (\d+)\)$)");
  std::istringstream in(elenco);
  std::smatch m;
  const bool prefisso = nome.ends_with("*");
  const auto cercato = prefisso ? nome.substr(0, nome.size() - 1) : nome;
  for (std::string l; std::getline(in, l);)
    if (std::regex_match(l, m, riga) && std::stoi(m[6]) > 0 && std::stoi(m[7]) > 0 &&
        (prefisso ? m[3].str().starts_with(cercato) : m[3] == cercato))
      return true;
  return false;
}

struct ScelteDesktop : ::testing::TestWithParam<Finestra> {
  std::unique_ptr<AppVera> app;

  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    app = std::make_unique<AppVera>(VELANTO_PROGRAMMA, VELANTO_CACHE);
    ASSERT_FALSE(app->radice().empty());
  }

  bool finita() const { return app->processo()->uscito(); }
  // Within a limit that leaves room for two processors under the sanitizers, or
  // until the app has gone.
  bool finche(const std::function<bool()>& condizione) {
    return finoA([&] { return condizione() || finita(); }, 30s) && !finita();
  }
  void esegui(const std::vector<Passo>& passi) {
    for (const auto& p : passi) {
      const bool fatto = p.modo == tasto ? app->tasto({"key", p.nome}) : finche([&] {
        return p.modo == scorri ? app->scorri(p.nome, 0ms) : app->tocca(p.nome, 0ms, p.modo == ultimo);
      });
      ASSERT_TRUE(fatto) << "«" << p.nome << "»" << app->coda() << app->controlli();
    }
  }
};

TEST_P(ScelteDesktop, EveryListOpenedAndClosedGoesWithItsWindowAndTheAppStays) {
  const auto& f = GetParam();
  // Past the first start the language is the one set here, whatever the speech service offers.
  if (!f.primoAvvio)
    std::ofstream(app->radice() / "config/Velanto/impostazioni.json")
        << R"({"primoAvvioFatto":true,"linguaDettatura":"en"})";
  if (f.conRiunione) ASSERT_NO_FATAL_FAILURE(conRiunione(app->radice() / "data"));
  ASSERT_TRUE(app->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << app->coda();
  ASSERT_NO_FATAL_FAILURE(esegui(f.apri));
  for (std::size_t i = 0; i < f.liste.size(); ++i) {
    const auto& l = f.liste[i];
    SCOPED_TRACE("list " + std::to_string(i) + ": «" + l.apri.nome + "»");
    ASSERT_NO_FATAL_FAILURE(esegui(l.via));
    ASSERT_NO_FATAL_FAILURE(esegui({l.apri}));
    ASSERT_TRUE(finche([&] { return rigaMostrata(app->controlli(), l.riga); }))
        << "the list shows no «" << l.riga << "»" << app->coda() << app->controlli();
    ASSERT_NO_FATAL_FAILURE(esegui({l.chiudi}));
    ASSERT_TRUE(finche([&] { return !rigaMostrata(app->controlli(), l.riga); }))
        << "the list stays open" << app->coda() << app->controlli();
    ASSERT_NO_FATAL_FAILURE(esegui(l.dopo));
    // Answered on the app's main thread: what the change left to delete later has gone.
    app->controlli();
    ASSERT_FALSE(finita()) << app->coda();
  }
  ASSERT_NO_FATAL_FAILURE(esegui(f.fine));
  app->controlli();
  ASSERT_FALSE(finita()) << app->coda();
  // Its windows go at the quit too.
  EXPECT_EQ(app->ferma(), 0) << app->coda();
  EXPECT_GT(app->quante("app: chiusa in ordine"), 0u) << app->coda();
}

INSTANTIATE_TEST_SUITE_P(Finestre, ScelteDesktop, ::testing::ValuesIn(finestre()),
                         [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
