// The Canary keyword booster: its decisions over detections as a table (best per
// term, replacement below the similarity ceiling, insertion by time, longer
// terms first); the whole road on the generated CTC graphs with tone-coded
// terms; and its loader refused by a Core ML-only repository, nothing fetched.
#include <gtest/gtest.h>

#include "Famiglie.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Sonetrakit/Canary/CanaryKeywordBooster.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Ctc/Toni.hpp"

namespace sonetrakit {

// Readable failures.
static void PrintTo(const CanaryKeywordBooster::Result& r, std::ostream* o) {
  *o << '"' << r.text << "\" detected";
  for (const auto& d : r.detected) *o << " [" << d << "]";
  *o << " applied";
  for (const auto& a : r.applied) *o << " [" << a << "]";
}

namespace {

using namespace famiglie;
using Rilevato = CtcKeywordSpotter::KeywordDetection;

Rilevato rilevato(const std::string& testo, float punteggio, double inizio) {
  Rilevato d;
  d.term = CustomVocabularyTerm::make(testo);
  d.score = punteggio;
  d.startTime = inizio;
  return d;
}

CanaryKeywordBooster booster(bool inserisci = false) {
  return CanaryKeywordBooster{CtcKeywordSpotter(CtcModels{}, 6), nullptr, -3.0f, 0.7f, 0.97f, inserisci, -1.0f};
}

const std::string kLunga = "supercalifragilisticexpialidocious";

TEST(CanaryBooster, DecisioniSulleRilevazioni) {
  const struct {
    const char* nome;
    bool inserisci;
    std::string testo;
    std::size_t campioni;
    std::vector<Rilevato> rilevati;
    CanaryKeywordBooster::Result atteso;
  } casi[] = {
      {"nulla sopra la soglia", false, "  ciao   mondo ", 160000, {rilevato("Velanto", -4, 1)},
       {"  ciao   mondo ", {}, {}}},
      {"già presente, spazi ridotti", false, "  noi   usiamo VELANTO ", 160000, {rilevato("Velanto", -1, 1)},
       {"noi usiamo VELANTO", {"Velanto"}, {}}},
      {"sostituita", false, "we use velanta daily", 160000, {rilevato("Velanto", -1, 1)},
       {"we use Velanto daily", {"Velanto"}, {"Velanto"}}},
      {"punteggiatura ignorata nel confronto", false, "we use velanta, daily", 160000, {rilevato("Velanto", -1, 1)},
       {"we use Velanto daily", {"Velanto"}, {"Velanto"}}},
      {"troppo diversa, niente inserimento", false, "we use nothing daily", 160000, {rilevato("Velanto", -1, 1)},
       {"we use nothing daily", {"Velanto"}, {}}},
      // At least 0.97 similar without containing it: a miss, inserted by time (25 % of 10 words: index 3).
      {"simile oltre il tetto, inserita", true, "a b c d e f g h i supercalifragilisticexpialidocius", 160000,
       {rilevato(kLunga, -1, 2.5)},
       {"a b c " + kLunga + " d e f g h i supercalifragilisticexpialidocius", {kLunga}, {kLunga}}},
      {"inizio a 0 s", true, "one two three", 160000, {rilevato("Velanto", -1, 0)},
       {"Velanto one two three", {"Velanto"}, {"Velanto"}}},
      {"oltre la fine", true, "one two three", 160000, {rilevato("Velanto", -1, 30)},
       {"one two three Velanto", {"Velanto"}, {"Velanto"}}},
      {"inizio non numerico", true, "one two three", 160000, {rilevato("Velanto", -1, std::nan(""))},
       {"Velanto one two three", {"Velanto"}, {"Velanto"}}},
      {"sotto la soglia d'inserimento", true, "one two three", 160000, {rilevato("Velanto", -2, 0)},
       {"one two three", {"Velanto"}, {}}},
      {"trascrizione vuota", true, "", 160000, {rilevato("Velanto", -1, 0)}, {"", {"Velanto"}, {}}},
      // The longer term first; the one-word term inside it is then found and skipped.
      {"due parole prima di una", false, "sonetra kat is here", 160000,
       {rilevato("Kit", -0.5f, 1), rilevato("Sonetra Kit", -1, 1)},
       {"Sonetra Kit is here", {"Kit", "Sonetra Kit"}, {"Sonetra Kit"}}},
      // One per lower-cased text, the best score; an equal score keeps the earlier.
      {"migliore per termine", true, "one two three four", 160000,
       {rilevato("Velanto", -2.5f, 0), rilevato("VELANTO", -0.5f, 10), rilevato("velanto", -0.5f, 0)},
       {"one two three four VELANTO", {"VELANTO"}, {"VELANTO"}}},
      {"ordine per punteggio", true, "one two", 160000,
       {rilevato("Alfa", -0.9f, 10), rilevato("Beta", -0.2f, 0)},
       {"Beta one two Alfa", {"Alfa", "Beta"}, {"Beta", "Alfa"}}},
  };
  for (const auto& k : casi) {
    EXPECT_EQ(booster(k.inserisci).apply(k.testo, k.campioni, k.rilevati), k.atteso) << k.nome;
  }
  EXPECT_EQ(CanaryKeywordBooster::normalizeForMatching("Ciao, «Mondo»! +1 €"), "ciao mondo +1 €");
}

TEST(CanaryBooster, SulleReteCtcGenerate) {
  using namespace prova_ctc_toni;
  usaRuntime();
  const auto modelli = CtcModels::loadDirectly(materiale("f32"), CtcModelVariant::ctc110m);
  CanaryKeywordBooster b{CtcKeywordSpotter(modelli, kBlank), CtcTokenizer::load(materiale("f32")), -1.0f, 0.7f, 0.97f,
                         true, -1.0f};
  // "Velanto" planted from frame 40 (3.2 s) of 10 s; "Sonetra" carries ids already, and is not heard.
  const auto audio = audioCodificato(160000, parola({3, 1, 4}, 40, 2));
  CustomVocabularyContext v;
  v.terms = {CustomVocabularyTerm::make("Velanto"), CustomVocabularyTerm::make("Sonetra", std::nullopt, std::nullopt,
                                                                               std::nullopt, std::vector<int>{5, 0, 2})};
  const auto preparato = b.prepareVocabulary(v);
  EXPECT_EQ(preparato.terms[0].ctcTokenIds, (std::vector<int>{3, 1, 4}));
  EXPECT_EQ(preparato.terms[1].ctcTokenIds, (std::vector<int>{5, 0, 2}));
  EXPECT_EQ(preparato.alpha, v.alpha);

  EXPECT_EQ(b.boost("we met velanta at noon", audio, v),
            (CanaryKeywordBooster::Result{"we met Velanto at noon", {"Velanto"}, {"Velanto"}}));
  // Nothing similar: heard at about 3.2 s of 10, 5 words × 0.32 = 1.6: before the third.
  EXPECT_EQ(b.boost("one two three four five", audio, v),
            (CanaryKeywordBooster::Result{"one two Velanto three four five", {"Velanto"}, {"Velanto"}}));
  // Silence: nothing heard, the text as it came.
  EXPECT_EQ(b.boost(" one  two ", std::vector<float>(160000, 0.0f), v),
            (CanaryKeywordBooster::Result{" one  two ", {}, {}}));
}

struct CanaryBoosterHub : ConHubEDati {};

TEST_F(CanaryBoosterHub, ARepositoryInCoreMlFormOnlyIsRefusedWithoutFetchingAFile) {
  const std::string repo(fullRemotePath(Repo::parakeetCtc110m));
  for (const char* b : {"MelSpectrogram", "AudioEncoder"}) {
    hub.aggiungi(repo, std::string(b) + ".mlmodelc/coremldata.bin", prova_download::byteDi(64));
    hub.aggiungi(repo, std::string(b) + ".mlmodelc/model.mil", prova_download::byteDi(4096), true);
  }
  hub.aggiungi(repo, "vocab.json", "{}");
  const auto e = errore(CanaryKeywordBooster::load(-3.0f, 0.7f, false, -1.0f));
  try {
    std::rethrow_exception(e);
  } catch (const ml::DomainError& d) {
    EXPECT_EQ(d.code(), ml::unsupportedPlatform);
  } catch (...) {
    ADD_FAILURE() << fondamenta::descrizioneDi(e);
  }
  EXPECT_FALSE(hub.richieste().empty());
  for (const auto& r : hub.richieste()) EXPECT_EQ(r.percorso.find("/resolve/"), std::string::npos) << r.percorso;
}

}  // namespace
}  // namespace sonetrakit
