#pragma once
// The streaming model of the fast grey phrases: downloaded on demand into the
// user's data folder, every file checked by size and SHA-256 against a list whose
// own digest is fixed, the folder marked complete only when all are in place.
// This platform's builds never run it (`macAdatto` is false).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Errore.hpp"

namespace nucleo {

// The two requests the download makes: the list into memory, a file into a
// temporary file (its path is returned; the caller moves or deletes it).
class ClienteModelli {
 public:
  virtual ~ClienteModelli() = default;
  virtual fondamenta::Compito<std::string> dati(std::string indirizzo) = 0;
  virtual fondamenta::Compito<std::filesystem::path> scarica(std::string indirizzo) = 0;
};

class ModelloGrigio {
 public:
  struct Voce {
    std::string percorso;
    std::int64_t byte = 0;
    std::string sha256;
    bool operator==(const Voce&) const = default;
  };

  class Errore : public fondamenta::Errore {
   public:
    enum class Caso { file, elenco, spazio };
    // "Il file <percorso> non è arrivato intero."
    static Errore file(std::string percorso);
    // "Il modello delle frasi veloci non si può verificare."
    static Errore elenco();
    // "Non c'è abbastanza spazio sul disco per il modello delle frasi veloci."
    static Errore spazio();
    Caso caso() const { return caso_; }
    bool operator==(const Errore& o) const { return caso_ == o.caso_ && descrizione() == o.descrizione(); }

   private:
    Errore(Caso c, std::string testo) : fondamenta::Errore(std::move(testo)), caso_(c) {}
    Caso caso_;
  };

  static constexpr std::int64_t memoriaMinima = 17179869184;
  static constexpr std::int64_t margineSpazio = 2000000000;
  static std::filesystem::path cartellaPredefinita();

  // Free bytes of the volume holding a folder; none when not known (unlimited).
  using SpazioLibero = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;

  ModelloGrigio(std::filesystem::path cartella, std::string indirizzo, std::string shaElenco,
                SpazioLibero spazio = spazioDelVolume);

  // Only arm64 builds with at least 16 GiB of memory.
  static bool macAdatto();
  static bool adatto(std::string_view architettura, std::int64_t memoria);
  bool installato() const;
  void elimina() const;
  // Resumes a partial folder; progress once per file, 0 to 1.
  fondamenta::Compito<void> scarica(std::shared_ptr<ClienteModelli> cliente,
                                    std::function<void(double)> avanzamento) const;
  // Throws Errore::elenco for an absolute path or one with "..", "." or empty parts.
  std::filesystem::path destinazione(const std::string& percorso) const;
  static bool verifica(const std::filesystem::path& file, std::int64_t byte, const std::string& sha256);
  static std::string unisciPezzi(const std::vector<std::string>& pezzi);
  static std::optional<std::int64_t> spazioDelVolume(const std::filesystem::path& cartella);

  const std::filesystem::path& cartella() const { return cartella_; }

 private:
  std::filesystem::path cartella_;
  std::string indirizzo_;
  std::string shaElenco_;
  SpazioLibero spazio_;
};

void from_json(const nlohmann::json& j, ModelloGrigio::Voce& v);

}  // namespace nucleo
