// The option-choice classifier on generated graphs that score options by byte
// agreement with the context: the planted winner, the encoding limits, the
// strict output checks, model validation, and loading from packages whose
// symbolic links are materialised inside the package only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Sonetrakit/Classifier/QorS1FormsManager.hpp"

using namespace sonetrakit;
namespace ml = piattaforma::mlcore;
namespace fs = std::filesystem;

namespace {

using E = QorS1FormsError;

// The graph's function, as the oracle: byte positions (of the first 96) where
// the option agrees with the context.
int accordo(const std::string& contesto, const std::string& opzione) {
  int n = 0;
  for (std::size_t j = 0; j < 96 && j < opzione.size() && j < contesto.size(); ++j) n += opzione[j] == contesto[j];
  return n;
}

template <class F>
E erroreDi(F f) {
  try {
    f();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return E::emptyContext();
}

class Classificatore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ml::Model::setRuntimeLibraryPath(fs::path(VELANTO_MLCORE_PROVA) / "libonnxruntime.so.1");
  }
  void SetUp() override {
    // Temporary copies go to a folder of this test's own, so what is left behind shows.
    temp_ = fs::temp_directory_path() / ("classificatore-" + std::to_string(::getpid()));
    fs::remove_all(temp_);
    fs::create_directories(temp_ / "tmp");
    prima_ = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    ::setenv("TMPDIR", (temp_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (prima_) ::setenv("TMPDIR", prima_->c_str(), 1);
    else ::unsetenv("TMPDIR");
    fs::remove_all(temp_);
  }
  bool tmpVuota() const { return fs::is_empty(temp_ / "tmp"); }
  // A copy of the generated package in a folder of its own.
  fs::path pacchetto(const std::string& cartella) {
    const auto d = temp_ / cartella / "qor_s1_forms_fp16_options32.mlpackage";
    fs::create_directories(d.parent_path());
    fs::copy(cartella_ / "qor_s1_forms_fp16_options32.mlpackage", d, fs::copy_options::recursive);
    return d;
  }
  const fs::path cartella_ = VELANTO_UNIFICATI_PROVA;
  fs::path temp_;
  std::optional<std::string> prima_;
};

}  // namespace

TEST_F(Classificatore, VinceLOpzionePiantata) {
  auto m = QorS1FormsManager::load(cartella_ / "qor_s1_forms_fp16_options32.mlmodelc", ml::ComputeUnits::cpuOnly);
  const std::string contesto = "il gatto dorme sul divano rosso";
  const std::vector<std::string> opzioni{"il cane corre", "un gatto dorme sul letto", "il gatto dorme sul divano",
                                         "la gatta", "il gatto dorme su"};
  const auto r = m->classify(contesto, opzioni);
  EXPECT_EQ(r.selectedIndex, 2);
  EXPECT_EQ(r.selectedOption, "il gatto dorme sul divano");
  ASSERT_EQ(r.logits.size(), opzioni.size());
  long double somma = 0;
  for (const auto& o : opzioni) somma += std::exp(static_cast<long double>(accordo(contesto, o) - accordo(contesto, opzioni[2])));
  for (std::size_t i = 0; i < opzioni.size(); ++i) {
    EXPECT_EQ(r.logits[i], static_cast<float>(accordo(contesto, opzioni[i])));
    const auto atteso = std::exp(static_cast<long double>(accordo(contesto, opzioni[i]) - accordo(contesto, opzioni[2]))) / somma;
    EXPECT_NEAR(r.probabilities[i], static_cast<double>(atteso), 1e-6);
    EXPECT_NEAR(r.rawProbabilities[i], static_cast<double>(atteso), 1e-5);
  }
  EXPECT_FALSE(r.contextWasTruncated);
  EXPECT_TRUE(r.truncatedOptionIndices.empty());
  // Equal scores: the earlier option.
  EXPECT_EQ(m->classify("abc", {"xbz", "ybw"}).selectedIndex, 0);

  // Byte limits: 224 context bytes and 96 per option are whole, one more is cut;
  // a cut inside a character still counts.
  const std::string lungo(300, 'a');
  const auto t = m->classify(lungo, {std::string(96, 'a'), std::string(97, 'a'), "b"});
  EXPECT_TRUE(t.contextWasTruncated);
  EXPECT_EQ(t.truncatedOptionIndices, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(t.selectedOption, std::string(96, 'a'));
  EXPECT_FALSE(m->classify(std::string(224, 'a'), {"a", "b"}).contextWasTruncated);
  auto e = QorS1FormsManager::encode(std::string(223, 'a') + "\u00e8", {"x", "y"});
  EXPECT_TRUE(e.contextWasTruncated);
  EXPECT_EQ(e.contextIds[223], 0xC3 + 1);
  EXPECT_EQ(e.optionMask[1], 1);
  EXPECT_EQ(e.optionMask[2], 0);
}

TEST_F(Classificatore, RichiesteEUsciteNonValide) {
  auto m = QorS1FormsManager::load(cartella_ / "qor_s1_forms_fp16_options32.mlmodelc", ml::ComputeUnits::cpuOnly);
  struct Caso {
    std::string contesto;
    std::vector<std::string> opzioni;
    E atteso;
    const char* testo;
  };
  for (const auto& c : std::vector<Caso>{
           {"c", {"a"}, E::invalidOptionCount(1), "QOR-S1-FORMS requires 2\u201332 options; received 1."},
           {"c", std::vector<std::string>(33, "a"), E::invalidOptionCount(33),
            "QOR-S1-FORMS requires 2\u201332 options; received 33."},
           {"c", {"a", "b", "c", "", "e"}, E::emptyOption(3), "QOR-S1-FORMS option 3 is empty."},
           {"", {"a"}, E::emptyContext(), "QOR-S1-FORMS requires a nonempty context."},
       }) {
    const auto e = erroreDi([&] { m->classify(c.contesto, c.opzioni); });
    EXPECT_EQ(e, c.atteso);
    EXPECT_STREQ(e.what(), c.testo);
  }
  // The model's own probabilities must leave padded slots at exactly zero.
  auto massa = QorS1FormsManager::load(cartella_ / "QorMassaNascosta.mlmodelc", ml::ComputeUnits::cpuOnly);
  const auto e = erroreDi([&] { massa->classify("abc", {"abc", "abd"}); });
  EXPECT_EQ(e, E::invalidOutput("Padded options received probability mass"));
  EXPECT_STREQ(e.what(), "Invalid QOR-S1-FORMS output: Padded options received probability mass");
  // All 32 slots live: nothing is padded, the same model passes.
  EXPECT_NO_THROW(massa->classify("abc", std::vector<std::string>(32, "x")));

  std::vector<float> logit(32, 0.0f), prob(32, 0.0f);
  prob[0] = prob[1] = 0.5f;
  struct Post {
    int indice;
    bool suLogit;
    float valore;
    const char* dettaglio;
  };
  for (const auto& c : std::vector<Post>{{0, true, NAN, "Model outputs contain a nonfinite value"},
                                         {5, false, INFINITY, "Model outputs contain a nonfinite value"},
                                         {0, false, 1.5f, "Probabilities must be between zero and one"},
                                         {1, false, -0.25f, "Probabilities must be between zero and one"},
                                         {2, false, 0.0001f, "Padded options received probability mass"}}) {
    auto l = logit, p = prob;
    (c.suLogit ? l : p)[static_cast<std::size_t>(c.indice)] = c.valore;
    EXPECT_EQ(erroreDi([&] { QorS1FormsManager::postprocess(l, p, 2); }), E::invalidOutput(c.dettaglio));
  }
  auto p = prob;
  p[2] = -0.0f;
  EXPECT_NO_THROW(QorS1FormsManager::postprocess(logit, p, 2));
  EXPECT_EQ(erroreDi([&] { QorS1FormsManager::postprocess(logit, std::vector<float>(31), 2); }),
            E::invalidOutput("Unexpected output size"));
}

TEST_F(Classificatore, CaricamentoEContratto) {
  EXPECT_EQ(erroreDi([&] { QorS1FormsManager::load((cartella_ / "QorQuattroIngressi.mlmodelc").string(), ml::ComputeUnits::all); }),
            E::invalidModel("Unexpected input names"));
  // A unified network is no classifier.
  const auto altro = erroreDi([&] {
    QorS1FormsManager::load(cartella_ / "parakeet_unified_decoder.mlmodelc", ml::ComputeUnits::all);
  });
  EXPECT_EQ(altro, E::invalidModel("Unexpected input names"));
  EXPECT_EQ(erroreDi([&] { QorS1FormsManager::load("https://example.org/m.mlmodelc", ml::ComputeUnits::all); }),
            E::invalidModel("A local file URL is required"));
  EXPECT_EQ(erroreDi([&] { QorS1FormsManager::load((temp_ / "m.MLPACKAGE").string(), ml::ComputeUnits::all); }),
            E::invalidModel("Expected a .mlpackage or .mlmodelc URL"));
  EXPECT_STREQ(E::invalidModel("x").what(), "Invalid QOR-S1-FORMS model: x");

  // A package without links is compiled where it is, for this load only.
  const auto semplice = pacchetto("semplice");
  EXPECT_EQ(QorS1FormsPackage::prepare(semplice).temporaryDirectory, std::nullopt);
  std::set<fs::path> prima;
  for (const auto& v : fs::directory_iterator(semplice.parent_path())) prima.insert(v.path());
  auto m = QorS1FormsManager::load("file://" + semplice.string(), ml::ComputeUnits::cpuOnly);
  EXPECT_EQ(m->classify("ciao", {"ciao", "addio"}).selectedIndex, 0);
  std::set<fs::path> dopo;
  for (const auto& v : fs::directory_iterator(semplice.parent_path())) dopo.insert(v.path());
  EXPECT_EQ(dopo, prima);
  EXPECT_TRUE(tmpVuota());

  // A link to a file inside the package: the copy holds the file's content there.
  const auto collegato = pacchetto("collegato");
  fs::rename(collegato / "model.onnx", collegato / "grafo.onnx");
  fs::create_symlink("grafo.onnx", collegato / "model.onnx");
  const auto pronto = QorS1FormsPackage::prepare(collegato);
  ASSERT_TRUE(pronto.temporaryDirectory);
  EXPECT_FALSE(fs::is_symlink(pronto.url / "model.onnx"));
  EXPECT_EQ(fs::file_size(pronto.url / "model.onnx"), fs::file_size(collegato / "grafo.onnx"));
  EXPECT_EQ(pronto.url.filename(), "qor_s1_forms_fp16_options32.mlpackage");
  pronto.removeTemporaryDirectory();
  EXPECT_TRUE(tmpVuota());
  auto c = QorS1FormsManager::load(collegato.string(), ml::ComputeUnits::cpuOnly);
  EXPECT_EQ(c->classify("ciao", {"addio", "ciao"}).selectedIndex, 1);
  EXPECT_TRUE(tmpVuota());

  // Two links to one folder are both copied in full; a link to an ancestor is a cycle.
  const auto doppio = pacchetto("doppio");
  fs::create_directories(doppio / "pesi");
  std::ofstream(doppio / "pesi" / "a.bin") << "pesi";
  fs::create_directory_symlink("pesi", doppio / "uno");
  fs::create_directory_symlink("pesi", doppio / "due");
  const auto d = QorS1FormsPackage::prepare(doppio);
  EXPECT_TRUE(fs::is_regular_file(d.url / "uno" / "a.bin"));
  EXPECT_TRUE(fs::is_regular_file(d.url / "due" / "a.bin"));
  d.removeTemporaryDirectory();

  const auto ciclo = pacchetto("ciclo");
  fs::create_directories(ciclo / "sotto");
  fs::create_directory_symlink("..", ciclo / "sotto" / "su");
  EXPECT_EQ(erroreDi([&] { QorS1FormsManager::load(ciclo.string(), ml::ComputeUnits::cpuOnly); }),
            E::invalidModel("Package contains a symbolic-link cycle"));
  EXPECT_TRUE(tmpVuota());

  // A link out of the package is never followed.
  const auto fuori = pacchetto("fuori");
  std::ofstream(temp_ / "segreto.txt") << "non del pacchetto";
  fs::create_symlink(temp_ / "segreto.txt", fuori / "segreto.txt");
  EXPECT_EQ(erroreDi([&] { QorS1FormsPackage::prepare(fuori); }),
            E::invalidModel("Package contains a symbolic link to outside the package"));
  EXPECT_TRUE(tmpVuota());
}
