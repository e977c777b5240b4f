// Meetings in the real application on the harness's desktop: a call seen on the
// sound server brings up the proposal card, whose button records the meeting
// until the call ends; Ctrl+Alt+R records both channels until pressed again; a
// recording killed with the application is taken up at the next launch.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>

#include "Harness.hpp"
#include "Velanto/Dettatura/AppVera.hpp"

namespace {

using namespace prova_app;

// Both helpers declare this process id, so the server sees one program that
// plays and records: a call.
constexpr int kPidChiamata = 3999998;

class RiunioniDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    app_ = std::make_unique<AppVera>(VELANTO_PROGRAMMA, VELANTO_CACHE);
    ASSERT_FALSE(app_->radice().empty());
  }
  void TearDown() override {
    for (pid_t p : figli_) kill(p, SIGTERM);
    for (pid_t p : figli_) prova_desktop::attendi(p);
    if (app_) app_->ferma();
    app_.reset();
    ripristinaSorgente();
  }
  std::string coda() const { return app_->coda(); }
  std::vector<fs::path> cartelle() const { return cartelleRiunioni(app_->riunioni()); }
  static nlohmann::json nota(const fs::path& cartella) { return notaRiunione(cartella); }
  static std::optional<std::string> finestra(const std::string& nome) {
    auto u = prova_desktop::uscitaDi({"xdotool", "search", "--onlyvisible", "--name", nome});
    if (!u || u->empty()) return std::nullopt;
    return u->substr(0, u->find('\n'));
  }
  void avvia() {
    ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda();
  }

  std::unique_ptr<AppVera> app_;
  std::vector<pid_t> figli_;
};

TEST_F(RiunioniDesktop, ACallIsProposedItsButtonRecordsAndItsEndStops) {
  avvia();
  const auto prop = "PULSE_PROP=application.process.id=" + std::to_string(kPidChiamata);
  auto tono = prova_desktop::tono("chiamata", 48000, 60.0);
  figli_.push_back(prova_desktop::avvia(
      {"paplay", "--raw", "--format=s16le", "--rate=48000", "--channels=1", tono}, "", "", {prop}));
  figli_.push_back(prova_desktop::avvia({"pacat", "--record", "--raw", "--device=fifomic", "/dev/null"}, "/dev/null",
                                        "", {prop}));
  const auto inizio = Orologio::now();
  std::optional<std::string> carta;
  ASSERT_TRUE(finoA([&] { return (carta = finestra("Registro la riunione")).has_value(); }, 20s))
      << "nessuna proposta" << coda();
  EXPECT_GE(Orologio::now() - inizio, 9s) << "proposed before ten seconds of call";

  // Its first button records.
  ASSERT_EQ(prova_desktop::esegui({"xdotool", "mousemove", "--window", *carta, "80", "73", "click", "1"}), 0);
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione avviata dalla proposta di chiamata", 0, 5s)) << coda();
  EXPECT_TRUE(finoA([&] { return !finestra("Registro la riunione"); }, 3s)) << "the card stays after the answer";
  ASSERT_EQ(cartelle().size(), 1u);
  ASSERT_TRUE(finoA([&] { return fs::exists(cartelle()[0] / "io.pcm"); }, 5s));

  // The call ends: the recording started from it stops by itself.
  for (pid_t p : figli_) kill(p, SIGTERM);
  for (pid_t p : figli_) prova_desktop::attendi(p);
  figli_.clear();
  const auto fine = Orologio::now();
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione fermata", 0, 16s)) << coda();
  EXPECT_GE(Orologio::now() - fine, 7s) << "stopped before eight seconds without the call";
  EXPECT_NE(nota(cartelle()[0])["stato"], "registrazione");
}

TEST_F(RiunioniDesktop, TheShortcutRecordsBothChannelsUntilPressedAgain) {
  avvia();
  ASSERT_TRUE(app_->tasto({"key", "ctrl+alt+r"}));
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione avviata", 0, 5s)) << coda();
  EXPECT_TRUE(finoA([&] { return finestra("Registrazione della riunione").has_value(); }, 5s))
      << "no recorder panel";
  // Once transcribed, the app compresses the channels and removes them whenever it
  // is done; links to their files keep what the recorder appended, padding included.
  std::vector<fs::path> canali;
  ASSERT_TRUE(finoA([&] {
    canali = cartelle();
    return canali.size() == 1 && fs::exists(canali[0] / "io.pcm") && fs::exists(canali[0] / "altri.pcm");
  }, prova_harness::kRete)) << coda();
  const auto tenuti = app_->radice() / "canali-tenuti";
  fs::create_directories(tenuti);
  for (const char* canale : {"io.pcm", "altri.pcm"}) fs::create_hard_link(canali[0] / canale, tenuti / canale);
  auto voce = prova_desktop::parlato("riunione-io", "Good morning everyone, let us start with the budget");
  auto altri = prova_desktop::tono("riunione-altri", 48000, 3.0, 660);
  auto suona = prova_desktop::avvia({"paplay", "--raw", "--format=s16le", "--rate=48000", "--channels=1", altri});
  ASSERT_TRUE(AppVera::parla(voce));
  prova_desktop::attendi(suona);
  ASSERT_TRUE(app_->tasto({"key", "ctrl+alt+r"}));
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione fermata", 0, 10s)) << coda();
  EXPECT_TRUE(finoA([&] { return !finestra("Registrazione della riunione"); }, 3s));
  auto c = cartelle();
  ASSERT_EQ(c.size(), 1u);
  auto n = nota(c[0]);
  EXPECT_GT(n["durata"].get<double>(), 2.0);
  // Both channels hold sound, padded to one length.
  for (const char* canale : {"io.pcm", "altri.pcm"}) {
    auto x = prova_desktop::campioni16((tenuti / canale).string());
    ASSERT_GT(x.size(), 16000u) << canale;
    double s = 0;
    for (auto v : x) s += double(v) * v;
    EXPECT_GT(std::sqrt(s / double(x.size())), 100.0) << canale << " is silent";
  }
  EXPECT_EQ(fs::file_size(tenuti / "io.pcm"), fs::file_size(tenuti / "altri.pcm"));
  EXPECT_EQ(fs::file_size(tenuti / "io.pcm"), std::uintmax_t(std::llround(n["durata"].get<double>() * 32000)));
}

TEST_F(RiunioniDesktop, ARecordingKilledWithTheAppIsTakenUpAtTheNextLaunch) {
  avvia();
  ASSERT_TRUE(app_->tasto({"key", "ctrl+alt+r"}));
  ASSERT_TRUE(app_->attendiNelRegistro("registrazione avviata", 0, 5s)) << coda();
  auto voce = prova_desktop::parlato("riunione-uccisa", "This meeting will end without a stop");
  ASSERT_TRUE(AppVera::parla(voce));
  ASSERT_EQ(cartelle().size(), 1u);
  const auto cartella = cartelle()[0];
  EXPECT_EQ(nota(cartella)["stato"], "registrazione");
  const auto scritti = fs::file_size(cartella / "io.pcm");
  ASSERT_GT(scritti, 32000u);
  app_->processo()->segnale(SIGKILL);
  app_->processo()->fine(5s);

  avvia();
  ASSERT_TRUE(app_->attendiNelRegistro("riunione rimasta in registrazione", 0, 10s)) << coda();
  ASSERT_TRUE(finoA([&] { return nota(cartella)["stato"] != "registrazione"; }, 10s)) << coda();
  auto n = nota(cartella);
  // The length comes from what the longer channel file holds: nothing written is lost.
  const auto byte = std::max(fs::file_size(cartella / "io.pcm"), fs::file_size(cartella / "altri.pcm"));
  EXPECT_NEAR(n["durata"].get<double>(), double(byte) / 32000.0, 0.001);
  EXPECT_GE(fs::file_size(cartella / "io.pcm"), scritti);
}

}  // namespace
