/*
 * Turns a context and a list of options into fixed-size byte tensors, runs the model on them and
 * returns the chosen option with its scores. load and downloadAndLoad both end in the constructor,
 * which refuses a model of another shape, so classify can rely on the tensor layout. classify then
 * chains encode, predict, leggiPunteggi and postprocess, and each stage throws QorS1FormsError
 * before the next one sees bad data. A manager holds only the model pointer, and request data
 * lives in locals. Packages containing symbolic links are first copied to a temporary folder,
 * which load removes whether or not compiling succeeds.
 */
#include "Sonetrakit/Classifier/QorS1FormsManager.hpp"

#include <cmath>
#include <random>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/ModelLoading.hpp"

namespace sonetrakit {

namespace ml = piattaforma::mlcore;
namespace fs = std::filesystem;

QorS1FormsError QorS1FormsError::invalidOptionCount(std::int64_t n) {
  return {Kind::invalidOptionCount, std::to_string(n),
          "QOR-S1-FORMS requires 2\u201332 options; received " + std::to_string(n) + "."};
}
QorS1FormsError QorS1FormsError::emptyOption(std::int64_t i) {
  return {Kind::emptyOption, std::to_string(i), "QOR-S1-FORMS option " + std::to_string(i) + " is empty."};
}
QorS1FormsError QorS1FormsError::invalidModel(const std::string& d) {
  return {Kind::invalidModel, d, "Invalid QOR-S1-FORMS model: " + d};
}
QorS1FormsError QorS1FormsError::invalidOutput(const std::string& d) {
  return {Kind::invalidOutput, d, "Invalid QOR-S1-FORMS output: " + d};
}
QorS1FormsError QorS1FormsError::emptyContext() {
  return {Kind::emptyContext, "", "QOR-S1-FORMS requires a nonempty context."};
}

namespace {

const std::vector<std::int64_t> formaContesto{1, QorS1FormsManager::maxContextBytes};
const std::vector<std::int64_t> formaOpzioni{1, QorS1FormsManager::maxOptions, QorS1FormsManager::maxOptionBytes};
const std::vector<std::int64_t> formaMaschera{1, QorS1FormsManager::maxOptions};
const std::vector<std::int64_t> formaUscita{1, QorS1FormsManager::maxOptions};

// A null description counts as a mismatch, so an input or output the model lacks ends in the same
// error as one of the wrong shape.
bool conforme(const ml::FeatureDescription* d, ml::DataType tipo, const std::vector<std::int64_t>& forma) {
  return d && d->type == ml::FeatureType::multiArray && d->dataType == tipo && d->shape == forma;
}

// The first `limite` + 1 bytes tell whether the text was cut; the first `limite` go in.
bool scriviByte(const std::string& testo, std::int64_t limite, std::int32_t* dest) {
  // With a limit of 224, a 230-byte text gives n = 225: 224 bytes are written and the result is
  // true. A text of exactly 224 bytes gives n = 224 and false. The cut counts bytes, so it can
  // fall inside a multibyte character.
  const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(testo.size()), limite + 1);
  // Bytes are shifted up by one so that 0 stays free for padding. The cast through unsigned char
  // matters where char is signed: byte 0xC3 must become 196, not -60.
  for (std::int64_t i = 0; i < std::min(n, limite); ++i)
    dest[i] = static_cast<std::int32_t>(static_cast<unsigned char>(testo[static_cast<std::size_t>(i)])) + 1;
  return n == limite + 1;
}

// Copies without a bounds check, so `valori` must not hold more elements than `forma` describes;
// encode sizes its vectors from the same constants.
std::shared_ptr<ml::MultiArray> arrayInt(const std::vector<std::int32_t>& valori, std::vector<std::int64_t> forma) {
  auto a = ml::MultiArray::make(std::move(forma), ml::DataType::Int32);
  std::copy(valori.begin(), valori.end(), static_cast<std::int32_t*>(a->data()));
  return a;
}

std::vector<float> leggiPunteggi(const ml::FeatureProvider& uscita, const std::string& nome) {
  auto v = uscita.featureValue(nome);
  auto a = v ? v->multiArray() : nullptr;
  // The literal 32 used below is tied to formaUscita, and this check has to come before the
  // elements are read.
  if (!a || a->shape() != formaUscita || a->dataType() != ml::DataType::Float32)
    throw QorS1FormsError::invalidOutput(nome + " must be float32 [1, 32]");
  std::vector<float> r(32);
  for (std::int64_t i = 0; i < 32; ++i) r[static_cast<std::size_t>(i)] = static_cast<float>((*a)[i]);
  return r;
}

std::string casuale() {
  // One generator per thread, so concurrent calls need no lock.
  static thread_local std::mt19937_64 g{std::random_device{}()};
  static const char* cifre = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 32; ++i) s += cifre[g() % 16];
  return s;
}

}  // namespace

QorS1FormsManager::QorS1FormsManager(std::shared_ptr<const ml::Model> model) : model_(std::move(model)) {
  const auto& d = model_->description();
  std::set<std::string> nomi;
  for (const auto& i : d.inputs) nomi.insert(i.name);
  // The sets must match exactly: an additional input is refused as well, because classify supplies
  // just these three. Outputs are looser, since the model may have others beside the two checked
  // below.
  if (nomi != std::set<std::string>{"context_ids", "option_ids", "option_mask"})
    throw QorS1FormsError::invalidModel("Unexpected input names");
  for (const auto& [nome, forma] : {std::pair{"context_ids", formaContesto}, std::pair{"option_ids", formaOpzioni},
                                    std::pair{"option_mask", formaMaschera}})
    if (!conforme(d.input(nome), ml::DataType::Int32, forma))
      throw QorS1FormsError::invalidModel(std::string("Unexpected shape or type for ") + nome);
  for (const char* nome : {"logits", "probabilities"})
    if (!conforme(d.output(nome), ml::DataType::Float32, formaUscita))
      throw QorS1FormsError::invalidModel(std::string("Unexpected shape or type for ") + nome);
}

QorS1FormsManager::Encoded QorS1FormsManager::encode(const std::string& context,
                                                     const std::vector<std::string>& options) {
  if (context.empty()) throw QorS1FormsError::emptyContext();
  const auto n = static_cast<std::int64_t>(options.size());
  if (n < minOptions || n > maxOptions) throw QorS1FormsError::invalidOptionCount(n);
  Encoded e;
  // Zero filling is what pads short texts and unused option slots; the later steps write only the
  // real bytes and mask entries.
  e.contextIds.assign(static_cast<std::size_t>(maxContextBytes), 0);
  e.optionIds.assign(static_cast<std::size_t>(maxOptions * maxOptionBytes), 0);
  e.optionMask.assign(static_cast<std::size_t>(maxOptions), 0);
  e.contextWasTruncated = scriviByte(context, maxContextBytes, e.contextIds.data());
  for (std::int64_t i = 0; i < n; ++i) {
    const auto& o = options[static_cast<std::size_t>(i)];
    // An empty option would leave its row all zeros, the same as an unused slot, yet with its mask
    // set to 1.
    if (o.empty()) throw QorS1FormsError::emptyOption(i);
    // Rows lie end to end in one flat buffer: option 2 starts at 2 * 96 = 192. Indices are
    // recorded in ascending order.
    if (scriviByte(o, maxOptionBytes, e.optionIds.data() + i * maxOptionBytes)) e.truncatedOptionIndices.push_back(i);
    e.optionMask[static_cast<std::size_t>(i)] = 1;
  }
  return e;
}

QorS1FormsManager::Postprocessed QorS1FormsManager::postprocess(const std::vector<float>& logits,
                                                                const std::vector<float>& probabilities,
                                                                std::int64_t n) {
  // The range check on n also protects the begin() + n copies and the max_element call below,
  // which needs at least one element.
  if (n < minOptions || n > maxOptions || logits.size() != 32 || probabilities.size() != 32)
    throw QorS1FormsError::invalidOutput("Unexpected output size");
  // Finiteness is tested before the range because NaN compares false with everything and would
  // slip through p < 0 || p > 1.
  for (const auto* v : {&logits, &probabilities})
    for (float x : *v)
      if (!std::isfinite(x)) throw QorS1FormsError::invalidOutput("Model outputs contain a nonfinite value");
  for (float p : probabilities)
    if (p < 0 || p > 1) throw QorS1FormsError::invalidOutput("Probabilities must be between zero and one");
  for (std::int64_t i = n; i < 32; ++i)
    if (probabilities[static_cast<std::size_t>(i)] != 0)  // -0.0 passes
      throw QorS1FormsError::invalidOutput("Padded options received probability mass");
  Postprocessed r;
  r.logits.assign(logits.begin(), logits.begin() + n);
  r.rawProbabilities.assign(probabilities.begin(), probabilities.begin() + n);
  // Subtracting the maximum makes the largest exponent 0, so exp cannot overflow and the sum is at
  // least 1. Logits 1000 and 999 become 1 and about 0.368, giving roughly 0.731 and 0.269.
  const double massimo = *std::max_element(r.logits.begin(), r.logits.end());
  std::vector<double> e;
  double somma = 0;
  for (float l : r.logits) {
    e.push_back(std::exp(static_cast<double>(l) - massimo));
    somma += e.back();
  }
  for (double x : e) r.probabilities.push_back(static_cast<float>(x / somma));
  // The strict comparison keeps the lowest index on a tie. The model's own probabilities are
  // checked and returned but have no say in the choice.
  for (std::int64_t i = 1; i < n; ++i)
    if (r.probabilities[static_cast<std::size_t>(i)] > r.probabilities[static_cast<std::size_t>(r.selectedIndex)])
      r.selectedIndex = i;
  return r;
}

// Cancellation is checked once, before any work; nothing here checks it again around the
// prediction.
QorS1FormsResult QorS1FormsManager::classify(const std::string& context, const std::vector<std::string>& options) const {
  fondamenta::verificaAnnullamento();
  auto e = encode(context, options);
  ml::DictionaryFeatureProvider ingressi({
      {"context_ids", ml::FeatureValue::make(arrayInt(e.contextIds, formaContesto))},
      {"option_ids", ml::FeatureValue::make(arrayInt(e.optionIds, formaOpzioni))},
      {"option_mask", ml::FeatureValue::make(arrayInt(e.optionMask, formaMaschera))},
  });
  auto uscita = model_->predict(ingressi);
  auto logits = leggiPunteggi(*uscita, "logits");
  auto probabilita = leggiPunteggi(*uscita, "probabilities");
  auto p = postprocess(logits, probabilita, static_cast<std::int64_t>(options.size()));
  // The option text comes from the caller's list, so it is complete even when encode cut it for
  // the model.
  return {p.selectedIndex,
          options[static_cast<std::size_t>(p.selectedIndex)],
          std::move(p.probabilities),
          std::move(p.rawProbabilities),
          std::move(p.logits),
          e.contextWasTruncated,
          std::move(e.truncatedOptionIndices)};
}

// The root is resolved first, so a package path that is itself a link does not force a copy; only
// links inside it do. The caller must call removeTemporaryDirectory when finished with the result.
QorS1FormsPackage QorS1FormsPackage::prepare(const fs::path& package) {
  const fs::path radice = fs::canonical(package);
  bool collegamento = false;
  // By default this iterator reports a linked folder without entering it, so a link cycle cannot
  // trap the scan.
  for (auto it = fs::recursive_directory_iterator(radice); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_symlink()) {
      collegamento = true;
      break;
    }
  if (!collegamento) return {radice, std::nullopt};
  const fs::path temp = fs::temp_directory_path() / casuale();
  fs::create_directories(temp);
  // The copy keeps the package's file name, and with it the extension, inside a randomly named
  // parent.
  const fs::path destinazione = temp / package.filename();
  try {
    copyResolvingLinks(radice, destinazione, {});
  } catch (...) {
    // The error_code overload keeps a failed cleanup from replacing the exception being rethrown.
    std::error_code ec;
    fs::remove_all(temp, ec);
    throw;
  }
  return {destinazione, temp};
}

void QorS1FormsPackage::removeTemporaryDirectory() const {
  // Without a temporary directory, `url` is the caller's own package, which must not be deleted.
  if (!temporaryDirectory) return;
  std::error_code ec;
  fs::remove_all(*temporaryDirectory, ec);
}

namespace {
// Compares whole path components, so /a/pkg2 is not inside /a/pkg although the string begins the
// same. The root counts as inside itself. Both paths must already be canonical for the answer to
// mean anything.
bool dentro(const fs::path& p, const fs::path& radice) {
  auto r = radice.begin();
  for (auto i = p.begin(); r != radice.end(); ++i, ++r)
    if (i == p.end() || *i != *r) return false;
  return true;
}

void copiaRisolvendo(const fs::path& from, const fs::path& to, std::set<std::string> visited, const fs::path& radice) {
  // Links resolved, so a folder reached through a link is the folder itself.
  const fs::path risolto = fs::canonical(from);
  // A link may only name something inside the package: never copy from elsewhere.
  if (!dentro(risolto, radice))
    throw QorS1FormsError::invalidModel("Package contains a symbolic link to outside the package");
  if (fs::is_directory(risolto)) {
    // `visited` is passed by value, so siblings do not see each other's folders: two links to one
    // folder are both copied, while a folder reached again from within itself throws instead of
    // recursing forever.
    if (!visited.insert(risolto.string()).second)
      throw QorS1FormsError::invalidModel("Package contains a symbolic-link cycle");
    fs::create_directory(to);
    for (const auto& voce : fs::directory_iterator(risolto))
      copiaRisolvendo(voce.path(), to / voce.path().filename(), visited, radice);
    return;
  }
  fs::copy_file(risolto, to);
}
}  // namespace

void QorS1FormsPackage::copyResolvingLinks(const fs::path& from, const fs::path& to, std::set<std::string> visited) {
  // The root is fixed here once and handed down unchanged. Were the recursion to pass through this
  // function, each link target would become its own root and the containment check would accept
  // it.
  copiaRisolvendo(from, to, std::move(visited), fs::canonical(from));
}

std::shared_ptr<QorS1FormsManager> QorS1FormsManager::load(const std::string& url, ml::ComputeUnits units) {
  std::string percorso = url;
  if (const auto schema = url.find("://"); schema != std::string::npos) {
    if (url.rfind("file://", 0) != 0) throw QorS1FormsError::invalidModel("A local file URL is required");
    percorso = url.substr(7);
  }
  const fs::path p(percorso);
  ml::ModelConfiguration c;
  c.computeUnits = units;
  if (p.extension() == ".mlpackage") {
    const auto pronto = QorS1FormsPackage::prepare(p);
    std::shared_ptr<ml::Model> m;
    try {
      m = ml::Model::loadCompilingTemporarily(pronto.url, c);
    } catch (...) {
      pronto.removeTemporaryDirectory();
      throw;
    }
    // The copy is needed only until the compiling call returns, and it goes before the
    // constructor, which may still reject the model.
    pronto.removeTemporaryDirectory();
    return std::make_shared<QorS1FormsManager>(std::move(m));
  }
  if (p.extension() == ".mlmodelc") return std::make_shared<QorS1FormsManager>(ml::Model::load(p, c));
  throw QorS1FormsError::invalidModel("Expected a .mlpackage or .mlmodelc URL");
}

// `access` is held by reference across the suspension, so the caller must keep it alive until the
// task completes.
fondamenta::Compito<std::shared_ptr<QorS1FormsManager>> QorS1FormsManager::downloadAndLoad(
    ModelCacheAccess& access, std::optional<fs::path> directory, ml::ComputeUnits units) {
  const fs::path cartella = directory.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
  const std::string nome(ModelNames::QorS1Forms::model);
  auto modelli = co_await ModelHub::loadModelsWithRecovery(access, Repo::qorS1Forms, {nome}, cartella, units,
                                                           std::nullopt);
  auto it = modelli.find(nome);
  // A null entry is treated like an absent one, since the constructor dereferences the model at
  // once.
  if (it == modelli.end() || !it->second) throw QorS1FormsError::invalidModel("Downloaded model is missing " + nome);
  co_return std::make_shared<QorS1FormsManager>(it->second);
}

}  // namespace sonetrakit
