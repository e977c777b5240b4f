#pragma once
// Live translation of a meeting by a language model acting as interpreter: the
// initial columns, which segments still need a translation and in which order,
// the sentences they form, the request, and the reading of the answer.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/LLM/RichiestaLLM.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

namespace cervello::Traduzione {

inline constexpr std::size_t massimoFrasi = 12;
inline constexpr double finestraRecente = 60.0;
inline constexpr std::size_t righeContesto = 6;
inline constexpr std::size_t terminiMassimi = 60;
inline constexpr int tokenMassimi = 4096;

std::vector<std::string> colonneIniziali(const std::optional<std::string>& altri, const std::string& mia,
                                         const std::optional<std::string>& ponte);
std::vector<std::string> lingueMancanti(const SegmentoRiunione& s, const std::vector<std::string>& colonne);
// The segments still to translate: the last minute first, then the older gaps.
std::vector<int> frasi(const Riunione& r);
// Consecutive segments of one transcript line form one sentence; at most 12.
std::vector<std::vector<int>> gruppi(const Riunione& r, const std::vector<int>& indici);
RichiestaLLM richiesta(const Riunione& r, const std::vector<int>& indici, const std::vector<std::string>& termini);
std::string rigaDaTradurre(const std::vector<int>& gruppo, const Riunione& r);
std::string chiParla(const SegmentoRiunione& s, const Riunione& r);
// Compact, keys sorted, "/" and non-ASCII unescaped; "{}" when it cannot be encoded.
std::string jsonOrdinato(const std::map<std::string, std::string>& m);
const std::string& promptInterprete();

// ---- the answer ----
std::vector<FraseTradotta> leggiRisposta(std::string_view risposta, const Riunione& r, const std::vector<int>& lotto);
std::vector<FraseTradotta> frasiDellaRisposta(std::string_view risposta, const Riunione& r, const std::set<int>& validi,
                                              const std::map<int, std::string>& testi);
std::optional<FraseTradotta> fraseDaOggetto(const nlohmann::json& o, const std::set<int>& validi, const Riunione& r,
                                            const std::map<int, std::string>& testi,
                                            const std::set<std::string>& colonne);
std::vector<FraseTradotta> estendiAlGruppo(const FraseTradotta& f, const std::map<int, std::vector<int>>& gruppoDi,
                                           const Riunione& r);

}  // namespace cervello::Traduzione
