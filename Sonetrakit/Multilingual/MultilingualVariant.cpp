// The multilingual variant folder: where a family and chunk length live on
// disk, their download, and the repair of a cached tokenizer with a stray blank.
#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

#include "Fondamenta/FileFlussi.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/RepositoryDownload.hpp"
#include "Sonetrakit/Multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;

// Lowercases the tag, then matches by prefix, so "pt-BR" becomes "pt-br" and gives "latin". A tag
// with none of these prefixes, the empty one included, falls back to "multilingual".
std::string StreamingNemotronMultilingualAsrManager::languageDirectory(const std::string& language) {
  std::string l;
  for (char ch : language) l += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const char* p : {"en", "es", "fr", "it", "pt", "de"})
    if (l.rfind(p, 0) == 0) return "latin";
  return "multilingual";
}

// With "fr-CA" and 560 the result is <base>/nemotron-multilingual/latin/560ms. downloadVariant
// relies on this depth when it climbs back to the repository folder.
fs::path StreamingNemotronMultilingualAsrManager::variantFolder(const std::string& language, std::int64_t chunkMs,
                                                               const std::optional<fs::path>& base) {
  const auto radice = base ? *base : MLModelConfigurationUtils::defaultModelsDirectory();
  return radice / "nemotron-multilingual" / languageDirectory(language) / (std::to_string(chunkMs) + "ms");
}

// Download filter that matches anywhere in the path, so files nested inside an .mlpackage are
// skipped along with the package itself. The second argument has no effect.
bool StreamingNemotronMultilingualAsrManager::skipsPackageFiles(const std::string& path, bool) {
  return path.find(".mlpackage") != std::string::npos;
}

// True only when a "<blank>" entry has a numeric id other than the metadata's blankIdx. With
// blankIdx 100, a "<blank>" under "100" passes, while another under "7" returns true. Metadata or
// a tokenizer that cannot be read or parsed gives false, so no repair is started.
bool StreamingNemotronMultilingualAsrManager::tokenizerHasStrayBlank(const fs::path& tokenizerFile,
                                                                     const fs::path& metadataFile) {
  std::int64_t blank = 0;
  try {
    blank = NemotronMultilingualStreamingConfig::fromMetadataFile(metadataFile).blankIdx;
  } catch (const std::exception&) {
    return false;
  }
  nlohmann::json j;
  try {
    const auto bytes = readBoundedFile(tokenizerFile);
    if (!bytes) return false;
    j = nlohmann::json::parse(*bytes);
  } catch (const std::exception&) {
    return false;
  }
  if (!j.is_object()) return false;
  // This check must come first: get<std::string>() below throws on a non-string value, and no try
  // block surrounds that loop.
  for (const auto& [chiave, valore] : j.items())
    if (!valore.is_string()) return false;
  for (const auto& [chiave, valore] : j.items()) {
    if (valore.get<std::string>() != "<blank>") continue;
    std::string_view k = chiave;
    // from_chars rejects a leading plus, so one is stripped and "+12" reads as 12. "++12" and a
    // lone "-" are skipped.
    if (!k.empty() && k[0] == '+') k.remove_prefix(1);
    if (k.empty() || k[0] == '+' || (k[0] == '-' && k.size() == 1)) continue;
    std::int64_t id = 0;
    const auto [fine, ec] = std::from_chars(k.data(), k.data() + k.size(), id);
    // The whole key must be a number that fits: "12a" stops early and an overflowing key sets ec,
    // and both are ignored.
    if (ec != std::errc() || fine != k.data() + k.size()) continue;
    if (id != blank) return true;
  }
  return false;
}

// Parameters are taken by value so that they live in the coroutine frame across suspensions.
fondamenta::Compito<fs::path> StreamingNemotronMultilingualAsrManager::downloadVariant(
    std::string language, std::int64_t chunkMs, std::optional<fs::path> base, ProgressHandler progress,
    std::shared_ptr<piattaforma::Sessione> session) {
  AppLogger log{"NemotronMultilingualStreaming"};
  const auto variante = languageDirectory(language) + "/" + std::to_string(chunkMs) + "ms";
  const auto cartella = variantFolder(language, chunkMs, base);
  // Two levels up, because variante already carries the language and chunk folders.
  const auto repository = cartella.parent_path().parent_path();
  const auto tokenizer = cartella / "tokenizer.json";
  // metadata.json alone marks the variant as cached; without it the full download at the end runs.
  if (fs::exists(cartella / "metadata.json")) {
    if (!tokenizerHasStrayBlank(tokenizer, cartella / "metadata.json")) {
      log.info("Using cached multilingual variant at " + cartella.string());
      co_return cartella;
    }
    log.warning("Cached tokenizer.json at " + tokenizer.string() +
                " has a corrupt duplicate '<blank>' entry \u2014 re-downloading the fixed file");
    auto accantonato = tokenizer;
    accantonato += ".corrupt";
    std::error_code ec;
    // Clears a leftover from an earlier repair; the error code overload keeps a failure here from
    // throwing.
    fs::remove(accantonato, ec);
    // The old file is set aside, not deleted, so it can be restored. This overload throws, so a
    // failed rename ends the task before any download.
    fs::rename(tokenizer, accantonato);
    std::exception_ptr errore;
    try {
      // progress and session are moved from here, which is fine because every path out of this
      // branch leaves before the later download.
      co_await ModelHub::downloadSubfolder(descriptorOf(Repo::nemotronMultilingual), variante, repository,
                                           DownloadConfig::defaults(), std::move(progress), skipsPackageFiles,
                                           std::move(session));
    } catch (...) {
      errore = std::current_exception();
    }
    if (!errore) {
      fs::remove(accantonato, ec);
      log.info("Repaired tokenizer.json for " + variante);
      co_return cartella;
    }
    // Puts the old tokenizer back after a failed download; an error in this rename is not
    // reported.
    fs::rename(accantonato, tokenizer, ec);
    std::string descrizione;
    try {
      // Rethrown only to obtain the message; an exception not derived from std::exception leaves
      // it empty.
      std::rethrow_exception(errore);
    } catch (const std::exception& e) {
      descrizione = e.what();
    } catch (...) {
    }
    log.warning("Could not re-download tokenizer.json (" + descrizione + "); keeping the cached copy");
    // A failed repair still yields the folder, whereas a failure in the first-time download below
    // reaches the caller.
    co_return cartella;
  }
  log.info("Downloading multilingual variant " + variante + " (.mlmodelc only)...");
  co_await ModelHub::downloadSubfolder(descriptorOf(Repo::nemotronMultilingual), variante, repository,
                                       DownloadConfig::defaults(), std::move(progress), skipsPackageFiles,
                                       std::move(session));
  co_return cartella;
}

fondamenta::Compito<SharedNemotronMultilingualModels> StreamingNemotronMultilingualAsrManager::downloadAndPreloadShared(
    std::string language, std::int64_t chunkMs, std::optional<fs::path> base,
    std::optional<piattaforma::mlcore::ModelConfiguration> configuration, ProgressHandler progress,
    std::shared_ptr<piattaforma::Sessione> session) {
  // Preloading starts only once the folder is available; a download exception passes through and
  // skips it.
  const auto cartella =
      co_await downloadVariant(std::move(language), chunkMs, std::move(base), std::move(progress), std::move(session));
  co_return preloadShared(cartella, std::move(configuration));
}

}  // namespace sonetrakit
