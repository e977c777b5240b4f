// The first-launch window on the harness's desktop: rows ticked by the system's
// state within the window's one-second re-check, the remedies this desktop needs,
// a sound server that is not reachable, rows kept across changes of the state,
// and "Fatto" with the tour started only on a first launch. Screenshots go under
// artefatti/primo-avvio.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <functional>
#include <sstream>
#include <algorithm>
#include <memory>

#include "FineDelProgramma.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"
#include "Piattaforma/Permessi/Permessi.hpp"
#include "Piattaforma/Portachiavi/PortachiaviMemoria.hpp"
#include "Velanto/Applicazione.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/Avvio/FinestraPrimoAvvio.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/SeparatoreProva.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "FinestraAssestata.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

namespace fs = std::filesystem;
using M = piattaforma::Permessi::Microfono;
using D = piattaforma::Permessi::Display;

QApplication& applicazione() {
  static int argc = 1;
  static char nome[] = "velanto-prova";
  static char* argv[] = {nome, nullptr};
  velanto::Applicazione::preparaQt();
  static auto* a = new QApplication(argc, argv);
  return *a;
}

// Pumps the event loop until `f` holds, within the harness's safety net.
template <class F>
bool attendi(F f) {
  return QTest::qWaitFor(f, prova_qt::kReteMs);
}

fs::path artefatti() {
  fs::path d = VELANTO_ARTEFATTI;
  fs::create_directories(d);
  return d;
}

struct PrimoAvvio : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("velanto-primo-avvio-" + std::to_string(::getpid()));
  std::unique_ptr<fondamenta::DifettiFile> difetti;
  std::unique_ptr<velanto::Impostazioni> impostazioni;
  M microfono = M::nessunServer;
  D display = D::pronto;
  bool bus = false;
  std::unique_ptr<piattaforma::Permessi> permessi;
  std::unique_ptr<velanto::FinestraPrimoAvvio> finestra;
  std::vector<std::string> tour;
  bool formattazione = false;
  std::optional<velanto::VistaPrimoAvvio::StatoVoce> voce;
  int preparazioni = 0;
  std::shared_ptr<piattaforma::SistemaAudio> audio;  // the microphone picker's devices
  // A closed window goes: the pointer clears.
  QPointer<QQuickWindow> w;

  void SetUp() override {
    applicazione();
    // The main executor is the Qt loop, as in the app: the key rows' keychain
    // answers and the key test come back on it.
    static auto* esecutore = new velanto::EsecutoreQt();
    fondamenta::installaPrincipale(esecutore);
    fs::remove_all(dir);
    fs::create_directories(dir);
    piattaforma::installaPortachiavi(std::make_shared<piattaforma::PortachiaviMemoria>());
    difetti = std::make_unique<fondamenta::DifettiFile>(dir / "impostazioni.json");
    impostazioni = std::make_unique<velanto::Impostazioni>(*difetti, dir / "dati");
  }
  void TearDown() override {
    finestra.reset();
    permessi.reset();
    piattaforma::installaPortachiavi(nullptr);
    fs::remove_all(dir);
  }

  void apri(piattaforma::Permessi::Sonde sonde) {
    permessi = std::make_unique<piattaforma::Permessi>(std::move(sonde));
    finestra = std::make_unique<velanto::FinestraPrimoAvvio>(velanto::FinestraPrimoAvvio::Dipendenze{
        .impostazioni = *impostazioni,
        .permessi = *permessi,
        .formattazionePronta = [this] { return formattazione; },
        .verifica = nullptr,
        .avviaTour = [this](const std::string& t) { tour.push_back(t); },
        .ricaricaChiavi = nullptr,
        .sistemaAudio = audio,
        .voce = [this] { return voce; },
        .preparaVoce = [this] { ++preparazioni; }});
    w = finestra->mostra();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(prova_qt::esposta(w));
    ASSERT_TRUE(attendi([&] { return trova("primoAvvio.fatto") != nullptr; }));
  }
  void apriFinto() {
    apri({[this] { return microfono; }, [this] { return display; }, [this] { return bus; }});
  }

  QQuickItem* trova(const QString& nome) {
    auto* radice = w->contentItem()->parentItem() ? w->contentItem()->parentItem() : w->contentItem();
    return cerca(radice, nome);
  }
  static QQuickItem* cerca(QQuickItem* i, const QString& nome) {
    if (!i) return nullptr;
    if (i->objectName() == nome) return i;
    for (auto* c : i->childItems())
      if (auto* r = cerca(c, nome)) return r;
    return nullptr;
  }
  bool visibile(const QString& nome) {
    auto* i = trova(nome);
    return i && i->isVisible();
  }
  QString testo(const QString& nome) {
    auto* i = trova(nome);
    return i ? i->property("text").toString() : QString();
  }
  void foto(const std::string& nome) {
    const auto f = artefatti() / (nome + ".png");
    ASSERT_TRUE(w->grabWindow().save(QString::fromStdString(f.string()))) << f;
  }
};

TEST_F(PrimoAvvio, IPassiSiSpuntanoDaSoliEntroUnSecondo) {
  apriFinto();
  EXPECT_EQ(testo("passo.1.numero"), "01");
  EXPECT_FALSE(visibile("passo.1.spunta"));
  EXPECT_TRUE(visibile("passo.2.spunta"));
  EXPECT_FALSE(visibile("passo.2.numero"));
  EXPECT_EQ(testo("passo.3.numero"), "03");
  EXPECT_TRUE(visibile("passo.microfono.rimedio"));
  EXPECT_TRUE(testo("passo.microfono.rimedio").contains("non è raggiungibile"));
  EXPECT_TRUE(visibile("passo.microfono.scelta"));
  EXPECT_TRUE(testo("passo.tasto.avviso").contains("AT-SPI"));
  EXPECT_EQ(testo("primoAvvio.avviso"), "Senza Microfono Velanto non può dettare.");
  foto("primo-avvio-senza-server-audio");

  // The sound server comes up outside the window: ticked without a click.
  microfono = M::pronto;
  bus = true;
  ASSERT_TRUE(attendi([&] { return permessi->microfono.valore() == piattaforma::Permessi::Stato::concesso; }));
  ASSERT_TRUE(attendi([&] { return visibile("passo.1.spunta"); }));
  EXPECT_FALSE(visibile("passo.microfono.rimedio"));
  EXPECT_FALSE(visibile("primoAvvio.avviso"));
  EXPECT_FALSE(visibile("passo.tasto.avviso"));
  foto("primo-avvio-pronto");

  display = D::nessunDisplay;
  ASSERT_TRUE(attendi([&] { return visibile("passo.tasto.rimedio"); }));
  EXPECT_TRUE(testo("passo.tasto.rimedio").contains("X11"));
  EXPECT_TRUE(visibile("primoAvvio.avviso"));
  EXPECT_EQ(testo("primoAvvio.avviso"), "Senza Accessibilità Velanto non può dettare.") << "names only what is missing";
  foto("primo-avvio-senza-x11");
  microfono = M::nessunServer;
  EXPECT_TRUE(attendi(
      [&] { return testo("primoAvvio.avviso") == "Senza Microfono e Accessibilità Velanto non può dettare."; }))
      << testo("primoAvvio.avviso").toStdString();
}

// The harness's sound server without its microphone: the pipe source unloaded,
// the null output's monitor left. The row, read from the real server, says that
// only the outputs' monitors were found and a microphone is needed, the footer
// names the microphone alone, and the row ticks once the microphone is back.
struct SenzaMicrofono {
  std::string modulo;
  SenzaMicrofono() {
    const auto moduli = prova_comando::esegui({"pactl", "list", "short", "modules"}).value_or("");
    std::istringstream righe(moduli);
    for (std::string riga; std::getline(righe, riga);)
      if (riga.find("module-pipe-source") != std::string::npos && riga.find("source_name=fifomic") != std::string::npos)
        modulo = riga.substr(0, riga.find('\t'));
    if (!modulo.empty()) prova_comando::esegui({"pactl", "unload-module", modulo});
  }
  // The pipe source as the harness loads it, the default again.
  static void rimetti() {
    if (prova_comando::esegui({"pactl", "list", "short", "sources"}).value_or("").find("\tfifomic\t") ==
        std::string::npos)
      prova_comando::esegui({"pactl", "load-module", "module-pipe-source", "source_name=fifomic",
                             std::string("file=") + std::getenv("VELANTO_MIC_FIFO"), "format=s16le", "rate=16000",
                             "channels=1"});
    prova_comando::esegui({"pactl", "set-default-source", "fifomic"});
  }
  ~SenzaMicrofono() { rimetti(); }
};

TEST_F(PrimoAvvio, SoloIMonitorDelleUsciteChiedonoUnMicrofono) {
  SenzaMicrofono senza;
  ASSERT_FALSE(senza.modulo.empty()) << "the harness's pipe source was not found";
  const auto sorgenti = prova_comando::esegui({"pactl", "list", "short", "sources"}).value_or("");
  ASSERT_NE(sorgenti.find(".monitor"), std::string::npos) << sorgenti;
  apri(piattaforma::Permessi::sondeReali(std::nullopt));
  const QString atteso =
      "Il server audio ha solo i monitor delle uscite, cioè il suono del computer, e nessun microfono: per dettare "
      "serve un microfono. Collegane uno: in «pactl list short sources» comparirà con un nome che non finisce in "
      "«.monitor».";
  ASSERT_TRUE(attendi([&] { return testo("passo.microfono.rimedio") == atteso; }))
      << testo("passo.microfono.rimedio").toStdString();
  EXPECT_TRUE(visibile("passo.microfono.rimedio"));
  EXPECT_EQ(testo("primoAvvio.avviso"), "Senza Microfono Velanto non può dettare.");
  foto("primo-avvio-solo-monitor");
  SenzaMicrofono::rimetti();
  EXPECT_TRUE(attendi([&] { return visibile("passo.1.spunta"); }));
  EXPECT_FALSE(visibile("primoAvvio.avviso"));
}

// At the end of the form: what the two mode keys do, with the user's own keys,
// read again when the keys change.
TEST_F(PrimoAvvio, LaSpiegazioneDeiModiUsaITastiScelti) {
  impostazioni->assegna("tasto", "comandoDestro");
  impostazioni->assegna("tastoPrompt", "P");
  impostazioni->assegna("tastoPunteggiatura", "V");
  apriFinto();
  EXPECT_TRUE(visibile("primoAvvio.modi"));
  EXPECT_EQ(testo("primoAvvio.modi"),
            "Poi, mentre detti: Alt Gr+P scrive un prompt per un'AI, Alt Gr+V scrive i segni che detti («virgola», "
            "«punto»); i tasti si cambiano nelle Impostazioni. Su un testo selezionato di' «trasformalo in un "
            "prompt».");
  // The form scrolls: brought to its end for the picture.
  for (QQuickItem* i = trova("primoAvvio.modi"); i; i = i->parentItem())
    if (i->inherits("QQuickFlickable")) {
      i->setProperty("contentY", std::max(0.0, i->property("contentHeight").toDouble() - i->height()));
      break;
    }
  foto("primo-avvio-modi");
  impostazioni->assegna("tastoPunteggiatura", "K");
  finestra->vista().ricarica();  // what the application does on every change of the settings
  ASSERT_TRUE(attendi([&] { return testo("primoAvvio.modi").contains("Alt Gr+K scrive i segni"); }));
}

TEST_F(PrimoAvvio, ServerAudioFermoDettoNelPassoDelMicrofono) {
  apri(piattaforma::Permessi::sondeReali("unix:" + (dir / "nessun-server").string()));
  EXPECT_EQ(testo("passo.1.numero"), "01");
  EXPECT_TRUE(testo("passo.microfono.rimedio").contains("Il server audio non è raggiungibile"));
  // The harness's own X11 display offers both extensions.
  EXPECT_TRUE(visibile("passo.2.spunta"));
  foto("primo-avvio-pulseaudio-fermo");
}

TEST_F(PrimoAvvio, FattoAvviaIlTourSoloAlPrimoAvvio) {
  struct Caso {
    bool giaFatto, tourVisto, tour;
  };
  const Caso casi[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : casi) {
    tour.clear();
    impostazioni->assegna("primoAvvioFatto", c.giaFatto);
    difetti->imposta(velanto::VistaPrimoAvvio::kTourVisto, c.tourVisto);
    apriFinto();
    auto* fatto = trova("primoAvvio.fatto");
    ASSERT_NE(fatto, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                      fatto->mapToScene(QPointF(fatto->width() / 2, fatto->height() / 2)).toPoint());
    ASSERT_TRUE(attendi([&] { return !w || !w->isVisible(); }));
    EXPECT_TRUE(impostazioni->vero("primoAvvioFatto"));
    EXPECT_EQ(tour.size(), c.tour ? 1u : 0u) << c.giaFatto << c.tourVisto;
    if (c.tour) {
      EXPECT_EQ(tour[0], nucleo::etichetta(impostazioni->tasto()));
    }
    finestra.reset();
  }
}

TEST_F(PrimoAvvio, RigaDellaVoceSoloConIlSuoServizio) {
  voce = velanto::VistaPrimoAvvio::StatoVoce{false, "Voce: da installare"};
  apriFinto();
  EXPECT_EQ(testo("passo.3.numero"), "03");
  EXPECT_EQ(testo("passo.voce.riga"), "Voce: da installare");
  EXPECT_EQ(testo("passo.4.numero"), "04");  // the formatting row follows
  auto* prepara = trova("passo.voce.prepara");
  ASSERT_NE(prepara, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                    prepara->mapToScene(QPointF(prepara->width() / 2, prepara->height() / 2)).toPoint());
  EXPECT_EQ(preparazioni, 1);
  foto("primo-avvio-voce");
  // Ready, serving English only: the row says so where it stays.
  voce = velanto::VistaPrimoAvvio::StatoVoce{true, "Voce: pronta", "Qui la dettatura trascrive solo l'inglese"};
  finestra->vista().ricarica();
  ASSERT_TRUE(attendi([&] { return visibile("passo.3.spunta"); }));
  EXPECT_FALSE(visibile("passo.voce.prepara"));
  EXPECT_EQ(testo("passo.voce.riga"), "Voce: pronta\nQui la dettatura trascrive solo l'inglese.");
  foto("primo-avvio-voce-lingue");
}

// A preparation that failed says so as the row's red line, with why.
TEST_F(PrimoAvvio, RigaDellaVoceDiceCheNonERiuscita) {
  voce = velanto::VistaPrimoAvvio::StatoVoce{false, "Voce: da installare", "",
                                             "Installazione non riuscita (codice 1): manca python3-venv"};
  apriFinto();
  EXPECT_TRUE(visibile("passo.voce.errore"));
  EXPECT_EQ(testo("passo.voce.errore").toStdString(),
            "Non è riuscita: Installazione non riuscita (codice 1): manca python3-venv");
}

// The microphone's list over the harness's sound server: its separator is never
// a choice.
TEST_F(PrimoAvvio, IlSeparatoreDeiMicrofoniNonSiSceglie) {
  audio = piattaforma::creaSistemaAudioPulse();
  ASSERT_NE(audio, nullptr);
  apriFinto();
  prova_separatore::nessunSeparatoreScelto(w, trova("passo.microfono.scelta.casella"), *impostazioni, [] {});
}

// The app reads the rows again at every change of its state or settings: the
// rows that stay are the same rows, told what changed, and the microphone's
// list the user opened stays open; only the voice's row goes when its service does.
TEST_F(PrimoAvvio, LeRigheRestanoQuandoLoStatoCambia) {
  voce = velanto::VistaPrimoAvvio::StatoVoce{false, "Voce: da installare"};
  apriFinto();
  const QPointer<QQuickItem> rigaMicrofono = trova("passo.1"), rigaTasto = trova("passo.2"),
                             rigaFormattazione = trova("passo.4");
  ASSERT_TRUE(rigaMicrofono && rigaTasto && rigaFormattazione && trova("passo.3"));
  auto* casella = trova("passo.microfono.scelta.casella");
  ASSERT_NE(casella, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                    casella->mapToScene(QPointF(casella->width() / 2, casella->height() / 2)).toPoint());
  const QPointer<QObject> lista = casella->property("popup").value<QObject*>();
  ASSERT_TRUE(attendi([&] { return lista && lista->property("opened").toBool(); }));
  struct Cambio {
    const char* cosa;
    std::function<void()> fai;
    bool spunta;
    QString formattazione;  // the formatting row's number
  };
  const Cambio cambi[] = {
      {"nothing the rows show", [] {}, false, "4"},
      {"the microphone granted",
       [&] {
         microfono = M::pronto;
         bus = true;
         permessi->aggiorna();
         ASSERT_TRUE(attendi([&] { return permessi->microfono.valore() == piattaforma::Permessi::Stato::concesso; }));
       },
       true, "4"},
      {"the voice's service gone", [&] { voce.reset(); }, true, "3"},
  };
  for (const auto& c : cambi) {
    SCOPED_TRACE(c.cosa);
    ASSERT_NO_FATAL_FAILURE(c.fai());
    finestra->vista().ricarica();  // what the application does at every change of its state
    ASSERT_TRUE(prova_qt::assesta(w));
    EXPECT_EQ(trova("passo.1"), rigaMicrofono.data());
    EXPECT_EQ(trova("passo.2"), rigaTasto.data());
    EXPECT_EQ(trova("passo." + c.formattazione), rigaFormattazione.data());
    EXPECT_EQ(testo("passo." + c.formattazione + ".numero"), "0" + c.formattazione);
    EXPECT_EQ(visibile("passo.1.spunta"), c.spunta);
    EXPECT_TRUE(lista && lista->property("opened").toBool()) << "the open list closed under the user";
  }
  EXPECT_EQ(trova("passo.voce.riga"), nullptr);
}

TEST_F(PrimoAvvio, MostrataAllAvvioSenzaFuocoFinoAlClic) {
  apriFinto();
  finestra->chiudi();
  ASSERT_TRUE(attendi([&] { return !w || !w->isVisible(); }));
  w = finestra->mostra(false);
  ASSERT_TRUE(prova_qt::esposta(w));
  EXPECT_TRUE(w->flags() & Qt::WindowDoesNotAcceptFocus);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(300, 40));
  EXPECT_FALSE(w->flags() & Qt::WindowDoesNotAcceptFocus);
  finestra->chiudi();
  w = finestra->mostra(false);
  finestra->mostra(true);  // the menu's command
  EXPECT_FALSE(w->flags() & Qt::WindowDoesNotAcceptFocus);
}

TEST_F(PrimoAvvio, InvioComeFatto) {
  apriFinto();
  w->requestActivate();
  ASSERT_TRUE(attendi([&] { return w->isActive(); }));
  QTest::keyClick(w, Qt::Key_Return);
  ASSERT_TRUE(attendi([&] { return !w || !w->isVisible(); }));
  EXPECT_TRUE(impostazioni->vero("primoAvvioFatto"));
  EXPECT_EQ(tour.size(), 1u);
}

// A key already in the keychain: its buttons keep their order and places from
// the first frame on, and "Prova" pressed moves none of them under the pointer
// while the test runs.
TEST_F(PrimoAvvio, IBottoniDellaChiaveNonSiSpostanoConProva) {
  auto memoria = std::make_shared<piattaforma::PortachiaviMemoria>();
  memoria->salva("velanto-gemini", "velanto", "AIza-prova");
  piattaforma::installaPortachiavi(memoria);
  // The provider answers the key's test only once the test has looked at it
  // under way: a machine whose lookups fail at once would end it first.
  prova_rete::ServerProva fornitore;
  fornitore.srv().Post(R"(/.*)", [&fornitore](const httplib::Request&, httplib::Response& r) {
    fornitore.stallo();
    r.status = 401;
  });
  ASSERT_NO_FATAL_FAILURE(fornitore.avvia());
  difetti->imposta(fondamenta::Chiave<std::string>{"indirizzoGemini", ""}, fornitore.base());
  apriFinto();
  const QString base = "chiave.velanto-gemini.";
  // The buttons shown, left to right, with where each starts.
  auto disposizione = [&] {
    std::vector<std::pair<double, QString>> r;
    for (const char* b : {"salva", "prova", "togli"})
      if (auto* i = trova(base + b); i && i->isVisible() && i->opacity() > 0)
        r.emplace_back(i->mapToScene(QPointF(0, 0)).x(), b);
    std::sort(r.begin(), r.end());
    return r;
  };
  auto nomi = [](const std::vector<std::pair<double, QString>>& d) {
    QStringList l;
    for (const auto& [x, n] : d) l << n;
    return l.join(" | ").toStdString();
  };
  // The keychain answers from its own queue; "Togli" takes its kept place then.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* togli = trova(base + "togli");
        return togli && togli->isVisible();
      },
      5000));
  ASSERT_TRUE(prova_qt::assesta(w));
  const auto prima = disposizione();
  EXPECT_EQ(nomi(prima), "salva | prova | togli");
  for (std::size_t i = 1; i < prima.size(); ++i)
    EXPECT_GT(prima[i].first, prima[i - 1].first + 20) << "one button drawn over another";
  foto("primo-avvio-chiave-prima");
  auto* prova = trova(base + "prova");
  ASSERT_TRUE(prova && prova->isEnabled());
  const auto centro = prova->mapToScene(QPointF(prova->width() / 2, prova->height() / 2)).toPoint();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centro);
  ASSERT_TRUE(prova_qt::assesta(w));
  EXPECT_TRUE(visibile(base + "attesa")) << "the test is under way";
  EXPECT_EQ(disposizione(), prima) << nomi(disposizione());
  foto("primo-avvio-chiave-in-prova");
  // Its answer comes and the test ends with nothing under way.
  fornitore.rilascia();
  EXPECT_TRUE(attendi([&] { return !visibile(base + "attesa"); }));
}

}  // namespace
