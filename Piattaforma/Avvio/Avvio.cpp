/*
 * Builds, inspects and removes the desktop entry that starts the program at login. registra writes
 * what contenuto produces, with the program's path escaped by argomentoExec, and stato reads the
 * entry back to tell whether it is in force. The functions keep no state, so the entry on disk is
 * the only record.
 */
#include "Piattaforma/Avvio/Avvio.hpp"

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Localizzazione.hpp"

namespace piattaforma::Avvio {

namespace {

std::filesystem::path cartellaConfigurazione() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored like an empty one; without HOME the result is /.config.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return xdg;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/") / ".config";
}

std::string_view pulisci(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

}  // namespace

std::filesystem::path voce() { return cartellaConfigurazione() / "autostart" / "velanto.desktop"; }

std::filesystem::path programma() {
  std::error_code e;
  auto p = std::filesystem::read_symlink("/proc/self/exe", e);
  // A failed read gives an empty path, which registra refuses and stato reports as nonTrovato.
  return e ? std::filesystem::path() : p;
}

std::string argomentoExec(std::string_view a) {
  static constexpr std::string_view kRiservati = " \t\n\"'\\><~|&;$*?#()`";
  bool cita = a.empty();
  std::string dentro;
  for (char c : a) {
    // The cast matters where char is signed: the bytes of accented letters would be negative and
    // be rejected here as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw fondamenta::Errore(
          fondamenta::tr("Il percorso del programma contiene caratteri che l'avvio all'accesso non accetta."));
    if (kRiservati.find(c) != std::string_view::npos) cita = true;
    // Inside double quotes " ` $ and \ take a backslash; every backslash is then
    // escaped again as a string value of the file. A literal % is doubled.
    if (c == '"' || c == '`' || c == '$') dentro += std::string("\\\\") + c;
    else if (c == '\\') dentro += "\\\\\\\\";
    else if (c == '%') dentro += "%%";
    else dentro += c;
  }
  // One reserved character quotes the whole argument: /opt/a b becomes "/opt/a b", while /opt/50%
  // becomes /opt/50%% without quotes.
  return cita ? "\"" + dentro + "\"" : dentro;
}

std::string contenuto(const std::filesystem::path& programma) {
  std::ostringstream o;
  o << "[Desktop Entry]\n"
    << "Type=Application\n"
    << "Name=Velanto\n"
    << "Exec=" << argomentoExec(programma.string()) << ' ' << kArgomento << '\n'
    << "Terminal=false\n"
    << "X-GNOME-Autostart-enabled=true\n";
  return o.str();
}

Stato stato(const std::filesystem::path& voce, const std::filesystem::path& programma) {
  std::optional<std::string> testo;
  try {
    testo = fondamenta::FileAtomico::leggiSePresente(voce);
  } catch (const std::exception&) {
    return Stato::nonRegistrato;
  }
  if (!testo) return Stato::nonRegistrato;
  std::istringstream righe(*testo);
  std::string riga;
  bool nellaVoce = false;
  while (std::getline(righe, riga)) {
    auto r = pulisci(riga);
    if (!r.empty() && r.front() == '[') {
      // Only the main group counts, so Hidden=true under another heading is ignored.
      nellaVoce = r == "[Desktop Entry]";
      continue;
    }
    if (!nellaVoce) continue;
    if (r == "Hidden=true" || r == "X-GNOME-Autostart-enabled=false") return Stato::nonRegistrato;
  }
  std::error_code e;
  // Checked last, so an entry that is switched off stays nonRegistrato even when the program is
  // gone.
  if (programma.empty() || !std::filesystem::exists(programma, e)) return Stato::nonTrovato;
  return Stato::attivo;
}

void registra(const std::filesystem::path& voce, const std::filesystem::path& programma) {
  if (programma.empty())
    throw fondamenta::Errore(
        fondamenta::tr("Velanto non trova il proprio programma, quindi non può aprirsi all'accesso."));
  // contenuto runs before scrivi, so a path it rejects throws with the existing entry untouched.
  fondamenta::FileAtomico::scrivi(voce, contenuto(programma),
                                  {.permessi = 0644, .creaCartella = true, .permessiCartella = 0755});
}

void rimuovi(const std::filesystem::path& voce) {
  std::error_code e;
  // An entry that is already absent is no error, so removing twice succeeds.
  std::filesystem::remove(voce, e);
  if (e) throw fondamenta::ErroreFile(fondamenta::ErroreFile::Operazione::scrittura, voce, e.value());
}

}  // namespace piattaforma::Avvio
