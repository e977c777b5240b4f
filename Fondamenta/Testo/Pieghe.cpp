/*
 * Builds comparison keys from UTF-8 text by chaining ICU case mapping, decomposition, removal of
 * marks and recomposition. Pure ASCII takes a shortcut in the folds and the normalisers, since
 * normalisation cannot change it. Other text given to piega or piegaCompleta is cut into small
 * islands by perIsole, which calls the matching whole-text fold on each and remembers short
 * results in a per-thread map. senzaSegni is the shared last stage of both folds and of
 * senzaDiacritici.
 */
#include "Fondamenta/Testo/Pieghe.hpp"

#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <unordered_map>

#include "Fondamenta/Testo/Utf8.hpp"

namespace fondamenta::testo {

namespace {

// ICU owns the returned singleton, so it is never deleted; the static pointer is set once, and its
// initialisation is thread-safe. The three getters below work the same way.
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

const icu::Normalizer2& nfkc() {
  static const icu::Normalizer2* n = [] {
    UErrorCode stato = U_ZERO_ERROR;
    return icu::Normalizer2::getNFKCInstance(stato);
  }();
  return *n;
}

std::string minuscoloAscii(std::string_view testo) {
  std::string uscita(testo);
  // Upper and lower case ASCII letters differ only in bit 0x20: 'A' is 0x41, 'a' is 0x61. The
  // range test keeps other characters, such as '@', from being flipped.
  for (char& c : uscita)
    if (c >= 'A' && c <= 'Z') c ^= 0x20;
  return uscita;
}

// NFD -> drop Mn (-> wide/narrow forms to their plain form) -> NFC -> UTF-8.
std::string senzaSegni(const icu::UnicodeString& testo, bool larghezza) {
  UErrorCode stato = U_ZERO_ERROR;
  const icu::UnicodeString scomposto = nfd().normalize(testo, stato);
  icu::UnicodeString filtrato;
  // Reserves room up front; releaseBuffer(0) then sets the length back to zero so that the appends
  // start from an empty string.
  filtrato.getBuffer(scomposto.length() + 8);
  filtrato.releaseBuffer(0);
  for (std::int32_t i = 0; i < scomposto.length();) {
    const UChar32 c = scomposto.char32At(i);
    // Advances by one or two UTF-16 units, so a surrogate pair is read as a single scalar.
    i += U16_LENGTH(c);
    if (U_GET_GC_MASK(c) & U_GC_MN_MASK) continue;
    // NFD leaves width variants alone because their mappings are compatibility ones. Only the wide
    // and narrow types are expanded here, through the NFKD data: U+FF41 becomes "a", while other
    // compatibility characters such as ² pass through.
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

// Folds a mostly-ASCII text piece by piece. Every step of a fold is
// per-scalar or breaks before an ASCII character (ASCII has combining class 0
// and is never the second half of a composition), so the text splits before
// each ASCII byte: ASCII runs are lowered in place, and each non-ASCII island,
// with the ASCII character before it, is folded on its own (short islands
// memoised per thread: Italian text repeats the same few).
template <typename Piega>
std::string perIsole(std::string_view testo, Piega&& piegaIsola,
                     std::unordered_map<std::string, std::string>& memoria) {
  constexpr std::size_t isolaBreve = 24;
  constexpr std::size_t capienzaMemoria = 4096;
  std::string uscita;
  uscita.reserve(testo.size());
  const std::size_t n = testo.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i;
    while (j < n && static_cast<unsigned char>(testo[j]) < 0x80) ++j;
    // The last ASCII character is held back because a combining mark may follow it. In "Perché no"
    // the run "Perc" is lowered directly and the island is "hé"; the next round starts at the
    // space.
    const std::size_t inizio = j > i ? j - 1 : j;
    for (std::size_t k = i; k < inizio; ++k) {
      const char c = testo[k];
      uscita += (c >= 'A' && c <= 'Z') ? static_cast<char>(c ^ 0x20) : c;
    }
    if (j == n) {
      // No island follows, so the character held back is lowered here; the loop above has already
      // written the rest.
      if (inizio < n) uscita += minuscoloAscii(testo.substr(inizio));
      break;
    }
    std::size_t k = j;
    while (k < n && static_cast<unsigned char>(testo[k]) >= 0x80) ++k;
    const std::string_view isola = testo.substr(inizio, k - inizio);
    if (isola.size() <= isolaBreve) {
      // The key includes the leading ASCII character, so "hé" and "Hé" are separate entries.
      auto it = memoria.find(std::string(isola));
      if (it == memoria.end()) {
        // Bounds the memory per thread by dropping everything at once; this has to precede
        // emplace, as clear invalidates iterators.
        if (memoria.size() >= capienzaMemoria) memoria.clear();
        it = memoria.emplace(std::string(isola), piegaIsola(isola)).first;
      }
      uscita += it->second;
    } else {
      uscita += piegaIsola(isola);
    }
    i = k;
  }
  return uscita;
}

std::string piegaCompletaIntera(std::string_view testo) {
  icu::UnicodeString u = aUnicodeString(testo);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  return senzaSegni(u, true);
}

std::string piegaIntera(std::string_view testo) {
  icu::UnicodeString u = aUnicodeString(testo);
  u.toLower(icu::Locale::getRoot());
  return senzaSegni(u, false);
}

}  // namespace

std::string piegaCompleta(std::string_view testo) {
  if (eAscii(testo)) return minuscoloAscii(testo);
  // Kept apart from the map in piega, because the two folds differ for the same island: ß gives
  // "ss" here and stays ß there. Being thread_local, it needs no lock. No special case for sigma
  // is needed either, since full case folding maps it without looking at its neighbours.
  thread_local std::unordered_map<std::string, std::string> memoria;
  return perIsole(testo, piegaCompletaIntera, memoria);
}

std::string piega(std::string_view testo) {
  if (eAscii(testo)) return minuscoloAscii(testo);
  // Lower-casing capital sigma depends on the letters around it.
  if (testo.find("\xCE\xA3") != std::string_view::npos) return piegaIntera(testo);
  thread_local std::unordered_map<std::string, std::string> memoria;
  return perIsole(testo, piegaIntera, memoria);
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
  // An ICU error counts as "not NFC", which makes chiaveNFC take the normalising path.
  return U_SUCCESS(stato) && si;
}

namespace {

std::string normalizzaUtf8(const icu::Normalizer2& forma, std::string_view testo) {
  std::string uscita;
  uscita.reserve(testo.size());
  icu::StringByteSink<std::string> pozzo(&uscita);
  UErrorCode stato = U_ZERO_ERROR;
  forma.normalizeUTF8(0, icu::StringPiece(testo.data(), static_cast<std::int32_t>(testo.size())), pozzo, nullptr,
                      stato);
  return uscita;
}

}  // namespace

std::string chiaveNFC(std::string_view testo) {
  if (eNFC(testo)) return std::string(testo);
  return normalizzaUtf8(nfc(), testo);
}

std::string formaNFKC(std::string_view testo) {
  if (eAscii(testo)) return std::string(testo);
  return normalizzaUtf8(nfkc(), testo);
}

bool ugualiCanonici(std::string_view a, std::string_view b) {
  // Identical bytes need no normalisation. Otherwise a precomposed é (2 bytes) and e followed by
  // U+0301 (3 bytes) both become the 2-byte form and compare equal.
  if (a == b) return true;
  return chiaveNFC(a) == chiaveNFC(b);
}

}  // namespace fondamenta::testo
