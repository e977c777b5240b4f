#include "Fondamenta/Testo/Maiuscole.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace fondamenta::testo {

namespace {

// The root locale is "" (nullptr would mean the process locale).
template <bool Maiuscolo>
std::string mappa(std::string_view testo) {
  if (eAscii(testo)) {
    std::string uscita(testo);
    for (char& c : uscita) {
      if (Maiuscolo ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) c ^= 0x20;
    }
    return uscita;
  }
  std::string uscita;
  uscita.reserve(testo.size() + testo.size() / 8);
  icu::StringByteSink<std::string> pozzo(&uscita);
  UErrorCode stato = U_ZERO_ERROR;
  const icu::StringPiece sorgente(testo.data(), static_cast<std::int32_t>(testo.size()));
  if constexpr (Maiuscolo) icu::CaseMap::utf8ToUpper("", 0, sorgente, pozzo, nullptr, stato);
  else icu::CaseMap::utf8ToLower("", 0, sorgente, pozzo, nullptr, stato);
  return uscita;
}

}  // namespace

std::string maiuscolo(std::string_view testo) { return mappa<true>(testo); }
std::string minuscolo(std::string_view testo) { return mappa<false>(testo); }

std::string primaMaiuscola(std::string_view testo) {
  std::string_view primo = prefissoCaratteri(testo, 1);
  return maiuscolo(primo).append(testo.substr(primo.size()));
}

std::string primaMinuscola(std::string_view testo) {
  std::string_view primo = prefissoCaratteri(testo, 1);
  return minuscolo(primo).append(testo.substr(primo.size()));
}

}  // namespace fondamenta::testo
