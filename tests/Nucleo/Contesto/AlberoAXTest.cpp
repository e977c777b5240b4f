// Waking the trees of Chromium and Electron applications, and putting the session
// switch back.
#include <filesystem>
#include <fstream>

#include "Banco.hpp"
#include "Fondamenta/Registro.hpp"

namespace nucleo::prova {
namespace {

namespace fs = std::filesystem;

// Adds an in-memory log and a temporary folder to the bench. The order of the fields matters:
// memoria has to exist before the initialiser of prima installs it.
struct Albero : BancoContesto {
  std::shared_ptr<fondamenta::MemoriaRegistro> memoria = std::make_shared<fondamenta::MemoriaRegistro>();
  // Installing a destination hands back the one it replaces; the destructor needs it to restore
  // the log for the tests that follow.
  std::shared_ptr<fondamenta::DestinazioneRegistro> prima = fondamenta::installaDestinazioneRegistro(memoria);
  fs::path radice = fs::temp_directory_path() / ("velanto-albero-" + std::to_string(::getpid()));
  ~Albero() override {
    fondamenta::installaDestinazioneRegistro(prima);
    fs::remove_all(radice);
  }
  // Builds an application folder holding the given files, each with a one-letter content, since
  // the tests here tell families apart by file names. Calling it again with the same name reuses
  // the folder.
  fs::path app(const std::string& nome, const std::vector<std::string>& file) {
    auto c = radice / nome;
    for (auto& f : file) {
      fs::create_directories((c / f).parent_path());
      std::ofstream(c / f) << "x";
    }
    // With an empty list the loop creates nothing, so the folder itself is made here.
    fs::create_directories(c);
    return c;
  }
  // Its identity is not a known one; it counts as Electron because of resources/app.asar in its
  // folder.
  AppAttiva electron(std::int32_t pid) {
    return AppAttiva{
        .bundleID = "com.prova.chat", .nome = "Chat", .pid = pid, .percorso = app("chat", {"resources/app.asar"})};
  }
  // The opposite case: there is no folder, so the family can come only from the identity.
  AppAttiva chrome(std::int32_t pid) {
    return AppAttiva{.bundleID = "com.google.Chrome", .nome = "Chrome", .pid = pid, .percorso = std::nullopt};
  }
};

TEST_F(Albero, FamilyFromTheIdentityOrFromTheApplicationsFolder) {
  EXPECT_EQ(albero->famiglia(std::nullopt, "com.microsoft.edgemac.Dev"), FamigliaApp::chromium);
  EXPECT_EQ(albero->famiglia(std::nullopt, "org.prova.Note"), FamigliaApp::altra);
  // The folder holds the marks of both families, and Electron must win; the .pak file alone,
  // below, means Chromium.
  EXPECT_EQ(albero->famiglia(app("code", {"resources/app.asar", "chrome_100_percent.pak"}), "x"),
            FamigliaApp::electron);
  EXPECT_EQ(albero->famiglia(app("cef", {"libcef.so"}), "y"), FamigliaApp::chromium);
  EXPECT_EQ(albero->famiglia(app("brave", {"chrome_100_percent.pak"}), "z"), FamigliaApp::chromium);
  const auto nota = app("nota", {"nota.bin"});
  EXPECT_EQ(albero->famiglia(nota, "w"), FamigliaApp::altra);
  // The folder is inspected once: later changes are not seen.
  std::ofstream(nota / "libcef.so") << "x";
  // The same folder written with a trailing dot still gets the first answer, although libcef.so
  // would now make it Chromium.
  EXPECT_EQ(albero->famiglia(nota / ".", "w"), FamigliaApp::altra);
  EXPECT_EQ(famigliaDa("electron"), FamigliaApp::electron);
  EXPECT_EQ(famigliaDa("Electron"), std::nullopt);
}

TEST_F(Albero, NeverWakesItselfPidZeroOtherApplicationsOrWhenSwitchedOff) {
  albero->impostaAttivo(true);
  // 4242 is the identifier the bench gives to AlberoAX as its own.
  albero->sveglia(chrome(4242));  // the program's own process
  albero->sveglia(chrome(0));
  albero->sveglia(AppAttiva{.bundleID = "org.prova.Note", .nome = "Note", .pid = 10, .percorso = std::nullopt});
  albero->impostaAttivo(false);
  albero->sveglia(chrome(11));
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(ax->accensioni.empty());
  EXPECT_TRUE(memoria->righe().empty());
}

TEST_F(Albero, TurnsTheSessionSwitchOnOnceAndAsksEachProcessAtMostEvery30s) {
  albero->impostaAttivo(true);
  albero->sveglia(electron(50));
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(ax->accensioni, std::vector<bool>{true});
  EXPECT_TRUE(memoria->contiene("albero AX per com.prova.chat (AXManualAccessibility): acceso"));
  // At 10 s the request falls inside the 30 s wait and adds no log line. The further 21 s bring it
  // to 31 s, and the second line appears.
  amb.avanza(10s);
  albero->sveglia(electron(50));
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(memoria->righe().size(), 1u);
  amb.avanza(21s);
  albero->sveglia(electron(50));
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(memoria->righe().size(), 2u);
  EXPECT_EQ(ax->accensioni, std::vector<bool>{true});  // already on
}

TEST_F(Albero, AFailedWakeUpIsLoggedAndAskedAgainAtOnce) {
  albero->impostaAttivo(true);
  ax->accensioneRiesce = false;
  albero->sveglia(electron(50));
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(memoria->contiene("(AXManualAccessibility): errore"));
  ax->accensioneRiesce = true;
  // No time has passed since the failure, so this shows that a failed attempt does not start the
  // 30 s wait.
  albero->sveglia(electron(50));
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(memoria->contiene("(AXManualAccessibility): acceso"));
}

TEST_F(Albero, SwitchingOffRestoresTheSessionAndCountsTheElectronApplications) {
  albero->impostaAttivo(true);
  albero->sveglia(electron(50));
  albero->sveglia(electron(51));
  // Three processes are woken but the session switch goes on once, hence a single true below. The
  // closing count is 2 because it covers processes 50 and 51 and leaves the Chromium one out.
  albero->sveglia(chrome(60));
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(memoria->contiene("albero AX di com.google.Chrome svegliato"));
  albero->spegniTutti();
  EXPECT_EQ(ax->accensioni, (std::vector<bool>{true, false}));
  EXPECT_TRUE(memoria->contiene("albero AX spento per 2 app"));
  // Everything was forgotten: a new request asks again at once.
  memoria->svuota();
  // With nothing left awake, a second call must neither switch nor log.
  albero->spegniTutti();
  EXPECT_TRUE(memoria->righe().empty());
  albero->sveglia(electron(50));
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(memoria->contiene("acceso"));
}

TEST_F(Albero, TurningTheSettingOffPutsTheSessionSwitchBack) {
  albero->impostaAttivo(true);
  albero->sveglia(electron(50));
  amb.eseguiFinoAQuiete();
  // An ASSERT, because the rest of the test means nothing unless the switch was turned on first.
  ASSERT_EQ(ax->accensioni, std::vector<bool>{true});
  albero->impostaAttivo(false);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(ax->accensioni, (std::vector<bool>{true, false}));
  EXPECT_TRUE(memoria->contiene("albero AX spento per 1 app"));
  // Off again, or on: nothing more is switched.
  albero->impostaAttivo(false);
  // Turning the setting on does not touch the session by itself; the switch waits for a request to
  // wake an application.
  albero->impostaAttivo(true);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(ax->accensioni, (std::vector<bool>{true, false}));
}

TEST_F(Albero, ASwitchThatWasAlreadyOnIsLeftOn) {
  // The session switch is on before the program acts. It was not turned on here, so it must not be
  // turned off here either: no call is recorded in either direction.
  ax->alberi = true;
  albero->impostaAttivo(true);
  albero->sveglia(electron(50));
  amb.eseguiFinoAQuiete();
  albero->spegniTutti();
  EXPECT_TRUE(ax->accensioni.empty());
  EXPECT_EQ(ax->alberi, true);
}

}  // namespace
}  // namespace nucleo::prova
