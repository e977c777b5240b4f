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
// unreadable element, as of a password field, the history keeps nothing.
#include <gtest/gtest.h>

#include <QApplication>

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
#include "Velanto/ModuloQml.hpp"

// libatspi drops the pending D-Bus call of a request that timed out without
// freeing it, and fontconfig keeps its caches: leaks inside the libraries.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libatspi.so\nleak:libfontconfig.so\n";
}

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fondamenta::Compito;

constexpr const char* kDetto = "Please send the quarterly report to the marketing team before Friday.";
const std::string kMuto = std::string(VELANTO_SORGENTI) + "/tests/Velanto/BersaglioPersoDesktop/fuoco_muto.py";
const std::string kConNome = std::string(VELANTO_SORGENTI) + "/tests/Velanto/BersaglioPersoDesktop/campo_con_nome.py";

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
    std::ofstream(radice_ / "config/Velanto/impostazioni.json") << R"({"teniAudio":false})";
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

}  // namespace
