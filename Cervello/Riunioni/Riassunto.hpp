#pragma once
// What a language model is told about a finished meeting: the header with who
// speaks, the transcript cut in the middle when too long, the shape of each kind
// of report, the notes request and the split of its answer. Pure functions.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/LLM/RichiestaLLM.hpp"
#include "Cervello/Riunioni/ModelloRiassunto.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

namespace cervello {

// The time stamp of a position in seconds, as `etichettaTempo` writes it.
std::string formattaOrario(double secondi);

namespace Riassunto {

inline constexpr std::size_t limiteTrascrizione = 300000;
inline constexpr std::size_t metaTrascrizione = 150000;
inline constexpr std::size_t limiteTitolo = 120;

// ---- meeting context ----
// The meeting's minutes, halves away from zero.
long long minuti(double durata);
std::string intestazione(const Riunione& r);
std::string descrizioneVoci(const Riunione& r);
std::string descrizioneImportata(const Riunione& r);
std::vector<std::string> vociCanale(Canale canale, const std::vector<VoceRiunione>& voci, const std::set<int>& sentite,
                                    bool italiano, const Riunione& r);
std::string elenco(const std::vector<std::string>& voci, bool italiano);
std::string suggerimentoNomi(int g, bool italiano);
std::optional<int> vocePropriaImportata(const Riunione& r);
std::string trascrizioneTagliata(const Riunione& r);
// First and last 150,000 characters around the marker when above 300,000.
std::string tagliaInMezzo(std::string testo, std::string_view segno);

// ---- report shapes ----
std::string forma(const ModelloRiassunto& m, std::int64_t parole, bool italiano, const Riunione* r);
std::string formaEmailImportata(const Riunione& r, bool italiano);

// ---- notes request and answer ----
RichiestaLLM richiesta(const Riunione& r, const std::optional<ModelloRiassunto>& modello,
                       const std::optional<std::string>& lingua);
RichiestaLLM richiestaBase(const Riunione& r);

struct TitoloECorpo {
  std::optional<std::string> titolo;
  std::string corpo;
  bool operator==(const TitoloECorpo&) const = default;
};
TitoloECorpo separaTitolo(std::string_view risposta);

}  // namespace Riassunto
}  // namespace cervello
