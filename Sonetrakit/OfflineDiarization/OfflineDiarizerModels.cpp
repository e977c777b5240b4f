/*
 * Gathers the Core ML models and the PLDA psi vector that offline diarization needs into one
 * value, either from a local folder or through the model hub. Both routes load two groups in turn,
 * the main models on the chosen compute units and FBANK on the CPU, then meet in one assembly step
 * that checks every model, reads psi and records the elapsed time. The local route tries a failed
 * group a second time from the same files, while the hub route leaves recovery to the hub loader.
 * Psi comes from a JSON file as base64 text holding little-endian 32-bit floats. Failures reach
 * the caller as exceptions, so a partly filled value is not returned.
 */
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerModels.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <map>
#include <sstream>

#include "Fondamenta/FileFlussi.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
using piattaforma::mlcore::ComputeUnits;
using piattaforma::mlcore::Model;
using piattaforma::mlcore::ModelConfiguration;

namespace {

// A function-local static is built on first use, and C++ makes that initialisation thread-safe, so
// concurrent loads can share the logger.
const AppLogger& registroModelliOffline() {
  static const AppLogger r("OfflineDiarizerModels");
  return r;
}

// Retry messages go out under a separate category from the loading messages above.
const AppLogger& registroScaricamentiOffline() {
  static const AppLogger r("DownloadUtils");
  return r;
}

std::string testoErroreModelli(const std::exception& e) { return e.what(); }

// Loads the named bundles of the repository folder; any failure throws.
std::map<std::string, ModelPtr> caricaGruppoOffline(const fs::path& cartella, const std::vector<std::string>& nomi,
                                                    const ModelConfiguration& c) {
  // The map is keyed by bundle name, which the assembly step later uses for lookup. If one load
  // throws, the models already in the map are released with it.
  std::map<std::string, ModelPtr> r;
  for (const auto& n : nomi) r[n] = Model::load(cartella / n, c);
  return r;
}

// A group loaded once more after a failure; a cache-preserving error (a bundle
// form this platform cannot run, a missing runtime) is not retried, since
// nothing new would come of it.
std::map<std::string, ModelPtr> caricaConRecuperoOffline(const fs::path& base, const std::vector<std::string>& nomi,
                                                         const ModelConfiguration& c) {
  // The bundles sit in a subfolder of the base, whereas psi is looked up from the base itself, so
  // callers pass the base in both cases.
  const fs::path cartella = base / kOfflineDiarizerFolder;
  try {
    return caricaGruppoOffline(cartella, nomi, c);
  } catch (const piattaforma::mlcore::DomainError& e) {
    const auto& log = registroScaricamentiOffline();
    // A bare throw keeps the exception's dynamic type. Exceptions other than DomainError are not
    // caught here and leave on the first attempt.
    if (e.preservesCache()) throw;
    // The first error survives only in this log line: if the second attempt throws too, the caller
    // receives that later exception.
    log.warning("First load failed: " + testoErroreModelli(e));
    std::string elenco;
    for (const auto& n : nomi) elenco += (elenco.empty() ? "" : ", ") + n;
    log.info("Deleting " + elenco + " and re-downloading…");
    // No hub to fetch from here: the files stay, the second attempt re-reads them.
    return caricaGruppoOffline(cartella, nomi, c);
  }
}

// The two groups: the main one on the caller's compute units, FBANK on the CPU.
std::vector<std::string> nomiGruppoPrincipale() {
  namespace nomi = ModelNames::OfflineDiarizer;
  // These names must match the keys the assembly step looks up; a bundle dropped here ends there
  // as modelNotLoaded.
  return {std::string(nomi::segmentation), std::string(nomi::embedding), std::string(nomi::pldaRho)};
}
std::vector<std::string> nomiGruppoFbank() { return {std::string(ModelNames::OfflineDiarizer::fbank)}; }

// The value from the two groups' loaded models, psi and the elapsed time, logged.
OfflineDiarizerModels assemblaModelliOffline(std::map<std::string, ModelPtr> gruppo, std::map<std::string, ModelPtr> fbank,
                                             const fs::path& base, std::chrono::steady_clock::time_point inizio,
                                             ComputeUnits unita) {
  namespace nomi = ModelNames::OfflineDiarizer;
  // Pairs each key with the label carried by the error. The checks run in this order, so with
  // several models absent the first one listed is reported.
  const std::vector<std::pair<std::string, const char*>> attesi = {{std::string(nomi::segmentation), "Segmentation"},
                                                                   {std::string(nomi::embedding), "Embedding"},
                                                                   {std::string(nomi::pldaRho), "PldaRho"}};
  for (const auto& [file, nome] : attesi)
    if (!gruppo.count(file) || !gruppo[file])
      throw OfflineDiarizationError(OfflineDiarizationError::Kind::modelNotLoaded, nome);
  OfflineDiarizerModels m;
  m.segmentationModel = gruppo[std::string(nomi::segmentation)];
  m.embeddingModel = gruppo[std::string(nomi::embedding)];
  m.pldaRhoModel = gruppo[std::string(nomi::pldaRho)];
  // operator[] yields a null pointer for an absent key, so the next check covers both a missing
  // entry and a null model.
  m.fbankModel = fbank[std::string(nomi::fbank)];
  if (!m.fbankModel) throw OfflineDiarizationError(OfflineDiarizationError::Kind::modelNotLoaded, "FBank");
  // Read after the model checks, so a missing model is reported ahead of a missing or malformed
  // parameters file.
  m.pldaPsi = OfflineDiarizerModels::loadPldaPsi(base);
  // Spans everything since inizio: both groups, any second attempt and the psi read, not
  // compilation alone.
  m.compilationDuration = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
  char durata[64];
  std::snprintf(durata, sizeof durata, "%.3f", m.compilationDuration);
  registroModelliOffline().info(std::string("Offline diarization models ready (compile: ") + durata +
                                "s, computeUnits: segmentation/embedding/plda=" +
                                piattaforma::mlcore::computeUnitsName(unita) + ", fbank=.cpuOnly)");
  return m;
}

}  // namespace

OfflineDiarizerModels OfflineDiarizerModels::load(std::optional<fs::path> baseFolder,
                                                  std::optional<ModelConfiguration> configuration) {
  const fs::path base = baseFolder ? *baseFolder : MLModelConfigurationUtils::defaultModelsDirectory();
  registroModelliOffline().info("Loading offline diarization models from " + base.string());
  const auto inizio = std::chrono::steady_clock::now();
  ModelConfiguration principale = configuration.value_or(ModelConfiguration{});
  if (!configuration) principale.computeUnits = ComputeUnits::all;
  auto gruppo = caricaConRecuperoOffline(base, nomiGruppoPrincipale(), principale);
  // Copied from the main configuration, so the caller's other settings carry over to FBANK and
  // just the compute units change.
  ModelConfiguration caratteristiche = principale;
  caratteristiche.computeUnits = ComputeUnits::cpuOnly;
  auto fbank = caricaConRecuperoOffline(base, nomiGruppoFbank(), caratteristiche);
  return assemblaModelliOffline(std::move(gruppo), std::move(fbank), base, inizio, principale.computeUnits);
}

// The access object is held by reference across both awaits, so it must outlive this coroutine.
fondamenta::Compito<OfflineDiarizerModels> OfflineDiarizerModels::download(
    ModelCacheAccess& access, std::optional<fs::path> baseFolder, std::optional<ModelConfiguration> configuration) {
  const fs::path base = baseFolder ? *baseFolder : MLModelConfigurationUtils::defaultModelsDirectory();
  registroModelliOffline().info("Loading offline diarization models from " + base.string());
  const auto inizio = std::chrono::steady_clock::now();
  // Compute units are the one setting taken from the configuration on this route.
  const ComputeUnits unita = configuration ? configuration->computeUnits : ComputeUnits::all;
  // The loader finds the repository's folder inside the base folder itself.
  // (The name lists are built outside the coroutine's frame: GCC 12 cannot keep
  // an initializer list's array there.)
  auto gruppo = co_await ModelHub::loadModelsWithRecovery(access, Repo::diarizer, nomiGruppoPrincipale(), base, unita,
                                                          std::string("offline"));
  // Starts once the main group has arrived; if that group fails, FBANK is not requested.
  auto fbank = co_await ModelHub::loadModelsWithRecovery(access, Repo::diarizer, nomiGruppoFbank(), base,
                                                         ComputeUnits::cpuOnly, std::string("offline"));
  co_return assemblaModelliOffline(std::move(gruppo), std::move(fbank), base, inizio, unita);
}

fondamenta::Compito<OfflineDiarizerModels> OfflineDiarizerModels::download(std::optional<fs::path> baseFolder,
                                                                           std::optional<ModelConfiguration> configuration,
                                                                           ProgressHandler progress) {
  // Lives in this coroutine's frame. Awaiting the inner task, rather than returning it, keeps the
  // object alive while the inner coroutine refers to it.
  HubModelCacheAccess access(DownloadConfig::defaults(), std::move(progress));
  co_return co_await download(access, std::move(baseFolder), std::move(configuration));
}

// Collects six bits per character and emits a byte once eight are pending. "AACAPw==" gives 00 00
// 80 3F, which loadPldaPsi reads as 1.0. Characters outside the alphabet, such as line breaks, are
// skipped, padding is optional, and empty text yields an empty string rather than nullopt.
std::optional<std::string> OfflineDiarizerModels::decodeBase64(std::string_view text) {
  std::string r;
  std::uint32_t accumulo = 0;
  int bit = 0;
  bool fine = false;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else if (ch == '=') { fine = true; continue; }
    else continue;
    if (fine) return std::nullopt;  // data after the padding
    // Bits already emitted drift off the top of the unsigned accumulator harmlessly, since at most
    // 12 are pending here.
    accumulo = (accumulo << 6) | static_cast<std::uint32_t>(v);
    bit += 6;
    if (bit >= 8) {
      bit -= 8;
      r.push_back(static_cast<char>((accumulo >> bit) & 0xFF));
    }
  }
  // Two or three characters in a last group leave 4 or 2 spare bits, which are dropped; a single
  // one leaves 6 and no complete byte.
  if (bit >= 6) return std::nullopt;  // a lone sextet cannot end a group
  return r;
}

std::vector<double> OfflineDiarizerModels::loadPldaPsi(const fs::path& base) {
  using K = OfflineDiarizationError::Kind;
  const fs::path file(ModelNames::OfflineDiarizer::pldaParameters);
  // Order is priority: the first existing path is used, and if its content proves malformed the
  // later ones are not tried.
  const fs::path candidati[] = {base / file, base / kOfflineDiarizerFolder / file,
                                base / "speaker-diarization-coreml" / file, base / "speaker-diarization-offline" / file};
  const fs::path* scelto = nullptr;
  for (const auto& c : candidati)
    if (fs::exists(c)) {
      scelto = &c;
      break;
    }
  if (!scelto) throw OfflineDiarizationError(K::processingFailed, "PLDA parameters file not found in " + base.string());
  const auto bytes = readBoundedFile(*scelto);
  if (!bytes) throw std::runtime_error("Cannot read " + scelto->string());
  const auto j = nlohmann::json::parse(*bytes);  // parser errors pass through
  // Walks down the parsed tree without copying, so j must stay alive while p is in use.
  const nlohmann::json* p = &j;
  for (const char* chiave : {"tensors", "psi"}) {
    if (!p->is_object() || !p->contains(chiave)) throw OfflineDiarizationError(K::processingFailed, "Failed to decode PLDA psi parameters");
    p = &(*p)[chiave];
  }
  if (!p->is_object() || !p->contains("data_base64") || !(*p)["data_base64"].is_string())
    throw OfflineDiarizationError(K::processingFailed, "Failed to decode PLDA psi parameters");
  const auto byte = decodeBase64((*p)["data_base64"].get_ref<const std::string&>());
  if (!byte) throw OfflineDiarizationError(K::processingFailed, "Failed to decode PLDA psi parameters");
  if (byte->size() < 4) throw OfflineDiarizationError(K::processingFailed, "PLDA psi tensor is empty");
  // Integer division ignores an incomplete trailing float: 10 bytes give 2 values.
  std::vector<double> psi(byte->size() / 4);
  for (std::size_t i = 0; i < psi.size(); ++i) {
    std::uint32_t u = 0;
    // Assembles the bytes lowest first, so the result doesn't depend on the host's byte order. The
    // unsigned char cast prevents sign extension, which would turn 0x80 into 0xFFFFFF80 and
    // overwrite the higher bytes.
    for (int b = 0; b < 4; ++b) u |= static_cast<std::uint32_t>(static_cast<unsigned char>((*byte)[i * 4 + b])) << (8 * b);
    float f;
    // memcpy reinterprets the bits without breaking the aliasing rules; the value is then widened
    // to double.
    std::memcpy(&f, &u, 4);
    psi[i] = f;
  }
  return psi;
}

}  // namespace sonetrakit
