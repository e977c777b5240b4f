#include "Fondamenta/Asincrono/RegistroRaffica.hpp"

#include <utility>

namespace fondamenta {

void RegistroRaffica::emetti(Livello livello, std::string messaggio) {
  std::uint64_t taciute = 0;
  {
    std::lock_guard l(m_);
    const auto ora = orologio().adesso();
    // A clock set back (a new test's) starts a new burst.
    const bool stessa = inRaffica_ && ora >= ultima_ && ora - ultima_ < quiete_;
    inRaffica_ = true;
    ultima_ = ora;
    if (stessa) {
      ++taciute_;
      return;
    }
    taciute = std::exchange(taciute_, 0);
  }
  if (taciute > 0) messaggio += fmt::format(" (ripetuta altre {} volte nella raffica precedente)", taciute);
  registro_.emetti(livello, std::move(messaggio));
}

}  // namespace fondamenta
