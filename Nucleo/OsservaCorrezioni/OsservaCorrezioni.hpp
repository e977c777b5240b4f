#pragma once
// The correction watcher: after a paste it follows the field the text went into
// while the user edits it, and learns the user's corrections of names and terms
// into the learnt glossary. One watch at a time: a new paste cancels the running
// watch and starts once it has wound down.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Battute/Battute.hpp"
#include "Nucleo/Glossario/Osservazione.hpp"
#include "Nucleo/OsservaCorrezioni/CampoOsservato.hpp"

namespace nucleo {

class OsservaCorrezioni {
 public:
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
};

std::string_view nome(OsservaCorrezioni::Seguito::Fine);
std::string_view nome(OsservaCorrezioni::Salto);

}  // namespace nucleo
