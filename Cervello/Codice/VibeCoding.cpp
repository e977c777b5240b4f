/*
 * Links dictation to code editors: it rewrites file names in a text as mentions and gathers a
 * project's words from window titles, quoted addresses and source text. Window titles go through
 * parti, senzaSegni and soloFile to give a file and a project; addresses found by urlDiFile can be
 * handed to nomeEPercorso for a path and a name. unisciTermini joins a file, identifiers and file
 * names into one list, in that order of priority. The functions keep no state between calls beyond
 * constant tables built on first use.
 */
#include "Cervello/Codice/VibeCoding.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Utf8.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"

namespace cervello::VibeCoding {

namespace ft = fondamenta::testo;

const std::set<std::string, std::less<>>& appConMenzioni() {
  static const std::set<std::string, std::less<>> app{"com.todesktop.230313mzl4w4u92", "com.exafunction.windsurf",
                                                      "cursor", "windsurf"};
  return app;
}

std::vector<std::string> senzaDoppioni(std::vector<std::string> testi) {
  std::unordered_set<std::string> visti;
  std::vector<std::string> uscita;
  // insert copies the text into the set before the move empties it, so the set keeps comparing
  // intact strings.
  for (auto& t : testi)
    if (visti.insert(t).second) uscita.push_back(std::move(t));
  return uscita;
}

namespace {
bool letteraONumero(std::string_view c) { return ft::eLettera(c) || ft::eNumero(c); }
}  // namespace

std::string conMenzioni(std::string_view testo, const std::vector<std::string>& nomiFile) {
  std::vector<std::string> nomi;
  for (const auto& n : nomiFile)
    if (n.find('.') != std::string::npos) nomi.push_back(n);
  std::sort(nomi.begin(), nomi.end());
  nomi = senzaDoppioni(std::move(nomi));

  std::string uscita(testo);
  // A workspace can list thousands of names: only those whose fold occurs in
  // the text's fold are searched for.
  std::string piegato = ft::piegaCompleta(testo);
  bool cambiato = false;
  for (const auto& nome : nomi) {
    if (cambiato) piegato = ft::piegaCompleta(uscita), cambiato = false;
    if (piegato.find(ft::piegaCompleta(nome)) == std::string::npos) continue;
    std::size_t da = 0;
    for (auto trovato = ft::cercaLetterale(uscita, nome, true, 0); trovato && trovato->fine > trovato->inizio;
         trovato = ft::cercaLetterale(uscita, nome, true, da)) {
      // The characters around the match; a space at either end of the text.
      const std::string_view u = uscita;
      std::string_view prima = trovato->inizio == 0 ? " " : ft::suffissoCaratteri(u.substr(0, trovato->inizio), 1);
      std::string_view dopo = trovato->fine == u.size() ? " " : ft::prefissoCaratteri(u.substr(trovato->fine), 1);
      // A preceding "@" means the name is already a mention, and "/" that it is the tail of a
      // longer path. With the name "a.ts", the text "a.tsx" is skipped because an "x" follows.
      if (letteraONumero(prima) || prima == "@" || prima == "/" || letteraONumero(dopo)) {
        da = trovato->fine;
        continue;
      }
      std::string menzione = "@" + nome;
      uscita.replace(trovato->inizio, trovato->lunghezza(), menzione);
      // Continues past the inserted mention so that it is not matched again. For "apri main.cpp"
      // the match starts at 5, the mention is 9 bytes long and the search resumes at 14.
      da = trovato->inizio + menzione.size();
      cambiato = true;
    }
  }
  return uscita;
}

}  // namespace cervello::VibeCoding

namespace cervello::VibeCoding {

const std::map<std::string, std::string, std::less<>>& cartelleEditor() {
  static const std::map<std::string, std::string, std::less<>> m{{"com.microsoft.VSCode", "Code"},
                                                                 {"code", "Code"},
                                                                 {"com.todesktop.230313mzl4w4u92", "Cursor"},
                                                                 {"cursor", "Cursor"},
                                                                 {"com.exafunction.windsurf", "Windsurf"},
                                                                 {"windsurf", "Windsurf"}};
  return m;
}

const std::u32string& segniModifica() {
  // A set of single characters, not a sequence; the closing space lets senzaSegni strip the gap
  // between a mark and the name too.
  static const std::u32string segni = U"\u25CF\u2022* ";
  return segni;
}

const std::set<std::string, std::less<>>& paroleRiservate() {
  // identificatori lowers a word before looking it up here, so entries must be lower case:
  // "String" is excluded through "string".
  static const std::set<std::string, std::less<>> parole{
      "return", "import",    "export", "const",    "function", "class",     "struct",   "public",    "private",
      "static", "async",     "await",  "throw",    "throws",   "self",      "this",     "true",      "false",
      "null",   "undefined", "string", "number",   "boolean",  "void",      "default",  "switch",    "case",
      "else",   "guard",     "while",  "where",    "func",     "final",     "override", "extension", "interface",
      "type",   "enum",      "from",   "readonly", "protocol", "mainactor", "sendable", "promise"};
  return parole;
}

namespace {

// The surrounding spaces belong to each separator, so a hyphen inside "my-app.ts" does not split
// the title.
constexpr std::string_view kLineetta = " \u2014 ", kTrattino = " \u2013 ", kMeno = " - ";

// The title's parts in order, and whether it first joins them with " – ".
std::pair<std::vector<std::string_view>, bool> parti(std::string_view titolo) {
  std::vector<std::string_view> r;
  bool primoTrattino = false;
  std::size_t da = 0;
  while (true) {
    std::size_t migliore = std::string_view::npos, lung = 0;
    for (std::string_view sep : {kLineetta, kTrattino, kMeno}) {
      auto i = titolo.find(sep, da);
      if (i < migliore) migliore = i, lung = sep.size();
    }
    if (r.empty() && migliore != std::string_view::npos) primoTrattino = titolo.substr(migliore, lung) == kTrattino;
    // Without a further separator the rest is the last part, so even an empty title yields one
    // part. The parts are views into the title and must not outlive it.
    r.push_back(titolo.substr(da, migliore == std::string_view::npos ? std::string_view::npos : migliore - da));
    if (migliore == std::string_view::npos) break;
    da = migliore + lung;
  }
  return {r, primoTrattino};
}

bool segno(char32_t c) { return segniModifica().find(c) != std::u32string::npos; }

std::string_view senzaSegni(std::string_view s) {
  while (!s.empty()) {
    const char32_t c = ft::primoScalare(s);
    if (!segno(c)) break;
    s.remove_prefix(ft::prefissoCaratteri(s, 1).size());
  }
  while (!s.empty()) {
    const auto ultimo = ft::suffissoCaratteri(s, 1);
    if (!segno(ft::primoScalare(ultimo))) break;
    s.remove_suffix(ultimo.size());
  }
  return s;
}

// Editors outside the Visual Studio Code family put the folder or a "+" for
// unsaved changes after the name.
std::string_view soloFile(std::string_view s) {
  s = s.substr(0, std::min(s.find(" ("), s.find(" [")));
  s = ft::rifila(s, ft::Insieme::spazi);
  if (s.size() > 2 && s.ends_with(" +")) s = ft::rifila(s.substr(0, s.size() - 1), ft::Insieme::spazi);
  return s;
}

int esadecimale(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> decodificaPercento(std::string_view s) {
  std::string r;
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k] != '%') {
      r += s[k];
      continue;
    }
    // The bound ensures that both digits exist, and the second is read just when the first is
    // valid. "%41" gives 4 * 16 + 1 = 65, "A".
    const int a = k + 2 < s.size() ? esadecimale(s[k + 1]) : -1;
    const int b = a >= 0 ? esadecimale(s[k + 2]) : -1;
    if (b < 0 || (a == 0 && b == 0)) return std::nullopt;
    r += static_cast<char>(a * 16 + b);
    k += 2;
  }
  // Checked after all escapes, because one character can span several: "%C3%A8" is a single "è".
  if (!ft::eUtf8Valido(r)) return std::nullopt;
  return r;
}

namespace {

// What a URL may hold after "file://": no spaces or controls, none of the
// characters an address must escape, and well-formed percent escapes.
bool urlValido(std::string_view resto) {
  for (std::size_t k = 0; k < resto.size(); ++k) {
    // Unsigned, so that bytes of non-ASCII characters do not compare below 0x20 where char is
    // signed; they are left to the UTF-8 check at the end.
    const auto c = static_cast<unsigned char>(resto[k]);
    if (c <= 0x20 || c == 0x7F || std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
    if (c == '%' && (k + 2 >= resto.size() || esadecimale(resto[k + 1]) < 0 || esadecimale(resto[k + 2]) < 0))
      return false;
  }
  return ft::eUtf8Valido(resto);
}

std::string_view ultimaParte(std::string_view p) {
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  auto i = p.rfind('/');
  auto u = i == std::string_view::npos ? p : p.substr(i + 1);
  return u;
}

std::string_view nomeDi(std::string_view percorso) {
  auto u = ultimaParte(percorso);
  return u.empty() ? percorso : u;
}

}  // namespace

// In "● main.ts — velanto — Visual Studio Code" the mark is stripped, the dot makes main.ts the
// file and the second part gives velanto. A missing title, or one with nothing but marks, gives an
// empty result.
FileEProgetto fileEProgetto(const std::optional<std::string>& titolo) {
  if (!titolo) return {};
  auto [pezzi, jetBrains] = parti(*titolo);
  std::vector<std::string_view> segmenti;
  for (auto p : pezzi)
    if (auto c = senzaSegni(p); !c.empty()) segmenti.push_back(c);
  if (segmenti.empty()) return {};
  if (segmenti.size() == 1) return {std::string(soloFile(segmenti[0])), std::nullopt};
  // Brings the file to the front: "velanto – Main.kt" becomes Main.kt, velanto, and the steps
  // below can treat both title styles alike.
  if (jetBrains) std::swap(segmenti[0], segmenti[1]);
  FileEProgetto r;
  if (auto f = soloFile(segmenti[0]); f.find('.') != std::string_view::npos) r.file = std::string(f);
  // A window with a folder and no open file reads "velanto — Visual Studio Code".
  std::string_view p = segmenti.size() == 2 && !r.file ? segmenti[0] : segmenti[1];
  if (auto fine = p.find_first_of("[("); fine != std::string_view::npos)
    p = ft::rifila(p.substr(0, fine), ft::Insieme::spazi);
  if (!p.empty()) r.progetto = std::string(p);
  return r;
}

std::vector<std::string> urlDiFile(std::string_view testo) {
  std::vector<std::string> r;
  constexpr std::string_view apertura = "\"file://";
  for (auto i = testo.find(apertura); i != std::string_view::npos; i = testo.find(apertura, i)) {
    const auto inizio = i + apertura.size();
    const auto fine = testo.find('"', inizio);
    // No quote after this point also means no later opening, since the opening itself begins with
    // a quote.
    if (fine == std::string_view::npos) break;
    const auto resto = testo.substr(inizio, fine - inizio);
    // Resumes at the closing quote itself, as it may also open the next address.
    i = fine;
    if (urlValido(resto)) r.push_back("file://" + std::string(resto));
  }
  return r;
}

NomeEPercorso nomeEPercorso(std::string_view url) {
  if (url.starts_with("file://")) url.remove_prefix(7);
  // Text that does not decode is kept as it stands. Decoding comes before the drive test, so
  // "/c%3A/x" becomes "/c:/x" and then "c:/x".
  std::string p = decodificaPercento(url).value_or(std::string(url));
  const auto ascii = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (p.size() >= 3 && p[0] == '/' && ascii(p[1]) && p[2] == ':') p.erase(0, 1);
  else if (!p.starts_with('/')) p.insert(0, "//");
  return {std::string(nomeDi(p)), p};
}

std::vector<std::string> identificatori(std::string_view testo, std::size_t limite) {
  const auto& escluse = paroleRiservate();
  testo = ft::prefissoCaratteri(testo, 300000);
  std::map<std::string, int, std::less<>> conte;
  std::string parola;
  std::size_t caratteri = 0;
  auto chiudi = [&] {
    // Short words are dropped, but the reset below still runs, or the next word would be glued to
    // them.
    if (caratteri >= 4) {
      const char32_t primo = ft::primoScalare(parola);
      const bool iniziaBene = primo == U'_' || ft::eLettera(primo);
      bool maiuscolaDopo = false;
      bool primaMaiuscola = false;
      std::size_t indice = 0;
      for (std::string_view c : ft::Caratteri(parola)) {
        const bool m = ft::eMaiuscolo(c) && ft::eLettera(c);
        if (indice == 0) primaMaiuscola = m;
        else if (m) maiuscolaDopo = true;
        ++indice;
      }
      // Keeps words shaped like code: "fileName" by its inner capital, "max_len" by the
      // underscore, "Widget" by its first capital. Plain "value" is dropped, and so is a word
      // starting with a digit.
      if (iniziaBene && !escluse.contains(ft::minuscolo(parola)) &&
          (maiuscolaDopo || parola.find('_') != std::string::npos || primaMaiuscola))
        ++conte[parola];
    }
    parola.clear();
    caratteri = 0;
  };
  for (std::string_view c : ft::Caratteri(testo)) {
    if (c == "_" || ft::eLettera(c) || ft::eNumero(c)) {
      parola += c;
      ++caratteri;
    } else {
      chiudi();
    }
  }
  // A word that reaches the end of the text has no separator after it to close it.
  chiudi();
  std::vector<std::pair<std::string, int>> ordinate(conte.begin(), conte.end());
  // The map yields words in byte order and the stable sort keeps that order among equal counts, so
  // the choice at the limit is repeatable.
  std::stable_sort(ordinate.begin(), ordinate.end(), [](auto& a, auto& b) { return a.second > b.second; });
  std::vector<std::string> r;
  for (std::size_t i = 0; i < ordinate.size() && i < limite; ++i) r.push_back(ordinate[i].first);
  return r;
}

std::vector<std::string> nomiFile(const std::vector<std::string>& percorsi) {
  std::vector<std::string> r;
  for (const auto& p : percorsi) r.emplace_back(nomeDi(p));
  return senzaDoppioni(std::move(r));
}

std::optional<std::string> percorsoDi(std::string_view nome, const std::vector<std::string>& percorsi) {
  // Same name rule as nomiFile, so a name from that list leads back to the first path that gave
  // it.
  for (const auto& p : percorsi)
    if (nomeDi(p) == nome) return p;
  return std::nullopt;
}

std::vector<std::string> unisciTermini(const std::optional<std::string>& file,
                                       const std::vector<std::string>& identificatori,
                                       const std::vector<std::string>& nomiFile) {
  std::vector<std::string> r;
  if (file) r.push_back(*file);
  r.insert(r.end(), identificatori.begin(), identificatori.end());
  // The cap applies before duplicates go, so fewer than 30 of these may remain; min keeps the end
  // iterator within the list.
  r.insert(r.end(), nomiFile.begin(),
           nomiFile.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(30, nomiFile.size())));
  return senzaDoppioni(std::move(r));
}

}  // namespace cervello::VibeCoding
