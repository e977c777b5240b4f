#pragma once
// The trash on disk: the folder "cestino" with its index "cestino.json" and the
// files some items own ("riunioni/<meeting id>", "audio/<item id>.wav"). The
// whole list lives in memory behind one mutex and every change rewrites the
// whole index; usable from any thread, synchronous.
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "Cervello/Cestino/ElementoCestino.hpp"

namespace nucleo {

class ArchivioCestino {
 public:
  using Elemento = cervello::ElementoCestino;

  // $XDG_DATA_HOME/Velanto/cestino.
  static std::filesystem::path cartellaPredefinita();

  // Loads the index item by item; missing or undecodable gives an empty trash.
  // Items that do not read are kept as they are and written back with every
  // save, never listed, expired or emptied. Creates nothing.
  explicit ArchivioCestino(std::filesystem::path cartella);

  const std::filesystem::path& cartella() const { return cartella_; }
  std::filesystem::path fileIndice() const { return cartella_ / "cestino.json"; }
  std::filesystem::path cartellaRiunione(const fondamenta::Uuid& riunione) const;
  std::filesystem::path fileAudio(const fondamenta::Uuid& elemento) const;

  // A copy in display order.
  std::vector<Elemento> elencoOrdinato() const;
  // False when the index, or an item in it, could not be read at launch.
  bool lettoIntero() const { return intero_; }
  // How many items of the index did not read at launch.
  std::size_t illeggibili() const { return illeggibili_.size(); }

  // Appends and saves; on failure the list is as before and the error is thrown.
  void aggiungi(Elemento elemento);
  // Removes the first item with this id (optionally with its files) and saves;
  // none when there is none (nothing written). A failed save is thrown, the
  // removal staying in memory.
  std::optional<Elemento> togli(const fondamenta::Uuid& id, bool eliminaFile);
  // Every item of the kind (none: of every kind) with its files; nothing
  // selected writes nothing.
  void svuota(std::optional<Elemento::Tipo> tipo = std::nullopt);
  // Every item expired at `oggi` with its files; how many went.
  int eliminaScaduti(Elemento::Data oggi);
  // Files under "audio/" and folders under "riunioni/" that no item owns (left by
  // a put-away whose index write failed, or by hand); how many went. Nothing
  // goes unless the index was read whole and no unreadable index lies kept aside.
  int eliminaOrfani();
  // The folder and its two sub-folders, 0700.
  void preparaCartelle() const;

 private:
  void salva_(const std::vector<Elemento>& elementi);
  void eliminaFile_(const Elemento& e) const;
  void togliSelezionati_(const std::vector<Elemento>& selezionati);
  bool indiceMessoDaParte() const;

  std::filesystem::path cartella_;
  mutable std::mutex m_;
  std::vector<Elemento> elementi_;
  std::vector<nlohmann::json> illeggibili_;  // set at launch; after the others in every save
  bool indiceIlleggibile_ = false;           // kept aside before the first save replaces it
  bool intero_ = true;                       // set at launch
};

}  // namespace nucleo
