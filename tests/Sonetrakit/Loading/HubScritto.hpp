#pragma once
// A scripted hub and cache over a real temporary models folder: repositories in
// memory, downloads that write their files (and the revision marker), counters of
// every listing, download and deletion, and scripted failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Piattaforma/Crittografia/Crittografia.hpp"
#include "Sonetrakit/Download/LinuxFormGate.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"

namespace sonetrakit::prova {

namespace fs = std::filesystem;

struct ErroreTransitorio : std::runtime_error {
  ErroreTransitorio() : std::runtime_error("The request timed out.") {}
};
struct ErroreModelliMancanti : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct ErroreCustodeCache : std::runtime_error, ModelCachePreservingError {
  explicit ErroreCustodeCache(bool conserva) : std::runtime_error("host refused"), conserva_(conserva) {}
  bool preservesModelCache() const override { return conserva_; }
  bool conserva_;
};

// Runs a task to its end on the test loop and gives its value (or throws its error).
template <class F>
auto esegui(F crea) {
  fondamenta::prova::Ambiente amb;
  return amb.completa(fondamenta::avvia(amb.principale(), std::move(crea)));
}

// A fresh folder for the running test (removed first if a previous run left it).
inline fs::path cartellaDiProva(const std::string& prefisso) {
  auto p = fs::temp_directory_path() / (prefisso + "-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(p);
  return p;
}

inline std::string leggiFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}
inline void scriviFile(const fs::path& p, const std::string& contenuto) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << contenuto;
}

class HubScritto : public ModelCacheAccess {
 public:
  explicit HubScritto(fs::path modelli) : modelli_(std::move(modelli)) {}

  // Files of a repository below its sub-folder: path → bytes.
  std::map<Repo, std::map<std::string, std::string>> repository;
  std::map<std::string, std::string> revisioniForzate;
  bool offline = false;
  std::exception_ptr erroreScaricamento;
  std::exception_ptr erroreElenco;
  // Bytes written for this path instead of the published ones (a cut download).
  std::map<std::string, std::string> scritturaTroncata;
  // Thrown by a download once its files are written (a failure late in the download).
  std::exception_ptr erroreDopoScrittura;
  // Called at each listing before it answers (it may throw).
  std::function<void()> primaDiElencare;
  // The listing gives each file's content id (an LFS SHA-256), as the public hub
  // does; off, it gives sizes only, as a mirror may.
  bool elencaIdentificativi = false;
  int elenchi = 0, scaricamenti = 0, cancellazioniCartella = 0, cancellazioniVoci = 0, righeOspite = 0;
  std::vector<std::pair<double, std::string>> progressi;

  bool offlineMode() const override { return offline; }
  std::string resolveRevision(const std::string& id, const std::string& fallback) const override {
    auto it = revisioniForzate.find(id);
    return it == revisioniForzate.end() ? fallback : it->second;
  }
  void logHostLineOnce() override { ++righeOspite; }
  std::string hostSummary() const override { return "host di prova"; }

  bool cacheMatchesRevision(const fs::path& cartella, const std::string& rev) const override {
    std::ifstream f(cartella / ".sonetrakit-revision", std::ios::binary);
    if (!f) return rev == "main";
    std::string t((std::istreambuf_iterator<char>(f)), {});
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return t == rev;
  }
  std::vector<std::string> missingOrIncompleteModels(const fs::path& cartella, const NameSet& nomi) const override {
    std::vector<std::string> v;
    for (const auto& n : nomi) {
      bool bundle = modelBundleOf(n).has_value();
      bool ok = fs::exists(cartella / n) && (!bundle || fs::exists(cartella / n / "coremldata.bin"));
      if (!ok) v.push_back(n);
    }
    return v;
  }
  void validateModel(const fs::path& bundle, const std::string& nome) const override {
    if (!fs::exists(bundle / "coremldata.bin")) throw std::runtime_error("Missing coremldata.bin in " + nome);
  }
  void deleteCorruptedCache(const fs::path& cartella) override {
    ++cancellazioniCartella;
    fs::remove_all(cartella);
  }
  void deleteCorruptedCacheEntries(const NameSet& nomi, const fs::path& cartella) override {
    ++cancellazioniVoci;
    for (const auto& n : nomi)
      for (const char* s : {"", ".partial", ".partial.etag"}) fs::remove_all(cartella / (n + s));
  }
  // Files fetched one by one: address → bytes; every address asked for is kept.
  std::map<std::string, std::string> fileDiretti;
  std::vector<std::string> indirizziChiesti;
  fondamenta::Compito<std::string> fetchFile(Repo, std::string, fs::path, std::string url, std::string nome, int,
                                             double) override {
    indirizziChiesti.push_back(url);
    auto it = fileDiretti.find(url);
    if (it == fileDiretti.end()) throw std::runtime_error("fetchFile(" + nome + "): 404");
    co_return it->second;
  }
  fondamenta::Compito<> downloadRepo(Repo repo, fs::path dir, NameSet extra,
                                     std::optional<std::string> variante) override {
    ++scaricamenti;
    if (erroreScaricamento) std::rethrow_exception(erroreScaricamento);
    NameSet voluti = ModelNames::requiredModelNames(repo, variante);
    voluti.insert(extra.begin(), extra.end());
    fs::path cartella = dir / folderName(repo);
    for (const auto& [percorso, byte] : repository[repo]) {
      auto b = modelBundleOf(percorso);
      if (!voluti.count(percorso) && !(b && voluti.count(*b))) continue;
      auto t = scritturaTroncata.find(percorso);
      scriviFile(cartella / percorso, t == scritturaTroncata.end() ? byte : t->second);
    }
    auto rev = resolveRevision(remotePath(repo), std::string(revision(repo)));
    if (rev != "main") scriviFile(cartella / ".sonetrakit-revision", rev);
    if (erroreDopoScrittura) std::rethrow_exception(erroreDopoScrittura);
    co_return;
  }
  fondamenta::Compito<std::vector<RemoteFile>> listRepository(Repo repo, std::string) override {
    ++elenchi;
    if (primaDiElencare) primaDiElencare();
    if (erroreElenco) std::rethrow_exception(erroreElenco);
    std::vector<RemoteFile> v;
    for (const auto& [p, b] : repository[repo]) {
      v.push_back({p, static_cast<std::int64_t>(b.size())});
      if (elencaIdentificativi) {
        const auto impronta = piattaforma::Crittografia::sha256(b);
        v.back().contentID = RemoteFile::ContentID{
            RemoteFile::ContentID::Kind::lfsSHA256,
            piattaforma::Crittografia::esadecimale({reinterpret_cast<const char*>(impronta.data()), impronta.size()})};
      }
    }
    co_return v;
  }
  bool isCancellationError(const std::exception_ptr& e) const override {
    try {
      std::rethrow_exception(e);
    } catch (const fondamenta::Annullato&) {
      return true;
    } catch (...) {
      return false;
    }
  }
  bool isTransientNetworkError(const std::exception_ptr& e) const override {
    try {
      std::rethrow_exception(e);
    } catch (const ErroreTransitorio&) {
      return true;
    } catch (...) {
      return false;
    }
  }
  std::exception_ptr modelMissingError(const std::string& cartella,
                                       const std::vector<std::string>& mancanti) const override {
    std::string t = "Sonetrakit offline mode: required models missing for " + cartella + ": ";
    for (std::size_t i = 0; i < mancanti.size(); ++i) t += (i ? ", " : "") + mancanti[i];
    return std::make_exception_ptr(ErroreModelliMancanti(t));
  }
  void reportProgress(double frazione, LoadPhase fase, const std::string& nome) override {
    progressi.emplace_back(frazione, (fase == LoadPhase::downloading ? "downloading:" : "compiling:") + nome);
  }

 private:
  fs::path modelli_;
};

}  // namespace sonetrakit::prova
