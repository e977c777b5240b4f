#pragma once
// The correction watcher: after a paste it follows the field the text went into
// while the user edits it, and learns the user's corrections of names and terms
// into the learnt glossary. One watch at a time: a new paste cancels the running
// watch and starts once it has wound down.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "Cervello/Glossario/Apprendimento.hpp"
#include "Cervello/Glossario/GlossarioAppreso.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Battute/Battute.hpp"
#include "Nucleo/Glossario/Osservazione.hpp"
#include "Nucleo/OsservaCorrezioni/CampoOsservato.hpp"

namespace piattaforma {
class MonitorTasti;
}

namespace nucleo {

// Main executor only, but for the follower and the learning while typing.
class OsservaCorrezioni : public std::enable_shared_from_this<OsservaCorrezioni> {
 public:
  // Opens the focused field: the application's identifier and the excluded set.
  using Apri = std::function<fondamenta::Compito<std::shared_ptr<CampoOsservato>>(std::optional<std::string>,
                                                                                  std::unordered_set<std::string>)>;
  using AllImparare = std::function<void(std::vector<cervello::GlossarioAppreso::Voce>)>;

  // `file`: appreso.json; `tasti`: the global key monitor (may be empty: no keys are counted).
  static std::shared_ptr<OsservaCorrezioni> crea(std::filesystem::path file, Osservazione::Regolazioni regolazioni,
                                                 std::unordered_set<std::string> escluse, Apri apri,
                                                 std::shared_ptr<piattaforma::MonitorTasti> tasti);

  Osservazione::Regolazioni regolazioni;
  std::unordered_set<std::string> escluse;
  bool attiva = true;
  // Told, on the main executor, of the corrections that became learnt.
  AllImparare allImparare;

  const std::filesystem::path& file() const { return file_; }
  // The most recently started watch.
  const std::optional<fondamenta::Maniglia<>>& corrente() const { return corrente_; }

  // After a paste: returns at once; the watch runs in its own task, after the previous one has ended.
  void osserva(std::string testo, std::optional<std::string> bundleID, std::vector<cervello::VoceGlossario> glossario);
  // Cancels the running watch without waiting for it.
  void annulla();

  // "lunga×1 refuso×2": the reasons differences were set aside, counted.
  static std::string descriviScarti(const std::vector<cervello::Apprendimento::Differenza>& differenze);

  // How a completed follow went.
  struct Seguito {
    enum class Fine { tempo, altroCampo, sparito, letture, interrotta };
    std::string prima;
    std::string incollato;
    std::string dopo;
    std::string finale;  // the field's settled text at the end
    Fine fine = Fine::tempo;
    std::int64_t letture = 0;  // readings of the follow phase, the first included
    std::int64_t veloci = 0;   // intervals at the fast pace
    std::int64_t battute = 0;  // keys pressed while following
    bool operator==(const Seguito&) const = default;
  };
  enum class Salto { regioneNonTrovata, protetto, nienteCambiato };
  using EsitoSegui = std::variant<Seguito, Salto>;

  using FonteBattute = std::function<Battute()>;
  // Learning from a settled text while the user is still at work.
  using MentreScrive = std::function<fondamenta::Compito<void>(Osservazione::Regione, std::string)>;

  // Finds the pasted text in the field and follows the field until the user's
  // edits are over. Runs on the background executor; reacts to cancellation.
  static fondamenta::Compito<EsitoSegui> segui(std::shared_ptr<CampoOsservato> campo, std::string incollato,
                                               Osservazione::Regolazioni regolazioni, FonteBattute battute,
                                               MentreScrive mentreScrive);

  OsservaCorrezioni(std::filesystem::path file, Osservazione::Regolazioni regolazioni,
                    std::unordered_set<std::string> escluse, Apri apri,
                    std::shared_ptr<piattaforma::MonitorTasti> tasti);

 private:
  class CoppieRegistrate;
  struct Turno;

  static fondamenta::Compito<void> osservazione(std::shared_ptr<Turno> t);
  static std::vector<cervello::GlossarioAppreso::Voce> impara(Turno& t, const Seguito& s);
  static fondamenta::Compito<void> imparaMentreScrive(std::shared_ptr<Turno> t, Osservazione::Regione regione,
                                                      std::string testo);

  std::filesystem::path file_;
  Apri apri_;
  std::shared_ptr<piattaforma::MonitorTasti> tasti_;
  std::optional<fondamenta::Maniglia<>> corrente_;
};

std::string_view nome(OsservaCorrezioni::Seguito::Fine);
std::string_view nome(OsservaCorrezioni::Salto);

}  // namespace nucleo
