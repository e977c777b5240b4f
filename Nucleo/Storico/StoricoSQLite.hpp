#pragma once
// The history store: every finished dictation with its engines, timings and, for a
// while, its audio, plus the daily counts per category, in one SQLite database of
// its own format under the application's data folder. One operation at a time: each
// runs whole on the store's own serial queue, so the blocking disk work never lands
// on the main thread and the statements of one operation never interleave.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/AvvisoCambi.hpp"
#include "Fondamenta/Errore.hpp"
#include "Nucleo/Storico/Riepilogo.hpp"
#include "Nucleo/Storico/Storico.hpp"
#include "Piattaforma/SQLite/SQLite.hpp"

namespace fondamenta {
class Seriale;
}

namespace nucleo {

class ErroreStorico : public fondamenta::Errore {
 public:
  enum class Caso { apertura, sql };
  // "storico: non si apre (<messaggio>)"
  static ErroreStorico apertura(std::string messaggio) { return {Caso::apertura, std::move(messaggio)}; }
  // "storico: <messaggio>"; `danneggiato` when SQLite found the file is not a
  // database, or a damaged one (not a missing folder, a lock, a full disk).
  static ErroreStorico sql(std::string messaggio, bool danneggiato = false) {
    return {Caso::sql, std::move(messaggio), danneggiato};
  }
  Caso caso() const { return caso_; }
  const std::string& messaggio() const { return messaggio_; }
  bool danneggiato() const { return danneggiato_; }
  bool operator==(const ErroreStorico& a) const { return caso_ == a.caso_ && messaggio_ == a.messaggio_; }

 private:
  ErroreStorico(Caso c, std::string m, bool danneggiato = false)
      : fondamenta::Errore(c == Caso::apertura ? "storico: non si apre (" + m + ")" : "storico: " + m),
        caso_(c),
        messaggio_(std::move(m)),
        danneggiato_(danneggiato) {}
  Caso caso_;
  std::string messaggio_;
  bool danneggiato_;
};

class StoricoSQLite : public Storico {
 public:
  using Valore = piattaforma::sqlite::Valore;
  static constexpr int versioneSchema = 5;
  static constexpr int frequenza = 16000;

  // $XDG_DATA_HOME/Velanto.
  static std::filesystem::path cartellaPredefinita();

  // Creates the folder, opens the database, checks it quickly and brings its schema
  // to the current version. Throws ErroreStorico (`danneggiato` when the check
  // finds damage; `apertura` when something other than a regular file stands in
  // the database's place), or the file system's error for the folder.
  explicit StoricoSQLite(std::filesystem::path cartella);
  ~StoricoSQLite() override;

  // The store opened at start: a damaged database (with its journal files) is
  // moved aside under a dated name and a new, empty one is opened in its place;
  // of the copies moved aside over the starts the newest `copieTenute` stay.
  struct Apertura {
    std::shared_ptr<StoricoSQLite> storico;
    std::optional<std::filesystem::path> spostato;  // where the damaged database went
  };
  static constexpr int copieTenute = 3;
  // Throws as the constructor does when the database does not open for any other
  // reason, or when the damaged one cannot be moved.
  static Apertura apri(const std::filesystem::path& cartella);
  // The same opening, begun and not awaited: it is the first job of the store's
  // own queue, which every operation waits behind, so the caller does no disk
  // work (a large history's check of its pages takes seconds). When it fails,
  // every operation throws its error. A store released meanwhile stops the check.
  static std::shared_ptr<StoricoSQLite> avvia(std::filesystem::path cartella);
  // Waits for that opening: where a damaged database went, or nothing; throws
  // what the opening threw.
  std::optional<std::filesystem::path> attendiApertura();

  // Runs `f(*this)` on the store's queue, behind what is queued already (the
  // opening first), and resumes the caller with its result on the caller's
  // executor, in the queue's order: a list the caller keeps from it neither
  // misses nor doubles an entry stored meanwhile. The store's operations called
  // from `f` run there at once. The caller keeps the store until it resumes; one
  // released meanwhile (a quit) still runs `f` before it is gone.
  template <class F>
  auto inOrdine(F f) -> fondamenta::Compito<std::invoke_result_t<F&, StoricoSQLite&>>;

  const std::filesystem::path& cartella() const { return cartella_; }
  // Told on the main executor after entries or counts were written, from any thread.
  [[nodiscard]] fondamenta::Sottoscrizione osservaCambi(std::function<void()> f) { return cambi_.osserva(std::move(f)); }
  // Told on the main executor, with where the old database went, when a write
  // found the database damaged: it was moved aside like a damaged one at start,
  // a new one took its place in this same store, and the write was made there.
  [[nodiscard]] fondamenta::Sottoscrizione osservaRifatto(std::function<void(const std::filesystem::path&)> f);
  std::filesystem::path fileDatabase() const { return cartella_ / "storico.sqlite"; }
  std::filesystem::path cartellaAudio() const { return cartella_ / "storico-audio"; }

  // The orchestrator's view: the same operations, awaited off the caller's thread.
  fondamenta::Compito<void> contaDettatura(Conteggio conteggio) override;
  fondamenta::Compito<VoceStorico> aggiungi(VoceStorico voce, std::optional<std::vector<float>> campioni) override;

  // Statements and queries with bound values only.
  void esegui(const std::string& istruzione, const std::vector<Valore>& valori = {});
  std::vector<VoceStorico> leggiVoci(const std::string& istruzione, const std::vector<Valore>& valori = {});
  std::vector<RigaConteggio> leggiConteggi(const std::string& istruzione, const std::vector<Valore>& valori = {});

  // Entries and their audio. Statement failures throw ErroreStorico; failures to
  // write or move an audio file throw the file system's error, the entry staying
  // stored without audio.
  VoceStorico aggiungiSubito(VoceStorico voce, const std::optional<std::vector<float>>& campioni);
  VoceStorico impostaAudio(VoceStorico voce, const std::optional<std::filesystem::path>& file);
  bool aggiorna(const VoceStorico& voce);
  void elimina(std::int64_t id);
  void eliminaTutto();
  int togliAudioVecchio(int giorni, std::chrono::system_clock::time_point adesso);
  int togliTuttoLAudio();
  std::vector<VoceStorico> vociTra(std::chrono::system_clock::time_point da, std::chrono::system_clock::time_point a,
                                   std::int64_t limite);
  std::vector<VoceStorico> ultime(std::int64_t limite);
  std::vector<VoceStorico> pagina(const std::optional<VoceStorico>& ultima, std::int64_t limite);
  std::vector<VoceStorico> cerca(const std::string& testo, std::int64_t limite);
  std::optional<VoceStorico> voce(std::int64_t id);
  std::int64_t conta();
  std::optional<std::string> percorsoAudio(std::int64_t id);
  // Never fail: a missing, unreadable or foreign file gives nothing.
  std::optional<std::filesystem::path> fileAudioDi(const VoceStorico& voce) const;
  std::optional<std::vector<float>> audio(const VoceStorico& voce) const;

  // Daily counts.
  void contaDettaturaSubito(const Conteggio& conteggio);
  void contaCorrezioni(std::int64_t n, std::chrono::system_clock::time_point data, CategoriaApp categoria);
  std::vector<RigaConteggio> conteggiTra(const std::optional<std::string>& primo,
                                         const std::optional<std::string>& ultimo);
  std::vector<RigaConteggio> conteggiDaInviare(std::int64_t limite);
  void segnaInviati(const std::vector<RigaConteggio>& righe, std::chrono::system_clock::time_point momento);

  // The WAV form of the audio files (16-bit PCM, mono) and its reading.
  static std::string datiWAV(const std::vector<float>& campioni, int frequenza);
  static std::optional<std::vector<float>> campioniWAV(std::string_view byte, int frequenzaAttesa);
  // The pattern a search text becomes: matched literally, as a substring.
  static std::string modelloRicerca(const std::string& testo);

 private:
  struct Rinviata {};
  // The queue and the folder, nothing opened yet.
  StoricoSQLite(std::filesystem::path cartella, Rinviata);
  fondamenta::Esecutore& coda();
  template <class F>
  auto sullaCoda(F f);

  // On the queue: the opening, once (the constructor's or the start's), then its
  // error again at every call when it failed.
  void assicuraAperto();
  void apriCartella();
  std::optional<std::filesystem::path> apriAllAvvio();
  void apriDatabase();
  void rimediaNumerazione();
  void preparaSchema();
  piattaforma::sqlite::Connessione& db();
  // Runs a write; when SQLite finds the database damaged, moves it aside, opens a
  // new one and runs the write again there.
  template <class F>
  auto scrivendo(F f);
  template <class F>
  auto scriviSullaCoda(F f);
  void rifai(const piattaforma::sqlite::ErroreSQLite& causa);
  void riempiConteggi();
  // Adds the column to `dettature` unless it is there.
  void aggiungiColonna(std::string_view nome, std::string_view definizione);
  void esegui_(const std::string& istruzione, const std::vector<Valore>& valori);
  std::vector<VoceStorico> leggiVoci_(const std::string& istruzione, const std::vector<Valore>& valori);
  std::vector<RigaConteggio> leggiConteggi_(const std::string& istruzione, const std::vector<Valore>& valori);
  VoceStorico aggiungi_(VoceStorico voce, const std::optional<std::vector<float>>& campioni);
  void upsert_(const std::string& giorno, CategoriaApp c, std::int64_t parole, std::int64_t dettature, double secondi,
               std::int64_t correzioni);
  std::optional<std::string> percorsoAudio_(std::int64_t id);

  std::filesystem::path cartella_;
  std::unique_ptr<fondamenta::Seriale> coda_;
  const fondamenta::Esecutore* suaCoda_ = nullptr;  // the same, kept while `coda_` is destroyed
  std::optional<piattaforma::sqlite::Connessione> db_;
  fondamenta::AvvisoCambi cambi_;
  std::shared_ptr<fondamenta::Segnale<std::filesystem::path>> rifatto_ =
      std::make_shared<fondamenta::Segnale<std::filesystem::path>>();
  bool haTesto_ = false;  // the trigram index of the texts exists

  bool allAvvio_ = false;  // opened the start's way
  bool aperturaFatta_ = false;
  std::exception_ptr erroreApertura_;
  std::optional<std::filesystem::path> spostato_;
  // For the destructor, from another thread: an opening runs
  // (`inCorso_`), the connection being checked (at start or after damage a write
  // met), and `chiudendo_` once the destructor has begun.
  std::mutex interruzione_;
  bool inCorso_ = false;
  const piattaforma::sqlite::Connessione* inApertura_ = nullptr;
  bool chiudendo_ = false;
  // Gone once destroyed: a job queued under the test loop can outlive the store.
  std::shared_ptr<char> presenza_ = std::make_shared<char>();
};

template <class F>
auto StoricoSQLite::inOrdine(F f) -> fondamenta::Compito<std::invoke_result_t<F&, StoricoSQLite&>> {
  const std::weak_ptr<char> presente = presenza_;
  co_await fondamenta::passaA(coda());
  if (presente.expired()) throw ErroreStorico::apertura("lo storico è chiuso");
  co_return f(*this);
}

}  // namespace nucleo
