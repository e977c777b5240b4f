#pragma once
// The application's trash: one per run, on the main executor. It owns the trash
// archive, publishes its list and the text of the last failed restore (from
// launch: that some items of the index do not read), deletes expired items at
// launch and every 24 hours, puts things away (deleting from their store is the
// caller's, and only after a true answer) and puts them back where they came from.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Cervello/Cestino/ElementoCestino.hpp"
#include "Cervello/Formattazione/Snippet.hpp"
#include "Cervello/Glossario/Condivisi.hpp"
#include "Cervello/Glossario/GlossarioAppreso.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Cervello/Prompt/Trasformazioni.hpp"
#include "Cervello/Riunioni/CartelleRiunioni.hpp"
#include "Cervello/Riunioni/ModelloPersonale.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/Cestino/ArchivioCestino.hpp"
#include "Nucleo/Storico/VoceStorico.hpp"
#include "Nucleo/Taccuino/NotaRapida.hpp"

namespace nucleo {
class StoricoSQLite;
class Taccuino;
}  // namespace nucleo

namespace velanto {

// What the meetings controller does for the trash. Each throws with the user's
// words when nothing came back.
class RipristinoRiunioni {
 public:
  virtual ~RipristinoRiunioni() = default;
  // The meeting's folder, moved into the trash under its id, taken back.
  virtual fondamenta::Compito<void> ripristinaRiunione(fondamenta::Uuid riunione,
                                                       std::filesystem::path cartella) = 0;
  // A report, note or question put back into its meeting (kinds riassunto, appunto, domanda).
  virtual fondamenta::Compito<void> ripristinaInRiunione(cervello::ElementoCestino elemento) = 0;
  // A removed meetings folder (kind cartellaRiunioni); a name now taken throws
  // CestinoApp::GiaPresente.
  virtual fondamenta::Compito<void> ripristinaCartella(cervello::ElementoCestino elemento) = 0;
};

class CestinoApp : public std::enable_shared_from_this<CestinoApp> {
 public:
  using Elemento = cervello::ElementoCestino;
  using Tipo = Elemento::Tipo;

  // A complete user text: the thing to restore is already there.
  class GiaPresente : public fondamenta::Errore {
   public:
    using fondamenta::Errore::Errore;
  };

  // Where things go back to; absent ones make those kinds fail with a clear text.
  struct Collaboratori {
    std::filesystem::path dati;  // $XDG_DATA_HOME/Velanto: glossary, snippets, transforms
    std::function<std::shared_ptr<nucleo::StoricoSQLite>()> storico;
    std::shared_ptr<nucleo::Taccuino> taccuino;
    std::shared_ptr<RipristinoRiunioni> riunioni;
    // POST of a team item with the account's token; the answer's "data".
    std::function<fondamenta::Compito<nlohmann::json>(std::string percorso, nlohmann::json corpo)> inviaTeam;
    // The team's terms, snippets and templates downloaded again.
    std::function<fondamenta::Compito<void>()> scaricaCondivisi;
    std::function<void()> caricaGlossario;
    std::function<void()> caricaSnippet;
    std::function<void()> ricaricaChiavi;  // started, not awaited
    std::function<void()> aggiornaUltime;  // started, not awaited
  };

  static std::shared_ptr<CestinoApp> crea(std::filesystem::path cartella, Collaboratori collaboratori);

  const std::vector<Elemento>& elenco() const { return elenco_.valore(); }
  // Why the last restore failed; none once another starts.
  const std::optional<std::string>& errore() const { return errore_.valore(); }
  // Said for the whole run when the index read only in part: its items stay as they are.
  const std::optional<std::string>& illeggibili() const { return illeggibili_; }
  nucleo::ArchivioCestino& archivio() { return archivio_; }
  [[nodiscard]] fondamenta::Sottoscrizione osservaElenco(std::function<void(const std::vector<Elemento>&)> f) {
    return elenco_.osserva(std::move(f));
  }
  [[nodiscard]] fondamenta::Sottoscrizione osservaErrore(std::function<void(const std::optional<std::string>&)> f) {
    return errore_.osserva(std::move(f));
  }
  // `elenco` read again from the archive (after the page's own archive calls).
  void ricarica();

  // The clean-up now, then every 86,400 s on the continuous clock.
  void avviaPulizia();
  // Deletes what expired at `oggi` (and files no item owns), logs, reloads. Never fails.
  void pulisci(Elemento::Data oggi);

  // Generic put-away: true once the item is in memory and in the index.
  template <class T>
  bool metti(const T& valore, Tipo tipo, std::string titolo, std::optional<fondamenta::Uuid> riunione = {}) {
    return mettiFatto([&](Elemento::Data adesso) {
      return Elemento::da(tipo, std::move(titolo), adesso, riunione, valore);
    });
  }
  bool mettiNota(const nucleo::NotaRapida& n);
  bool mettiVoceGlossario(const cervello::VoceGlossario& v);
  bool mettiCorrezione(const cervello::GlossarioAppreso::Voce& c);
  bool mettiSnippet(const cervello::VoceSnippet& s);
  bool mettiTrasformazione(const cervello::Trasformazione& t);
  bool mettiTermineTeam(const cervello::Condivisi::TermineTeam& t);
  bool mettiSnippetTeam(const cervello::Condivisi::SnippetTeam& s);
  bool mettiModelloTeam(const cervello::Condivisi::ModelloTeam& m);
  bool mettiModelloPersonale(const cervello::ModelloPersonale& m);
  // A removed meetings folder with its meetings' ids; the stored item, none on failure (logged).
  std::optional<Elemento> mettiCartella(const cervello::CartellaTolta& cartella);
  // A meeting: no payload, its folder follows (the caller moves it). Throws the archive's error.
  void mettiRiunione(fondamenta::Uuid riunione, std::string titolo);
  // A dictation and its audio out of the history. Never fails to the caller.
  fondamenta::Compito<void> mettiDettatura(nucleo::VoceStorico voce);
  // Trashed dictations deleted for good (the whole history is being cleared).
  void svuotaDettature();

  // Puts the item back; on failure `errore` holds the user's text and the item stays.
  fondamenta::Compito<void> ripristina(Elemento elemento);

 private:
  CestinoApp(std::filesystem::path cartella, Collaboratori collaboratori);
  bool mettiFatto(const std::function<Elemento(Elemento::Data)>& fai);
  fondamenta::Compito<void> rimetti(Elemento elemento);
  fondamenta::Compito<void> rimettiInTeam(Elemento elemento);

  Collaboratori c_;
  nucleo::ArchivioCestino archivio_;
  fondamenta::Osservabile<std::vector<Elemento>> elenco_;
  fondamenta::Osservabile<std::optional<std::string>> errore_;
  std::optional<std::string> illeggibili_;
  std::set<fondamenta::Uuid> inRipristino_;  // a second restore of the same item waits for none and does nothing
  bool puliziaAvviata_ = false;
};

}  // namespace velanto
