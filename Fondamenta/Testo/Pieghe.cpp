#include "Fondamenta/Testo/Pieghe.hpp"

#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Fondamenta/Testo/Utf8.hpp"

namespace fondamenta::testo {

namespace {

const icu::Normalizer2& nfc() {
  static const icu::Normalizer2* n = [] {
    UErrorCode stato = U_ZERO_ERROR;
    return icu::Normalizer2::getNFCInstance(stato);
  }();
  return *n;
}

const icu::Normalizer2& nfd() {
  static const icu::Normalizer2* n = [] {
    UErrorCode stato = U_ZERO_ERROR;
    return icu::Normalizer2::getNFDInstance(stato);
  }();
  return *n;
}

const icu::Normalizer2& nfkd() {
  static const icu::Normalizer2* n = [] {
    UErrorCode stato = U_ZERO_ERROR;
    return icu::Normalizer2::getNFKDInstance(stato);
  }();
  return *n;
}

std::string minuscoloAscii(std::string_view testo) {
  std::string uscita(testo);
  for (char& c : uscita)
    if (c >= 'A' && c <= 'Z') c ^= 0x20;
  return uscita;
}

// NFD -> drop Mn (-> wide/narrow forms to their plain form) -> NFC -> UTF-8.
std::string senzaSegni(const icu::UnicodeString& testo, bool larghezza) {
  UErrorCode stato = U_ZERO_ERROR;
  const icu::UnicodeString scomposto = nfd().normalize(testo, stato);
  icu::UnicodeString filtrato;
  filtrato.getBuffer(scomposto.length() + 8);
  filtrato.releaseBuffer(0);
  for (std::int32_t i = 0; i < scomposto.length();) {
    const UChar32 c = scomposto.char32At(i);
    i += U16_LENGTH(c);
    if (U_GET_GC_MASK(c) & U_GC_MN_MASK) continue;
    if (larghezza && c >= 0x3000) {
      const auto tipo = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
      icu::UnicodeString forma;
      if ((tipo == U_DT_WIDE || tipo == U_DT_NARROW) && nfkd().getDecomposition(c, forma)) {
        filtrato.append(forma);
        continue;
      }
    }
    filtrato.append(c);
  }
  std::string uscita;
  nfc().normalize(filtrato, stato).toUTF8String(uscita);
  return uscita;
}

}  // namespace

std::string piegaCompleta(std::string_view testo) {
  if (eAscii(testo)) return minuscoloAscii(testo);
  icu::UnicodeString u = aUnicodeString(testo);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  return senzaSegni(u, true);
}

std::string piega(std::string_view testo) {
  if (eAscii(testo)) return minuscoloAscii(testo);
  icu::UnicodeString u = aUnicodeString(testo);
  u.toLower(icu::Locale::getRoot());
  return senzaSegni(u, false);
}

std::string senzaDiacritici(std::string_view testo) {
  if (eAscii(testo)) return std::string(testo);
  return senzaSegni(aUnicodeString(testo), false);
}

bool eNFC(std::string_view testo) {
  if (eAscii(testo)) return true;
  UErrorCode stato = U_ZERO_ERROR;
  const bool si =
      nfc().isNormalizedUTF8(icu::StringPiece(testo.data(), static_cast<std::int32_t>(testo.size())), stato);
  return U_SUCCESS(stato) && si;
}

std::string chiaveNFC(std::string_view testo) {
  if (eNFC(testo)) return std::string(testo);
  std::string uscita;
  uscita.reserve(testo.size());
  icu::StringByteSink<std::string> pozzo(&uscita);
  UErrorCode stato = U_ZERO_ERROR;
  nfc().normalizeUTF8(0, icu::StringPiece(testo.data(), static_cast<std::int32_t>(testo.size())), pozzo, nullptr,
                      stato);
  return uscita;
}

bool ugualiCanonici(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return chiaveNFC(a) == chiaveNFC(b);
}

}  // namespace fondamenta::testo
