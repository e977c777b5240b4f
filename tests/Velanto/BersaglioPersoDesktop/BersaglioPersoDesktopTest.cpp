// A dictation whose target cannot be reached any more, through the application's
// own composition in this process on the harness's desktop: the composition
// root's engines (key source, recorder over the harness's microphone, the
// accessibility snapshot, X11 paste, pill) and the app state with its orchestrator
// and history; only the speech engine is a stand-in that answers at once; a
// clipboard manager runs beside them, as on a desktop. A GTK
// field that had the focus and whose process is then killed, a field killed while
// the accessibility library still holds it, and an application that says one of
// its elements took the focus and answers nothing about it (its role cannot be
// read): no dictation is lost in silence, the pill offers the text. Of the
// unreadable element, as of a password field, the history keeps nothing. Into
// Velanto's own quick note, whose focused element cannot be read, the paste's
// own receipt decides.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Incolla/DoveIncollare.hpp"
#include "Nucleo/Incolla/IndiziCampo.hpp"
#include "Nucleo/Motori/MotoreFiltrato.hpp"
#include "Nucleo/PannelloPillola/PillolaOnda.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Nucleo/Tasto/Tasto.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"
#include "Harness.hpp"
#include "Velanto/App/Componenti.hpp"
#include "Velanto/App/StatoApp.hpp"
#include "Velanto/Applicazione.hpp"
#include "Velanto/AppIstantanea.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/Hub/Finestre.hpp"
#include "Velanto/Hub/FinestreApp.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/RiunioniPannelliDesktop/Gestore.hpp"
// The app's composition starts this binary as the clipboard's keeper.
#include "tests/Nucleo/IncollaDesktop/Custodi.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fondamenta::Compito;

constexpr const char* kDetto = "Please send the quarterly report to the marketing team before Friday.";
const std::string kMuto = std::string(VELANTO_SORGENTI) + "/tests/Velanto/BersaglioPersoDesktop/fuoco_muto.py";
const std::string kConNome = std::string(VELANTO_SORGENTI) + "/tests/Velanto/BersaglioPersoDesktop/campo_con_nome.py";
const std::string kFinestra = std::string(VELANTO_SORGENTI) + "/tests/Velanto/AppDesktop/finestra.py";

// Runs the Qt loop (and so the main executor) until `fatto` holds or `limite` passes.
bool pompaFinoA(const std::function<bool()>& fatto, std::chrono::milliseconds limite) {
  const auto fine = std::chrono::steady_clock::now() + limite;
  while (!fatto()) {
    if (std::chrono::steady_clock::now() > fine) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The result of a task on the main executor, within `limite`.
template <class T>
std::optional<T> sulPrincipale(std::function<Compito<T>()> f, std::chrono::milliseconds limite) {
  auto esito = std::make_shared<std::optional<T>>();
  auto m = fondamenta::avvia(
      fondamenta::principale(), [f = std::move(f), esito]() -> Compito<> { *esito = co_await f(); }, "prova.attesa");
  pompaFinoA([&] { return esito->has_value(); }, limite);
  return *esito;
}

class BersaglioPerso : public ::testing::Test {
 protected:
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    std::string modello = prova_desktop::radice() + "/bersaglio-XXXXXX";
    ASSERT_NE(mkdtemp(modello.data()), nullptr);
    radice_ = modello;
    for (auto d : {"config/Velanto", "data", "cache", "foto"}) fs::create_directories(radice_ / d);
    std::ofstream(radice_ / "config/Velanto/impostazioni.json") << impostazioni_;
    setenv("XDG_CONFIG_HOME", (radice_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (radice_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (radice_ / "cache").c_str(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    velanto::Applicazione::preparaQt();
    qt_ = std::make_unique<QApplication>(argc_, argv_);
    unsetenv("QT_NO_GLIB");
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    velanto::registraModuloQml();
    // Never freed, as the app's: threads finishing late may still resume onto it.
    esecutore_ = new velanto::EsecutoreQt();
    fondamenta::installaPrincipale(esecutore_);

    difetti_ = std::make_unique<fondamenta::DifettiFile>();
    motore_ = velanto::motoreCondiviso();
    stato_ = prova_app::statoIstantaneo(*motore_, *difetti_, radice_, kDetto);
    ASSERT_TRUE(pompaFinoA([&] { return pronta() && stato_->tastoAttivo(); }, 60s)) << "l'app non è pronta";
    // A clipboard manager, as a desktop has one: it reads every new owner's text,
    // so a paste into nowhere still sees its text read.
    gestore_ = std::make_unique<prova_app::Figlio>(
        std::vector<std::string>{"/usr/bin/python3", prova_app::kAppunti, "gestore"},
        (radice_ / "gestore.out").string());
    ASSERT_TRUE(pompaFinoA([&] { return gestore_->uscita().find("pronto ") != std::string::npos; }, 10s))
        << "il gestore degli appunti non è partito";
    auto pillola = std::dynamic_pointer_cast<nucleo::PillolaOnda>(stato_->componenti().pillola);
    ASSERT_TRUE(pillola) << "la pillola non è quella dell'app";
    fasi_ = pillola->modello().fase.osserva([this](const nucleo::FasePillola& f) { viste_.push_back(f); });
  }

  void TearDown() override {
    fasi_ = {};
    gestore_.reset();
    if (stato_)
      sulPrincipale<bool>(
          [s = stato_]() -> Compito<bool> {
            co_await s->chiudiAllUscita();
            co_return true;
          },
          30s);
    stato_.reset();
    motore_.reset();
    qt_.reset();
    if (esecutore_) esecutore_->chiudi();
    fondamenta::installaPrincipale(nullptr);
  }

  bool pronta() const {
    const auto& o = stato_->orchestratore();
    return o && o->fase().e<nucleo::Orchestratore::Fase::Pronta>();
  }

  // Where the app would paste now.
  std::optional<std::pair<nucleo::DoveIncollare, nucleo::IndiziCampo>> destinazione() {
    auto contesto = stato_->componenti().accessibilita;
    return sulPrincipale<std::pair<nucleo::DoveIncollare, nucleo::IndiziCampo>>(
        [contesto] { return contesto->leggiDestinazione(); }, 10s);
  }
  // Waits until the app's next paste would be judged as `atteso` says; the last
  // clues for the failure message.
  ::testing::AssertionResult vede(const std::function<bool(nucleo::DoveIncollare, const nucleo::IndiziCampo&)>& atteso,
                                  const std::string& cosa) {
    std::string ultimi = "nessuna risposta";
    if (pompaFinoA(
            [&] {
              auto d = destinazione();
              if (!d) return false;
              ultimi = std::string(nome(d->first)) + " (" + d->second.descrizione() + ")";
              return atteso(d->first, d->second);
            },
            20s))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "l'app non vede " << cosa << ": " << ultimi;
  }

  // One dictation with the key held while a clip plays into the microphone, to
  // the end of its processing and of its storing.
  void detta() {
    const auto clip = prova_desktop::parlato("bersaglio-perso", "Hello there, thank you.");
    auto tasto = stato_->componenti().tasto;
    auto o = stato_->orchestratore();
    tasto->ricevi(nucleo::SegnaleTasto::di(nucleo::AzioneTasto::avvia()));
    ASSERT_TRUE(pompaFinoA([&] { return o->fase().e<nucleo::Orchestratore::Fase::Registra>(); }, 5s))
        << "la registrazione non è partita";
    const pid_t voce = prova_desktop::alimenta(clip, prova_desktop::fifo(), 32000);
    ASSERT_GT(voce, 0);
    ASSERT_TRUE(pompaFinoA([voce] { return ::waitpid(voce, nullptr, WNOHANG) == voce; }, 30s))
        << "la voce non è finita";
    tasto->ricevi(nucleo::SegnaleTasto::di(nucleo::AzioneTasto::ferma()));
    ASSERT_TRUE(sulPrincipale<bool>(
        [o]() -> Compito<bool> {
          co_await o->attendiElaborazioni();
          co_return true;
        },
        60s))
        << "la dettatura non è finita";
  }

  // The pill offered the dictated text as one that did not arrive.
  ::testing::AssertionResult offerto() const {
    std::string mostrate;
    for (const auto& f : viste_) {
      if (f.caso == nucleo::FasePillola::Caso::recupero && f.testo.find("quarterly report") != std::string::npos)
        return ::testing::AssertionSuccess();
      mostrate += std::string(" ") + std::string(nucleo::nome(f.caso)) + (f.testo.empty() ? "" : "«" + f.testo + "»");
    }
    return ::testing::AssertionFailure() << "la pillola non ha offerto il testo; ha mostrato:" << mostrate;
  }

  std::vector<nucleo::VoceStorico> salvate() {
    auto storico = stato_->storico();
    return sulPrincipale<std::vector<nucleo::VoceStorico>>(
               [storico] { return storico->inOrdine([](nucleo::StoricoSQLite& s) { return s.ultime(10); }); }, 10s)
        .value_or(std::vector<nucleo::VoceStorico>{});
  }

  std::string impostazioni_ = R"({"teniAudio":false})";
  fs::path radice_;
  int argc_ = 1;
  char nome_[16] = "velanto-prova";
  char* argv_[2] = {nome_, nullptr};
  std::unique_ptr<QApplication> qt_;
  velanto::EsecutoreQt* esecutore_ = nullptr;
  std::unique_ptr<fondamenta::DifettiFile> difetti_;
  std::shared_ptr<QQmlEngine> motore_;
  std::shared_ptr<velanto::StatoApp> stato_;
  std::unique_ptr<prova_app::Figlio> gestore_;
  fondamenta::Sottoscrizione fasi_;
  std::vector<nucleo::FasePillola> viste_;
};

TEST_F(BersaglioPerso, AFieldWhoseProcessWasKilledIsNoTargetTheTextIsOfferedAndKept) {
  prova_app::Figlio campo({"/usr/bin/python3", prova_app::kCampo, "Earlier text. ", (radice_ / "foto").string()},
                          (radice_ / "campo.out").string());
  ASSERT_TRUE(pompaFinoA([&] { return campo.uscita().find("pronto ") != std::string::npos; }, 15s))
      << "il campo di prova non è partito";
  ASSERT_TRUE(
      vede([](nucleo::DoveIncollare d, const nucleo::IndiziCampo&) { return d == nucleo::DoveIncollare::campo; },
           "il campo"));
  campo.segnale(SIGKILL);
  ASSERT_TRUE(campo.fine(10s)) << "il campo non è finito";

  ASSERT_NO_FATAL_FAILURE(detta());
  EXPECT_TRUE(offerto());
  auto voci = salvate();
  ASSERT_EQ(voci.size(), 1u) << "la dettatura non è nello storico";
  EXPECT_EQ(voci[0].esito, nucleo::EsitoIncolla::soloCopiato);
}

TEST_F(BersaglioPerso, AnElementWhoseRoleCannotBeReadKeepsNothingAndTheTextIsOffered) {
  prova_app::Figlio muto({"/usr/bin/python3", kMuto}, (radice_ / "muto.out").string());
  ASSERT_TRUE(pompaFinoA([&] { return muto.uscita().find("pronto ") != std::string::npos; }, 15s))
      << "l'applicazione muta non è partita: " << muto.uscita();
  ASSERT_TRUE(vede([](nucleo::DoveIncollare, const nucleo::IndiziCampo& i) { return i.fuoco && !i.ruolo; },
                   "l'elemento a fuoco senza ruolo"));

  ASSERT_NO_FATAL_FAILURE(detta());
  EXPECT_TRUE(offerto());
  EXPECT_TRUE(salvate().empty()) << "un elemento senza ruolo leggibile è finito nello storico";
}

// While it lives, the records also go to memory, besides where they went before.
class CopiaRegistro {
 public:
  CopiaRegistro() {
    auto prima = fondamenta::installaDestinazioneRegistro(nullptr);
    d_ = std::make_shared<Doppia>(std::move(prima));
    fondamenta::installaDestinazioneRegistro(d_);
  }
  ~CopiaRegistro() { fondamenta::installaDestinazioneRegistro(d_->prima); }
  bool contiene(std::string_view frammento) const { return d_->memoria.contiene(frammento); }

 private:
  struct Doppia : fondamenta::DestinazioneRegistro {
    explicit Doppia(std::shared_ptr<fondamenta::DestinazioneRegistro> p) : prima(std::move(p)) {}
    void scrivi(const fondamenta::RigaRegistro& r) override {
      memoria.scrivi(r);
      prima->scrivi(r);
    }
    std::shared_ptr<fondamenta::DestinazioneRegistro> prima;
    fondamenta::MemoriaRegistro memoria;
  };
  std::shared_ptr<Doppia> d_;
};

// A field whose process is killed while the accessibility library still holds it:
// the focus the app followed, its role answered from what the library last read.
// libatspi lets an application go when the bus announces that the unique name it
// knows it by has left. A toolkit's field is known by that name and let go as soon
// as the AT-SPI thread next turns its loop, a few milliseconds after the kill,
// whatever the registry does (stopped, it changes nothing): no test can time a
// question before that. This field serves its tree under a name of its own, which
// no such announcement names, so the library holds it for as long as the test
// needs. Only the question to the bus tells that the field is gone; without it the
// text is pasted into nowhere, unsaid.
TEST_F(BersaglioPerso, AFieldWhoseApplicationLeftTheBusWhileTheLibraryStillHoldsItIsNoTarget) {
  const std::string nome = "org.prova.CampoConNome.p" + std::to_string(::getpid());
  prova_app::Figlio campo({"/usr/bin/python3", kConNome, nome, "Earlier text. "}, (radice_ / "con-nome.out").string());
  // The registry keeps the dead field's entry through the dictation, as it may for
  // any application: taken off at the end.
  struct Togli {
    std::vector<std::string> argv;
    std::string uscita;
    ~Togli() { prova_app::Figlio(argv, uscita).fine(10s); }
  } togli{{"/usr/bin/python3", kConNome, "togli", nome}, (radice_ / "togli.out").string()};
  ASSERT_TRUE(pompaFinoA([&] { return campo.uscita().find("pronto ") != std::string::npos; }, 15s))
      << "il campo con nome non è partito: " << campo.uscita();
  ASSERT_TRUE(
      vede([](nucleo::DoveIncollare d, const nucleo::IndiziCampo&) { return d == nucleo::DoveIncollare::campo; },
           "il campo"));
  auto ax = stato_->componenti().accessibilita->accessibilita();
  auto tenuto = ax->elementoAFuoco();
  ASSERT_TRUE(tenuto) << "nessun elemento a fuoco";
  ASSERT_EQ(ax->ruolo(tenuto), "AXTextField");

  CopiaRegistro registro;
  campo.segnale(SIGKILL);
  ASSERT_TRUE(campo.fine(10s)) << "il campo non è finito";
  // The bus lets the name go when it sees the connection close; the library still
  // answers the role of the element it holds.
  ASSERT_TRUE(pompaFinoA([&] { return !ax->pid(tenuto); }, 10s)) << "il bus ha ancora il nome del campo";
  ASSERT_EQ(ax->ruolo(tenuto), "AXTextField") << "libatspi ha già lasciato il campo";
  tenuto.reset();

  ASSERT_NO_FATAL_FAILURE(detta());
  EXPECT_TRUE(registro.contiene("il suo nome non è più sul bus")) << "il fuoco non è stato lasciato per il bus";
  EXPECT_TRUE(offerto());
  auto voci = salvate();
  ASSERT_EQ(voci.size(), 1u) << "la dettatura non è nello storico";
  EXPECT_EQ(voci[0].esito, nucleo::EsitoIncolla::soloCopiato);
}

// The window in front is the target, whatever the accessibility bus heard last.
// A program that is not on the bus (a browser whose tree sleeps; here a plain X
// window of a messaging application) takes the keyboard without a focus event,
// and the control of Velanto's own settings window clicked before stays the
// element the bus last named: the dictation is the program in front's, in the
// history, in its style and in the paste's clues. With Velanto's own quick note
// in front, its editor is the field, as before. Openbox keeps the active window,
// as on a desktop.
class BersaglioDavanti : public BersaglioPerso {
 protected:
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    // This process's windows on the bus, as with the session's accessibility on.
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    openbox_ = std::make_unique<prova_gestore::Gestore>(prova_desktop::radice() + "/openbox-bersaglio");
    ASSERT_TRUE(openbox_->pronto()) << "openbox non è partito";
    impostazioni_ = R"({"teniAudio":false,"stili":{"messaggi":"moltoInformale"}})";
    BersaglioPerso::SetUp();
    if (HasFatalFailure()) return;
    finestre_ = std::make_unique<velanto::FinestreApp>(*motore_, *difetti_, stato_, [] {});
    impostazioni_finestra_ = std::make_unique<velanto::FinestraImpostazioni>(finestre_->dipendenzeImpostazioni([] {}));
  }
  void TearDown() override {
    impostazioni_finestra_.reset();
    finestre_.reset();
    // The windows' items go on the loop's deferred deletions.
    pompaFinoA([] { return false; }, 200ms);
    BersaglioPerso::TearDown();
    openbox_.reset();
    unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
  }

  // The application of the window in front, as the app's composition reads it.
  std::optional<nucleo::AppAttiva> davanti() const {
    const auto& fonte = stato_->componenti().accessibilita->app();
    return fonte.primoPiano ? fonte.primoPiano() : std::nullopt;
  }
  // The process of the element the accessibility layer follows as the focus, read
  // off the main loop, which answers the bus for this process's own windows.
  std::optional<std::int32_t> pidDelFuocoSeguito() const {
    using Pid = std::optional<std::int32_t>;
    auto ax = stato_->componenti().accessibilita->accessibilita();
    return sulPrincipale<Pid>(
               [ax] {
                 return nucleo::Contesto::suUnaCoda<Pid>([ax]() -> Pid {
                   auto f = ax->elementoAFuoco();
                   return f ? ax->pid(f) : std::nullopt;
                 });
               },
               10s)
        .value_or(std::nullopt);
  }
  // A click of the pointer at the centre of the item, through the X server, which
  // takes the move and the press in order (xdotool's wait for the move to be seen
  // held for seconds where the pointer already stood there).
  static void clic(QQuickItem* i) {
    ASSERT_NE(i, nullptr);
    const auto c = i->mapToGlobal(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    ASSERT_EQ(
        prova_desktop::esegui({"xdotool", "mousemove", std::to_string(c.x()), std::to_string(c.y()), "click", "1"}), 0);
  }
  // By objectName, through the visual tree (a repeater's items are their row's children).
  static QQuickItem* trova(QQuickItem* i, const QString& nome) {
    if (i->objectName() == nome) return i;
    for (auto* c : i->childItems())
      if (auto* r = trova(c, nome)) return r;
    return nullptr;
  }
  static QQuickItem* trova(QQuickWindow* w, const char* nome) { return trova(w->contentItem(), QString(nome)); }

  std::unique_ptr<prova_gestore::Gestore> openbox_;
  std::unique_ptr<velanto::FinestreApp> finestre_;
  std::unique_ptr<velanto::FinestraImpostazioni> impostazioni_finestra_;
};

TEST_F(BersaglioDavanti, TheWindowInFrontIsTheTargetNotTheControlTheBusNamedLast) {
  const std::int32_t noi = ::getpid();
  // 1. The settings window used: the tab it opened on clicked.
  auto* w = impostazioni_finestra_->mostra();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(pompaFinoA([&] { return w->isExposed() && w->isActive(); }, 20s)) << "le impostazioni non sono davanti";
  ASSERT_NO_FATAL_FAILURE(clic(trova(w, "impostazioni.scheda.generale")));
  ASSERT_TRUE(pompaFinoA([&] { return pidDelFuocoSeguito() == noi; }, 20s))
      << "il bus non ha seguito il fuoco nelle impostazioni";

  // 2. Another program's window takes the keyboard; it is not on the bus.
  prova_app::Figlio altra({"/usr/bin/python3", kFinestra, "Slack"}, (radice_ / "slack.out").string());
  ASSERT_TRUE(pompaFinoA([&] { return altra.uscita().find("pronto ") != std::string::npos; }, 15s))
      << "la finestra dell'altro programma non è partita: " << altra.uscita();
  ASSERT_TRUE(pompaFinoA(
      [&] {
        auto a = davanti();
        return a && a->pid == altra.pid();
      },
      20s))
      << "la finestra dell'altro programma non è davanti";
  const auto suo = davanti()->bundleID;
  ASSERT_EQ(suo, "com.tinyspeck.slackmacgap");
  ASSERT_EQ(pidDelFuocoSeguito(), noi) << "il fuoco seguito non è più nostro: il caso non si vede";

  CopiaRegistro registro;
  ASSERT_NO_FATAL_FAILURE(detta());
  EXPECT_TRUE(registro.contiene("incolla: nonSo (niente a fuoco, "))
      << "la destinazione non è stata giudicata sulla finestra davanti";
  auto voci = salvate();
  ASSERT_EQ(voci.size(), 1u) << "la dettatura non è nello storico";
  EXPECT_EQ(voci[0].app, suo) << "lo storico non l'ha data al programma davanti";
  // The messages' style: no final period.
  EXPECT_EQ(voci[0].finale.find('.'), std::string::npos) << "non nello stile dei messaggi: " << voci[0].finale;

  // 3. Velanto's own quick note in front: its editor is the field, and takes the text.
  auto* nota = finestre_->registro().apri("scratchpad");
  ASSERT_NE(nota, nullptr);
  ASSERT_TRUE(pompaFinoA(
      [&] {
        auto a = davanti();
        return nota->isActive() && a && a->pid == noi && pidDelFuocoSeguito() == noi;
      },
      20s))
      << "la nota rapida non è davanti";
  auto* editor = trova(nota, "scratchpad.editor");
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(vede([](nucleo::DoveIncollare d,
                      const nucleo::IndiziCampo& i) { return d == nucleo::DoveIncollare::campo && i.proprio; },
                   "il campo della nota"));
  const auto nostro = davanti()->bundleID;
  ASSERT_NO_FATAL_FAILURE(detta());
  EXPECT_TRUE(pompaFinoA([&] { return editor->property("text").toString().contains("quarterly report"); }, 10s))
      << "la nota tiene «" << editor->property("text").toString().toStdString() << "»";
  voci = salvate();
  ASSERT_EQ(voci.size(), 2u) << "la seconda dettatura non è nello storico";
  const auto& ultima = voci[0].data > voci[1].data ? voci[0] : voci[1];
  EXPECT_EQ(ultima.app, nostro);
  EXPECT_EQ(ultima.esito, nucleo::EsitoIncolla::incollato);
}

// An element of this very process that says it took the focus and answers
// nothing about it, as one of our own windows would whose bridge lost its
// objects: a connection of its own to the accessibility bus, whose thread
// answers every call to the element with an error.
class FuocoMutoNostro {
 public:
  FuocoMutoNostro() {
    GDBusConnection* sessione = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!sessione) return;
    GVariant* r =
        g_dbus_connection_call_sync(sessione, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (r) {
      const gchar* indirizzo = nullptr;
      g_variant_get(r, "(&s)", &indirizzo);
      bus_ = g_dbus_connection_new_for_address_sync(
          indirizzo,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      g_variant_unref(r);
    }
    g_object_unref(sessione);
  }
  ~FuocoMutoNostro() {
    if (!bus_) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  FuocoMutoNostro(const FuocoMutoNostro&) = delete;
  FuocoMutoNostro& operator=(const FuocoMutoNostro&) = delete;

  // Says the element took the focus.
  bool annuncia() {
    if (!bus_) return false;
    GVariantBuilder vuoto;
    g_variant_builder_init(&vuoto, G_VARIANT_TYPE("a{sv}"));
    return g_dbus_connection_emit_signal(
               bus_, nullptr, "/org/a11y/atspi/accessible/campo", "org.a11y.atspi.Event.Object", "StateChanged",
               g_variant_new("(siiva{sv})", "focused", 1, 0, g_variant_new_int32(0), &vuoto), nullptr) &&
           g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  GDBusConnection* bus_ = nullptr;
};

// Velanto's own quick note in front, where accessibility cannot read the focused
// element (one of this process's, whose role cannot be read): the paste's own
// receipt decides, the text lands in the note, no arrival check runs, nothing is
// said, and the user's copy comes back.
TEST_F(BersaglioDavanti, AQuickNoteWhoseFocusCannotBeReadTakesTheDictationByThePastesReceipt) {
  const std::int32_t noi = ::getpid();
  std::unique_ptr<prova_app::Figlio> utente;
  ASSERT_NO_FATAL_FAILURE(prova_app::appuntiDellUtente(utente, radice_ / "utente.out"));
  auto* nota = finestre_->registro().apri("scratchpad");
  ASSERT_NE(nota, nullptr);
  ASSERT_TRUE(pompaFinoA(
      [&] {
        auto a = davanti();
        return nota->isActive() && a && a->pid == noi;
      },
      20s))
      << "la nota rapida non è davanti";
  auto* editor = trova(nota, "scratchpad.editor");
  ASSERT_NE(editor, nullptr);
  FuocoMutoNostro muto;
  ASSERT_TRUE(muto.annuncia()) << "il bus dell'accessibilità non risponde";
  ASSERT_TRUE(vede([](nucleo::DoveIncollare, const nucleo::IndiziCampo& i) { return i.fuoco && !i.ruolo; },
                   "un elemento a fuoco senza ruolo"));

  CopiaRegistro registro;
  ASSERT_NO_FATAL_FAILURE(detta());
  EXPECT_TRUE(registro.contiene("finestra di Velanto")) << "la destinazione non è stata giudicata sulla nota";
  EXPECT_TRUE(pompaFinoA([&] { return editor->property("text").toString().contains("quarterly report"); }, 10s))
      << "la nota tiene «" << editor->property("text").toString().toStdString() << "»";
  EXPECT_EQ(editor->property("text").toString().count("quarterly report"), 1);
  EXPECT_FALSE(registro.contiene("incolla senza campo")) << "l'arrivo è stato verificato";
  EXPECT_TRUE(pompaFinoA(
      [] {
        return prova_app::appunti() == prova_app::kAppuntiUtente &&
               prova_app::appunti("text/html") == prova_app::kHtmlUtente;
      },
      10s))
      << "appunti: «" << prova_app::appunti() << "»";
  for (const auto& f : viste_)
    EXPECT_TRUE(f.caso != nucleo::FasePillola::Caso::recupero && f.caso != nucleo::FasePillola::Caso::errore &&
                f.caso != nucleo::FasePillola::Caso::avviso)
        << "la pillola ha detto " << nucleo::nome(f.caso) << " «" << f.testo << "»";
}

}  // namespace
