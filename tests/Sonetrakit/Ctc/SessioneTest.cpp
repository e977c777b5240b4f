// The boosting session over the generated CTC models and tone-coded audio: a
// misspelt word becomes the term exactly when the audio carries it, a decoy
// stays out, an exact occurrence beside the word takes the bonus away,
// punctuation is carried over; and what the session builds, logs, reports as
// heard, and answers when there is nothing to do or the spotter fails.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Sonetrakit/ContextBiasing/VocabularyBoostingSession.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"
#include "Toni.hpp"
#include "Vocaboli.hpp"

namespace prova_sessione {

using namespace sonetrakit;
using namespace prova_ctc;
using namespace prova_ctc_toni;
using Soglie = VocabularyBoostingSession::Thresholds;

// ▁ve lan to / ▁so ne tra in the generated alphabet.
const std::vector<int> kVelanto = {3, 1, 4}, kVelantra = {3, 1, 2}, kSonene = {5, 0, 0}, kSonetra = {5, 0, 2};
constexpr int kCampioni = 240000;  // one pass: 188 frames
const double kDurata = 240000.0 / 188 / 16000;

class Sessione : public ConCartella {
 protected:
  void SetUp() override {
    ConCartella::SetUp();
    usaRuntime();
    dati_.emplace(cartella / "dati");
    modelli = CtcModels::loadDirectly(materiale("f32"), CtcModelVariant::ctc110m);
    const auto destinazione = CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m);
    fs::create_directories(destinazione);
    fs::copy_file(materiale("f32") / "tokenizer.json", destinazione / "tokenizer.json");
  }
  void TearDown() override {
    dati_.reset();
    ConCartella::TearDown();
  }

  VocabularyBoostingSession sessione(std::vector<CustomVocabularyTerm> termini, Soglie soglie = {}) {
    CustomVocabularyContext v;
    v.terms = std::move(termini);
    return VocabularyBoostingSession::make(v, modelli, std::nullopt, soglie);
  }
  static CustomVocabularyTerm t(const std::string& testo, std::optional<std::vector<int>> ids = std::nullopt) {
    return CustomVocabularyTerm::make(testo, std::nullopt, std::nullopt, std::nullopt, std::move(ids));
  }

  // A word's tokens as the recogniser timed them, one frame each from `da`.
  static std::vector<TokenTiming> parlato(const std::vector<std::pair<std::vector<std::string>, int>>& parole) {
    std::vector<TokenTiming> out;
    for (const auto& [pezzi, da] : parole)
      for (std::size_t k = 0; k < pezzi.size(); ++k)
        out.push_back(
            {pezzi[k], 0, (da + static_cast<int>(k)) * kDurata, (da + static_cast<int>(k) + 1) * kDurata, 0.9f});
    return out;
  }

  CtcModels modelli;

 private:
  std::optional<DatiUtenteIn> dati_;
};

TEST_F(Sessione, TheTermReplacesTheWordExactlyWhenTheAudioCarriesIt) {
  const auto s = sessione({t("Velanto"), t("Sonetra")});
  EXPECT_EQ(messaggi("VocabBoosting"),
            (std::vector<std::string>{"Tokenized 2 vocabulary term(s) with the CTC tokenizer"}));
  EXPECT_EQ(s.vocabulary().terms[0].ctcTokenIds, kVelanto);
  const auto tempi = parlato({{{"\u2581ve", "lan", "tra"}, 40}, {{"\u2581so", "ne", "ne"}, 80}});
  auto sonene = parola(kSonene, 80);
  sonene[2].frame += 1;  // a blank between the repeated token

  auto conTermine = parola(kVelanto, 40);
  conTermine.insert(conTermine.end(), sonene.begin(), sonene.end());
  auto esito = s.rescore("velantra sonene", tempi, audioCodificato(kCampioni, conTermine));
  ASSERT_TRUE(esito);
  EXPECT_EQ(esito->text, "Velanto sonene");
  EXPECT_TRUE(esito->wasModified);
  EXPECT_EQ(esito->detectedTerms, (std::vector<std::string>{"Velanto"}));
  ASSERT_EQ(esito->replacements.size(), 1u);
  EXPECT_EQ(esito->replacements[0].originalWord, "velantra");
  EXPECT_EQ(esito->replacements[0].replacementWord, "Velanto");
  const auto righe = messaggi("VocabBoosting");
  EXPECT_EQ(righe.back(), "  'velantra' \u2192 'Velanto'");
  EXPECT_EQ(righe[righe.size() - 2], "Vocabulary rescoring applied 1 replacement(s)");

  // The audio says what was written: nothing changes and nothing was heard.
  auto conParole = parola(kVelantra, 40);
  conParole.insert(conParole.end(), sonene.begin(), sonene.end());
  EXPECT_EQ(s.rescore("velantra sonene", tempi, audioCodificato(kCampioni, conParole)), std::nullopt);

  // Punctuation around the word is carried over.
  esito =
      s.rescore("(velantra), sonene", parlato({{{"\u2581(ve", "lan", "tra),"}, 40}, {{"\u2581so", "ne", "ne"}, 80}}),
                audioCodificato(kCampioni, conTermine));
  ASSERT_TRUE(esito);
  EXPECT_EQ(esito->text, "(Velanto), sonene");
}

TEST_F(Sessione, AnExactOccurrenceBesideTheWordTakesTheBonusAway) {
  const auto s = sessione({t("Velanto"), t("Sonetra")});
  // After "▁ve lan" the audio is silent: term and words tie, only the bonus decides.
  const auto ambiguo = parola({3, 1}, 40);
  auto esito = s.rescore("velantra", parlato({{{"\u2581ve", "lan", "tra"}, 40}}), audioCodificato(kCampioni, ambiguo));
  ASSERT_TRUE(esito);
  EXPECT_EQ(esito->text, "Velanto");
  // The same with "velanto" said just before: no bonus, the words stay.
  auto audio = parola(kVelanto, 34);
  audio.insert(audio.end(), ambiguo.begin(), ambiguo.end());
  esito = s.rescore("velanto velantra", parlato({{{"\u2581ve", "lan", "to"}, 34}, {{"\u2581ve", "lan", "tra"}, 40}}),
                    audioCodificato(kCampioni, audio));
  ASSERT_TRUE(esito);  // Velanto was heard at 34
  EXPECT_EQ(esito->text, "velanto velantra");
  EXPECT_FALSE(esito->wasModified);
  EXPECT_EQ(esito->detectedTerms, (std::vector<std::string>{"Velanto"}));
}

TEST_F(Sessione, ThresholdsTiersAndWhatIsBuilt) {
  // Every term carries its ids: nothing is tokenised or logged about it.
  std::vector<CustomVocabularyTerm> termini;
  for (int i = 0; i < 101; ++i) termini.push_back(t("term" + std::to_string(i), std::vector<int>{3}));
  const auto conSoglia = [&](std::size_t n, std::optional<float> soglia, float propria) {
    CustomVocabularyContext v;
    v.terms.assign(termini.begin(), termini.begin() + static_cast<long>(n));
    v.minSimilarity = propria;
    Soglie soglie;
    soglie.minSimilarity = soglia;
    return VocabularyBoostingSession::make(v, modelli, std::nullopt, soglie).effectiveMinSimilarity();
  };
  const struct {
    std::size_t n;
    std::optional<float> soglia;
    float propria, attesa;
  } casi[] = {{10, {}, 0.4f, 0.5f},   {11, {}, 0.4f, 0.55f},  {101, {}, 0.4f, 0.6f},
              {10, 0.7f, 0.4f, 0.7f}, {10, 0.7f, 0.8f, 0.8f}, {0, {}, 0.4f, 0.5f}};
  for (const auto& c : casi) EXPECT_FLOAT_EQ(conSoglia(c.n, c.soglia, c.propria), c.attesa) << c.n;
  EXPECT_TRUE(
      messaggi("VocabBoosting") ==
      std::vector<std::string>{"Vocabulary boosting configured with no usable terms; rescoring will be a no-op"});

  const auto s = sessione({t("Velanto", kVelanto)}, Soglie{2.0f, std::nullopt, 0.25, -3.0f});
  EXPECT_EQ(s.thresholds(), (Soglie{2.0f, std::nullopt, 0.25, -3.0f}));
  EXPECT_FLOAT_EQ(s.effectiveCbw(), 2.0f);
  EXPECT_EQ(s.vocabSizeConfig(), ContextBiasingConstants::vocabSizeConfig(1));
  EXPECT_EQ(s.rescorer().config, VocabularyRescorer::Config::defaultConfig());
  EXPECT_FALSE(s.rescorer().useBKTree);
  EXPECT_EQ(s.rescorer().spotter.blankId, kBlank);
  EXPECT_EQ(Soglie::defaultThresholds(), (Soglie{std::nullopt, std::nullopt, 0.5, -6.5f}));

  // The probe: up to ten terms the spotter may place one anywhere.
  EXPECT_TRUE(s.shouldRescore("anything", parlato({{{"\u2581x"}, 0}})));
  EXPECT_FALSE(s.shouldRescore("anything", {}));
}

TEST_F(Sessione, NothingToDoAndASpotterThatFails) {
  const auto s = sessione({t("Velanto"), t("VELANTO")});
  const auto audio = audioCodificato(kCampioni, parola(kVelanto, 40));
  EXPECT_EQ(s.rescore("x", {}, audio), std::nullopt);
  EXPECT_EQ(s.rescore("x", parlato({{{"\u2581x"}, 0}}), {}), std::nullopt);
  // Heard but nothing to change: the transcript stays, the term is reported once, as heard first.
  const auto esito = s.rescore("hello there", parlato({{{"\u2581hello"}, 10}, {{"\u2581there"}, 60}}), audio);
  ASSERT_TRUE(esito);
  EXPECT_EQ(esito->text, "hello there");
  EXPECT_FALSE(esito->wasModified);
  EXPECT_EQ(esito->detectedTerms, (std::vector<std::string>{"Velanto"}));

  // An encoder that is not one: the spotter throws, the session warns and keeps the text.
  auto rotti = modelli;
  rotti.encoder = rotti.melSpectrogram;
  CustomVocabularyContext v;
  v.terms = {t("Velanto", kVelanto)};
  const auto guasta = VocabularyBoostingSession::make(v, rotti, std::nullopt, {});
  EXPECT_EQ(guasta.rescore("velantra", parlato({{{"\u2581ve", "lan", "tra"}, 40}}), audio), std::nullopt);
  const auto righe = messaggi("VocabBoosting");
  ASSERT_FALSE(righe.empty());
  EXPECT_EQ(righe.back().rfind("Vocabulary rescoring failed: ", 0), 0u) << righe.back();
}

TEST(Tokenizzazione, GivenIdsStayTheOthersAreEncodedWithTheWordMarker) {
  prova_ctc_toni::usaRuntime();
  const auto tok = CtcTokenizer::load(materiale("f32"));
  CustomVocabularyContext v;
  v.terms = {CustomVocabularyTerm::make("Velanto", 2.0f, std::vector<std::string>{"vlt"}, std::vector<int>{7}),
             CustomVocabularyTerm::make("Sonetra", std::nullopt, std::nullopt, std::nullopt, kVelanto),
             CustomVocabularyTerm::make("Sonetra", std::nullopt, std::nullopt, std::nullopt, std::vector<int>{})};
  v.alpha = 0.25f;
  const auto esito = CustomVocabularyContexts::tokenizedForCtc(v, *tok);
  EXPECT_EQ(esito.tokenizedCount, 2);
  EXPECT_TRUE(esito.droppedTexts.empty());
  ASSERT_EQ(esito.vocabulary.terms.size(), 3u);
  EXPECT_EQ(esito.vocabulary.terms[0].ctcTokenIds, kVelanto);
  EXPECT_EQ(esito.vocabulary.terms[0].tokenIds, std::vector<int>{7});
  EXPECT_EQ(esito.vocabulary.terms[0].weight, 2.0f);
  EXPECT_EQ(esito.vocabulary.terms[0].aliases, std::vector<std::string>{"vlt"});
  EXPECT_EQ(esito.vocabulary.terms[1].ctcTokenIds, kVelanto);  // kept as given
  EXPECT_EQ(esito.vocabulary.terms[2].ctcTokenIds, kSonetra);
  EXPECT_EQ(esito.vocabulary.alpha, 0.25f);
  const auto fermo = CustomVocabularyContexts::tokenizedForCtc(esito.vocabulary, *tok);
  EXPECT_EQ(fermo.tokenizedCount, 0);
}

// One call: the variant's models fetched from the hub and loaded, the file
// read, every term encoded afresh; a missing file fails after the models.
class CaricaConModelli : public prova_download::ConHub {
 protected:
  void SetUp() override {
    ConHub::SetUp();
    usaRuntime();
    dati_.emplace(cartella / "dati");
  }
  void TearDown() override {
    dati_.reset();
    ConHub::TearDown();
  }

 private:
  std::optional<DatiUtenteIn> dati_;
};

TEST_F(CaricaConModelli, ModelsThenTheFileThenFreshIds) {
  serviCartella(hub, std::string(fullRemotePath(Repo::parakeetCtc110m)), materiale("f32"));
  prova_download::scrivi(cartella / "v.json", R"({"alpha": 0.7, "terms": [
    {"text": "Velanto", "tokenIds": [1, 2], "ctcTokenIds": [9], "minSimilarity": 0.6},
    {"text": "Sonetra", "aliases": ["sntr"]}]})");
  const auto [vocabolario, caricati] =
      completa(CustomVocabularyContexts::loadWithCtcModels((cartella / "v.json").string(), CtcModelVariant::ctc110m));
  EXPECT_EQ(caricati.vocabulary.size(), 6u);
  EXPECT_FLOAT_EQ(vocabolario.alpha, 0.7f);
  ASSERT_EQ(vocabolario.terms.size(), 2u);
  EXPECT_EQ(vocabolario.terms[0].ctcTokenIds, kVelanto);
  EXPECT_EQ(vocabolario.terms[0].tokenIds, std::nullopt);
  EXPECT_EQ(vocabolario.terms[0].minSimilarity, 0.6f);
  EXPECT_EQ(vocabolario.terms[1].ctcTokenIds, kSonetra);
  EXPECT_EQ(vocabolario.terms[1].aliases, std::vector<std::string>{"sntr"});

  hub.svuotaRegistro();
  EXPECT_NE(errore(CustomVocabularyContexts::loadWithCtcModels((cartella / "assente.json").string(),
                                                               CtcModelVariant::ctc110m)),
            nullptr);
  EXPECT_TRUE(hub.richieste().empty());  // the models were already in place
}

}  // namespace prova_sessione
