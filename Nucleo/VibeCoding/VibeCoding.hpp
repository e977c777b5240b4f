#pragma once
// The project lexicon of code editors of the Visual Studio Code family: the
// project folder the editor window shows (found through the editor's state
// file), its files as Git lists them and the identifiers of the open file, put
// into a dictation's context. A dictation never waits for Git: a cold project
// answers without terms and is listed in the background for the next one.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

namespace nucleo {

// An actor: every operation runs on its own queue.
class LessicoProgetto : public std::enable_shared_from_this<LessicoProgetto> {
 public:
  static constexpr fondamenta::Durata validitaIdentificatori = std::chrono::seconds(60);
  static constexpr fondamenta::Durata tettoGit = std::chrono::seconds(2);
  static constexpr std::size_t righeMassime = 5000;
  static constexpr std::size_t identificatoriPerFile = 30;
  static constexpr std::string_view statoEditor = "User/globalStorage/storage.json";

  // `cartellaEditori`: where the editors keep their settings ($XDG_CONFIG_HOME);
  // `git`: the Git executable.
  LessicoProgetto(fondamenta::Durata durata, std::filesystem::path cartellaEditori, std::string git = "/usr/bin/git");

  fondamenta::Compito<cervello::ContestoDettatura> arricchisci(cervello::ContestoDettatura contesto);
  fondamenta::Compito<std::vector<std::string>> nomiFile(cervello::ContestoDettatura contesto);

  // The project folder of `progetto` as the editor of `bundleID` last opened it.
  static std::optional<std::filesystem::path> cartellaProgetto(std::string_view progetto, std::string_view bundleID,
                                                               const std::filesystem::path& cartellaEditori);
  // The paths Git tracks in the folder (the first 5000); empty outside a repository.
  static std::vector<std::string> elencaConGit(const std::filesystem::path& cartella, const std::string& git);

 private:
  using Tempo = std::chrono::system_clock::time_point;
  struct Elenco {
    Tempo quando;
    std::vector<std::string> file, percorsi;
  };
  struct Identificatori {
    Tempo quando;
    std::vector<std::string> voci;
  };
  struct Progetto {
    std::filesystem::path cartella;
    std::optional<std::string> file;
  };
  std::optional<Progetto> progetto(const cervello::ContestoDettatura& contesto) const;
  // On the queue only.
  std::vector<std::string> termini(const std::filesystem::path& cartella, const std::optional<std::string>& file);
  bool memorizzato(const std::filesystem::path& cartella) const;
  const Elenco& fileDelProgetto(const std::filesystem::path& cartella);
  std::vector<std::string> identificatori(const std::filesystem::path& file);
  bool strumentiSviluppatore() const;

  fondamenta::Durata durata_;
  std::filesystem::path cartellaEditori_;
  std::string git_;
  std::map<std::string, Elenco> cache_;
  std::map<std::string, Identificatori> identificatoriPerFile_;
  std::shared_ptr<fondamenta::Seriale> coda_;
};

}  // namespace nucleo
