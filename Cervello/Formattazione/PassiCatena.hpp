#pragma once
// The steps the formatting chain runs around its formatters: the step before
// (rules pre-pass, snippets, empty and short dictations, glossary correction),
// the dictated marks, the paths that need no formatter, and the verdict on
// every formatter output.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Formattazione/ModoDettatura.hpp"
#include "Cervello/Formattazione/Ripiego.hpp"
#include "Cervello/Formattazione/SegniDettati.hpp"
#include "Cervello/Glossario/CorrezioneFuzzy.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello {

struct PassiCatena {
  std::vector<VoceGlossario> glossario;
  std::map<std::string, std::string> snippet;
  // The glossary correction (the caller's index applied to a text); empty: none.
  CorrezioneFuzzy::Correzione correzione;

  PassiCatena() = default;
  PassiCatena(std::vector<VoceGlossario> glossario, std::map<std::string, std::string> snippet,
              CorrezioneFuzzy::Correzione correzione = {});

  // The result of the step before the formatter.
  struct Prima {
    enum class Caso { snippet, testo, vuoto };
    Caso caso = Caso::vuoto;
    std::string testo;  // snippet: its text; testo: the prepared text
    std::vector<CorrezioneFuzzy::Sostituzione> sostituzioni;
    bool saltaLLM = false;

    static Prima diSnippet(std::string t) { return {Caso::snippet, std::move(t), {}, false}; }
    static Prima diTesto(std::string t, std::vector<CorrezioneFuzzy::Sostituzione> s, bool salta) {
      return {Caso::testo, std::move(t), std::move(s), salta};
    }
    static Prima vuota() { return {}; }
    bool operator==(const Prima&) const = default;
  };

  // The verdict on one formatter output.
  struct Verdetto {
    enum class Caso { valida, scartata };
    Caso caso = Caso::valida;
    std::string testo;               // valida
    std::optional<Ripiego> ripiego;  // scartata

    static Verdetto valida(std::string t) { return {Caso::valida, std::move(t), std::nullopt}; }
    static Verdetto scartata(Ripiego r) { return {Caso::scartata, {}, std::move(r)}; }
    bool operator==(const Verdetto&) const = default;
  };

  Prima prepara(std::string_view grezzo, LinguaDettatura lingua, ModoDettatura modo) const;
  SegniDettati segniDettati(std::string_view grezzo, const ContestoDettatura& contesto) const;
  static std::optional<Ripiego> ripiegoIniziale(const ContestoDettatura& contesto, bool conFormattatore);
  std::string regole(std::string_view testo, ModoDettatura modo = ModoDettatura::normale,
                     LinguaDettatura lingua = LinguaDettatura::it) const;
  std::string rifinisciSenzaLLM(std::string_view testo) const;
  // `preparato` exactly as it was sent to the formatter.
  Verdetto verdetto(std::string_view uscita, std::string_view preparato, const ContestoDettatura& contesto,
                    const SegniDettati& segni) const;
};

}  // namespace cervello
