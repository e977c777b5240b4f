#pragma once
// Recent audio levels for the pill's waveform; callable from any thread.
#include <vector>

namespace nucleo {

class FonteLivelli {
 public:
  virtual ~FonteLivelli() = default;
  // The n most recent levels, oldest first; empty for n <= 0.
  virtual std::vector<float> ultimi(int n) const = 0;
};

}  // namespace nucleo
