// Package logging: levels, the process-wide configuration, the subsystem a logger
// keeps, and the console copy of warnings and worse with its exact line format.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "Fondamenta/Registro.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

using sonetrakit::AppLogger;
using Level = sonetrakit::AppLogger::Level;

namespace {

// Swaps the process-wide log destination for one in memory around each test, so a test can compare
// the entries a logger stored with the text it wrote to standard error. Minimum level, console
// mirroring and default subsystem are shared by the whole process, so TearDown puts back the
// values that the defaults test expects, whichever test ran before it.
class AppLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installing returns the destination that was in place, which TearDown needs to put back.
    prima_ = fondamenta::installaDestinazioneRegistro(memoria_);
  }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(prima_);
    AppLogger::setMinimumLevel(Level::debug);
    AppLogger::setMirrorsToConsole(true);
    AppLogger::setDefaultSubsystem("com.sonetralabs");
  }
  // What one call writes to standard error.
  template <class F>
  std::string console(F f) {
    ::testing::internal::CaptureStderr();
    // Only what is written while f runs lands in the returned string, so each call to a logger can
    // be judged alone.
    f();
    return ::testing::internal::GetCapturedStderr();
  }
  std::shared_ptr<fondamenta::MemoriaRegistro> memoria_ = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> prima_;
};

}  // namespace

TEST_F(AppLoggerTest, LevelsFromRawValues) {
  // Raw values 0 to 5 map to themselves; 6 and -1, one step outside either end, give an empty
  // optional.
  for (int r = 0; r <= 5; ++r) EXPECT_EQ(static_cast<int>(*AppLogger::levelFromRaw(r)), r);
  EXPECT_FALSE(AppLogger::levelFromRaw(6));
  EXPECT_FALSE(AppLogger::levelFromRaw(-1));
  EXPECT_LT(Level::warning, Level::error);
}

TEST_F(AppLoggerTest, DefaultsSendEverythingToTheLogAndWarningsAlsoToTheConsole) {
  EXPECT_EQ(AppLogger::minimumLevel(), Level::debug);
  EXPECT_TRUE(AppLogger::mirrorsToConsole());
  AppLogger log("Prova");
  EXPECT_EQ(log.subsystem(), "com.sonetralabs");
  EXPECT_EQ(console([&] { log.notice("solo nel registro"); }), "");
  const auto avviso = console([&] { log.warning("anche sulla console"); });
  auto righe = memoria_->righe();
  // An ASSERT, because the lines below index both entries.
  ASSERT_EQ(righe.size(), 2u);
  EXPECT_EQ(righe[0].livello, fondamenta::Livello::notice);
  EXPECT_EQ(righe[1].livello, fondamenta::Livello::errore);  // a warning is an error entry
  EXPECT_EQ(righe[1].sottosistema, "com.sonetralabs");
  EXPECT_EQ(righe[1].categoria, "Prova");
  // regex_match has to cover the whole text, so one line and its line feed are all that may
  // appear. "Sonetrakit." stands before the category here, not the subsystem.
  EXPECT_TRUE(std::regex_match(avviso, std::regex(R"(\[\d\d:\d\d:\d\d\.\d{3}\] \[WARN\] \[Sonetrakit\.Prova\] anche sulla console\n)")))
      << avviso;
}

TEST_F(AppLoggerTest, MinimumLevelDropsFromBothDestinations) {
  AppLogger::setMinimumLevel(Level::error);
  AppLogger log("Prova");
  // Warning is under the minimum and is dropped; error equals it and passes, so the bound is
  // inclusive. Two entries remain.
  EXPECT_EQ(console([&] { log.warning("no"); }), "");
  EXPECT_NE(console([&] { log.error("al minimo"); }), "");
  EXPECT_NE(console([&] { log.fault("sopra"); }), "");
  EXPECT_EQ(memoria_->righe().size(), 2u);
  EXPECT_FALSE(memoria_->contiene("no"));
}

TEST_F(AppLoggerTest, WithoutMirroringNothingReachesTheConsole) {
  AppLogger::setMirrorsToConsole(false);
  AppLogger log("Prova");
  EXPECT_EQ(console([&] { log.fault("f"); }), "");
  EXPECT_EQ(memoria_->righe().size(), 1u);
}

TEST_F(AppLoggerTest, LoggersKeepTheSubsystemTheyWereMadeWith) {
  AppLogger prima("A");
  // Changed after the first logger exists: that one keeps its old subsystem, and its later entry
  // carries it too.
  AppLogger::setDefaultSubsystem("org.altro");
  AppLogger dopo("B");
  AppLogger esplicito("net.esplicito", "C");
  EXPECT_EQ(prima.subsystem(), "com.sonetralabs");
  EXPECT_EQ(dopo.subsystem(), "org.altro");
  EXPECT_EQ(esplicito.subsystem(), "net.esplicito");
  prima.info("x");
  EXPECT_EQ(memoria_->righe().back().sottosistema, "com.sonetralabs");
}

TEST_F(AppLoggerTest, FaultLineOfTheVadManager) {
  AppLogger log("VadManager");
  const auto riga = console([&] { log.fault("guasto"); });
  EXPECT_TRUE(std::regex_match(riga, std::regex(R"(\[[^\]]+\] \[FAULT\] \[Sonetrakit\.VadManager\] guasto\n)"))) << riga;
  const char* tag[] = {"DEBUG", "INFO", "NOTICE", "WARN", "ERROR", "FAULT"};
  for (int r = 0; r <= 5; ++r) EXPECT_STREQ(AppLogger::tag(static_cast<Level>(r)), tag[r]);
}

TEST(FormatReal, AlwaysHasAFractionalPart) {
  // A whole number gains ".0", while 44100.25 keeps just the digits it has.
  EXPECT_EQ(sonetrakit::formatReal(16000), "16000.0");
  EXPECT_EQ(sonetrakit::formatReal(0.5), "0.5");
  EXPECT_EQ(sonetrakit::formatReal(44100.25), "44100.25");
}
