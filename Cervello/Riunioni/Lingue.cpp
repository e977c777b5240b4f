/*
 * Answers questions about languages from fixed tables: display names, writing direction, script
 * family, and a guess at the language of a text. Detection walks the text one Unicode scalar at a
 * time and counts its letters by script; a dominant non-Latin script gives a code at once, while a
 * Latin one leads to a second stage that splits the text into words and scores them against the
 * common-word lists. The tables are function-local statics, filled on first use and only read
 * afterwards, so the references handed out stay valid. Their comparators are transparent, so a
 * string_view can be looked up without building a string.
 */
#include "Cervello/Riunioni/Lingue.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

#include <unicode/utf8.h>

#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::Lingue {

namespace {

struct NomiLingua {
  std::string nativo, italiano, inglese;
};

// The vector is kept beside the map because the map sorts by code and would lose the display order
// of the rows.
struct TabelleLingue {
  std::vector<std::string> codici;
  std::map<std::string, NomiLingua, std::less<>> nomi;
  std::vector<std::pair<std::string, std::set<std::string, std::less<>>>> frequenti;  // by code, ascending
};

// The lambda runs on the first call only; C++ makes concurrent first callers wait until the static
// is complete.
const TabelleLingue& tabelleLingue() {
  static const TabelleLingue t = [] {
    TabelleLingue x;
    // Columns are code, native name, Italian name and English name, and the row order becomes the
    // order of codici(). The row count is part of the type: one row too many does not compile,
    // while a count larger than the rows would leave null pointers, which the strings built below
    // cannot take.
    const std::array<std::array<const char*, 4>, 52> righe{{
        {"it", "Italiano", "Italiano", "Italian"},
        {"en", "English", "Inglese", "English"},
        {"es", "Español", "Spagnolo", "Spanish"},
        {"fr", "Français", "Francese", "French"},
        {"de", "Deutsch", "Tedesco", "German"},
        {"pt", "Português", "Portoghese", "Portuguese"},
        {"ar", "العربية", "Arabo", "Arabic"},
        {"zh", "中文", "Cinese", "Chinese"},
        {"ru", "Русский", "Russo", "Russian"},
        {"tr", "Türkçe", "Turco", "Turkish"},
        {"ja", "日本語", "Giapponese", "Japanese"},
        {"ko", "한국어", "Coreano", "Korean"},
        {"hi", "हिन्दी", "Hindi", "Hindi"},
        {"nl", "Nederlands", "Olandese", "Dutch"},
        {"pl", "Polski", "Polacco", "Polish"},
        {"ro", "Română", "Rumeno", "Romanian"},
        {"uk", "Українська", "Ucraino", "Ukrainian"},
        {"el", "Ελληνικά", "Greco", "Greek"},
        {"he", "עברית", "Ebraico", "Hebrew"},
        {"fa", "فارسی", "Persiano", "Persian"},
        {"ur", "اردو", "Urdu", "Urdu"},
        {"vi", "Tiếng Việt", "Vietnamita", "Vietnamese"},
        {"th", "ไทย", "Thailandese", "Thai"},
        {"id", "Bahasa Indonesia", "Indonesiano", "Indonesian"},
        {"ms", "Bahasa Melayu", "Malese", "Malay"},
        {"cs", "Čeština", "Ceco", "Czech"},
        {"sk", "Slovenčina", "Slovacco", "Slovak"},
        {"sl", "Slovenščina", "Sloveno", "Slovenian"},
        {"hr", "Hrvatski", "Croato", "Croatian"},
        {"sr", "Српски", "Serbo", "Serbian"},
        {"bg", "Български", "Bulgaro", "Bulgarian"},
        {"hu", "Magyar", "Ungherese", "Hungarian"},
        {"sv", "Svenska", "Svedese", "Swedish"},
        {"da", "Dansk", "Danese", "Danish"},
        {"no", "Norsk", "Norvegese", "Norwegian"},
        {"fi", "Suomi", "Finlandese", "Finnish"},
        {"et", "Eesti", "Estone", "Estonian"},
        {"lv", "Latviešu", "Lettone", "Latvian"},
        {"lt", "Lietuvių", "Lituano", "Lithuanian"},
        {"sq", "Shqip", "Albanese", "Albanian"},
        {"ca", "Català", "Catalano", "Catalan"},
        {"mt", "Malti", "Maltese", "Maltese"},
        {"az", "Azərbaycan", "Azero", "Azerbaijani"},
        {"kk", "Қазақ", "Kazako", "Kazakh"},
        {"uz", "Oʻzbek", "Uzbeko", "Uzbek"},
        {"hy", "Հայերեն", "Armeno", "Armenian"},
        {"ka", "ქართული", "Georgiano", "Georgian"},
        {"bn", "বাংলা", "Bengalese", "Bengali"},
        {"ta", "தமிழ்", "Tamil", "Tamil"},
        {"tl", "Tagalog", "Tagalog", "Tagalog"},
        {"sw", "Kiswahili", "Swahili", "Swahili"},
        {"yue", "粵語", "Cantonese", "Cantonese"},
    }};
    for (const auto& r : righe) {
      x.codici.emplace_back(r[0]);
      x.nomi.emplace(r[0], NomiLingua{r[1], r[2], r[3]});
    }
    // Being a map, it hands the lists to the loop below in ascending code order. Words are matched
    // whole against the output of parole(), so they have to be in lower case and hold only letters
    // and the straight apostrophe, as "c'est" does. A word may stand in several lists, as "tak"
    // does for Polish and Czech, and then counts for each.
    const std::map<std::string, std::vector<const char*>> parole{
        {"it", {"il", "gli", "della", "delle", "degli", "che", "non", "per", "una", "sono", "anche", "questo",
                "questa", "perché", "quindi", "abbiamo", "facciamo", "grazie", "allora", "è", "ho", "ha", "nel",
                "nella", "sul", "sulla", "oggi", "ci", "mi"}},
        {"en", {"the", "and", "is", "you", "that", "it", "we", "for", "this", "are", "have", "with", "not", "what",
                "can", "will", "would", "our", "thank", "yes"}},
        {"es", {"el", "los", "las", "y", "es", "por", "para", "pero", "muy", "también", "gracias", "sí", "podemos",
                "vamos", "usted", "está", "hoy", "nosotros", "nuestro", "entonces"}},
        {"fr", {"le", "les", "des", "est", "et", "je", "nous", "vous", "pour", "pas", "avec", "dans", "c'est",
                "merci", "oui", "aussi", "très", "sur", "aujourd'hui", "alors"}},
        {"de", {"der", "die", "das", "und", "ist", "ich", "wir", "sie", "nicht", "mit", "für", "auf", "ein", "eine",
                "auch", "danke", "ja", "haben", "können", "sehr"}},
        {"pt", {"os", "não", "é", "uma", "com", "mais", "também", "obrigado", "obrigada", "sim", "você", "vamos",
                "nós", "muito", "isso", "está", "são", "então", "hoje"}},
        {"nl", {"het", "een", "en", "dat", "niet", "wij", "jij", "voor", "met", "ook", "maar", "dank", "hebben",
                "kunnen", "zijn", "wat", "van", "ik"}},
        {"pl", {"nie", "jest", "się", "że", "na", "w", "i", "z", "do", "jak", "tak", "ale", "dziękuję", "czy",
                "mamy", "możemy", "bardzo", "też", "jesteśmy"}},
        {"ro", {"și", "este", "nu", "că", "pentru", "cu", "pe", "mai", "sunt", "mulțumesc", "putem", "foarte",
                "acest", "această", "noi", "dumneavoastră", "avem", "care"}},
        {"sv", {"och", "är", "att", "det", "som", "inte", "jag", "vi", "för", "med", "på", "tack", "kan", "har",
                "också", "mycket", "ett", "den"}},
        {"tr", {"ve", "bir", "bu", "için", "ile", "çok", "evet", "teşekkürler", "teşekkür", "ederim", "biz", "siz",
                "değil", "var", "yok", "ama", "olarak", "mı"}},
        {"cs", {"je", "že", "se", "není", "jsme", "děkuji", "ano", "také", "pro", "jak", "můžeme", "velmi", "být",
                "tak"}},
    };
    for (const auto& [codice, lista] : parole)
      x.frequenti.emplace_back(codice, std::set<std::string, std::less<>>(lista.begin(), lista.end()));
    return x;
  }();
  return t;
}

// Calls f(scalar) for each Unicode scalar; malformed bytes give U+FFFD.
template <class F>
void perScalariLingue(std::string_view testo, F&& f) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(testo.data());
  const auto n = static_cast<std::int32_t>(testo.size());
  // U8_NEXT moves i past the bytes it reads, so the loop has no increment of its own.
  for (std::int32_t i = 0; i < n;) {
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    if (c < 0) c = 0xFFFD;
    // A false from f ends the walk early; a callback that has to see the whole text must return
    // true each time.
    if (!f(static_cast<char32_t>(c))) return;
  }
}

// Both ends of each interval belong to it.
bool dentroLingue(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> intervalli) {
  return std::any_of(intervalli.begin(), intervalli.end(),
                     [c](const auto& r) { return c >= r.first && c <= r.second; });
}

// The detector's labels, in the order they are tested.
enum EtichettaLingue { etAr, etHe, etCirillico, etEl, etJa, etKo, etHan, etTh, etHi, etLatino, etNessuna };

// The ranges do not overlap, so the order of the tests affects speed but not the result. Letters
// of scripts not listed here, such as Armenian or Georgian, come out as etNessuna. The Latin range
// is one wide block that also holds signs such as U+00D7, so rileva() asks eLettera() before it
// calls this.
EtichettaLingue etichettaLingue(char32_t c) {
  if (dentroLingue(c, {{0x0600, 0x06FF}, {0x0750, 0x077F}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}})) return etAr;
  if (dentroLingue(c, {{0x0590, 0x05FF}})) return etHe;
  if (dentroLingue(c, {{0x0400, 0x04FF}})) return etCirillico;
  if (dentroLingue(c, {{0x0370, 0x03FF}})) return etEl;
  if (dentroLingue(c, {{0x3040, 0x30FF}})) return etJa;
  if (dentroLingue(c, {{0xAC00, 0xD7AF}, {0x1100, 0x11FF}})) return etKo;
  if (dentroLingue(c, {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}})) return etHan;
  if (dentroLingue(c, {{0x0E00, 0x0E7F}})) return etTh;
  if (dentroLingue(c, {{0x0900, 0x097F}})) return etHi;
  if (dentroLingue(c, {{0x0041, 0x024F}})) return etLatino;
  return etNessuna;
}

std::string maiuscoleLingue(std::string_view codice) { return fondamenta::testo::maiuscolo(codice); }

}  // namespace

const std::vector<std::string>& codici() { return tabelleLingue().codici; }

std::string nome(std::string_view codice, bool inglese) {
  const auto& t = tabelleLingue().nomi;
  auto it = t.find(codice);
  if (it == t.end()) return maiuscoleLingue(codice);
  return inglese ? it->second.inglese : it->second.italiano;
}

std::string nomeNativo(std::string_view codice) {
  const auto& t = tabelleLingue().nomi;
  auto it = t.find(codice);
  return it == t.end() ? maiuscoleLingue(codice) : it->second.nativo;
}

// The match is exact and case-sensitive: "ar" is true, "AR" is false, and so is an absent code.
// The set also knows codes that codici() does not offer, such as "ps" and "yi".
bool destraASinistra(const std::optional<std::string>& codice) {
  static const std::set<std::string, std::less<>> rtl{"ar", "he", "fa", "ur", "ps", "sd", "yi", "ug"};
  return codice && rtl.count(*codice) > 0;
}

// The views returned point at string literals, so they outlive both the call and the temporary
// list the map is built from. A code outside the groups, even an empty one, gives "latino".
// Japanese is filed under "han", although rileva() counts kana separately.
std::string_view scrittura(std::string_view c) {
  static const std::map<std::string, std::string_view, std::less<>> famiglie = [] {
    std::map<std::string, std::string_view, std::less<>> m;
    const std::vector<std::pair<std::string_view, std::vector<const char*>>> gruppi{
        {"arabo", {"ar", "fa", "ur", "ps", "sd", "ug"}},
        {"ebraico", {"he", "yi"}},
        {"cirillico", {"ru", "uk", "bg", "sr", "mk", "be", "kk", "tg", "mn", "ba", "tt"}},
        {"greco", {"el"}},
        {"han", {"zh", "yue", "ja"}},
        {"hangul", {"ko"}},
        {"thai", {"th"}},
        {"devanagari", {"hi", "mr", "ne", "sa"}},
    };
    for (const auto& [famiglia, lista] : gruppi)
      for (const char* codice : lista) m.emplace(codice, famiglia);
    return m;
  }();
  auto it = famiglie.find(c);
  return it == famiglie.end() ? std::string_view("latino") : it->second;
}

// Lower-cases the whole text first, then gathers characters until one is neither a letter nor an
// apostrophe. "C'est 10 fois" gives "c'est" and "fois": the apostrophe stays inside the word,
// which lets it match the French list, and the digits and spaces only separate.
std::vector<std::string> parole(std::string_view testo) {
  std::vector<std::string> uscita;
  std::string corrente;
  const auto minuscolo = fondamenta::testo::minuscolo(testo);
  perScalariLingue(minuscolo, [&](char32_t c) {
    if (c == U'\'' || fondamenta::testo::eLettera(c)) {
      char buf[4];
      std::int32_t n = 0;
      // Four bytes hold the UTF-8 form of any scalar, so the unchecked macro stays within buf; it
      // leaves the length written in n.
      U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(buf), n, static_cast<UChar32>(c));
      corrente.append(buf, static_cast<std::size_t>(n));
    } else if (!corrente.empty()) {
      uscita.push_back(std::move(corrente));
      // A moved-from string has an unspecified value; clear() makes sure the next word starts
      // empty.
      corrente.clear();
    }
    return true;
  });
  // A text that ends in a letter has no separator to close its last word, so it is stored here.
  if (!corrente.empty()) uscita.push_back(std::move(corrente));
  return uscita;
}

// Scores each list by how many words of the text it contains, repeats included, and answers only
// when one list clearly wins. "Grazie per la call" gives Italian 2 ("grazie", "per") and the
// others 0, so "it". "Tak jak dnes" gives Polish 2 and Czech 2, so none.
std::optional<std::string> linguaLatina(std::string_view testo) {
  const auto w = parole(testo);
  if (w.size() < 3) return std::nullopt;
  std::vector<std::pair<int, std::string>> punti;  // count, code
  for (const auto& [codice, elenco] : tabelleLingue().frequenti) {
    const auto& lista = elenco;  // a named reference: clang 14 cannot capture a structured binding
    const auto n = std::count_if(w.begin(), w.end(), [&](const std::string& p) { return lista.count(p) > 0; });
    punti.emplace_back(static_cast<int>(n), codice);
  }
  // Highest count first. The code breaks ties to keep the order fixed, but a tie for first place
  // is refused just below, so it never decides the answer.
  std::stable_sort(punti.begin(), punti.end(), [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first > y.first : x.second < y.second;
  });
  // The winner needs at least two hits and a strict lead over the runner-up. Reading punti[1]
  // relies on there being at least two common-word lists.
  if (punti[0].first < 2 || punti[1].first == punti[0].first) return std::nullopt;
  return punti[0].second;
}

// Picks the script with the most letters and accepts it only with a large enough share of all
// letters: 7 Greek letters out of 10 give "el", while 5 Greek and 5 Latin give none. Digits,
// spaces and punctuation are left out of both counts.
std::optional<std::string> rileva(std::string_view testo) {
  std::array<int, etNessuna + 1> conti{};
  int totale = 0;
  bool ucraina = false;
  perScalariLingue(testo, [&](char32_t c) {
    // These lower-case letters are absent from the Russian alphabet; a single one turns a Cyrillic
    // result from "ru" into "uk".
    if (c == U'ї' || c == U'є' || c == U'і' || c == U'ґ') ucraina = true;
    if (!fondamenta::testo::eLettera(c)) return true;
    ++totale;
    ++conti[etichettaLingue(c)];
    return true;
  });
  // Very short texts are not judged. The test also covers text without letters: with a total of 0
  // the share test below would pass, and the answer would be "ar".
  if (totale <= 3) return std::nullopt;
  int migliore = etAr;
  // etNessuna is left out of the contest, so unclassified letters cannot win, yet they still count
  // in totale and lower the share of the others. A tie keeps the earlier script, but two equal
  // leaders hold at most half the letters each and fail the next test.
  for (int e = etAr; e < etNessuna; ++e)
    if (conti[e] > conti[migliore]) migliore = e;
  if (conti[migliore] < 0.6 * totale) return std::nullopt;
  switch (migliore) {
    case etAr: return "ar";
    case etHe: return "he";
    case etCirillico: return ucraina ? "uk" : "ru";
    case etEl: return "el";
    case etJa: return "ja";
    case etKo: return "ko";
    // Japanese mixes han with kana, so one kana letter is enough to tell it from Chinese.
    case etHan: return conti[etJa] > 0 ? "ja" : "zh";
    case etTh: return "th";
    case etHi: return "hi";
    // Only etLatino arrives here, since etNessuna is never chosen.
    default: return linguaLatina(testo);
  }
}

// Korean is left out on purpose of the ranges, as it is written with spaces.
bool senzaSpazi(std::string_view testo) {
  bool trovato = false;
  perScalariLingue(testo, [&](char32_t c) {
    // Assigned again for each character, so the walk has to stop at the first hit or a later
    // character would overwrite it.
    trovato = dentroLingue(c, {{0x3040, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0x0E00, 0x0E7F}});
    return !trovato;
  });
  return trovato;
}

}  // namespace cervello::Lingue
