#pragma once
// The quick-notes store: every note in one JSON file, kept whole in memory and
// rewritten whole after each change. One operation at a time on its own queue;
// callers await.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/AvvisoCambi.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Uuid.hpp"
#include "Nucleo/Taccuino/NotaRapida.hpp"

namespace fondamenta {
class Seriale;
}

namespace nucleo {

class Taccuino : public std::enable_shared_from_this<Taccuino> {
 public:
  // $XDG_DATA_HOME/Velanto/scratchpad.json.
  static std::filesystem::path filePredefinito();

  // A failed write is tried again this long after, until one succeeds.
  static constexpr fondamenta::Durata kRiprova = std::chrono::seconds(10);

  // Loads the file at once, whatever its length; missing, unreadable or
  // undecodable gives an empty list (a file that is there is set aside before
  // the first write, and `nonLetto` says so). The temporaries of a write cut
  // short are removed. Never fails.
  static std::shared_ptr<Taccuino> crea(std::filesystem::path file);
  ~Taccuino();

  const std::filesystem::path& file() const { return file_; }
  // Told on the main executor after notes were saved or removed.
  [[nodiscard]] fondamenta::Sottoscrizione osservaCambi(std::function<void()> f) { return cambi_.osserva(std::move(f)); }

  // The notes whose text holds the trimmed query (case ignored, accents not),
  // latest save first; a blank query gives every note.
  fondamenta::Compito<std::vector<NotaRapida>> cerca(std::string query);
  // Creates or replaces the note with this id, stamped now and moved to the end;
  // a blank text removes it instead. A write failure is thrown, the list in
  // memory keeping the change.
  fondamenta::Compito<void> salva(NotaRapida nota);
  // Creates or replaces each of these notes as `salva` does, in one write, all
  // stamped with one time and listed in their order; a blank one is kept too
  // (the pieces of a note split in the window are its text, whatever they hold).
  fondamenta::Compito<void> salvaTutte(std::vector<NotaRapida> note);
  // Removes the note with this id (none: nothing) and rewrites the file. Edits
  // of it still coming from the window are refused from here on, until a save
  // (a restore from the trash) stores it again.
  fondamenta::Compito<void> togli(fondamenta::Uuid id);
  // The window's edit, saved as `salva` does unless the note was removed and not
  // stored again (put into the trash elsewhere while it was in the editor): then
  // nothing is stored and the answer is false.
  fondamenta::Compito<bool> salvaModifica(NotaRapida nota);
  // Whether the note with this id was removed and not stored again. From any thread.
  bool tolta(const fondamenta::Uuid& id) const;
  // An edit the window holds back until a pause in typing: kept aside, so that a
  // quit before its save still writes it. From any thread; a later draft of the
  // same note replaces it, its save or the note's removal drops it, and a draft
  // of a removed note is not taken.
  void bozza(NotaRapida nota);
  // The draft of that note given up (the note went to the trash).
  void scartaBozza(const fondamenta::Uuid& id);
  // Saves the drafts, then writes the list when the file is behind it (nothing
  // otherwise); throws when it fails again. The retries and the quit use it.
  // Asked on the main thread, it first tells those who hold edits back.
  fondamenta::Compito<void> scriviInSospeso();
  // Told on the main thread at the start of scriviInSospeso: a window holding
  // edits back (read only at a pause) gives them as drafts now.
  [[nodiscard]] fondamenta::Sottoscrizione osservaRaccolta(std::function<void()> f) {
    return raccolta_.collega(std::move(f));
  }
  // The notes whose text the file lacks (the last write failed), latest save first.
  fondamenta::Compito<std::vector<NotaRapida>> nonScritte();

  // Why the file does not hold the notes in memory (the last write's error), or
  // none. From any thread.
  std::optional<std::string> nonSalvato() const;
  // The file that was there at creation and did not read: why, and once the
  // first write has set it aside, where it is now.
  struct NonLetto {
    std::string motivo;
    std::optional<std::filesystem::path> daParte;
    bool operator==(const NonLetto&) const = default;
  };
  // None when the file read (or was missing). From any thread.
  std::optional<NonLetto> nonLetto() const;

  // Told on the main executor when nonSalvato() or nonLetto() changes.
  [[nodiscard]] fondamenta::Sottoscrizione osservaSalvataggio(std::function<void()> f) {
    return salvataggio_.osserva(std::move(f));
  }

  // The pure parts, for the queue and for tests.
  static std::vector<NotaRapida> filtra(std::vector<NotaRapida> note, std::string_view query);
  static std::string codifica(const std::vector<NotaRapida>& note);
  // Throws fondamenta::ErroreJson when any note does not decode.
  static std::vector<NotaRapida> decodifica(std::string_view dati);

 private:
  explicit Taccuino(std::filesystem::path file);
  // On the queue: stores the note as `salva` does.
  void salva_(NotaRapida nota);
  // Stamps and places the note in the list (a blank one leaves it, unless
  // `ancheVuota`), no write.
  void applica_(NotaRapida nota, std::optional<std::chrono::system_clock::time_point> quando = std::nullopt,
                bool ancheVuota = false);
  void scrivi_();
  void scriviFile_();
  void impostaNonSalvato_(std::optional<std::string> motivo);
  void programmaRiprova_();
  fondamenta::Compito<bool> tentaAncora_();

  std::filesystem::path file_;
  std::vector<NotaRapida> note_;
  bool illeggibile_ = false;  // the file on disk did not read or decode: kept aside before the first write
  bool daScrivere_ = false;   // the last write failed: the file is behind the list
  bool inRiprova_ = false;    // a retry is waiting; both only on the queue
  fondamenta::Maniglia<> riprova_;
  mutable std::mutex m_;
  std::optional<std::string> nonSalvato_;  // under m_
  std::optional<NonLetto> nonLetto_;       // under m_
  std::vector<NotaRapida> bozze_;          // under m_
  std::vector<fondamenta::Uuid> tolte_;    // removed and not stored again; under m_
  std::vector<fondamenta::Uuid> cambiate_;  // the notes changed since the file last took the list; on the queue
  std::unique_ptr<fondamenta::Seriale> coda_;
  fondamenta::AvvisoCambi cambi_, salvataggio_;
  fondamenta::Segnale<> raccolta_;
};

}  // namespace nucleo
