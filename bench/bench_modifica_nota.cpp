// Each edit of a quick note through the real application binary, at the sizes
// a user makes: the note's window opened on a note of that size (the newest of
// two), its text selected whole and deleted, that undone, redone and undone
// again, a key typed at its end (in the place of its last character: at the
// bound the note takes no more), a paste of as much again, its undo and its redo;
// and a paste into the snippets page's text field. Measured for each: the
// longest the application's main window took to answer a window manager's ping
// sent one after the other while the edit went in and was saved (the main
// thread's longest hold; every window of the application shares it), -1 when
// the edit did not come to its end (a paste refused). A note beyond what the
// editor edits is shown only to be read ("soloLettura"): its opening is
// measured, and the paste of as much again into a new note. VELANTO_BANCO_PROGRAMMA measures another binary (an earlier build, for
// a before and after). Inside the harness:
//   tests/ambiente-desktop.sh build/release/bench/bench_modifica_nota
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "Nucleo/Taccuino/Taccuino.hpp"
#include "PingFinestra.hpp"
#include "CampiDaBanco.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/Dettatura/AppVera.hpp"

namespace {

using namespace prova_app;
namespace fs = std::filesystem;

using banco_campi::testo;
bool nelHarness(benchmark::State& state) { return banco_campi::nelHarness(state, "bench_modifica_nota"); }

std::uintmax_t dimensione(const fs::path& f) {
  std::error_code e;
  const auto n = fs::file_size(f, e);
  return e ? 0 : n;
}

// The application started on these notes, past its first start, its pages
// settled once the speech service has started (or not); its main window's id.
struct AppConNote {
  AppVera a;
  std::string hub;
  std::unique_ptr<Figlio> proprietario;

  explicit AppConNote(const std::vector<nucleo::NotaRapida>& note)
      : a(std::getenv("VELANTO_BANCO_PROGRAMMA") ? std::getenv("VELANTO_BANCO_PROGRAMMA") : VELANTO_PROGRAMMA,
          VELANTO_CACHE) {
    if (!note.empty()) {
      fs::create_directories(a.radice() / "data/Velanto");
      std::ofstream(file(), std::ios::binary) << nucleo::Taccuino::codifica(note);
    }
  }
  fs::path file() const { return a.radice() / "data/Velanto/scratchpad.json"; }
  std::string avvia() {
    if (auto e = banco_campi::avviaEAssesta(a); !e.empty()) return e;
    for (const auto& id : prova_comando::finestre("Velanto"))
      if (prova_comando::esegui({"xdotool", "getwindowgeometry", id}).value_or("").find("980x680") != std::string::npos)
        hub = id;
    if (hub.empty()) return "nessuna finestra principale" + a.coda();
    // What the start left to do settles first.
    std::this_thread::sleep_for(3s);
    return {};
  }
  bool tasto(const std::string& t) { return a.tasto({"key", "--clearmodifiers", t}); }
  // Another program owns the clipboard with `t`.
  bool copia(const std::string& t) {
    proprietario.reset();
    proprietario = banco_campi::proprietario(a, t);
    return proprietario != nullptr;
  }
  // The longest wait for the main window's answer from `fai` until `fatto`
  // holds, and a moment after (the window's work once the note is saved); -1
  // when `fatto` did not come within `limite`.
  double attesa(const std::function<bool()>& fai, const std::function<bool()>& fatto,
                std::chrono::milliseconds limite = 120s) {
    PingFinestra ping(static_cast<xcb_window_t>(std::stoul(hub)));
    ping.avvia();
    const bool fatta = fai() && finoA(fatto, limite, 10ms);
    std::this_thread::sleep_for(1500ms);
    ping.ferma();
    return fatta ? ping.peggioreMs() : -1;
  }
};

void BM_ModificaNota(benchmark::State& state) {
  if (!nelHarness(state)) return;
  const auto kb = static_cast<std::size_t>(state.range(0));
  const bool unaRiga = state.range(1) != 0;
  const auto t = testo(kb * 1024, unaRiga);
  for (auto _ : state) {
    const auto ieri = std::chrono::system_clock::now() - std::chrono::hours(24);
    AppConNote app({{fondamenta::Uuid::casuale(), "Altra nota", ieri, ieri},
                    {fondamenta::Uuid::casuale(), t, ieri + std::chrono::hours(1), ieri + std::chrono::hours(1)}});
    if (auto e = app.avvia(); !e.empty()) return state.SkipWithError(e.c_str());
    const auto inizio = Orologio::now();
    const auto f = app.file();
    const auto intera = dimensione(f);
    // Saved: the note's text in the file, or no longer.
    const auto con = [&] { return dimensione(f) >= intera; };
    const auto senza = [&] { return dimensione(f) < intera / 2; };
    state.counters["apri_ms"] = app.attesa([&] { return app.tasto("ctrl+alt+n"); },
                                           [] { return !prova_comando::finestre("Scratchpad").empty(); });
    const auto note = prova_comando::finestre("Scratchpad");
    if (note.empty() || !prova_comando::esegui({"xdotool", "windowfocus", "--sync", note.front()}))
      return state.SkipWithError(("le note non prendono la tastiera" + app.a.coda()).c_str());
    // A note beyond what the editor edits is only read: the paste of as much
    // again goes to a new note.
    if (std::this_thread::sleep_for(1s); app.a.controlli().find("Questa nota è di") != std::string::npos) {
      state.counters["soloLettura"] = 1;
      if (!app.a.tocca("Nuova nota") || !app.copia(t)) return state.SkipWithError("nessuna nota nuova");
      const auto rifiuti = app.a.quante("campo: non incollato");
      state.counters["incolla_ms"] =
          app.attesa([&] { return app.tasto("ctrl+v"); }, [&] {
            return dimensione(f) >= 2 * intera - 1024 || app.a.quante("campo: non incollato") > rifiuti;
          });
      state.counters["incollato"] = app.a.quante("campo: non incollato") == rifiuti;
      state.SetIterationTime(std::chrono::duration<double>(Orologio::now() - inizio).count());
      app.proprietario.reset();
      app.a.ferma();
      continue;
    }
    state.counters["cancellaTutto_ms"] =
        app.attesa([&] { return app.tasto("ctrl+a") && app.tasto("Delete"); }, senza);
    state.counters["annulla_ms"] = app.attesa([&] { return app.tasto("ctrl+z"); }, con);
    state.counters["ripeti_ms"] = app.attesa([&] { return app.tasto("ctrl+shift+z"); }, senza);
    // The same text pasted into the note now empty, its undo and its redo.
    if (!app.copia(t)) return state.SkipWithError("il proprietario degli appunti non parte");
    const auto rifiuti = app.a.quante("campo: non incollato");
    state.counters["incolla_ms"] = app.attesa([&] { return app.tasto("ctrl+v"); },
                                              [&] { return con() || app.a.quante("campo: non incollato") > rifiuti; });
    if (!con()) {
      state.counters["incolla_ms"] = -1;
    } else {
      state.counters["annullaIncolla_ms"] = app.attesa([&] { return app.tasto("ctrl+z"); }, senza);
      state.counters["ripetiIncolla_ms"] = app.attesa([&] { return app.tasto("ctrl+shift+z"); }, con);
    }
    // A key at the end of the note as it stands, there in the place of its last
    // character: at the bound the note takes no more.
    const auto prima = fs::last_write_time(f);
    state.counters["tasto_ms"] =
        app.attesa([&] { return app.tasto("ctrl+End") && app.tasto("shift+Left") && app.tasto("x"); },
                   [&] { return fs::last_write_time(f) != prima; }, 20s);
    state.SetIterationTime(std::chrono::duration<double>(Orologio::now() - inizio).count());
    app.proprietario.reset();
    app.a.ferma();
  }
  state.SetLabel(unaRiga ? "una riga" : "righe di 80");
}
BENCHMARK(BM_ModificaNota)
    ->ArgNames({"KB", "unaRiga"})
    ->Args({64, 0})
    ->Args({64, 1})
    ->Args({2048, 1})
    ->Args({10240, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The snippets page's text field: a paste of this size, until it is in (or said
// not to be) and the page has drawn it.
void BM_IncollaNelloSnippet(benchmark::State& state) {
  if (!nelHarness(state)) return;
  const auto t = testo(static_cast<std::size_t>(state.range(0)) * 1024, false);
  for (auto _ : state) {
    AppConNote app({});
    if (auto e = app.avvia(); !e.empty()) return state.SkipWithError(e.c_str());
    if (!app.a.tocca("Snippet")) return state.SkipWithError(("nessuna pagina degli snippet" + app.a.coda()).c_str());
    if (!app.copia(t)) return state.SkipWithError("il proprietario degli appunti non parte");
    // The page's second text field from the top, clicked at its centre.
    std::vector<std::pair<int, int>> centri;
    std::istringstream in(app.a.controlli());
    bool nellHub = false;
    for (std::string l; std::getline(in, l);) {
      int x, y, w, h;
      const bool misura =
          std::sscanf(l.c_str() + std::min(l.size(), l.rfind('(')), "(%d, %d, %d, %d)", &x, &y, &w, &h) == 4;
      if (l.rfind("frame ", 0) == 0) nellHub = misura && l.rfind("frame 'Velanto'", 0) == 0 && w == 980;
      if (nellHub && misura && l.rfind("text '", 0) == 0) centri.emplace_back(y + h / 2, x + w / 2);
    }
    std::sort(centri.begin(), centri.end());
    if (centri.size() < 2 || !prova_comando::esegui({"xdotool", "windowraise", app.hub}) ||
        !app.a.tasto({"mousemove", std::to_string(centri[1].second), std::to_string(centri[1].first), "click", "1"}))
      return state.SkipWithError(("il campo del testo non si trova" + app.a.controlli()).c_str());
    std::this_thread::sleep_for(1s);
    const auto riusciti = app.a.quante("campo: incollati"), rifiuti = app.a.quante("campo: non incollato");
    const auto inizio = Orologio::now();
    const double attesa = app.attesa([&] { return app.tasto("ctrl+v"); }, [&] {
      return app.a.quante("campo: incollati") > riusciti || app.a.quante("campo: non incollato") > rifiuti;
    });
    state.SetIterationTime(std::chrono::duration<double>(Orologio::now() - inizio).count());
    state.counters["attesa_peggiore_ms"] = attesa;
    state.counters["incollato"] = app.a.quante("campo: incollati") > riusciti;
    app.proprietario.reset();
    app.a.ferma();
  }
}
BENCHMARK(BM_IncollaNelloSnippet)
    ->ArgNames({"KB"})
    ->Arg(32)
    ->Arg(500)
    ->Arg(1024)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
