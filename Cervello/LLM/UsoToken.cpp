/*
 * Extracts token counts from a response body and brings three different layouts to the same four
 * sums. UsoToken::da parses the body and passes it to leggi, which picks the members by format
 * through oggetto and conta. Those two throw NonUsabile at the first unusable member, and da turns
 * that, like a parse error, into an empty result, so a half-read usage never gets out.
 */
#include "Cervello/LLM/UsoToken.hpp"

#include <nlohmann/json.hpp>

#include "Fondamenta/Json.hpp"

namespace cervello {

namespace {

// Reading stops at the first member that cannot be used.
struct NonUsabile {};

// An object member: absent or null gives nullptr (or stops when `richiesto`).
const nlohmann::json* oggetto(const nlohmann::json& o, const char* chiave, bool richiesto) {
  auto it = o.find(chiave);
  if (it == o.end() || it->is_null()) {
    if (richiesto) throw NonUsabile{};
    return nullptr;
  }
  if (!it->is_object()) throw NonUsabile{};
  return &*it;
}

// A count: absent or null is 0, or stops when `richiesto`.
std::int64_t conta(const nlohmann::json* o, const char* chiave, bool richiesto = false) {
  // A null object counts as 0 even for a required count, so the result of an optional oggetto call
  // can be passed straight in.
  if (!o) return 0;
  auto it = o->find(chiave);
  if (it == o->end() || it->is_null()) {
    if (richiesto) throw NonUsabile{};
    return 0;
  }
  // A number written with a fraction or exponent, such as 12.0, is parsed as floating point and
  // refused.
  if (!it->is_number_integer()) throw NonUsabile{};
  return it->get<std::int64_t>();
}

UsoToken leggi(const nlohmann::json& j, UsoToken::Formato formato) {
  using F = UsoToken::Formato;
  switch (formato) {
    case F::generaContenuto: {
      const auto* u = oggetto(j, "usageMetadata", true);
      // This format counts thoughts apart from the candidates, so they are added to the output:
      // 100 candidate and 40 thought tokens give uscita 140 and ragionamento 40.
      const auto pensiero = conta(u, "thoughtsTokenCount");
      return {conta(u, "promptTokenCount", true), conta(u, "candidatesTokenCount") + pensiero, pensiero,
              conta(u, "cachedContentTokenCount")};
    }
    case F::chatCompletions: {
      const auto* u = oggetto(j, "usage", true);
      // Reasoning and cached tokens are taken as shares of the two totals and are not added again.
      return {conta(u, "prompt_tokens", true), conta(u, "completion_tokens", true),
              conta(oggetto(*u, "completion_tokens_details", false), "reasoning_tokens"),
              conta(oggetto(*u, "prompt_tokens_details", false), "cached_tokens")};
    }
    case F::messaggi: {
      const auto* u = oggetto(j, "usage", true);
      // Here the cached tokens come on top of "input_tokens": 10 plain, 200 written to the cache
      // and 3000 read from it give ingresso 3210 and daCache 3000. Reasoning is set to 0.
      const auto letti = conta(u, "cache_read_input_tokens");
      return {conta(u, "input_tokens", true) + conta(u, "cache_creation_input_tokens") + letti,
              conta(u, "output_tokens", true), 0, letti};
    }
  }
  // Reached only with a value outside the enumeration.
  throw NonUsabile{};
}

}  // namespace

std::optional<UsoToken> UsoToken::da(std::string_view corpo, Formato formato) {
  try {
    const auto j = fondamenta::Json::analizza(corpo);
    if (!j.is_object()) return std::nullopt;
    return leggi(j, formato);
  } catch (const NonUsabile&) {
    return std::nullopt;
  } catch (const fondamenta::ErroreJson&) {
    return std::nullopt;
  }
}

void to_json(nlohmann::json& j, const UsoToken& u) {
  j = {{"ingresso", u.ingresso}, {"uscita", u.uscita}, {"ragionamento", u.ragionamento}, {"daCache", u.daCache}};
}

void from_json(const nlohmann::json& j, UsoToken& u) {
  using fondamenta::Json;
  u.ingresso = Json::campo<std::int64_t>(j, "ingresso");
  u.uscita = Json::campo<std::int64_t>(j, "uscita");
  u.ragionamento = Json::campo<std::int64_t>(j, "ragionamento");
  u.daCache = Json::campo<std::int64_t>(j, "daCache");
}

}  // namespace cervello
