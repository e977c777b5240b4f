/*
 * Reads the desktop entries of the data folders and finds the one that belongs to a window or
 * carries a given id. Each query takes the lock, refreshes the list if a folder's state differs
 * from the one last read, and then searches it. A refresh walks the folders in order of
 * precedence, parses each file and keeps the applications with a name. Results are returned as
 * copies, because the next refresh replaces the list.
 */
#include "Piattaforma/Applicazioni/VociDesktop.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "Fondamenta/FileFlussi.hpp"

namespace piattaforma {

namespace fs = std::filesystem;

namespace {

std::string minuscolo(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

// Returns a part of the argument, not a copy, so the result lives as long as the text passed in.
std::string_view senzaDesktop(std::string_view id) {
  if (id.size() > 8 && id.ends_with(".desktop")) id.remove_suffix(8);
  return id;
}

// A value as the entry writes it: \s, \n, \t, \r and \\ stand for their characters.
std::string valore(std::string_view v) {
  std::string r;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (v[i] != '\\' || i + 1 == v.size()) {
      r += v[i];
      continue;
    }
    switch (v[++i]) {
      case 's': r += ' '; break;
      case 'n': r += '\n'; break;
      case 't': r += '\t'; break;
      case 'r': r += '\r'; break;
      // Covers the doubled backslash and unknown escapes alike: the backslash goes and the next
      // character stays.
      default: r += v[i];
    }
  }
  return r;
}

// The file name of the program an "Exec" line starts: its first word, quoted or
// not, past an `env` and the variables it sets.
std::string eseguibileDi(std::string_view exec) {
  std::vector<std::string> parole;
  std::string parola;
  bool virgolette = false, dentro = false;
  // Eight words at most are collected; a line whose `env` options and variables fill them all
  // yields no program.
  for (std::size_t i = 0; i < exec.size() && parole.size() < 8; ++i) {
    const char c = exec[i];
    if (virgolette) {
      if (c == '"') virgolette = false;
      else if (c == '\\' && i + 1 < exec.size()) parola += exec[++i];
      else parola += c;
    } else if (c == '"') {
      // Opening a quote already counts as being in a word, so "" makes an empty word instead of
      // vanishing.
      virgolette = dentro = true;
    } else if (c == ' ' || c == '\t') {
      if (dentro) parole.push_back(std::exchange(parola, {}));
      dentro = false;
    } else {
      parola += c;
      dentro = true;
    }
  }
  if (dentro) parole.push_back(parola);
  std::size_t i = 0;
  // For `env LANG=C /usr/bin/Foo %U` the first two words are passed over and the result is "foo".
  if (i < parole.size() && fs::path(parole[i]).filename() == "env") {
    ++i;
    while (i < parole.size() && (parole[i].find('=') != std::string::npos || parole[i].starts_with("-"))) ++i;
  }
  if (i >= parole.size()) return {};
  return minuscolo(fs::path(parole[i]).filename().string());
}

// The defaults matter: a file that cannot be read, or has no Type, leaves `applicazione` false and
// is dropped by the refresh.
struct Letta {
  std::optional<std::string> nome, exec, classeAvvio;
  bool nascosta = false, tolta = false, applicazione = false;
};

// The "Desktop Entry" group of a file; localised keys are left out.
Letta leggiVoce(const fs::path& file) {
  Letta l;
  fondamenta::FileInLettura in(file);
  bool nelGruppo = false;
  for (std::string riga; std::getline(in, riga);) {
    if (!riga.empty() && riga.back() == '\r') riga.pop_back();
    if (riga.empty() || riga[0] == '#') continue;
    if (riga[0] == '[') {
      if (nelGruppo) break;  // the main group comes first; the others are actions
      nelGruppo = riga == "[Desktop Entry]";
      continue;
    }
    if (!nelGruppo) continue;
    const auto uguale = riga.find('=');
    if (uguale == std::string::npos) continue;
    // Both views point into `riga`, which the next getline overwrites; what is kept is copied out
    // or reduced to a flag before then.
    auto chiave = std::string_view(riga).substr(0, uguale);
    auto v = std::string_view(riga).substr(uguale + 1);
    while (!chiave.empty() && chiave.back() == ' ') chiave.remove_suffix(1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    if (chiave == "Name") l.nome = valore(v);
    else if (chiave == "Exec") l.exec = valore(v);
    else if (chiave == "StartupWMClass") l.classeAvvio = valore(v);
    else if (chiave == "NoDisplay") l.nascosta = v == "true";
    else if (chiave == "Hidden") l.tolta = v == "true";
    else if (chiave == "Type") l.applicazione = v == "Application";
  }
  return l;
}

}  // namespace

VociDesktop& VociDesktop::diSistema() {
  static VociDesktop v{DelSistema{}};
  return v;
}

VociDesktop::VociDesktop(std::vector<fs::path> cartelle) : cartelle_(std::move(cartelle)) {}

// The order is the precedence: the user's folder, then the shared ones as listed. An empty
// variable counts as unset. With XDG_DATA_DIRS "/a::/b" the shared part is /a/applications and
// /b/applications.
std::vector<fs::path> VociDesktop::cartelleDiSistema() {
  std::vector<fs::path> r;
  const char* casa = std::getenv("XDG_DATA_HOME");
  if (casa && *casa) r.emplace_back(casa);
  else if (const char* home = std::getenv("HOME"); home && *home) r.push_back(fs::path(home) / ".local/share");
  const char* dati = std::getenv("XDG_DATA_DIRS");
  std::string_view elenco = dati && *dati ? dati : "/usr/local/share/:/usr/share/";
  while (!elenco.empty()) {
    const auto due = elenco.find(':');
    const auto pezzo = elenco.substr(0, due);
    if (!pezzo.empty()) r.emplace_back(pezzo);
    if (due == std::string_view::npos) break;
    elenco.remove_prefix(due + 1);
  }
  for (auto& c : r) c /= "applications";
  return r;
}

std::vector<VociDesktop::Cartella> VociDesktop::statoDi(const std::vector<fs::path>& cartelle) {
  std::vector<Cartella> r;
  for (const auto& c : cartelle) {
    std::error_code e;
    auto t = fs::last_write_time(c, e);
    // A folder that is missing or unreadable has no time. It compares equal from one query to the
    // next, and its later appearance shows as a change.
    r.push_back({c, e ? std::nullopt : std::optional(t)});
  }
  return r;
}

// Must be called with `m_` held. It invalidates pointers into `voci_`, so a search takes its
// pointers afterwards.
void VociDesktop::aggiorna() {
  auto stato = statoDi(diSistema_ ? cartelleDiSistema() : cartelle_);
  if (lette_ == stato) return;
  voci_.clear();
  std::vector<std::string> viste;
  for (const auto& c : stato) {
    if (!c.modifica) continue;
    std::error_code e;
    std::vector<fs::path> file;
    for (fs::recursive_directory_iterator i(c.percorso, fs::directory_options::skip_permission_denied, e), fine;
         !e && i != fine; i.increment(e))
      if (i->path().extension() == ".desktop") file.push_back(i->path());
    // The directory walk has no defined order; sorting makes the winner the same each time when
    // "foo/bar.desktop" and "foo-bar.desktop" both give the id "foo-bar".
    std::sort(file.begin(), file.end());
    for (const auto& f : file) {
      // The id: the path below the folder, its separators turned into dashes.
      auto id = f.lexically_relative(c.percorso).replace_extension().string();
      std::replace(id.begin(), id.end(), '/', '-');
      // A folder earlier in the list owns the id, even with an entry removed there.
      if (std::find(viste.begin(), viste.end(), id) != viste.end()) continue;
      viste.push_back(id);
      auto l = leggiVoce(f);
      if (l.tolta || !l.applicazione || !l.nome || l.nome->empty()) continue;
      voci_.push_back(Voce{{id, *l.nome},
                           minuscolo(l.classeAvvio.value_or("")),
                           l.exec ? eseguibileDi(*l.exec) : std::string(),
                           l.nascosta});
    }
  }
  // The state was taken before the files were read, so a folder that changes during the reading
  // differs at the next query and is read again.
  lette_ = std::move(stato);
}

std::optional<VoceDesktop> VociDesktop::perFinestra(std::string_view classe, std::string_view istanza) {
  std::vector<std::string> chiavi;
  for (auto n : {classe, istanza})
    if (auto k = minuscolo(senzaDesktop(n)); !k.empty() && std::find(chiavi.begin(), chiavi.end(), k) == chiavi.end())
      chiavi.push_back(std::move(k));
  // Without a name there is nothing to match, and the folders are not even checked.
  if (chiavi.empty()) return std::nullopt;
  auto tra = [&](const std::string& s) { return !s.empty() && std::find(chiavi.begin(), chiavi.end(), s) != chiavi.end(); };
  auto ultimaParte = [](const std::string& id) {
    const auto p = id.rfind('.');
    return p == std::string::npos ? std::string() : id.substr(p + 1);
  };
  // 0 to 3: how closely the entry names the window; 4: not at all.
  auto quanto = [&](const Voce& v) {
    const auto id = minuscolo(v.voce.id);
    if (tra(v.classeAvvio)) return 0;
    if (tra(id)) return 1;
    // An id of "org.gnome.Nautilus" matches the class "nautilus" here.
    if (tra(ultimaParte(id))) return 2;
    if (tra(v.eseguibile)) return 3;
    return 4;
  };
  std::lock_guard l(m_);
  aggiorna();
  const Voce* migliore = nullptr;
  int grado = 8;
  for (const auto& v : voci_) {
    // Closeness comes first and visibility only settles equals: a hidden entry matched by id
    // scores 3 and beats a visible one matched by program, at 6. No match gives 8 or 9 and is
    // refused; on a tie the strict comparison keeps the entry read first.
    const int q = quanto(v) * 2 + (v.nascosta ? 1 : 0);
    if (q < 8 && q < grado) {
      migliore = &v;
      grado = q;
    }
  }
  if (!migliore) return std::nullopt;
  return migliore->voce;
}

std::optional<VoceDesktop> VociDesktop::perId(std::string_view id) {
  // Unlike the search by window, this one respects case. It also finds entries marked NoDisplay.
  id = senzaDesktop(id);
  std::lock_guard l(m_);
  aggiorna();
  for (const auto& v : voci_)
    if (v.voce.id == id) return v.voce;
  return std::nullopt;
}

}  // namespace piattaforma
