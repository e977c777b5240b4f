/*
 * Picks a similarity threshold by vocabulary size and supplies five tuning values that environment
 * variables can override. The readers parse a variable afresh on each call and give no value when
 * it is unset or malformed; readOverrides replaces that with a default. The accessors at the end
 * share one snapshot of its result, taken on the first call to any of them.
 */
#include "Sonetrakit/ContextBiasing/ContextBiasingConstants.hpp"

#include <cstdlib>
#include <mutex>

#include "Fondamenta/Testo/Numeri.hpp"

namespace sonetrakit::ContextBiasingConstants {

namespace {

std::optional<std::string> variable(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

// call_once lets one thread fill the snapshot while others wait, so concurrent first callers all
// see finished values.
const Overrides& onceOverrides() {
  static std::once_flag once;
  static Overrides values;
  std::call_once(once, [] { values = readOverrides(); });
  return values;
}

}  // namespace

// Both bounds are inclusive: 10 terms give 0.5, 11 and 100 give 0.55, 101 gives 0.6.
VocabSizeConfig vocabSizeConfig(std::int64_t termCount) {
  if (termCount <= smallVocabularyMaxSize) return {0.5f, 4.5f};
  if (termCount <= mediumVocabularyMaxSize) return {0.55f, 4.5f};
  return {0.6f, 4.5f};
}

std::optional<std::int64_t> environmentInt(const std::string& name) {
  const auto v = variable(name);
  if (!v) return std::nullopt;
  return fondamenta::testo::leggiIntero<std::int64_t>(*v);
}

std::optional<float> environmentFloat(const std::string& name) {
  const auto v = variable(name);
  if (!v) return std::nullopt;
  return fondamenta::testo::leggiFloatC(*v);
}

std::optional<bool> environmentBool(const std::string& name) {
  auto v = variable(name);
  if (!v) return std::nullopt;
  // Folds ASCII letters in the local copy, so "TRUE" and "On" match the lists below.
  for (char& c : *v)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (*v == "1" || *v == "true" || *v == "yes" || *v == "on") return true;
  if (*v == "0" || *v == "false" || *v == "no" || *v == "off") return false;
  return std::nullopt;
}

Overrides readOverrides() {
  Overrides o;
  // value_or covers a malformed variable as well as an unset one: "abc" here gives 1, without an
  // error.
  o.shortTermCbwTaperPivot = environmentInt("SONETRA_CBW_TAPER_PIVOT").value_or(1);
  o.shortTermCbwTaperExponent = environmentFloat("SONETRA_CBW_TAPER_EXP").value_or(2.0f);
  o.spotterRescueMinSimilarity = environmentFloat("SONETRA_SPOTTER_MIN_SIM").value_or(0.0f);
  o.spotterRescueMultiWordMinSimilarity = environmentFloat("SONETRA_SPOTTER_MIN_SIM_MULTI").value_or(0.0f);
  o.spotterRescueEnabled = environmentBool("SONETRA_SPOTTER_RESCUE").value_or(true);
  return o;
}

std::int64_t shortTermCbwTaperPivot() { return onceOverrides().shortTermCbwTaperPivot; }
float shortTermCbwTaperExponent() { return onceOverrides().shortTermCbwTaperExponent; }
float spotterRescueMinSimilarity() { return onceOverrides().spotterRescueMinSimilarity; }
float spotterRescueMultiWordMinSimilarity() { return onceOverrides().spotterRescueMultiWordMinSimilarity; }
bool spotterRescueEnabled() { return onceOverrides().spotterRescueEnabled; }

}  // namespace sonetrakit::ContextBiasingConstants
