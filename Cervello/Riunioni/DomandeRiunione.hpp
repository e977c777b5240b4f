#pragma once
// Free questions about a recorded meeting: the request over its timestamped
// transcript, and the times an answer cites.
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/LLM/RichiestaLLM.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

namespace cervello::DomandeRiunione {

// Characters of a question that go into a request.
inline constexpr std::size_t lunghezzaMassima = 1000;
inline constexpr std::size_t domandePrecedenti = 4;

struct CitazioneTempo {
  std::string testo;  // "[12:04]", as written
  double secondi = 0;
  bool operator==(const CitazioneTempo&) const = default;
};

// `lingua`: the language to answer in; `promptInglese`: the prompt's own language.
RichiestaLLM richiesta(const Riunione& r, std::string_view domanda, std::string_view lingua, bool promptInglese);
// Transcript lines, notes and translations into `lingua`, cut in the middle above 300,000 characters.
std::string trascrizione(const Riunione& r, std::string_view lingua);
std::vector<CitazioneTempo> citazioni(std::string_view risposta);

}  // namespace cervello::DomandeRiunione
