#pragma once
// The store of every meeting on disk: one folder per meeting under one root,
// holding "nota.json" beside the raw channel files, the compressed audio and the
// screen video. Every record is read once, at opening, and kept in memory; every
// change runs alone on the archive's own queue, is written before it becomes
// visible, and is announced to the observers by the meeting's id.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Cervello/Riunioni/CartelleRiunioni.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Flusso.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Uuid.hpp"

namespace fondamenta {
class Seriale;
}

namespace nucleo {

class ArchivioRiunioni : public std::enable_shared_from_this<ArchivioRiunioni> {
 public:
  using Uuid = fondamenta::Uuid;
  using Riunione = cervello::Riunione;
  using Canale = cervello::Canale;
  using Percorso = std::filesystem::path;
  using Cambio = std::function<void(Riunione&)>;
  // The channels' raw files with their offsets in seconds, and the target: writes
  // the compressed audio there or throws. Runs away from the archive's queue.
  using Compressore = std::function<double(const std::vector<std::pair<Percorso, double>>&, const Percorso&)>;

  // The folder operations' own refusals, with the texts the meetings window shows.
  class ErroreCartella : public fondamenta::Errore {
   public:
    enum class Caso { nomeVuoto, doppione };
    // "Scrivi un nome per la cartella."
    static ErroreCartella nomeVuoto() { return ErroreCartella(Caso::nomeVuoto, {}); }
    // "C'è già una cartella «<nome>»."
    static ErroreCartella doppione(std::string nome) { return ErroreCartella(Caso::doppione, std::move(nome)); }
    Caso caso() const { return caso_; }
    const std::string& nome() const { return nome_; }
    bool operator==(const ErroreCartella& o) const { return caso_ == o.caso_ && nome_ == o.nome_; }

   private:
    ErroreCartella(Caso c, std::string n);
    Caso caso_;
    std::string nome_;
  };

  // $XDG_DATA_HOME/Velanto/riunioni.
  static Percorso cartellaPredefinita();

  // Reads every "nota.json" under the root and "cartelle.json"; never fails, writes
  // nothing, creates no folder. Folders whose record cannot be read are left where
  // they are, untouched, and are not listed.
  static std::shared_ptr<ArchivioRiunioni> apri(Percorso cartella = cartellaPredefinita(),
                                                Compressore compressore = {});
  ~ArchivioRiunioni();
  ArchivioRiunioni(const ArchivioRiunioni&) = delete;
  ArchivioRiunioni& operator=(const ArchivioRiunioni&) = delete;

  const Percorso& cartella() const { return cartella_; }

  // ---- records ----
  fondamenta::Compito<std::vector<Riunione>> tutte();  // newest `inizio` first
  // The list with the revision it was read at; without the list when nothing changed
  // since `nota`, so a reader woken by a burst of changes copies it once.
  struct Elenco {
    std::uint64_t revisione = 0;
    std::optional<std::vector<Riunione>> riunioni;
  };
  fondamenta::Compito<Elenco> tutteDopo(std::optional<std::uint64_t> nota);
  fondamenta::Compito<std::optional<Riunione>> riunione(Uuid id);
  fondamenta::Compito<void> crea(Riunione r);
  fondamenta::Compito<std::optional<Riunione>> aggiorna(Uuid id, Cambio cambio);
  fondamenta::Compito<std::optional<Riunione>> spostaFuori(Uuid id, Percorso destinazione);
  fondamenta::Compito<std::optional<Riunione>> accogli(Percorso cartellaEsterna);
  fondamenta::Compito<void> elimina(Uuid id);
  fondamenta::Compito<void> eliminaPCM(Uuid id);
  // Compresses the raw channels into the meeting's audio file; true when it did.
  // `togliPCM`: the raw files go once compressed.
  fondamenta::Compito<bool> comprimiAudio(Uuid id, bool togliPCM = true);
  fondamenta::Compito<std::vector<Uuid>> daComprimere();
  fondamenta::Compito<void> salva(Riunione r);
  fondamenta::Compito<void> eliminaSchermo(Uuid id);
  // Removes the meeting's screen movies that hold no frame (a capture cut short
  // before its first one); how many it removed.
  fondamenta::Compito<int> togliFilmatiVuoti(Uuid id);

  // ---- folders ----
  fondamenta::Compito<std::vector<cervello::CartellaRiunioni>> cartelle();
  fondamenta::Compito<cervello::CartellaRiunioni> creaCartella(std::string nome, Riunione::Data creataIl);
  fondamenta::Compito<void> rinominaCartella(Uuid id, std::string nome);
  fondamenta::Compito<std::optional<cervello::CartellaTolta>> cartellaTolta(Uuid id);
  fondamenta::Compito<void> eliminaCartella(Uuid id);
  fondamenta::Compito<void> ripristinaCartella(cervello::CartellaTolta tolta);
  fondamenta::Compito<void> mettiInCartella(Uuid riunione, std::optional<Uuid> cartella);
  fondamenta::Compito<void> salvaCartelle(std::vector<cervello::CartellaRiunioni> elenco);

  // ---- observers ----
  // Ids of meetings saved, moved out, adopted or deleted; keeps the newest 64 when
  // the reader lags.
  fondamenta::Flusso<Uuid> osserva();
  void avvisa(const Uuid& id);

  // ---- paths and probes (no serialisation needed) ----
  Percorso cartellaRiunione(const Uuid& id) const;
  Percorso filePCM(const Uuid& id, Canale c) const;
  Percorso fileAudio(const Uuid& id) const;
  Percorso fileSchermo(const Uuid& id) const;
  // The first of `videiSchermo`, or none.
  std::optional<Percorso> videoSchermo(const Uuid& id) const;
  // The meeting's screen movies in the order they were recorded, each with a size
  // above zero: "schermo.mov", then "schermo-2.mov", "schermo-3.mov"… written
  // beside it by later recorders of the same meeting (one whose capture stopped by
  // itself is not continued, and an earlier movie is never written over).
  std::vector<Percorso> videiSchermo(const Uuid& id) const;
  // Where a new screen recorder of the meeting writes: "schermo.mov" while the
  // meeting has no movie, else the "schermo-<n>.mov" after the last one there.
  Percorso nuovoFileSchermo(const Uuid& id) const;
  // The movie a screen span names (`TrattoSchermo::file`), when the name is one
  // of a meeting's movies ("schermo.mov", "schermo-<n>.mov") and the file has a
  // size above zero; none for any other name, so a record cannot point outside
  // the meeting's folder.
  std::optional<Percorso> filmatoSchermo(const Uuid& id, const std::string& nome) const;
  std::optional<Percorso> audioCompresso(const Uuid& id) const;
  std::int64_t campioni(const Uuid& id, Canale c) const;
  // Samples [da, a) of a channel; shorter when the file ends first. Throws the
  // file's errors.
  std::vector<float> leggiCampioni(const Uuid& id, Canale c, std::int64_t da, std::int64_t a) const;

  // ---- without an archive ----
  static std::int64_t campioniNelFile(const Percorso& file);
  // Meetings being recorded under a root, with their longest channel in samples.
  static std::map<Uuid, std::int64_t> pcmInRegistrazione(const Percorso& cartella);
  static bool registrazioneCresciuta(const std::map<Uuid, std::int64_t>& prima,
                                     const std::map<Uuid, std::int64_t>& dopo);

 private:
  ArchivioRiunioni(Percorso cartella, Compressore compressore);

  // On the queue.
  void salva_(const Riunione& r);
  std::optional<Riunione> aggiorna_(const Uuid& id, const Cambio& cambio);
  void salvaCartelle_(std::vector<cervello::CartellaRiunioni> elenco);
  void eliminaPCM_(const Uuid& id);
  std::vector<Riunione> tutte_() const;

  const Percorso cartella_;
  Compressore compressore_;
  std::unique_ptr<fondamenta::Seriale> coda_;
  std::unique_ptr<fondamenta::Seriale> codaCompressione_;
  std::unordered_map<Uuid, Riunione> riunioni_;
  std::vector<cervello::CartellaRiunioni> elencoCartelle_;
  std::unordered_map<Uuid, fondamenta::Uscita<Uuid>> osservatori_;
  std::uint64_t revisione_ = 0;  // one more at every announced change
};

}  // namespace nucleo
