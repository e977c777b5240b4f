#pragma once
// The place for inverse text normalisation: no engine is linked, so results pass
// through unchanged and rules are ignored with a warning.
#include <string_view>

#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

class TextNormalizer {
 public:
  static TextNormalizer& shared();
  bool isNativeAvailable() const { return false; }
  ASRResult normalize(const ASRResult& result) const { return result; }
  void addRule(std::string_view spoken, std::string_view written) const;

 private:
  AppLogger logger_{"ITN"};
};

}  // namespace sonetrakit
