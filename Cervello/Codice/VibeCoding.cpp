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
      if (letteraONumero(prima) || prima == "@" || prima == "/" || letteraONumero(dopo)) {
        da = trovato->fine;
        continue;
      }
      std::string menzione = "@" + nome;
      uscita.replace(trovato->inizio, trovato->lunghezza(), menzione);
      da = trovato->inizio + menzione.size();
      cambiato = true;
    }
  }
  return uscita;
}

}  // namespace cervello::VibeCoding

namespace cervello::VibeCoding {

const std::map<std::string, std::string, std::less<>>& cartelleEditor() {
  static const std::map<std::string, std::string, std::less<>> m{
      {"com.microsoft.VSCode", "Code"},        {"code", "Code"},         {"com.todesktop.230313mzl4w4u92", "Cursor"},
      {"cursor", "Cursor"},                    {"com.exafunction.windsurf", "Windsurf"}, {"windsurf", "Windsurf"}};
  return m;
}

namespace {

std::vector<std::string> parti(std::string_view titolo) {
  std::vector<std::string> r;
  std::size_t da = 0;
  while (da <= titolo.size()) {
    std::size_t migliore = std::string_view::npos, lung = 0;
    for (std::string_view sep : {std::string_view(" \u2014 "), std::string_view(" - ")}) {
      auto i = titolo.find(sep, da);
      if (i < migliore) migliore = i, lung = sep.size();
    }
    r.emplace_back(titolo.substr(da, migliore == std::string_view::npos ? std::string_view::npos : migliore - da));
    if (migliore == std::string_view::npos) break;
    da = migliore + lung;
  }
  return r;
}

std::string pulita(std::string_view s) {
  // Unsaved-change markers: "●" before a file name, "•" in some themes.
  std::string r(s);
  for (std::string_view segno : {std::string_view("\u25CF"), std::string_view("\u2022")})
    for (auto i = r.find(segno); i != std::string::npos; i = r.find(segno)) r.erase(i, segno.size());
  return std::string(ft::rifila(r, ft::Insieme::spaziEACapo));
}

int esadecimale(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view ultimaParte(std::string_view p) {
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  auto i = p.rfind('/');
  auto u = i == std::string_view::npos ? p : p.substr(i + 1);
  return u;
}

}  // namespace

std::optional<FileEProgetto> fileEProgetto(const std::optional<std::string>& titolo) {
  if (!titolo) return std::nullopt;
  std::vector<std::string> segmenti;
  for (auto& p : parti(*titolo))
    if (auto c = pulita(p); !c.empty()) segmenti.push_back(std::move(c));
  FileEProgetto r;
  std::size_t progetto = 0;
  for (std::size_t i = 0; i < segmenti.size(); ++i)
    if (segmenti[i].find('.') != std::string::npos) {
      r.file = segmenti[i];
      progetto = i + 1;
      break;
    }
  if (progetto >= segmenti.size()) return std::nullopt;
  std::string_view p = segmenti[progetto];
  p = p.substr(0, std::min(p.find('['), p.find('(')));
  r.progetto = std::string(ft::rifila(p, ft::Insieme::spaziEACapo));
  if (r.progetto.empty()) return std::nullopt;
  return r;
}

std::vector<std::string> indirizziFile(std::string_view testo) {
  std::vector<std::string> r;
  constexpr std::string_view apertura = "\"file://";
  for (auto i = testo.find(apertura); i != std::string_view::npos; i = testo.find(apertura, i)) {
    const auto inizio = i + apertura.size();
    const auto fine = testo.find('"', inizio);
    if (fine == std::string_view::npos) break;
    const auto indirizzo = testo.substr(inizio, fine - inizio);
    i = fine;
    // Only local absolute paths ("file:///…"), percent escapes decoded.
    if (indirizzo.empty() || indirizzo.front() != '/') continue;
    std::string percorso;
    bool valido = true;
    for (std::size_t k = 0; k < indirizzo.size(); ++k) {
      if (indirizzo[k] == '%') {
        const int a = k + 2 < indirizzo.size() ? esadecimale(indirizzo[k + 1]) : -1;
        const int b = a >= 0 ? esadecimale(indirizzo[k + 2]) : -1;
        if (b < 0 || (a == 0 && b == 0)) {
          valido = false;
          break;
        }
        percorso += static_cast<char>(a * 16 + b);
        k += 2;
      } else {
        percorso += indirizzo[k];
      }
    }
    if (valido && ft::eUtf8Valido(percorso)) r.push_back(std::move(percorso));
  }
  return r;
}

std::vector<std::string> identificatori(std::string_view testo, std::size_t limite) {
  static const std::unordered_set<std::string_view> escluse{
      "return", "import",   "export",    "const",     "function", "class",    "struct", "public",  "private",
      "static", "async",    "await",     "throw",     "throws",   "self",     "this",   "true",    "false",
      "null",   "undefined", "string",   "number",    "boolean",  "void",     "default", "switch", "case",
      "else",   "guard",    "while",     "where",     "func",     "final",    "override", "extension",
      "interface", "type",  "enum",      "from",      "readonly", "protocol", "mainactor", "sendable", "promise"};
  testo = ft::prefissoCaratteri(testo, 300000);
  std::map<std::string, int, std::less<>> conte;
  std::string parola;
  std::size_t caratteri = 0;
  auto chiudi = [&] {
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
  chiudi();
  std::vector<std::pair<std::string, int>> ordinate(conte.begin(), conte.end());
  std::stable_sort(ordinate.begin(), ordinate.end(), [](auto& a, auto& b) { return a.second > b.second; });
  std::vector<std::string> r;
  for (std::size_t i = 0; i < ordinate.size() && i < limite; ++i) r.push_back(ordinate[i].first);
  return r;
}

std::vector<std::string> nomiDaPercorsi(const std::vector<std::string>& percorsi) {
  std::vector<std::string> r;
  for (const auto& p : percorsi) {
    auto u = ultimaParte(p);
    r.emplace_back(u.empty() ? std::string_view(p) : u);
  }
  return senzaDoppioni(std::move(r));
}

std::optional<std::string> percorsoDi(std::string_view nome, const std::vector<std::string>& percorsi) {
  for (const auto& p : percorsi) {
    auto u = ultimaParte(p);
    if ((u.empty() ? std::string_view(p) : u) == nome) return p;
  }
  return std::nullopt;
}

std::vector<std::string> termini(const std::optional<std::string>& file, const std::vector<std::string>& identificatori,
                                 const std::vector<std::string>& nomiFile) {
  std::vector<std::string> r;
  if (file) r.push_back(*file);
  r.insert(r.end(), identificatori.begin(), identificatori.end());
  r.insert(r.end(), nomiFile.begin(), nomiFile.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(30, nomiFile.size())));
  return senzaDoppioni(std::move(r));
}

}  // namespace cervello::VibeCoding
