/*
 * Hands out one process-wide normaliser, built on first use, whose `addRule` only logs a warning.
 */
#include "Sonetrakit/Foundation/TextNormalizer.hpp"

namespace sonetrakit {

TextNormalizer& TextNormalizer::shared() {
  static TextNormalizer n;
  return n;
}

void TextNormalizer::addRule(std::string_view, std::string_view) const {
  logger_.warning("addRule ignored: NemoTextProcessing engine not linked");
}

}  // namespace sonetrakit
