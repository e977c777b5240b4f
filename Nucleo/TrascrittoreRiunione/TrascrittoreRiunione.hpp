#pragma once
// Turns recorded meetings into transcripts. While a meeting records it cuts each
// channel's raw file into speech segments, has the speech engine transcribe them,
// tells the microphone's voices apart and gives grey phrases for what is being said;
// when the recording stops it finishes the audio, the final pass and the speakers,
// hands the meeting to its report and compresses or deletes the raw files.
//
// One serialised object: every operation runs on its own queue and gives it up only
// while awaiting another object. What must survive a restart lives in the stored
// meeting (`trascrittoFino`, `rifinitoFino`); cutters and read positions are rebuilt
// from it. Stored meetings are changed by re-reading, changing a copy and saving
// when different, in one step on the archive's queue.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Glossario/CorrezioneFuzzy.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Cervello/Riunioni/Canale.hpp"
#include "Cervello/Riunioni/ImprontaVoce.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Cervello/Riunioni/TagliaTratti.hpp"
#include "Cervello/Riunioni/VociDalVivo.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Uuid.hpp"
#include "Nucleo/TrascrittoreRiunione/RiconosciVoci.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascriviTratti.hpp"

namespace nucleo {

class ArchivioRiunioni;

// One grey phrase, in meeting seconds.
struct FraseProvvisoria {
  cervello::Canale canale = cervello::Canale::io;
  double da = 0;
  std::string testo;
  std::optional<std::string> lingua;
  std::optional<double> fino;
  bool operator==(const FraseProvvisoria&) const = default;
};

class TrascrittoreRiunione : public std::enable_shared_from_this<TrascrittoreRiunione> {
 public:
  using Uuid = fondamenta::Uuid;
  using Canale = cervello::Canale;
  using Riunione = cervello::Riunione;
  using Parametri = cervello::TagliaTratti::Parametri;

  struct Glossario {
    std::vector<cervello::VoceGlossario> voci;
    std::shared_ptr<const cervello::CorrezioneFuzzy::Indice> indice;  // none: no correction
  };
  // Synchronous and quick: called on the transcriber's queue.
  using FornisciGlossario = std::function<Glossario()>;
  using FornisciFrase = std::function<std::optional<std::string>(cervello::LinguaDettatura)>;
  using FornisciImpronta = std::function<std::optional<cervello::ImprontaVoce>()>;
  // The languages the engine transcribes; none when it does not say.
  using FornisciServite = std::function<std::optional<std::set<std::string>>()>;

  // The live and imported cutter presets of this platform.
  static Parametri parametriDalVivo();
  static Parametri parametriImportate();
  // The final pass's cutter for long segments.
  static Parametri parametriLunghi();
  // Rules of the live speaker tracking.
  static cervello::VociDalVivo::Regole regoleDalVivo();

  static std::shared_ptr<TrascrittoreRiunione> crea(std::shared_ptr<ArchivioRiunioni> archivio,
                                                    std::shared_ptr<TrascriviTratti> orecchio, Parametri parametri,
                                                    Parametri parametriImportate, FornisciGlossario glossario,
                                                    FornisciFrase frase, std::shared_ptr<RiconosciVoci> riconosci,
                                                    FornisciImpronta impronta, std::shared_ptr<TrascriviAFlusso> flusso,
                                                    FornisciServite servite = {});
  ~TrascrittoreRiunione();
  TrascrittoreRiunione(const TrascrittoreRiunione&) = delete;
  TrascrittoreRiunione& operator=(const TrascrittoreRiunione&) = delete;

  // ---- set-up ----
  // A meeting's own cutter parameters (none: back to the defaults); a change drops
  // its live cutters so they are rebuilt from the saved progress.
  fondamenta::Compito<void> impostaParametri(std::optional<Parametri> parametri, Uuid id);
  fondamenta::Compito<void> fermaImportate(bool ferme);
  fondamenta::Compito<bool> importateFerme();
  // How many spans of an imported file are with the speech engine at once (at
  // least 1); by default one fewer than the processors this process may run on, 1 to 12.
  void impostaTrattiInVolo(int quanti);
  static int trattiInVoloPredefiniti(unsigned processori);

  // ---- grey phrases ----
  // The phrases to show now, by `da`; empty unless the meeting records. Never throws.
  fondamenta::Compito<std::vector<FraseProvvisoria>> avanza(Uuid id);
  fondamenta::Compito<bool> grigioPronto();
  fondamenta::Compito<std::optional<FraseProvvisoria>> aggiornaGrigio(Riunione riunione, Canale canale);
  fondamenta::Compito<void> chiudiFlusso(Uuid id);

  // ---- whole transcription ----
  // The meeting as stored after the run; none when another run of it is under way
  // or it is gone.
  fondamenta::Compito<std::optional<Riunione>> trascrivi(Uuid id);
  // Repeats until the meeting is finished; at most `tentativi` failures, `pausa`
  // after each. Never throws.
  fondamenta::Compito<void> trascriviConRiprova(Uuid id, int tentativi, fondamenta::Durata pausa);
  fondamenta::Compito<void> trascriviCanale(Riunione riunione, Canale canale, bool chiudi);
  fondamenta::Compito<void> trascriviTratto(std::int64_t inizio, std::int64_t fine, bool conVoce, Canale canale,
                                            Uuid id, double voce);

  // ---- live speakers ----
  struct VoceDalVivo {
    long long voce = 0;
    std::vector<std::pair<double, double>> tratti;  // earlier segments taking the same voice
    bool operator==(const VoceDalVivo&) const = default;
  };
  fondamenta::Compito<std::optional<VoceDalVivo>> aggiornaVociDalVivo(std::vector<float> campioni, std::int64_t inizio,
                                                                      std::int64_t fine, Uuid id, double ritardo);

  // ---- final pass ----
  // Segments re-transcribed in this run; 0 when another run of the meeting is under
  // way or it takes no final pass.
  fondamenta::Compito<std::int64_t> passataDefinitiva(Uuid id, std::int64_t limite, bool tutto, bool chiudi);
  fondamenta::Compito<std::int64_t> passataCanale(Riunione riunione, Canale canale, std::int64_t limite, bool tutto,
                                                  bool chiudi);
  fondamenta::Compito<void> ritrascriviTratto(std::int64_t inizio, std::int64_t fine, bool conVoce, Canale canale,
                                              Uuid id, double voce);

  // ---- speakers of a finished meeting ----
  fondamenta::Compito<bool> riconosciVoci(Uuid id);
  // The note a meeting gets when no voice could be told apart.
  static std::string avvisoVoci(const Riunione& riunione);

 private:
  TrascrittoreRiunione(std::shared_ptr<ArchivioRiunioni> archivio, std::shared_ptr<TrascriviTratti> orecchio,
                       Parametri parametri, Parametri parametriImportate, FornisciGlossario glossario,
                       FornisciFrase frase, std::shared_ptr<RiconosciVoci> riconosci, FornisciImpronta impronta,
                       std::shared_ptr<TrascriviAFlusso> flusso, FornisciServite servite);

  struct Provvisoria {
    std::int64_t da = 0;
    std::int64_t fino = 0;
    std::optional<FraseProvvisoria> frase;
  };
  struct Flusso {
    std::int64_t inizio = 0;
    std::int64_t letto = 0;
  };

  // A span of an imported file sent ahead of its turn; its answer is used only when
  // the request its turn would send is the same.
  struct Anticipato {
    std::int64_t inizio = 0;
    std::int64_t fine = 0;
    std::optional<RichiestaTratto> richiesta;  // none: not sent (yet, or again)
    fondamenta::Maniglia<RisultatoTratto> risposta;
    std::shared_ptr<fondamenta::StatoCompito> chi;  // whose cancellation stops it
    std::uint64_t gestore = 0;
  };

  fondamenta::Compito<std::optional<FraseProvvisoria>> fraseDalServizio(Riunione riunione, Canale canale);
  RichiestaTratto richiestaImportata(const Riunione& riunione, Canale canale, std::int64_t inizio,
                                     std::int64_t fine) const;
  void preparaAnticipi(const Riunione& riunione, Canale canale, const cervello::TagliaTratti& tagliatore,
                       std::int64_t letto, std::int64_t totale, bool chiudi);
  void avviaAnticipi(const Riunione& riunione, Canale canale);
  // The answer sent ahead for this span, when usable; takes it out of the line.
  fondamenta::Compito<std::optional<RisultatoTratto>> rispostaAnticipata(Uuid id, Canale canale, std::int64_t inizio,
                                                                          std::int64_t fine,
                                                                          const RichiestaTratto& richiesta);
  static void ferma(Anticipato& a);
  void dimenticaAnticipi(const Uuid& id, Canale canale);
  Glossario leggiGlossario() const;
  std::optional<std::set<std::string>> servite() const;
  // Why the engine cannot transcribe the channel now, when it says which languages it serves.
  std::optional<std::string> motivoNonServita(const Riunione& riunione, Canale canale) const;
  void dimenticaTaglio(const Uuid& id);
  void dimenticaPassata(const Uuid& id);

  const std::shared_ptr<ArchivioRiunioni> archivio_;
  const std::shared_ptr<TrascriviTratti> orecchio_;
  const Parametri parametri_;
  const Parametri parametriImportate_;
  const FornisciGlossario glossario_;
  const FornisciFrase frase_;
  const std::shared_ptr<RiconosciVoci> riconosci_;
  const FornisciImpronta impronta_;
  const std::shared_ptr<TrascriviAFlusso> flusso_;
  const FornisciServite servite_;
  fondamenta::Seriale coda_;

  // Per meeting, in memory only.
  std::map<Uuid, Parametri> parametriRiunione_;
  std::map<Uuid, std::map<Canale, cervello::TagliaTratti>> tagliatori_;
  std::map<Uuid, std::map<Canale, Provvisoria>> provvisorie_;
  std::map<Uuid, std::map<Canale, std::int64_t>> letti_;
  std::set<Uuid> inCorso_;
  std::map<Uuid, cervello::VociDalVivo> dalVivo_;
  std::map<Uuid, std::map<std::int64_t, std::int64_t>> fineTratti_;
  std::map<Uuid, std::map<Canale, cervello::TagliaTratti>> tagliatoriDefinitivi_;
  std::map<Uuid, std::map<Canale, std::int64_t>> lettiDefinitivi_;
  std::map<Uuid, std::map<Canale, std::vector<cervello::TagliaTratti::Tratto>>> inAttesa_;
  std::set<Uuid> inCorsoDefinitivo_;
  std::map<Uuid, std::map<Canale, Flusso>> flussi_;
  bool importateFerme_ = false;
  std::map<Uuid, std::map<Canale, std::deque<Anticipato>>> anticipi_;
  std::atomic<int> inVolo_;
};

}  // namespace nucleo
