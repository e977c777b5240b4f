#pragma once
// The fuzzers' input: a first byte that picks mode, language and options, then
// two texts separated by a NUL byte (the second may be empty).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Formattazione/ModoDettatura.hpp"

struct IngressoFuzz {
  std::uint8_t scelta = 0;
  std::string_view primo;
  std::string_view secondo;

  cervello::ModoDettatura modo() const { return cervello::tuttiModiDettatura[scelta % 3]; }
  cervello::LinguaDettatura lingua() const {
    return (scelta & 4) ? cervello::LinguaDettatura::en : cervello::LinguaDettatura::it;
  }
  bool opzione() const { return (scelta & 8) != 0; }

  static IngressoFuzz da(const std::uint8_t* dati, std::size_t n) {
    IngressoFuzz i;
    if (n == 0) return i;
    i.scelta = dati[0];
    const std::string_view resto(reinterpret_cast<const char*>(dati + 1), n - 1);
    const std::size_t zero = resto.find('\0');
    i.primo = resto.substr(0, zero);
    if (zero != std::string_view::npos) i.secondo = resto.substr(zero + 1);
    return i;
  }
};
