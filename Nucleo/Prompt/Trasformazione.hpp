#pragma once
// A user transform: an instruction given to the rewriter.
#include <optional>
#include <string>

namespace nucleo {

struct Trasformazione {
  std::string nome;
  std::string istruzioni;
  std::optional<int> scorciatoia;  // the digit of its Control+Option shortcut
  bool operator==(const Trasformazione&) const = default;
};

}  // namespace nucleo
