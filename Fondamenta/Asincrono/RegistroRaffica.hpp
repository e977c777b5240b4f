#pragma once
// A log line that outside callers can repeat at will (another launch handing
// over addresses in a loop): the first line of a burst is written, the rest
// are counted, and the count goes out with the first line after a quiet spell.
#include <cstdint>
#include <mutex>
#include <string>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Registro.hpp"

namespace fondamenta {

class RegistroRaffica {
 public:
  // A burst ends when no line came for `quiete`.
  static constexpr Durata kQuiete = std::chrono::seconds(10);

  explicit RegistroRaffica(Registro registro, Durata quiete = kQuiete)
      : registro_(std::move(registro)), quiete_(quiete) {}

  template <class... A>
  void info(fmt::format_string<A...> f, A&&... a) {
    emetti(Livello::info, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void avviso(fmt::format_string<A...> f, A&&... a) {
    emetti(Livello::avviso, fmt::format(f, std::forward<A>(a)...));
  }

  void emetti(Livello livello, std::string messaggio);

 private:
  const Registro registro_;
  const Durata quiete_;
  std::mutex m_;
  bool inRaffica_ = false;
  Istante ultima_{};
  std::uint64_t taciute_ = 0;
};

}  // namespace fondamenta
