#pragma once
// The text the user has selected in the focused application: through the
// accessibility tree when it gives the selection whole, otherwise by a synthetic
// copy with the user's clipboard photographed and put back. Coding tools always go
// through the copy, whose text is more faithful there.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Contesto/AppAttiva.hpp"
#include "Nucleo/Orchestratore/LettoreSelezione.hpp"
#include "Nucleo/Orchestratore/StatoPillola.hpp"
#include "Nucleo/Prompt/Trasformazione.hpp"

namespace piattaforma {
class Accessibilita;
class Lavagna;
class TastieraSintetica;
}  // namespace piattaforma

namespace nucleo {

class Inseritore;
class Pillola;
class Riscrittore;
class ScriviPrompt;

// The selection read by copying; nothing when the copy changed nothing or left no text.
// `terminale`: the application copies with Control+Shift+C.
class CopiaSelezione {
 public:
  virtual ~CopiaSelezione() = default;
  virtual fondamenta::Compito<std::optional<std::string>> leggiCopiando(bool terminale) = 0;
};

// The copy shortcut sent once the user's modifier keys are up, the clipboard
// photographed before and put back after the copied text is read.
class CopiaAppunti : public CopiaSelezione {
 public:
  static constexpr int controlliModificatori = 50;
  static constexpr int controlliAppunti = 15;
  static constexpr fondamenta::Durata passo = std::chrono::milliseconds(20);

  CopiaAppunti(std::shared_ptr<piattaforma::Lavagna> lavagna, std::shared_ptr<piattaforma::TastieraSintetica> tastiera);
  fondamenta::Compito<std::optional<std::string>> leggiCopiando(bool terminale) override;

 private:
  std::shared_ptr<piattaforma::Lavagna> lavagna_;
  std::shared_ptr<piattaforma::TastieraSintetica> tastiera_;
};

namespace ComandoPrompt {
// The whole current line that code editors copy when nothing is selected: a copy
// from a coding tool that is one line ending in a line feed.
bool copiaDiRiga(std::string_view testo, const std::optional<std::string>& bundleID);
}  // namespace ComandoPrompt

class Selezione {
 public:
  static constexpr int limite = 20000;  // characters handed on by `lettura`

  // `copia` may be absent: then what the tree does not give is unreadable.
  Selezione(std::shared_ptr<piattaforma::Accessibilita> ax, FonteApp app, std::shared_ptr<CopiaSelezione> copia);

  // Never troppoLunga.
  fondamenta::Compito<LetturaSelezione> leggi(std::optional<std::string> bundleID, std::int64_t lunghezza,
                                              bool accettaSenzaIntervallo, bool scartaRigaSola);
  // As `leggi`, with a text over `limite` characters turned into troppoLunga.
  fondamenta::Compito<LetturaSelezione> lettura(std::optional<std::string> bundleID, std::int64_t lunghezza,
                                                bool accettaSenzaIntervallo, bool scartaRigaSola);
  // The frontmost application's selection, no length limit.
  fondamenta::Compito<std::optional<std::string>> testoSelezionato();

  struct LetturaAX {
    std::optional<std::string> testo;
    std::optional<std::int64_t> lunghezza;  // of the selected range, UTF-16 units
    bool senzaIntervallo = false;
  };
  LetturaAX leggiAX();

 private:
  std::shared_ptr<piattaforma::Accessibilita> ax_;
  FonteApp app_;
  std::shared_ptr<CopiaSelezione> copia_;
};

// Runs a user transform on the selected text and pastes the result over it, one
// run at a time, with progress and outcome in the pill. Main executor only.
class EseguiTrasformazione : public std::enable_shared_from_this<EseguiTrasformazione> {
 public:
  static constexpr fondamenta::Durata durataAvviso = std::chrono::seconds(3);

  // `promptIntegrato`: whether a transform is the built-in prompt transform with its
  // instructions unchanged (only that one goes to the prompt writer).
  EseguiTrasformazione(std::shared_ptr<Pillola> pillola, std::shared_ptr<Inseritore> inseritore,
                       std::function<bool(const Trasformazione&)> promptIntegrato);

  // Starts a run and returns at once; a request while one runs is dropped.
  void esegui(Trasformazione trasformazione, std::shared_ptr<Riscrittore> riscrittore,
              std::shared_ptr<ScriviPrompt> scrittorePrompt, std::vector<cervello::VoceGlossario> glossario,
              cervello::LinguaDettatura lingua,
              std::function<fondamenta::Compito<std::optional<std::string>>()> leggiSelezione,
              std::function<fondamenta::Compito<cervello::ContestoDettatura>()> contesto);
  bool inCorso() const { return inCorso_.has_value(); }

 private:
  void avvisa(StatoPillola stato);

  std::shared_ptr<Pillola> pillola_;
  std::shared_ptr<Inseritore> inseritore_;
  std::function<bool(const Trasformazione&)> promptIntegrato_;
  std::optional<fondamenta::Maniglia<>> inCorso_;
};

}  // namespace nucleo
