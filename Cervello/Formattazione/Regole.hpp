#pragma once
// The rule engine's entry points: a raw transcript formatted without a
// language model, prepared for one, turned into dictated punctuation, or a
// model's output cleaned. Every text, the empty one included, gives a result;
// invalid UTF-8 is repaired (U+FFFD) first.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Formattazione/Comandi.hpp"
#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Formattazione/ModoDettatura.hpp"
#include "Cervello/Formattazione/Rifinitura.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello::Regole {

// Line feeds only, no-break spaces made spaces, blank runs made one space, trimmed.
std::string normalizzaSpazi(std::string_view testo);

// The rules-only formatter.
std::string applica(std::string_view grezzo, const std::vector<VoceGlossario>& glossario,
                    ModoDettatura modo = ModoDettatura::normale, LinguaDettatura lingua = LinguaDettatura::it);

// The punctuation mode: dictated marks applied, and which were dictated.
EsitoComandi punteggiaturaDettata(std::string_view testo, LinguaDettatura lingua);

struct Preparato {
  std::string testo;
  bool saltaModello = false;  // short and already ending like a sentence, or a snippet, or empty
  bool operator==(const Preparato&) const = default;
};
// The pre-pass before a language model.
Preparato preparaPerModello(std::string_view grezzo, const std::map<std::string, std::string>& snippet,
                            LinguaDettatura lingua, ModoDettatura modo);

// The six English spoken phrases ("new line", "question mark"…), before a model.
std::string comandiInglesi(std::string_view testo);

// The clean-up of a model's output; `tieniPunto` keeps the final period.
std::string pulisciUscita(std::string_view uscita, std::string_view grezzo, const std::vector<VoceGlossario>& glossario,
                          bool tieniPunto);

}  // namespace cervello::Regole
