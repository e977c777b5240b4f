/*
 * Two sets of tests: one reads small recordings through nucleo::sorgenteAudio and checks samples
 * and clean-up, the other drives VociSonetrakit with a scripted diarizer in place of the real one.
 * The script is shared between the test and the fakes the recogniser creates, so a test fills it
 * in before a request and reads its counters and recorded spans afterwards. Requests run on the
 * fixture's virtual clock, and the audio source it hands out counts its clean-ups.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"
#include "NucleoVoci/SorgentePCM16.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"
#include "NucleoVoci/VociSonetrakit.hpp"
#include "tests/Nucleo/Riunioni/Comune.hpp"

using fondamenta::Compito;
using nucleo::VociSonetrakit;
using prova_riunioni::attendi;
using sonetrakit::OfflineDiarizationError;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

void scriviByte(const fs::path& p, const std::vector<unsigned char>& b) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

sonetrakit::TimedSpeakerSegment segmento(std::string chi, float da, float a) {
  return sonetrakit::TimedSpeakerSegment(std::move(chi), {}, da, a, 1.0f);
}

// A diarizer that answers by script and says what it was asked.
struct DiarizzatoreFinto : nucleo::DiarizzatoreOffline {
  // Held by shared pointer because the recogniser takes ownership of the fake, while the test
  // still has to change the script between requests and read it at the end.
  struct Copione {
    int preparazioni = 0;
    int preparazioniFallite = 0;  // the first ones fail
    sonetrakit::DiarizationResult risultato;
    std::optional<OfflineDiarizationError::Kind> errore;
    std::vector<std::vector<std::pair<double, double>>> trattiChiesti;
    int inCorso = 0, massimoInCorso = 0;
    fondamenta::Durata durata{0};
  };
  std::shared_ptr<Copione> c;
  explicit DiarizzatoreFinto(std::shared_ptr<Copione> copione) : c(std::move(copione)) {}
  Compito<void> prepareModels(fs::path) override {
    // Failed attempts are counted too. With preparazioniFallite at 1 the first call compares 1 <=
    // 1 and throws, the second compares 2 <= 1 and succeeds, leaving preparazioni at 2.
    if (++c->preparazioni <= c->preparazioniFallite) throw fondamenta::Errore("modelli non caricati");
    co_return;
  }
  Compito<sonetrakit::DiarizationResult> diarize(std::shared_ptr<const sonetrakit::AudioSampleSource>) override {
    // The running count goes up before the sleep below suspends, so a second call that got in
    // meanwhile would record a maximum of 2.
    c->massimoInCorso = std::max(c->massimoInCorso, ++c->inCorso);
    if (c->durata.count() > 0) {
      auto d = fondamenta::dormi(c->durata);
      co_await std::move(d);
    }
    // Lowered before the scripted error is thrown, so a failing run does not stay counted as in
    // progress.
    --c->inCorso;
    if (c->errore) throw OfflineDiarizationError(*c->errore);
    co_return c->risultato;
  }
  Compito<std::vector<std::vector<float>>> embedSpans(std::shared_ptr<const sonetrakit::AudioSampleSource>,
                                                      std::vector<std::pair<double, double>> tratti) override {
    c->trattiChiesti.push_back(tratti);
    std::vector<std::vector<float>> v;
    // The print of a span is its own two bounds, so a test can tell which span a returned print
    // belongs to: {3.0, 5.0} gives {3.0f, 5.0f}.
    for (const auto& t : tratti) v.push_back({static_cast<float>(t.first), static_cast<float>(t.second)});
    co_return v;
  }
};

struct Voci : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  prova_basi::CartellaProvvisoria base;
  std::shared_ptr<DiarizzatoreFinto::Copione> copione = std::make_shared<DiarizzatoreFinto::Copione>();
  int pulizie = 0;
  // Declared last because its initialiser uses base and copione, which must exist by then. Being
  // last also means the fixture releases it first, before the counter its clean-up callback
  // reaches through this.
  std::shared_ptr<VociSonetrakit> voci = VociSonetrakit::crea(
      *base / "voci", std::nullopt,
      [c = copione](const sonetrakit::OfflineDiarizerConfig&) { return std::make_unique<DiarizzatoreFinto>(c); },
      [this](const fs::path&) {
        // The path is ignored and ten silent samples stand for any recording, so the "io.pcm" the
        // tests name need not exist.
        return nucleo::SorgenteAudio{std::make_shared<sonetrakit::ArrayAudioSampleSource>(std::vector<float>(10)),
                                     [this] { ++pulizie; }};
      });
  // One byte per file is enough for modelliPresenti() to answer true; the fake diarizer does not
  // read them.
  void modelli() {
    fs::create_directories(*base / "voci" / VociSonetrakit::kSottocartella);
    for (const auto& f : VociSonetrakit::fileModelli())
      scriviByte(*base / "voci" / VociSonetrakit::kSottocartella / f, {1});
  }
};

}  // namespace

TEST(SorgentePCM16, CopiesOnlyWhatTheRecordingHolds) {
  prova_basi::CartellaProvvisoria c;
  // Little-endian samples: 00 80 is -32768, which reads as -1.0, and FF 7F is 32767, which reads
  // as 32767/32768. The fifth byte is half a sample.
  scriviByte(*c / "cinque.pcm", {0x00, 0x80, 0xFF, 0x7F, 0x01});
  auto cinque = nucleo::sorgenteAudio(*c / "cinque.pcm");
  EXPECT_EQ(cinque.sorgente->sampleCount(), 2) << "a trailing odd byte is ignored";

  std::vector<unsigned char> b;
  // Sample i holds i * 1024, up to 19456, so each position has a distinct value that fits 16 bits
  // and divides exactly by 32768.
  for (int i = 0; i < 20; ++i) {
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(i * 1024));
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
  }
  scriviByte(*c / "venti.pcm", b);
  auto venti = nucleo::sorgenteAudio(*c / "venti.pcm");
  // A negative start moves to 0 with the count unchanged: -10 and 3 give samples 0, 1 and 2. A
  // count past the end is cut, so 18 and 100 give the last two. The 9 closing each expected list
  // shows that the next place was left untouched.
  const struct {
    std::ptrdiff_t inizio, quanti;
    std::vector<float> atteso;  // the first places of a buffer of 12 × 9.0
  } casi[] = {{-10, 3, {0, 1024 / 32768.0f, 2048 / 32768.0f, 9}},
              {0, 0, {9}},
              {20, 5, {9}},
              {18, 100, {18 * 1024 / 32768.0f, 19 * 1024 / 32768.0f, 9}}};
  for (const auto& caso : casi) {
    std::vector<float> dest(12, 9.0f);
    venti.sorgente->copySamples(dest.data(), caso.inizio, caso.quanti);
    for (std::size_t i = 0; i < caso.atteso.size(); ++i) EXPECT_EQ(dest[i], caso.atteso[i]) << caso.inizio << " " << i;
  }
  std::vector<float> valori(2);
  cinque.sorgente->copySamples(valori.data(), 0, 2);
  EXPECT_EQ(valori[0], -1.0f);
  EXPECT_EQ(valori[1], 0.999969482421875f);
  scriviByte(*c / "mezzo.pcm", {0x00, 0x40});
  nucleo::sorgenteAudio(*c / "mezzo.pcm").sorgente->copySamples(valori.data(), 0, 1);
  EXPECT_EQ(valori[0], 0.5f);
  cinque.pulisci();
  EXPECT_TRUE(fs::exists(*c / "cinque.pcm")) << "a raw recording's clean-up touches nothing";
}

TEST(SorgentePCM16, OnlyTheLowerCaseExtensionIsReadRawAndMissingFilesFail) {
  prova_basi::CartellaProvvisoria c;
  scriviByte(*c / "maiuscolo.PCM", {0x00, 0x40, 0x00, 0x40});
  EXPECT_ANY_THROW(nucleo::sorgenteAudio(*c / "maiuscolo.PCM")) << "not audio the converter can read";
  EXPECT_ANY_THROW(nucleo::sorgenteAudio(*c / "manca.pcm"));
}

TEST(SorgentePCM16, OtherRecordingsAreConvertedAndTheirTemporaryFileCleanedUp) {
  prova_basi::CartellaProvvisoria c;
  const auto wav = *c / "voce.wav";
  piattaforma::LancioProcesso l;
  l.eseguibile = "/usr/bin/espeak-ng";
  l.argomenti = {"-w", wav.string(), "the meeting starts now"};
  l.ambiente = {{"PATH", "/usr/bin:/bin"}};
  auto p = piattaforma::ProcessoFiglio::lancia(std::move(l));
  ASSERT_TRUE(p->finito.try_acquire_for(std::chrono::seconds(60)));
  ASSERT_EQ(p->uscita(), 0);
  auto s = nucleo::sorgenteAudio(wav);
  // The temporary file's path is known only to the disk-backed source, hence the cast. Holding
  // disco keeps that path readable after the clean-up has deleted the file.
  auto disco = std::dynamic_pointer_cast<const sonetrakit::DiskBackedAudioSampleSource>(s.sorgente);
  ASSERT_TRUE(disco && disco->temporaryFileURL) << "22050 Hz speech is converted to 16 kHz";
  EXPECT_GT(s.sorgente->sampleCount(), 16000);
  EXPECT_TRUE(fs::exists(*disco->temporaryFileURL));
  s.pulisci();
  EXPECT_FALSE(fs::exists(*disco->temporaryFileURL));
}

TEST_F(Voci, TurnsFollowStartOrderWithVoicesByFirstAppearance) {
  // Given out of order on purpose. Sorted by start they become x, y, x, so x is voice 0 and y
  // voice 1. The expected 0.800000011920929 is 0.8f widened to double.
  copione->risultato.segments = {segmento("x", 3.5f, 5.0f), segmento("x", 0.0f, 0.8f), segmento("y", 1.0f, 3.0f)};
  copione->risultato.speakerDatabase =
      std::map<std::string, std::vector<float>>{{"x", {1, 0}}, {"y", {0, 1}}, {"z", {5, 5}}};
  auto v = attendi(amb, voci->riconosci(*base / "io.pcm"));
  const std::vector<cervello::TurnoVoce> turni{{0.0, 0.800000011920929, 0}, {1.0, 3.0, 1}, {3.5, 5.0, 0}};
  EXPECT_EQ(v.turni, turni);
  EXPECT_EQ(v.impronte, (std::map<long long, std::vector<float>>{{0, {1, 0}}, {1, {0, 1}}}))
      << "a speaker without segments gets no voice";
  ASSERT_EQ(copione->trattiChiesti.size(), 1u);
  // Spans are asked for in turn order without the 0.8-second one. The resulting prints are keyed
  // by turn index, not by voice, so the keys are 1 and 2.
  EXPECT_EQ(copione->trattiChiesti[0], (std::vector<std::pair<double, double>>{{1.0, 3.0}, {3.5, 5.0}}));
  EXPECT_EQ(v.impronteTurni.size(), 2u);
  EXPECT_FALSE(v.impronteTurni.count(0)) << "under one second";
  EXPECT_EQ(v.impronteTurni.at(1), (std::vector<float>{1.0f, 3.0f}));
  EXPECT_EQ(pulizie, 1);
}

TEST_F(Voci, ASegmentOfExactlyOneSecondGetsAPrintAndNoSpeechIsNoVoices) {
  copione->risultato.segments = {segmento("x", 2.0f, 3.0f)};
  EXPECT_EQ(attendi(amb, voci->riconosci(*base / "io.pcm")).impronteTurni.size(), 1u);
  // The segments are still in the script, but the error is thrown before they are returned. No
  // speech becomes an empty result, while the other kind tried below reaches the caller.
  copione->errore = OfflineDiarizationError::Kind::noSpeechDetected;
  EXPECT_EQ(attendi(amb, voci->riconosci(*base / "io.pcm")), cervello::VociCanale{});
  copione->errore = OfflineDiarizationError::Kind::processingFailed;
  EXPECT_THROW(attendi(amb, voci->riconosci(*base / "io.pcm")), OfflineDiarizationError);
  EXPECT_EQ(pulizie, 3) << "the clean-up runs once on every path";
}

TEST_F(Voci, AFailedPreparationIsPassedOnAndTriedAgain) {
  copione->preparazioniFallite = 1;
  EXPECT_THROW(attendi(amb, voci->riconosci(*base / "io.pcm")), fondamenta::Errore);
  EXPECT_EQ(pulizie, 0) << "no source was made";
  EXPECT_NO_THROW(attendi(amb, voci->riconosci(*base / "io.pcm")));
  attendi(amb, voci->riconosci(*base / "io.pcm"));
  // Three requests, two preparations: the failed one and the one that succeeded. The third request
  // reuses the prepared diarizer.
  EXPECT_EQ(copione->preparazioni, 2) << "prepared once after the first success";
}

TEST_F(Voci, RecordingsAreDiarizedOneAtATime) {
  copione->durata = 1s;
  // Both requests are started before either is completed. The one-second virtual sleep keeps the
  // first inside diarize long enough for the second to overlap it if the recogniser did not make
  // it wait.
  auto a = fondamenta::avvia(amb.principale(), [v = voci, p = *base / "a.pcm"]() { return v->riconosci(p); });
  auto b = fondamenta::avvia(amb.principale(), [v = voci, p = *base / "b.pcm"]() { return v->riconosci(p); });
  amb.completa(a);
  amb.completa(b);
  EXPECT_EQ(copione->massimoInCorso, 1);
}

TEST_F(Voci, VoicePrintsNeedTheModelsAndOneSecond) {
  EXPECT_FALSE(voci->modelliPresenti());
  EXPECT_FALSE(attendi(amb, voci->impronta(std::vector<float>(32000))).has_value());
  EXPECT_EQ(copione->preparazioni, 0) << "nothing prepared or fetched without the models";
  modelli();
  EXPECT_TRUE(voci->modelliPresenti());
  // One sample short of a second at 16 kHz. The length is checked before any preparation, so the
  // count stays at 0 even with the models in place.
  EXPECT_FALSE(attendi(amb, voci->impronta(std::vector<float>(15999))).has_value());
  EXPECT_EQ(copione->preparazioni, 0);
  auto stampa = attendi(amb, voci->impronta(std::vector<float>(16000)));
  ASSERT_TRUE(stampa.has_value());
  EXPECT_EQ(copione->trattiChiesti.back(), (std::vector<std::pair<double, double>>{{0.0, 1.0}}));

  // A span that is too short keeps its place as an empty entry, so results still line up with the
  // spans passed in.
  auto stampe = attendi(amb, voci->impronte(*base / "io.pcm", {{0.0, 0.5}, {3.0, 5.0}}));
  ASSERT_EQ(stampe.size(), 2u);
  EXPECT_FALSE(stampe[0].has_value());
  EXPECT_EQ(stampe[1], (std::vector<float>{3.0f, 5.0f}));
}

TEST_F(Voci, TheConfigurationDiffersFromThePackageOnlyWhereItMust) {
  const auto c = VociSonetrakit::configurazione(std::nullopt);
  EXPECT_EQ(c.segmentation.stepRatio, 0.1);
  EXPECT_EQ(c.embedding.minSegmentDurationSeconds, 0.0);
  EXPECT_TRUE(c.postProcessing.exclusiveSegments);
  EXPECT_EQ(c.clustering.threshold, 0.6);
  // A threshold given by the caller replaces the 0.6 used when there is none.
  EXPECT_EQ(VociSonetrakit::configurazione(0.45).clustering.threshold, 0.45);
  EXPECT_NO_THROW(c.validate());
}

