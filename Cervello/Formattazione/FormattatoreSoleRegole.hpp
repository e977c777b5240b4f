#pragma once
// The formatting engine that uses only the rule engine and never fails; its
// name "regole" is also what the chains record for a fallback to the rules.
#include <string>
#include <string_view>

#include "Cervello/Formattazione/Formattatore.hpp"

namespace cervello {

class FormattatoreSoleRegole : public Formattatore {
 public:
  static constexpr std::string_view nome = "regole";

  std::string motore() const override { return std::string(nome); }
  fondamenta::Compito<std::string> formatta(RichiestaFormattazione richiesta) override;
};

}  // namespace cervello
