#pragma once
// The imports the meetings controller works through one at a time: files to be
// read into new meetings, and imported meetings whose transcription is to be
// done again; with their progress, phase and what cancelling means for each.
// A plain value, kept and changed on the main thread. Also the import phase an
// imported meeting shows.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Uuid.hpp"

namespace nucleo {

struct CodaImportazioni {
  using Uuid = fondamenta::Uuid;

  struct Voce {
    struct Lettura {
      double frazione = 0;
      bool operator==(const Lettura&) const = default;
    };
    struct InCoda {
      bool operator==(const InCoda&) const = default;
    };
    struct Trascrizione {
      bool operator==(const Trascrizione&) const = default;
    };
    using Fase = std::variant<Lettura, InCoda, Trascrizione>;

    Uuid id;
    std::string nome;
    std::optional<std::filesystem::path> file;
    std::optional<Uuid> cartella;
    Fase fase = InCoda{};
    std::optional<Uuid> riunione;

    // The whole percentage read (0…100) while reading; none otherwise.
    std::optional<int> percentuale() const;
    bool operator==(const Voce&) const = default;
  };

  // The answer to a cancellation.
  struct Annullamento {
    enum class Caso { tolta, nessuna, daFermare };
    Caso caso;
    std::optional<Uuid> riunione;  // tolta: the meeting it had made
    bool operator==(const Annullamento&) const = default;
  };

  std::vector<Voce> voci;

  const Voce* inCorso() const;
  const Voce* voceConId(const Uuid& id) const;
  const Voce* voce(const Uuid& riunione) const;
  Uuid aggiungi(const std::filesystem::path& file, std::optional<Uuid> cartella, Uuid id);
  std::optional<Uuid> accoda(const cervello::Riunione& riunione, Uuid id);
  std::optional<Voce> avvia();
  void avanza(const Uuid& id, double frazione);
  void letta(const Uuid& id, const Uuid& riunione);
  std::optional<Voce> togli(const Uuid& id);
  Annullamento annulla(const Uuid& id);

  bool operator==(const CodaImportazioni&) const = default;
};

// The phase an imported meeting shows.
struct FaseImportata {
  enum class Caso { trascrizione, inCoda, attesa, voci, report };
  Caso caso;
  int percento = 0;  // trascrizione: 0…99
  bool operator==(const FaseImportata&) const = default;

  static std::optional<FaseImportata> calcola(const cervello::Riunione& riunione, bool inLavorazione, bool inCoda,
                                              bool ferme);
};

}  // namespace nucleo
