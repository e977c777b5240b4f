/*
 * Drives the streaming recogniser's wrapper with fake streams that log their calls as text, so a
 * test can compare a whole sequence at once. The fake recogniser, its streams and the test share
 * one Registro: the test sets failures and timings in it, then reads back the events and the
 * number of loads. Calls are coroutines, which attendi runs to their end. The last two tests use
 * the default recogniser instead and expect this platform to refuse it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"
#include "NucleoVoci/GrigioNemotron.hpp"
#include "tests/Nucleo/Riunioni/Comune.hpp"

using cervello::Canale;
using fondamenta::Compito;
using nucleo::FlussoMultilingue;
using nucleo::GrigioNemotron;
using prova_riunioni::attendi;
using sonetrakit::TokenTiming;
namespace fs = std::filesystem;

namespace {

// Streams that record what they are asked and give scripted timings.
struct Registro {
  std::vector<std::string> eventi;
  int caricamenti = 0;
  // Read at the moment of the call, so a test can switch a failure on or off between two calls on
  // the same objects.
  bool caricamentoFallisce = false, agganciaFallisce = false, elaboraFallisce = false;
  std::vector<TokenTiming> tempi;
};

// Logs a call before it may throw, so a failed step still appears among the events.
struct FlussoFinto : FlussoMultilingue {
  std::shared_ptr<Registro> r;
  int numero;
  // Filled from the script once samples have been processed, so a stream that was given none
  // reports no timings.
  std::vector<TokenTiming> propri;
  FlussoFinto(std::shared_ptr<Registro> reg, int n) : r(std::move(reg)), numero(n) {}
  std::string chi() const { return "#" + std::to_string(numero) + " "; }
  Compito<void> attachSharedModels(Modelli) override {
    r->eventi.push_back(chi() + "attach");
    if (r->agganciaFallisce) throw fondamenta::Errore("aggancio fallito");
    co_return;
  }
  Compito<void> setLanguage(std::string locale) override {
    r->eventi.push_back(chi() + "lingua " + locale);
    co_return;
  }
  // Records how many samples came, not their values: two samples on the first stream give "#1
  // campioni 2". The timings replace the earlier ones rather than adding to them.
  Compito<void> processSamples(std::vector<float> c) override {
    r->eventi.push_back(chi() + "campioni " + std::to_string(c.size()));
    if (r->elaboraFallisce) throw fondamenta::Errore("elaborazione fallita");
    propri = r->tempi;
    co_return;
  }
  std::vector<TokenTiming> tokenTimings() const override { return propri; }
  Compito<void> cleanup() override {
    r->eventi.push_back(chi() + "cleanup");
    co_return;
  }
};

// Numbers streams from 1 in order of creation, across both channels, so a higher number in an
// event proves that a new stream was made.
struct RecognitoreFinto : nucleo::RecognitoreMultilingue {
  std::shared_ptr<Registro> r = std::make_shared<Registro>();
  int creati = 0;
  Compito<FlussoMultilingue::Modelli> loadSharedModels(fs::path) override {
    // Counted before the possible failure, so this is the number of attempts, not of successful
    // loads.
    ++r->caricamenti;
    r->eventi.push_back("load");
    if (r->caricamentoFallisce) throw fondamenta::Errore("modelli assenti");
    co_return std::make_shared<const sonetrakit::StreamingNemotronMultilingualAsrManager::SharedModels>();
  }
  std::unique_ptr<FlussoMultilingue> nuovo() override { return std::make_unique<FlussoFinto>(r, ++creati); }
};

// The member order matters: modello is built from cartella, and grigio from modello and rec. The
// folder is not created here, since one test needs it missing at first; it is removed after each
// test because the name, taken from the process id, is the same for the next.
struct GrigioNemotronTest : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  fs::path cartella = fs::temp_directory_path() / ("grigio-" + std::to_string(::getpid()));
  std::shared_ptr<RecognitoreFinto> rec = std::make_shared<RecognitoreFinto>();
  nucleo::ModelloGrigio modello{cartella, "http://127.0.0.1:1/", "0"};
  GrigioNemotron grigio{modello, rec, true};
  void TearDown() override { fs::remove_all(cartella); }
  std::vector<std::string>& eventi() { return rec->r->eventi; }
};

// Text and end time are what these tests vary; the other fields hold fixed values.
TokenTiming tempo(std::string testo, double fine) { return TokenTiming{std::move(testo), 0, 0, fine, 1.0f}; }

}  // namespace

TEST(GrigioNemotronLingue, OnlyTheSixLowerCaseCodesAreSupported) {
  // The language check needs neither a recogniser nor an existing folder, hence the null pointer.
  GrigioNemotron g(nucleo::ModelloGrigio{"/nonesiste", "", ""}, nullptr, true);
  for (const char* c : {"it", "en", "es", "fr", "de", "pt"}) EXPECT_TRUE(g.supportaLingua(c)) << c;
  // Codes match exactly: upper case is refused, and so is "it-IT", although that is the locale a
  // stream receives for "it".
  for (const char* c : {"ja", "IT", "", "it-IT"}) EXPECT_FALSE(g.supportaLingua(c)) << c;
  EXPECT_EQ(GrigioNemotron::lingue().at("pt"), "pt-BR");
}

TEST_F(GrigioNemotronTest, AStreamIsMadeOnceReusedAndRestartedWhenTheLanguageChanges) {
  attendi(amb, grigio.aggiungi({0.1f, 0.2f}, Canale::io, "it"));
  attendi(amb, grigio.aggiungi({0.3f}, Canale::io, "it"));
  EXPECT_EQ(eventi(), (std::vector<std::string>{"load", "#1 attach", "#1 lingua it-IT", "#1 campioni 2",
                                                "#1 campioni 1"}));
  eventi().clear();
  // The old stream is cleaned up before its successor is attached, and no "load" appears because
  // the models are kept.
  attendi(amb, grigio.aggiungi({0.3f}, Canale::io, "en"));
  EXPECT_EQ(eventi(), (std::vector<std::string>{"#1 cleanup", "#2 attach", "#2 lingua en-US", "#2 campioni 1"}));
  // The other channel shares the loaded models.
  eventi().clear();
  // An empty block still creates the stream and sets its language, but is not passed on: there is
  // no "campioni 0".
  attendi(amb, grigio.aggiungi({}, Canale::altri, "pt"));
  EXPECT_EQ(eventi(), (std::vector<std::string>{"#3 attach", "#3 lingua pt-BR"}));
  EXPECT_EQ(rec->r->caricamenti, 1);
}

TEST_F(GrigioNemotronTest, AnUnsupportedLanguageChangesNothing) {
  // An unsupported code is ignored without an exception, before the models are loaded or a stream
  // is made.
  attendi(amb, grigio.aggiungi({0.1f}, Canale::io, "ja"));
  attendi(amb, grigio.aggiungi({0.1f}, Canale::io, "IT"));
  EXPECT_TRUE(eventi().empty());
}

TEST_F(GrigioNemotronTest, TextFromTheFirstTokenEndingAfterTheTime) {
  rec->r->tempi = {tempo("<it>", 0.4), tempo("\u2581buon", 0.8), tempo("giorno", 1.2)};
  attendi(amb, grigio.aggiungi({0.1f}, Canale::io, "it"));
  using Atteso = std::pair<std::string, double>;
  // The comparison is strict. From 0.5 the first piece ending later is the one at 0.8, which gives
  // "buongiorno" up to 1.2; from 0.8 that piece is left out and "giorno" remains.
  const std::vector<std::pair<double, Atteso>> casi{
      {0.5, {"buongiorno", 1.2}}, {0.0, {"buongiorno", 1.2}}, {0.8, {"giorno", 1.2}},
      {1.2, {"", 0.0}},  // ending exactly at the time is not taken
      {1.19, {"giorno", 1.2}}, {5.0, {"", 0.0}}};
  // Reading consumes nothing: the times are asked out of order and each answer depends on its own
  // start.
  for (const auto& [da, atteso] : casi) EXPECT_EQ(attendi(amb, grigio.testoDa(Canale::io, da)), atteso) << da;
  EXPECT_EQ(attendi(amb, grigio.testoDa(Canale::altri, 0.0)), (Atteso{"", 0.0}));
  // Only tags left: no text, but the last end.
  EXPECT_EQ(GrigioNemotron::testoDaTempi({tempo("<en>", 0.3), tempo("<it>", 0.6)}, 0.0), (Atteso{"", 0.6}));
}

TEST_F(GrigioNemotronTest, StoppingCleansEveryStreamAndReleasesTheModels) {
  rec->r->tempi = {tempo("ciao", 0.4)};
  attendi(amb, grigio.aggiungi({0.1f}, Canale::io, "it"));
  attendi(amb, grigio.aggiungi({0.1f}, Canale::altri, "it"));
  attendi(amb, grigio.fermaTutti());
  // Both channels held "ciao" until 0.4 before the stop; now they answer like channels that never
  // had a stream.
  for (auto c : cervello::tuttiCanali)
    EXPECT_EQ(attendi(amb, grigio.testoDa(c, 0.0)), (std::pair<std::string, double>{"", 0.0}));
  // Looked up by count, so the order in which the two streams are cleaned is left open.
  EXPECT_EQ(std::count(eventi().begin(), eventi().end(), "#1 cleanup"), 1);
  EXPECT_EQ(std::count(eventi().begin(), eventi().end(), "#2 cleanup"), 1);
  attendi(amb, grigio.aggiungi({}, Canale::io, "it"));
  // The second load shows that the stop let go of the models and not just of the streams.
  EXPECT_EQ(rec->r->caricamenti, 2);
}

// The steps build on one another: the first call fails to load, the second loads but fails to
// attach stream #1, the third succeeds with stream #2, which the processing failure then leaves in
// place.
TEST_F(GrigioNemotronTest, FailuresOfLoadingAttachingAndProcessing) {
  rec->r->caricamentoFallisce = true;
  EXPECT_THROW(attendi(amb, grigio.aggiungi({0.1f}, Canale::io, "it")), fondamenta::Errore);
  rec->r->caricamentoFallisce = false;
  rec->r->agganciaFallisce = true;
  EXPECT_THROW(attendi(amb, grigio.aggiungi({0.1f}, Canale::io, "it")), fondamenta::Errore);
  EXPECT_EQ(rec->r->caricamenti, 2);  // the first failure kept nothing
  rec->r->agganciaFallisce = false;
  rec->r->tempi = {tempo("si", 0.2)};
  // With no samples this only prepares the stream, so the next failure can come from processing
  // alone.
  attendi(amb, grigio.aggiungi({}, Canale::io, "it"));
  EXPECT_EQ(rec->r->caricamenti, 2);  // a failed attach keeps the loaded models
  rec->r->elaboraFallisce = true;
  EXPECT_THROW(attendi(amb, grigio.aggiungi({0.1f}, Canale::io, "it")), fondamenta::Errore);
  rec->r->elaboraFallisce = false;
  eventi().clear();
  attendi(amb, grigio.aggiungi({0.1f}, Canale::io, "it"));
  EXPECT_EQ(eventi(), (std::vector<std::string>{"#2 campioni 1"}));  // the stream stayed
}

TEST_F(GrigioNemotronTest, ReadyOnlyOnASuitableMachineWithTheModelInstalled) {
  // The folder does not exist yet; the marker file written next is enough to count as installed.
  EXPECT_FALSE(grigio.pronto());
  fs::create_directories(cartella);
  std::ofstream(cartella / ".completo").put('\n');
  EXPECT_TRUE(grigio.pronto());
  // The same installed folder with the suitable-machine flag off: both conditions are needed.
  EXPECT_FALSE((GrigioNemotron{modello, rec, false}.pronto()));
}

TEST(GrigioNemotronPiattaforma, TheRealRecogniserStaysIdleHere) {
  fondamenta::prova::Ambiente amb;
  GrigioNemotron g(nucleo::ModelloGrigio{"/nonesiste", "", ""});
  EXPECT_FALSE(g.pronto());
  try {
    // The folder is missing too, yet the error names the platform, so that refusal comes first.
    attendi(amb, g.aggiungi({0.1f}, Canale::io, "it"));
    FAIL() << "loaded";
  } catch (const sonetrakit::ASRError& e) {
    EXPECT_EQ(e.kind(), sonetrakit::ASRError::Kind::unsupportedPlatform);
    EXPECT_EQ(e.descrizione(), "Nemotron multilingual int8 streaming models require Apple Silicon (ANE).");
  }
  // After the failed load, reading and stopping still work and find nothing.
  EXPECT_EQ(attendi(amb, g.testoDa(Canale::io, 0.0)), (std::pair<std::string, double>{"", 0.0}));
  attendi(amb, g.fermaTutti());
}

// Behind the meeting transcriber, an installed model folder still gives no grey
// phrases on this platform.
TEST(GrigioNemotronPiattaforma, TheTranscriberSeesItNotReady) {
  fondamenta::prova::Ambiente amb;
  const fs::path base = fs::temp_directory_path() / ("grigio-trascrittore-" + std::to_string(::getpid()));
  fs::create_directories(base / "modello");
  // The marker makes the model count as installed, so the answer below can only come from the
  // platform.
  std::ofstream(base / "modello" / ".completo").put('\n');
  // Fills the transcriber's place for a speech engine; no audio is transcribed here.
  struct Orecchio : nucleo::TrascriviTratti {
    Compito<std::vector<nucleo::SegmentoTrascritto>> trascrivi(std::vector<float>, cervello::LinguaDettatura,
                                                               std::optional<std::string>) override {
      co_return std::vector<nucleo::SegmentoTrascritto>{};
    }
  };
  auto grigio = std::make_shared<GrigioNemotron>(nucleo::ModelloGrigio{base / "modello", "", ""});
  auto t = nucleo::TrascrittoreRiunione::crea(
      nucleo::ArchivioRiunioni::apri(base / "riunioni"), std::make_shared<Orecchio>(),
      nucleo::TrascrittoreRiunione::parametriDalVivo(), nucleo::TrascrittoreRiunione::parametriImportate(), {}, {},
      nullptr, {}, grigio);
  EXPECT_FALSE(attendi(amb, t->grigioPronto()));
  // Released first, because the transcriber's archive lives in the folder removed next.
  t.reset();
  fs::remove_all(base);
}
