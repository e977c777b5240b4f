// A long paste into Velanto's own quick note, through the real application
// binary: another program owns the clipboard with a text of 64 KB (the most the
// note takes) or 10 MB in lines of about 80 characters (or one line of 64 KB),
// and Ctrl+V goes to the note's editor. Measured: the longest the note's window
// took to answer a window manager's ping sent one after the other (its thread's
// longest hold), the time from the key to the text in place (the application's
// own figure; none from a binary that does not log it) and to the note in its
// file or the paste refused, and the application's resident memory before and
// after. Each other edit of a note: bench_modifica_nota.
// Beside it, the same text in a bare Qt Quick TextArea (wrapping, the note's
// size and paddings, the software scene graph the application uses) in a
// process of its own: its insert, its first frame after, a frame later on (a
// caret's blink), its resident memory; with Qt's default font and with the
// note's (Inter, 15 px). VELANTO_BANCO_PROGRAMMA measures another binary (an
// earlier build, for a before and after). Inside the harness:
//   tests/ambiente-desktop.sh build/release/bench/bench_incolla_campi
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <regex>

#include "MemoriaProcesso.hpp"
#include "PingFinestra.hpp"
#include "CampiDaBanco.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/Dettatura/AppVera.hpp"

namespace {

using namespace prova_app;

constexpr std::size_t kMB = std::size_t{1} << 20;

using banco_campi::testo;
bool nelHarness(benchmark::State& state) { return banco_campi::nelHarness(state, "bench_incolla_campi"); }

double residenteMB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(f, l);)
    if (l.starts_with("VmRSS:")) return std::stod(l.substr(6)) / 1024.0;
  return 0;
}

// The bare TextArea, in a child process of its own: insert, first frame, a later
// frame (ms) and resident memory (MB), written to `scrivi`.
[[noreturn]] void textAreaNuda(int scrivi, const std::string& t, bool inter) {
  qputenv("QT_QUICK_BACKEND", "software");
  qputenv("QT_XCB_GL_INTEGRATION", "none");
  QQuickStyle::setStyle("Basic");
  int argc = 1;
  char nome[] = "textarea-nuda";
  char* argv[] = {nome, nullptr};
  QGuiApplication app(argc, argv);
  QQmlEngine motore;
  QQmlComponent c(&motore);
  c.setData(QByteArray("import QtQuick\nimport QtQuick.Controls\nWindow {\n width: 580; height: 560; visible: true\n"
                       " ScrollView { anchors.fill: parent\n  TextArea { objectName: \"area\"; wrapMode: TextEdit.Wrap;"
                       " padding: 20; font.pixelSize: 15; focus: true") +
                (inter ? " ; font.family: \"Inter\"" : "") + " } } }\n",
            QUrl());
  auto* w = qobject_cast<QQuickWindow*>(c.create());
  if (!w) _exit(2);
  auto* area = w->findChild<QQuickItem*>("area");
  const QString q = QString::fromStdString(t);
  double inserito = -1, primo = -1, dopo = -1;
  QElapsedTimer orologio;
  int fase = 0;
  QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] {
    if (fase == 1) {
      primo = static_cast<double>(orologio.nsecsElapsed()) / 1e6;
      fase = 2;
      // A frame later on, as the caret's blink asks for one.
      QTimer::singleShot(300, w, [&] {
        fase = 3;
        orologio.restart();
        w->update();
      });
    } else if (fase == 3) {
      dopo = static_cast<double>(orologio.nsecsElapsed()) / 1e6;
      fase = 4;
      QTimer::singleShot(2000, w, [&] { app.quit(); });
    }
  });
  QTimer::singleShot(1000, w, [&] {
    area->forceActiveFocus();
    orologio.start();
    QMetaObject::invokeMethod(area, "insert", Q_ARG(int, 0), Q_ARG(QString, q));
    inserito = static_cast<double>(orologio.nsecsElapsed()) / 1e6;
    fase = 1;
    w->update();
  });
  app.exec();
  const std::string r = std::to_string(inserito) + " " + std::to_string(primo) + " " + std::to_string(dopo) + " " +
                        std::to_string(residenteMB(getpid()));
  [[maybe_unused]] auto n = ::write(scrivi, r.data(), r.size());
  _exit(0);
}

void BM_TextAreaNuda(benchmark::State& state) {
  if (!nelHarness(state)) return;
  const auto t = testo(static_cast<std::size_t>(state.range(0)) * kMB, state.range(2) != 0);
  for (auto _ : state) {
    int p[2];
    if (::pipe(p) != 0) return state.SkipWithError("pipe");
    const pid_t figlio = ::fork();
    if (figlio == 0) {
      ::close(p[0]);
      textAreaNuda(p[1], t, state.range(1) != 0);
    }
    ::close(p[1]);
    // A text area that has not drawn the text in this long is said so, not awaited.
    constexpr auto kLimite = std::chrono::minutes(5);
    const auto fine = Orologio::now() + kLimite;
    std::string r;
    char buf[256];
    for (;;) {
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fine - Orologio::now()).count();
      pollfd attesa{p[0], POLLIN, 0};
      if (resta <= 0 || ::poll(&attesa, 1, static_cast<int>(resta)) <= 0) break;
      const ssize_t n = ::read(p[0], buf, sizeof buf);
      if (n <= 0) break;
      r.append(buf, static_cast<std::size_t>(n));
    }
    ::close(p[0]);
    ::kill(figlio, SIGKILL);
    int stato = 0;
    ::waitpid(figlio, &stato, 0);
    double inserito = -1, primo = -1, dopo = -1, rss = 0;
    if (std::sscanf(r.c_str(), "%lf %lf %lf %lf", &inserito, &primo, &dopo, &rss) != 4) {
      state.SetIterationTime(std::chrono::duration<double>(kLimite).count());
      state.SetLabel("il testo non è in posto dopo 5 minuti");
      continue;
    }
    state.SetIterationTime(primo / 1000);
    state.counters["inserito_ms"] = inserito;
    state.counters["in_posto_ms"] = primo;  // drawn: one hold of the window's thread
    state.counters["attesa_peggiore_ms"] = primo;
    state.counters["fotogramma_dopo_ms"] = dopo;
    state.counters["rss_MB"] = rss;
  }
  if (state.counters.contains("in_posto_ms"))
    state.SetLabel(std::string(state.range(1) ? "Inter 15 px" : "carattere di Qt") +
                   (state.range(2) ? ", una riga" : ", righe di 80"));
}
BENCHMARK(BM_TextAreaNuda)
    ->ArgNames({"MB", "inter", "unaRiga"})
    ->Args({2, 0, 0})
    ->Args({10, 0, 0})
    ->Args({2, 1, 0})
    ->Args({10, 1, 0})
    ->Args({32, 1, 0})
    ->Args({2, 1, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_IncollaNellaNota(benchmark::State& state) {
  if (!nelHarness(state)) return;
  const char* altro = std::getenv("VELANTO_BANCO_PROGRAMMA");
  const auto t = testo(static_cast<std::size_t>(state.range(0)) * 1024, state.range(1) != 0);
  for (auto _ : state) {
    AppVera a(altro ? altro : VELANTO_PROGRAMMA, VELANTO_CACHE);
    if (auto e = banco_campi::avviaEAssesta(a); !e.empty()) return state.SkipWithError(e.c_str());
    if (!a.tasto({"key", "--clearmodifiers", "ctrl+alt+n"}) ||
        !finoA([] { return !prova_comando::finestre("Scratchpad").empty(); }, 20s))
      return state.SkipWithError(("le note non si aprono" + a.coda()).c_str());
    const auto finestra = prova_comando::finestre("Scratchpad").front();
    if (!prova_comando::esegui({"xdotool", "windowfocus", "--sync", finestra}))
      return state.SkipWithError("le note non prendono la tastiera");
    const auto proprietario = banco_campi::proprietario(a, t);
    if (!proprietario) return state.SkipWithError("il proprietario degli appunti non parte");
    // What the last steps left settles first.
    std::this_thread::sleep_for(3s);
    state.counters["rss_prima_MB"] = residenteMB(a.processo()->pid());

    PingFinestra ping(static_cast<xcb_window_t>(std::stoul(finestra)));
    ping.avvia();
    const auto t0 = Orologio::now();
    const auto rifiuti = a.quante("campo: non incollato");
    if (!a.tasto({"key", "--clearmodifiers", "ctrl+v"})) return state.SkipWithError("ctrl+v");
    const auto nota = a.radice() / "data/Velanto/scratchpad.json";
    std::error_code e;
    if (!finoA(
            [&] {
              return (std::filesystem::file_size(nota, e) >= t.size() && !e) ||
                     a.quante("campo: non incollato") > rifiuti;
            },
            900s, 10ms))
      return state.SkipWithError(("la nota non è nel file" + a.coda()).c_str());
    state.counters["incollato"] = a.quante("campo: non incollato") == rifiuti;
    const double nelFile = std::chrono::duration<double>(Orologio::now() - t0).count();
    // The window's work after the save too.
    std::this_thread::sleep_for(2s);
    ping.ferma();
    state.SetIterationTime(nelFile);
    state.counters["attesa_peggiore_ms"] = ping.peggioreMs();
    state.counters["nel_file_ms"] = nelFile * 1000;
    static const std::regex riga(R"(campo: incollati (\d+) caratteri, (\d+) ms)");
    std::smatch m;
    const auto registro = a.registro();
    if (std::regex_search(registro, m, riga)) state.counters["in_posto_ms"] = std::stod(m[2].str());
    std::this_thread::sleep_for(3s);
    state.counters["rss_dopo_MB"] = residenteMB(a.processo()->pid());
    const auto byte = std::filesystem::file_size(nota, e);
    state.counters["file_MB"] = e ? 0 : static_cast<double>(byte) / static_cast<double>(kMB);
    a.ferma();
  }
  state.SetLabel(state.range(1) ? "una riga" : "righe di 80");
}
BENCHMARK(BM_IncollaNellaNota)
    ->ArgNames({"KB", "unaRiga"})
    ->Args({64, 0})
    ->Args({10240, 0})
    ->Args({64, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
