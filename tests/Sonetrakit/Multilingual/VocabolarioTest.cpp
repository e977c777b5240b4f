/*
 * Checks when a custom vocabulary turns into an active bias on the manager, and what gets logged
 * on the way. Each test picks the step models through Banco's options, calls setVocabulary, and
 * then looks at vocabularyBias, decoderJoint and the captured log. The deciding question is
 * whether a step model that yields logits is attached or can be loaded from modelDirectory, since
 * a model that answers just a token id leaves nothing to bias. The empty score script serves
 * throughout because no audio is decoded.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Fondamenta/Registro.hpp"
#include "Trasduttore.hpp"

using namespace sonetrakit;
using namespace trasduttore;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<const NemotronMultilingualTokenizer> tokenizzatoreVocabolario() {
  return std::make_shared<const NemotronMultilingualTokenizer>(
      std::make_shared<const Tokenizer>(std::map<std::string, std::string>{
          {"0", "\u2581new"}, {"1", "\u2581ne"}, {"2", "york"}, {"3", "\u2581york"}, {"9", "\u2581fuori"}}),
      std::set<std::int64_t>{});
}

// Swaps the process-wide log destination for one in memory and puts the previous one back in
// TearDown, so other tests are not affected. Installing happens in SetUp, before a test builds its
// manager, which is why righe() has to drop the attach message.
class Vocabolario : public ::testing::Test {
 protected:
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> prima;
  void SetUp() override { prima = fondamenta::installaDestinazioneRegistro(registro); }
  void TearDown() override { fondamenta::installaDestinazioneRegistro(prima); }
  bool scritto(const std::string& frammento) { return registro->contiene(frammento); }
  // The lines of the vocabulary, without the attach's own.
  std::vector<std::string> righe() const {
    std::vector<std::string> r;
    for (const auto& riga : registro->righe())
      if (riga.messaggio.find("initialized from shared models") == std::string::npos) r.push_back(riga.messaggio);
    return r;
  }
};

// Both are matched as fragments of a logged message.
constexpr const char* kDisabilitato = "Vocabulary biasing is DISABLED";
constexpr const char* kPreferisce = "Custom vocabulary active: preferring the logits-producing step decoder";

}  // namespace

TEST_F(Vocabolario, ListaVuotaESenzaTokenizer) {
  Banco banco(copione({}), {.decoderJoint = true});
  auto m = banco.manager(tokenizzatoreVocabolario());
  m->setVocabulary({{.text = "New York"}});
  ASSERT_TRUE(m->vocabularyBias);
  // An empty list clears a bias that was active, and without a log line.
  m->setVocabulary({});
  EXPECT_FALSE(m->vocabularyBias);
  auto senza = banco.manager();
  senza->setVocabulary({{.text = "New York"}});
  EXPECT_FALSE(senza->vocabularyBias);
  // Without a tokenizer the terms are still remembered, although no bias can be built from them.
  EXPECT_EQ(senza->vocabularyTerms.size(), 1u);
  EXPECT_TRUE(righe().empty());
}

TEST_F(Vocabolario, PesiEGuardie) {
  Banco banco(copione({}), {.decoderJoint = true});
  auto m = banco.manager(tokenizzatoreVocabolario());
  // Weights 8 and 7.5 exceed 6.0 and are replaced by 4.5, which is the count of 2 in the message;
  // 3 is kept as given. The entries stay in the order of the terms.
  m->setVocabulary({{.text = "New York", .weight = 8}, {.text = "newark", .weight = 7.5f}, {.text = "yorkie", .weight = 3}});
  ASSERT_TRUE(m->vocabularyBias);
  EXPECT_TRUE(scritto("Custom vocabulary: 2 term(s) with weight > 6.0 use the 4.5 default instead"));
  const auto& e = m->vocabularyBias->entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].boost, 4.5f);
  EXPECT_EQ(e[1].boost, 4.5f);
  EXPECT_EQ(e[2].boost, 3.0f);
  // Ids at or past the vocabulary size are not offered.
  EXPECT_FALSE(m->vocabularyBias->freshStartCandidates().count(9));
  // Both terms fall to the guards, and the bias from the previous call must go with them rather
  // than survive.
  m->setVocabulary({{.text = "ab"}, {.text = "x y"}});
  EXPECT_FALSE(m->vocabularyBias);
  EXPECT_TRUE(scritto("Custom vocabulary: no usable terms after length/weight guards"));
  // The log still holds the lines of the first call, so this also shows that an active bias stays
  // quiet about decoder preference when no argmax model is attached.
  EXPECT_FALSE(scritto(kPreferisce));
}

TEST_F(Vocabolario, SoloArgmaxSenzaCartella) {
  // The argmax model alone is attached, and with no model directory there is nowhere to load a
  // replacement from.
  Banco banco(copione({}), {.argmax = true, .joint = false});
  auto m = banco.manager(tokenizzatoreVocabolario());
  m->setVocabulary({{.text = "New York"}});
  EXPECT_FALSE(m->vocabularyBias);
  EXPECT_TRUE(scritto(kDisabilitato));
  // Emptied so that the next match on the disabled message can come only from the second call.
  registro->svuota();
  m->modelDirectory = fs::temp_directory_path() / "vocabolario-cartella-vuota-inesistente";
  m->setVocabulary({{.text = "New York"}});
  EXPECT_FALSE(m->vocabularyBias);
  EXPECT_TRUE(scritto(kDisabilitato));
  // A folder that does not exist counts as having no model to load, not as a failed load.
  EXPECT_FALSE(scritto("failed to load"));
}

TEST_F(Vocabolario, CaricaDecoderJointDalPacchetto) {
  Banco banco(copione({}), {.argmax = true, .joint = false});
  auto m = banco.manager(tokenizzatoreVocabolario());
  piattaforma::mlcore::InProcessModel b1;
  // The predict body can be empty because the test loads the model and never runs it.
  b1.predict = [](const piattaforma::mlcore::FeatureProvider&, piattaforma::mlcore::State*,
                  std::map<std::string, piattaforma::mlcore::FeatureValue>&) {};
  auto reg = piattaforma::mlcore::InProcessRegistry::shared().add("vocabolario-b1", b1);
  const fs::path dir = fs::temp_directory_path() / ("vocabolario-" + std::to_string(::getpid()));
  fs::create_directories(dir / "decoder_joint.mlpackage");
  // The package is tied to the registered model by the key written in this file.
  std::ofstream(dir / "decoder_joint.mlpackage" / "inprocess.key") << "vocabolario-b1\n";
  m->modelDirectory = dir;
  m->setVocabulary({{.text = "New York"}});
  EXPECT_TRUE(m->decoderJoint);
  EXPECT_TRUE(m->vocabularyBias);
  // Loading from the package leaves a compiled bundle beside it.
  EXPECT_TRUE(fs::exists(dir / "decoder_joint.mlmodelc" / "coremldata.bin"));
  const auto testi = righe();
  // Exactly two lines, in this order: the load first, then the preference it makes possible.
  ASSERT_EQ(testi.size(), 2u);
  EXPECT_NE(testi[0].find("Loaded decoder_joint for custom vocabulary \u2014 the fused-argmax (B2) path"),
            std::string::npos);
  EXPECT_NE(testi[1].find(kPreferisce), std::string::npos);
  // A package that does not compile: the load's warning, then the error.
  m->decoderJoint = nullptr;
  // The compiled bundle is removed too, and the attached model cleared above, so the second
  // attempt has nothing but the package with the unknown key to work from.
  fs::remove_all(dir / "decoder_joint.mlmodelc");
  std::ofstream(dir / "decoder_joint.mlpackage" / "inprocess.key") << "chiave-che-non-esiste\n";
  registro->svuota();
  m->setVocabulary({{.text = "New York"}});
  EXPECT_FALSE(m->vocabularyBias);
  EXPECT_TRUE(scritto("Custom vocabulary: failed to load decoder_joint from " + dir.string()));
  EXPECT_TRUE(scritto(kDisabilitato));
  fs::remove_all(dir);
}

TEST_F(Vocabolario, NessunCaricamentoQuandoCiSonoLogits) {
  {
    // The fused model on projected frames already gives logits, so the argmax model beside it
    // causes neither a load nor a log line.
    Banco banco(copione({}), {.noEncProj = true, .argmax = true, .joint = false});
    auto m = banco.manager(tokenizzatoreVocabolario());
    m->setVocabulary({{.text = "New York"}});
    EXPECT_TRUE(m->vocabularyBias);
    EXPECT_TRUE(righe().empty());
  }
  // Here the logits come from the separate decoder and bare joint. Nothing is loaded, but the
  // preference over argmax is announced.
  Banco banco(copione({}), {.argmax = true});
  auto m = banco.manager(tokenizzatoreVocabolario());
  m->setVocabulary({{.text = "New York"}});
  EXPECT_TRUE(m->vocabularyBias);
  EXPECT_FALSE(m->decoderJoint);
  EXPECT_TRUE(scritto(kPreferisce));
}
