// The meeting page of a one-hour meeting (900 transcript lines, a report, the
// hour's compressed audio): from creating the page to its first frame, the
// transcript tab to its first frame, and a seek in the audio until the player
// stands at the new place. Run under the desktop harness for xcb and sound, else offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/RiunionePagina/LettoreRiunione.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"

namespace {

namespace fs = std::filesystem;

// Built at the first call and shared by the benchmarks of the page and the player. The application
// is never deleted, so it lasts until the process ends.
QApplication& appRiunione() {
  static QApplication* a = [] {
    // Must come before the QApplication is constructed, which is when Qt picks its platform. A
    // value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    // QApplication keeps referring to argc and argv, so they must live as long as it does; hence
    // static.
    static int argc = 1;
    static char nome[] = "bench_pagina_riunione";
    static char* argv[] = {nome, nullptr};
    auto* q = new QApplication(argc, argv);
    velanto::registraModuloQml();
    // Static because its address stays installed as the main executor after this lambda returns.
    static velanto::EsecutoreQt principale;
    fondamenta::installaPrincipale(&principale);
    return q;
  }();
  return *a;
}

// True only for a normal exit with code 0 within five minutes (300000 ms); a program that cannot
// be started gives false too.
bool eseguiRiunione(const QString& programma, const QStringList& argomenti) {
  QProcess p;
  p.start(programma, argomenti);
  return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Ora {
  fs::path dir;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio;
  std::shared_ptr<nucleo::RiunioniApp> riunioni;
  fondamenta::Uuid id = fondamenta::Uuid::casuale();
  // True once the meeting is stored, its audio encoded and its entry listed; a failure in any of
  // these leaves it false, which the opening and seek benchmarks report.
  bool pronta = false;
};

// One archive with a meeting of an hour, made once per run in a temporary folder.
Ora& oraDiRiunione() {
  static Ora o = [] {
    Ora x;
    // A writable array, since mkdtemp replaces the X characters in place.
    char modello[] = "/tmp/velanto-bench-riunione-XXXXXX";
    x.dir = mkdtemp(modello);
    x.archivio = nucleo::ArchivioRiunioni::apri(x.dir / "riunioni");
    nucleo::RiunioniApp::Servizi s;
    s.archivio = x.archivio;
    s.regolazioni = [] { return nucleo::RiunioniApp::Regolazioni{}; };
    x.riunioni = nucleo::RiunioniApp::crea(std::move(s));
    x.riunioni->preparaTrascrittore(nullptr);
    // Set before any page is created: the QML of FinestraRiunione passes only the meeting's id.
    velanto::ServiziPaginaRiunione::attuali() = {x.riunioni};
    cervello::Riunione r;
    r.id = x.id;
    r.titolo = "Riunione di un'ora";
    r.inizio = std::chrono::system_clock::now();
    r.durata = 3600;
    r.stato = cervello::Riunione::Stato::pronta;
    // One line every 4 s, each 3.5 s long: the last, i = 899, runs from 3596 to 3599.5 and so
    // stays inside the 3600 s. Every third line is on the `altri` channel, 300 of the 900.
    for (int i = 0; i < 900; ++i) {
      cervello::SegmentoRiunione g;
      g.canale = i % 3 == 0 ? cervello::Canale::altri : cervello::Canale::io;
      g.da = i * 4.0;
      g.a = g.da + 3.5;
      g.testo = "Frase numero " + std::to_string(i) + ": parliamo del bilancio, dei costi e delle prossime scadenze.";
      r.segmenti.push_back(g);
    }
    cervello::Rapporto rap;
    rap.id = fondamenta::Uuid::casuale();
    rap.nomeModello = "Riunione";
    for (int i = 0; i < 40; ++i) rap.testo += "## Punto " + std::to_string(i) + "\n\n- Deciso il passo " + std::to_string(i) + "\n\n";
    r.rapporti = std::vector<cervello::Rapporto>{rap};
    auto m = fondamenta::avvia(fondamenta::principale(), [&x, r]() -> fondamenta::Compito<void> { co_await x.archivio->crea(r); });
    // The creation runs on the main executor, which is this thread's, so the event loop has to
    // turn while waiting; blocking here would keep it from finishing.
    const bool creata = QTest::qWaitFor([&] { return m.finito(); }, 10000);
    const auto wav = QString::fromStdString((x.dir / "ora.wav").string());
    const auto parlato = QString::fromStdString((x.dir / "parlato.wav").string());
    // Each step reads the file the one before it wrote, and the chain stops at the first failure.
    // sox plays the spoken phrase 1801 times and cuts at 3600 s, so a phrase of two seconds or
    // more fills the hour. ffmpeg writes straight to the path where the archive looks for this
    // meeting's audio.
    x.pronta = creata && eseguiRiunione("espeak-ng", {"-v", "it", "-w", parlato, "Frase di prova per il lettore."}) &&
               eseguiRiunione("sox", {parlato, "-r", "16000", "-c", "1", wav, "repeat", "1800", "trim", "0", "3600"}) &&
               eseguiRiunione("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "48k",
                                         QString::fromStdString(x.archivio->fileAudio(x.id).string())});
    // Only the compressed audio is needed from here on; an hour of 16 kHz mono at 16 bits is about
    // 115 MB.
    fs::remove(wav.toStdString());
    fs::remove(parlato.toStdString());
    // The list may take the new meeting in later than the archive does, so the wait goes on until
    // its id appears there.
    x.pronta = x.pronta && QTest::qWaitFor([&] {
      for (const auto& e : x.riunioni->elenco())
        if (e.id == x.id) return true;
      return false;
    }, 10000);
    return x;
  }();
  return o;
}

struct FinestraRiunione {
  // Declared before the window, so the window and its QML objects are destroyed while their engine
  // still exists.
  QQmlEngine motore;
  std::unique_ptr<QQuickWindow> w;
  explicit FinestraRiunione(const fondamenta::Uuid& id) {
    velanto::preparaMotore(motore);
    QQmlComponent c(&motore);
    // The QML is given as text; the URL only serves as its base address and its name in error
    // messages, and no such file is needed. `visible: true` shows the window as soon as it is
    // created.
    c.setData(QByteArray("import QtQuick\nimport QtQuick.Controls\nimport Velanto\n"
                         "ApplicationWindow { width: 900; height: 720; visible: true\n"
                         "  PaginaRiunione { objectName: \"pagina\"; anchors.fill: parent; idRiunione: \"") +
                  QByteArray::fromStdString(id.testo()) + "\" } }",
              QUrl::fromLocalFile(QDir::temp().filePath("bench-pagina-riunione.qml")));
    if (!c.isReady()) qWarning("%s", qPrintable(c.errorString()));
    // A component that failed to load creates nothing, which leaves `w` null; callers check it
    // before waiting for a frame.
    w.reset(qobject_cast<QQuickWindow*>(c.create()));
  }
  QQuickItem* pagina() const { return w ? w->findChild<QQuickItem*>("pagina") : nullptr; }
  // An item of the visual tree by name (a list's rows are not the window's children).
  static QQuickItem* cerca(QQuickItem* i, const QString& nome) {
    if (i->objectName() == nome) return i;
    for (auto* c : i->childItems())
      if (auto* t = cerca(c, nome)) return t;
    return nullptr;
  }
  // Waits up to ten seconds for a frame that was swapped while `pronto` held. The condition is
  // tested at each swap, so something that exists but has not yet been through a frame does not
  // end the wait.
  bool attendiFrame(const std::function<bool()>& pronto) {
    bool fatto = false;
    auto c = QObject::connect(w.get(), &QQuickWindow::frameSwapped, [&] { fatto = fatto || pronto(); });
    // Asks for a frame even if nothing in the scene changed; a still page might otherwise never
    // swap one and the wait would run out.
    w->requestUpdate();
    const bool ok = QTest::qWaitFor([&] { return fatto; }, 10'000);
    // The connected lambda refers to this call's locals, so it must not outlive the call.
    QObject::disconnect(c);
    return ok;
  }
};

// Page created, the window shown and its first frame with the report drawn.
void BM_AperturaPaginaOra(benchmark::State& state) {
  appRiunione();
  auto& o = oraDiRiunione();
  if (!o.pronta) state.SkipWithError("riunione di prova non pronta (archivio o audio)");
  FinestraRiunione calda(o.id);  // the engine and the module's types loaded once
  for (auto _ : state) {
    QElapsedTimer t;
    // Started before the constructor, so each sample includes a new engine, the loading of the QML
    // and the creation of the window. Destroying them falls after the time is taken.
    t.start();
    FinestraRiunione f(o.id);
    if (!f.w || !f.attendiFrame([&] { return f.pagina() != nullptr; })) state.SkipWithError("la pagina non si è disegnata");
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_AperturaPaginaOra)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The transcript tab of the hour chosen on an open page, to its first frame.
void BM_SchedaTrascrizioneOra(benchmark::State& state) {
  appRiunione();
  auto& o = oraDiRiunione();
  FinestraRiunione f(o.id);
  if (!f.w || !f.attendiFrame([] { return true; })) state.SkipWithError("la pagina non si è disegnata");
  for (auto _ : state) {
    // Back to the first tab, with a frame drawn, before the clock starts: setting the property to
    // the value it already has would change nothing, and from the second round on there would be
    // nothing to measure.
    f.pagina()->setProperty("scheda", 0);
    f.attendiFrame([] { return true; });
    QElapsedTimer t;
    t.start();
    f.pagina()->setProperty("scheda", f.pagina()->property("schedaTrascrizione"));
    // The list creates its rows as items of the visual tree, so finding the first row at a swap
    // shows that the transcript is there, not merely that the tab changed.
    if (!f.attendiFrame([&] { return FinestraRiunione::cerca(f.w->contentItem(), "riga.0") != nullptr; }))
      state.SkipWithError("la trascrizione non si è disegnata");
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_SchedaTrascrizioneOra)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A jump to a random place of the hour, from pause to playing there: until the
// platform player reports a position past the new place.
void BM_SaltoNellAudioOra(benchmark::State& state) {
  appRiunione();
  auto& o = oraDiRiunione();
  if (!o.pronta) state.SkipWithError("riunione di prova non pronta (archivio o audio)");
  velanto::LettoreRiunione l;
  l.carica(QUrl::fromLocalFile(QString::fromStdString(o.archivio->fileAudio(o.id).string())));
  // The length is known only once the media has been opened. It must exceed 3500 s because the
  // jumps below go up to 3499.
  if (!QTest::qWaitFor([&] { return l.durata() > 3500; }, 20'000)) state.SkipWithError("l'audio non si apre");
  std::uint32_t seme = 7;
  for (auto _ : state) {
    // A generator with a fixed seed, so every run visits the same places in the same order; the
    // unsigned product wraps at 32 bits. From 7 the first value is 1025555898, whose remainder by
    // 3500 makes the first jump go to second 3398.
    seme = seme * 1664525u + 1013904223u;
    const double dove = static_cast<double>(seme % 3500);
    QElapsedTimer t;
    t.start();
    l.riproduci(dove);
    // The upper limit rejects a position left over from the previous place: after 3398, a jump to
    // 100 is not met by the old 3398 but only by something between 100 and 105. The strict lower
    // limit asks that playback has moved on from the target.
    if (!QTest::qWaitFor([&] { return l.posizioneReale() > dove && l.posizioneReale() < dove + 5; }, 10'000))
      state.SkipWithError("il salto non arriva");
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    // Outside the time taken; it lets the next jump start from pause like this one.
    l.pausa();
  }
}
BENCHMARK(BM_SaltoNellAudioOra)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
