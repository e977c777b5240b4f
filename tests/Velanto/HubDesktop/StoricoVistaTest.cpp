// The history page and the dictation detail on the harness's desktop, over a
// real history store, a real trash and recording stand-ins for retry and paste.
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>

#include "Fondamenta/FileAtomico.hpp"
#include "Velanto/ComandoProva.hpp"

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/PaginaStorico.hpp"
#include "tests/Velanto/HubDesktop/PaginaProva.hpp"
#include "tests/Velanto/HubDesktop/StoricoFixture.hpp"

using namespace std::chrono;
using velanto::StatoApp;

namespace {

struct StoricoPagina : prova_hub::PaginaProva {
  std::shared_ptr<nucleo::StoricoSQLite> storico;
  std::shared_ptr<velanto::CestinoApp> cestino;
  std::unique_ptr<velanto::PaginaStorico> vista;
  std::vector<std::string> copiati, incollati, tenuti;
  std::optional<StatoApp::EsitoRiprova> esitoRiprova;
  bool occupata = false;
  std::function<void()> storicoCambiato;  // the app state's word that the store changed

  void SetUp() override {
    PaginaProva::SetUp();
    if (IsSkipped()) return;
    storico = std::make_shared<nucleo::StoricoSQLite>(dati);
    velanto::CestinoApp::Collaboratori cc;
    cc.dati = dati;
    cc.storico = [this] { return storico; };
    cestino = velanto::CestinoApp::crea(dati / "cestino", cc);
    velanto::CollaboratoriStorico c;
    c.storico = [this] { return storico; };
    c.offerta = [](const nucleo::VoceStorico& v) -> std::optional<StatoApp::OffertaRiprova> {
      if (v.modo == cervello::ModoDettatura::prompt) return std::nullopt;
      return StatoApp::OffertaRiprova{"Whisper", v.tempi.audio > 60};
    };
    c.riprova = [this](nucleo::VoceStorico v) -> fondamenta::Compito<StatoApp::EsitoRiprova> {
      if (esitoRiprova) co_return *esitoRiprova;
      v.finale = "Ciao, mondo!";
      v.grezzo = "ciao mondo";
      v.motoreTrascrizione = "whisper";
      co_return StatoApp::EsitoRiprova{StatoApp::CasoRiprova::fatta, v, ""};
    };
    c.tieni = [this](nucleo::VoceStorico v) -> fondamenta::Compito<bool> {
      tenuti.push_back(v.finale);
      storico->aggiorna(v);
      co_return true;
    };
    c.incolla = [this](nucleo::VoceStorico v) -> fondamenta::Compito<void> {
      incollati.push_back(v.finale);
      co_return;
    };
    c.cestina = [this](nucleo::VoceStorico v) -> fondamenta::Compito<void> {
      auto m = cestino->mettiDettatura(std::move(v));
      co_await std::move(m);
    };
    c.occupata = [this] { return occupata; };
    c.copia = [this](const std::string& t) { copiati.push_back(t); };
    c.osservaStorico = [this](std::function<void()> f) {
      storicoCambiato = std::move(f);
      return fondamenta::Sottoscrizione([this] { storicoCambiato = nullptr; });
    };
    vista = std::make_unique<velanto::PaginaStorico>(c);
  }
  void TearDown() override {
    PaginaProva::TearDown();
    vista.reset();
  }
  nucleo::VoceStorico dettatura(std::string finale, int minuto, cervello::ModoDettatura modo = {}) {
    nucleo::VoceStorico v;
    v.data = sys_days{year{2026} / 3 / 2} + 9h + minutes(minuto);
    v.app = "prova.velanto.editor";
    v.grezzo = "grezzo " + finale;
    v.finale = std::move(finale);
    v.motoreTrascrizione = "pocketsphinx";
    v.motoreFormattazione = "regole";
    v.modo = modo;
    v.tempi.audio = 12.34;
    v.tempi.trascrizione = 0.1234;
    v.tempi.contesto = 0.0025;
    v.tempi.totale = 1.2345;
    return v;
  }
};

}  // namespace

TEST_F(StoricoPagina, VuotoNienteDaMostrare) {
  apri("Hub/StoricoVista.qml", vista.get(), {900, 560});
  ASSERT_TRUE(aspetta([&] { return !vista->caricando(); }));
  EXPECT_EQ(testo("storico.vuoto"), "Ancora nessuna dettatura");
  EXPECT_TRUE(mostrato("storico.vuoto"));
  EXPECT_EQ(trova("storico.cerca")->property("placeholderText").toString(), "Cerca nel testo o nell'app");
  foto("storico-vuoto");
}

TEST_F(StoricoPagina, ListaDettaglioRiprovaTieniECancella) {
  auto a = dettatura("Prima riga\n\nseconda riga\nterza", 1);
  a.motoreTrascrizione = "apple-transcriber";
  a.ripieghi = {"regole: senza formattatore", "rete assente", "riprova: no"};
  a.note = {"una nota", "riprova con apple-transcriber al posto di mlx-whisper",
            "prompt dalla proposta (adatta, Fn): 50 caratteri"};
  storico->aggiungiSubito(a, std::vector<float>(16000, 0.1f));
  storico->aggiungiSubito(dettatura("Scrivi un prompt per un riassunto", 2, cervello::ModoDettatura::prompt),
                          std::nullopt);
  storico->aggiungiSubito(dettatura(std::string(51, 'x'), 3, cervello::ModoDettatura::punteggiatura), std::nullopt);
  // The application's name comes from its desktop entry, without ".app".
  const auto applicazioni =
      std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation).toStdString());
  std::filesystem::create_directories(applicazioni);
  fondamenta::FileAtomico::scrivi(applicazioni / "prova.velanto.editor.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Editor.app\nExec=true\n");
  apri("Hub/StoricoVista.qml", vista.get(), {1000, 760});
  ASSERT_TRUE(aspetta([&] { return vista->righe().conta() == 3; }));
  // The newest first, selected at once.
  EXPECT_EQ(testo("storico.testo.0"), QString(49, 'x') + "…");
  EXPECT_EQ(testo("storico.totale.0"), "1234 ms");
  EXPECT_EQ(testo("storico.app.2"), "Editor");
  std::filesystem::remove(applicazioni / "prova.velanto.editor.desktop");
  EXPECT_EQ(testo("storico.testo.2"), "Prima riga seconda riga terza");
  EXPECT_EQ(vista->indiceScelto(), 0);
  EXPECT_FALSE(mostrato("storico.vuoto"));
  
  // The oldest one: fallbacks, notes, timings, audio and the retry offer.
  clic("storico.riga.2");
  ASSERT_TRUE(aspetta([&] { return vista->indiceScelto() == 2; }));
  EXPECT_EQ(testo("dettaglio.finale"), "Prima riga\n\nseconda riga\nterza");
  EXPECT_EQ(testo("dettaglio.esito"), "incollato");
  EXPECT_EQ(testo("dettaglio.ripiego.2"), "riprova: no");
  EXPECT_EQ(testo("dettaglio.nota.0"), "una nota");
  // Names a Linux user knows, never the stored labels; the rules alone, without
  // an AI model, are no warning.
  EXPECT_EQ(testo("dettaglio.motoreTrascrizione"), "PocketSphinx");
  EXPECT_EQ(testo("dettaglio.nota.1"), "riprova con PocketSphinx al posto di Whisper");
  EXPECT_EQ(testo("dettaglio.nota.2"), "prompt dalla proposta (adatta, tasto): 50 caratteri");
  EXPECT_EQ(testo("dettaglio.ripiego.0"), "Formattata con le sole regole: nessun modello AI impostato");
  EXPECT_NE(trova("dettaglio.ripiego.0")->property("color"), trova("dettaglio.ripiego.1")->property("color"));
  EXPECT_EQ(testo("dettaglio.tempo.0"), "12.3 s");
  EXPECT_EQ(testo("dettaglio.tempo.2"), "3 ms");
  EXPECT_EQ(testo("dettaglio.tempo.4"), "123 ms");
  EXPECT_EQ(testo("dettaglio.tempo.9"), "1235 ms");
  EXPECT_TRUE(mostrato("dettaglio.ascolta"));
  EXPECT_FALSE(mostrato("dettaglio.modo"));
  EXPECT_EQ(testo("dettaglio.riprova"), "Riprova con Whisper");
  EXPECT_TRUE(abilitato("dettaglio.riprova"));
  foto("storico-dettaglio");

  // Copy and paste again take the trimmed text and the shown one.
  clic("dettaglio.copia");
  EXPECT_EQ(copiati, std::vector<std::string>{"Prima riga\n\nseconda riga\nterza"});
  clic("dettaglio.incolla");
  ASSERT_TRUE(aspetta([&] { return incollati.size() == 1; }));

  // While a dictation runs the retry waits.
  occupata = true;
  emit vista->vistaDettaglio().cambiata();
  EXPECT_FALSE(abilitato("dettaglio.riprova"));
  occupata = false;
  emit vista->vistaDettaglio().cambiata();

  // Retry, then keep the new version.
  clic("dettaglio.riprova");
  ASSERT_TRUE(aspetta([&] { return mostrato("dettaglio.tieni"); }));
  EXPECT_EQ(testo("dettaglio.finaleNuova"), "Ciao, mondo!");
  foto("storico-riprova");
  clic("dettaglio.incollaNuova");
  ASSERT_TRUE(aspetta([&] { return incollati.size() == 2 && incollati[1] == "Ciao, mondo!"; }));
  clic("dettaglio.tieni");
  ASSERT_TRUE(aspetta([&] { return !mostrato("dettaglio.tieni") && testo("dettaglio.finale") == "Ciao, mondo!"; }));
  EXPECT_EQ(tenuti, std::vector<std::string>{"Ciao, mondo!"});

  // A failed retry says why, in orange.
  esitoRiprova = StatoApp::EsitoRiprova{StatoApp::CasoRiprova::interrotta, std::nullopt, ""};
  clic("dettaglio.riprova");
  ASSERT_TRUE(aspetta([&] { return mostrato("dettaglio.erroreRiprova"); }));
  EXPECT_EQ(testo("dettaglio.erroreRiprova"), "La dettatura viene prima: riprova quando hai finito");

  // A prompt-mode entry shows its capsule and no retry.
  clic("storico.riga.1");  // on its mode capsule
  ASSERT_TRUE(aspetta([&] { return vista->indiceScelto() == 1; }));
  EXPECT_TRUE(mostrato("dettaglio.modo"));
  EXPECT_FALSE(mostrato("dettaglio.riprova"));
  EXPECT_FALSE(mostrato("dettaglio.erroreRiprova"));  // the retry state belongs to the other entry

  // "Cancella" puts it into the trash at once; the newest remaining is selected.
  clic("dettaglio.cancella");
  ASSERT_TRUE(aspetta([&] { return vista->righe().conta() == 2; }));
  EXPECT_EQ(storico->conta(), 2);
  ASSERT_EQ(cestino->elenco().size(), 1u);
  EXPECT_EQ(cestino->elenco()[0].titolo, "Scrivi un prompt per un riassunto");
  EXPECT_EQ(vista->indiceScelto(), 0);
}

// A program's name longer than its column is cut to it, and read whole in a
// tooltip with the pointer on it, moved there through the X server; a name
// that fits shows none.
TEST_F(StoricoPagina, IlNomeLungoDiUnProgrammaSiLeggeInteroColPuntatoreSopra) {
  const auto applicazioni =
      std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation).toStdString());
  std::filesystem::create_directories(applicazioni);
  const struct {
    const char* id;
    QString nome;
    bool tagliato;
  } casi[] = {{"prova.velanto.corto", "Editor", false}, {"prova.velanto.lungo", "Chromium Web Browser", true}};
  for (const auto& c : casi) {
    fondamenta::FileAtomico::scrivi(
        applicazioni / (std::string(c.id) + ".desktop"),
        "[Desktop Entry]\nType=Application\nName=" + c.nome.toStdString() + "\nExec=true\n");
    auto v = dettatura("Dettata in " + c.nome.toStdString(), c.tagliato ? 2 : 1);
    v.app = c.id;
    storico->aggiungiSubito(v, std::nullopt);
  }
  apri("Hub/StoricoVista.qml", vista.get(), {900, 560});
  ASSERT_TRUE(aspetta([&] { return vista->righe().conta() == 2; }));
  // The tooltip the window shows now, if any (drawn by an item of its popup).
  const auto suggerimento = [&]() -> QString {
    const std::function<QString(QQuickItem*)> cerca = [&](QQuickItem* i) -> QString {
      if (i->isVisible() && i->parent() && i->parent()->inherits("QQuickToolTip"))
        return i->parent()->property("text").toString();
      for (auto* f : i->childItems())
        if (auto t = cerca(f); !t.isNull()) return t;
      return {};
    };
    return cerca(w->contentItem());
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome.toStdString());
    // The newest first.
    auto* nome = trova(QStringLiteral("storico.app.%1").arg(c.tagliato ? 0 : 1));
    ASSERT_TRUE(nome);
    EXPECT_EQ(nome->property("text").toString(), c.nome);
    EXPECT_EQ(nome->property("truncated").toBool(), c.tagliato);
    const auto centro = nome->mapToGlobal(QPointF(nome->width() / 2, nome->height() / 2)).toPoint();
    ASSERT_TRUE(prova_comando::esegui(
        {"xdotool", "mousemove", "--sync", std::to_string(centro.x()), std::to_string(centro.y())}));
    auto* sopra = nome->childItems().value(0);
    ASSERT_TRUE(sopra && aspetta([&] { return sopra->property("containsMouse").toBool(); }))
        << "the pointer did not reach the name";
    ASSERT_TRUE(prova_qt::assesta(w));
    EXPECT_EQ(suggerimento().toStdString(), c.tagliato ? c.nome.toStdString() : "");
  }
}

TEST_F(StoricoPagina, UnaDettaturaNuovaORipristinataAppareSenzaRiaprire) {
  storico->aggiungiSubito(dettatura("prima", 1), std::nullopt);
  apri("Hub/StoricoVista.qml", vista.get(), {900, 560});
  ASSERT_TRUE(aspetta([&] { return !vista->caricando() && vista->righe().conta() == 1; }));
  vista->scegli(0);
  // Stored by a dictation while the page is open: listed once the app state says so.
  storico->aggiungiSubito(dettatura("seconda", 2), std::nullopt);
  ASSERT_TRUE(storicoCambiato);
  storicoCambiato();
  ASSERT_TRUE(aspetta([&] { return !vista->caricando() && vista->righe().conta() == 2; }));
  EXPECT_EQ(testo("storico.testo.0"), "seconda");
  EXPECT_EQ(vista->indiceScelto(), 1);  // the chosen one stays chosen
  // Deleted into the trash from the page, restored from the trash page.
  vista->scegli(0);
  clic("dettaglio.cancella");
  ASSERT_TRUE(aspetta([&] { return !vista->caricando() && vista->righe().conta() == 1; }));
  ASSERT_EQ(cestino->elenco().size(), 1u);
  auto m = fondamenta::avvia(fondamenta::principale(), [this]() -> fondamenta::Compito<> {
    auto r = cestino->ripristina(cestino->elenco()[0]);
    co_await std::move(r);
  });
  ASSERT_TRUE(aspetta([&] { return m.finito(); }));
  storicoCambiato();
  ASSERT_TRUE(aspetta([&] { return !vista->caricando() && vista->righe().conta() == 2; }));
  EXPECT_EQ(testo("storico.testo.0"), "seconda");
  // A page that is gone hears nothing more.
  vista.reset();
  EXPECT_FALSE(storicoCambiato);
}

// The heading over the text says what became of it, as the "Esito" row does: a
// paste that fell back to the clipboard is no "Incollato".
TEST_F(StoricoPagina, IlTitoloDelTestoDiceCheFineHaFatto) {
  using nucleo::EsitoIncolla;
  const struct {
    EsitoIncolla esito;
    QString titolo, riga;
  } casi[] = {{EsitoIncolla::incollato, "Incollato", "incollato"},
              {EsitoIncolla::soloCopiato, "Copiato", "solo copiato"},
              {EsitoIncolla::nonIncollato, "Non incollato", "non incollato"}};
  for (int i = 0; i < 3; ++i) {
    auto v = dettatura("dettatura " + std::to_string(i), i);
    v.esito = casi[i].esito;
    storico->aggiungiSubito(v, std::nullopt);
  }
  apri("Hub/StoricoVista.qml", vista.get(), {900, 560});
  ASSERT_TRUE(aspetta([&] { return vista->righe().conta() == 3; }));
  for (int i = 0; i < 3; ++i) {
    const auto riga = QString("storico.riga.%1").arg(2 - i);  // newest first
    clic(riga);
    ASSERT_TRUE(aspetta([&] { return testo("dettaglio.finale") == QString("dettatura %1").arg(i); })) << i;
    EXPECT_EQ(trova("dettaglio.sezioneFinale")->property("titolo").toString().toStdString(),
              casi[i].titolo.toStdString());
    EXPECT_EQ(testo("dettaglio.esito").toStdString(), casi[i].riga.toStdString());
  }
}

TEST_F(StoricoPagina, RicercaLetteraleEScelta) {
  storico->aggiungiSubito(dettatura("sconto del 50% sul totale", 1), std::nullopt);
  storico->aggiungiSubito(dettatura("nome_file e c:\\percorso", 2), std::nullopt);
  auto v = dettatura("nessuna parola", 3);
  v.app = "com.example.MAILER";
  storico->aggiungiSubito(v, std::nullopt);
  apri("Hub/StoricoVista.qml", vista.get(), {900, 560});
  ASSERT_TRUE(aspetta([&] { return vista->righe().conta() == 3; }));
  const struct {
    QString query;
    int righe;
  } casi[] = {{"50%", 1}, {"_", 1}, {"\\", 1}, {"mail", 1}, {"  ", 0}, {"SCONTO", 1}, {"zzz", 0}, {"", 3}};
  for (const auto& c : casi) {
    auto* campo = trova("storico.cerca");
    campo->setProperty("text", c.query);
    vista->impostaCerca(c.query);
    ASSERT_TRUE(aspetta([&] { return !vista->caricando() && vista->righe().conta() == c.righe; }))
        << c.query.toStdString();
  }
  // A selection still listed after a search stays.
  vista->scegli(2);
  vista->impostaCerca("nome");
  ASSERT_TRUE(aspetta([&] { return !vista->caricando() && vista->righe().conta() == 1; }));
  vista->impostaCerca("");
  ASSERT_TRUE(aspetta([&] { return !vista->caricando() && vista->righe().conta() == 3; }));
  EXPECT_EQ(vista->indiceScelto(), 1);
  vista->impostaCerca("zzz");
  ASSERT_TRUE(aspetta([&] { return !vista->caricando() && vista->righe().conta() == 0; }));
  EXPECT_EQ(testo("storico.vuoto"), "Ancora nessuna dettatura");
}

TEST_F(StoricoPagina, CentomilaDettatureRestaReattiva) {
  prova_hub::riempiStorico(*storico, 100'000);
  ASSERT_EQ(storico->conta(), 100'000);
  QElapsedTimer t;
  t.start();
  apri("Hub/StoricoVista.qml", vista.get(), {900, 560});
  ASSERT_TRUE(aspetta([&] { return vista->righe().conta() == 500; }, 10'000));
  const auto apertura = t.elapsed();
  EXPECT_EQ(testo("storico.testo.0"), "Dettatura numero 100000 del giorno");
  // A search over every row, rare enough to read them all, while the loop stays free.
  // The longest pause of the event loop while the store works.
  QElapsedTimer passo;
  qint64 pausaMassima = 0;
  int battiti = 0;
  QTimer battito;
  QObject::connect(&battito, &QTimer::timeout, [&] {
    pausaMassima = std::max(pausaMassima, passo.restart());
    ++battiti;
  });
  passo.start();
  battito.start(5);
  t.restart();
  vista->impostaCerca("numero 17 del");
  ASSERT_TRUE(aspetta([&] { return !vista->caricando() && vista->righe().conta() == 1; }, 10'000));
  const auto ricerca = t.elapsed();
  // The gap that ends with the rows replaced is measured too: one more beat.
  const int primaDelBattito = battiti;
  ASSERT_TRUE(aspetta([&] { return battiti > primaDelBattito; }, 10'000));
  battito.stop();
  std::printf("storico di 100000: pagina e prime 500 righe in %lld ms, ricerca in %lld ms, pausa massima %lld ms\n",
              static_cast<long long>(apertura), static_cast<long long>(ricerca),
              static_cast<long long>(pausaMassima));
  // The search runs off the main thread: the loop is never held for long (a loose
  // bound for the sanitizers on a shared machine; reading every row on the main
  // thread held it for seconds here).
  EXPECT_LT(pausaMassima, 1000);
  EXPECT_GE(battiti, 1);
  // Loose bounds under the sanitizers; the benchmark measures the release build.
  EXPECT_LT(apertura, 3000);
  EXPECT_LT(ricerca, 3000);
  foto("storico-100000");
}
