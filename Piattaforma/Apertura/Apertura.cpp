/*
 * Checks the form of an address, then has the desktop open it through a detached xdg-open, or asks
 * the file manager over D-Bus to show a file. The web variant adds its own test of scheme and host
 * and then joins the general path, so its addresses pass both checks. An installed substitute
 * takes the place of the child process; threads share it, guarded by `m`. With xdg-open, a failure
 * to start gives false at once, while a later one arrives through the callback.
 */
#include "Piattaforma/Apertura/Apertura.hpp"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <functional>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"

namespace piattaforma::Apertura {

namespace {

std::mutex m;
// Built on first use; both functions that touch it hold `m` while they do.
std::function<bool(const std::string&)>& apritore() {
  static std::function<bool(const std::string&)> a;
  return a;
}

// Folders are tried in order and the first executable match wins. Empty entries are skipped:
// "/a::/b" tries /a, then /b, not the current directory. No match gives an empty string.
std::string cercaNelPercorso(const char* nome) {
  const char* p = std::getenv("PATH");
  std::string_view percorso = p && *p ? p : "/usr/local/bin:/usr/bin:/bin";
  while (!percorso.empty()) {
    auto fine = percorso.find(':');
    auto cartella = percorso.substr(0, fine);
    if (!cartella.empty()) {
      auto f = std::filesystem::path(cartella) / nome;
      if (::access(f.c_str(), X_OK) == 0) return f.string();
    }
    if (fine == std::string_view::npos) break;
    percorso.remove_prefix(fine + 1);
  }
  return {};
}

// Through the child-process code: no signal of ours blocked or ignored, none of
// our descriptors, a session of its own; the watcher reaps it whenever it ends.
// A failure within `attesaEsito` means nothing could open the address; past it,
// xdg-open was waiting for a browser that has since gone, which is no news.
bool avviaStaccato(const std::string& programma, const std::string& indirizzo, std::function<void(int)> nonAperto) {
  LancioProcesso lancio;
  lancio.eseguibile = programma;
  lancio.argomenti = {indirizzo};
  lancio.ambiente = ProcessoFiglio::ambienteAttuale();
  lancio.staccato = true;
  if (nonAperto) {
    const auto inizio = fondamenta::orologio().adesso();
    // Runs after this function has returned, so it holds its own copies of the start time and the
    // callback. A failure after 2 seconds is reported, one after 12 is not.
    lancio.alTermine = [inizio, nonAperto = std::move(nonAperto)](int, int codice) {
      if (codice != 0 && fondamenta::orologio().adesso() - inizio < attesaEsito) nonAperto(codice);
    };
  }
  try {
    ProcessoFiglio::lancia(std::move(lancio));
    return true;
  } catch (const ErroreProcesso&) {
    return false;
  }
}

}  // namespace

bool indirizzoAccettabile(std::string_view s) {
  if (s.empty() || s.size() > 8192 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  auto due = s.find(':');
  // Something must follow the colon: in "mailto:" it stands at 6, and 7 is already the size.
  if (due == std::string_view::npos || due + 1 >= s.size()) return false;
  for (std::size_t i = 0; i < due; ++i) {
    unsigned char c = s[i];
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

bool apri(const std::string& indirizzo, std::function<void(int)> nonAperto) {
  if (!indirizzoAccettabile(indirizzo)) return false;
  std::function<bool(const std::string&)> sostituto;
  {
    // Copied under the lock and called outside it, so a substitute may itself call
    // installaApritore without a deadlock. `nonAperto` plays no part on that path.
    std::lock_guard l(m);
    sostituto = apritore();
  }
  if (sostituto) return sostituto(indirizzo);
  auto programma = cercaNelPercorso("xdg-open");
  if (programma.empty()) return false;
  return avviaStaccato(programma, indirizzo, std::move(nonAperto));
}

bool apriWeb(const std::string& indirizzo, std::function<void(int)> nonAperto) {
  const auto due = indirizzo.find(':');
  if (due == std::string::npos) return false;
  std::string schema = indirizzo.substr(0, due);
  // Lowers a copy for the comparison; the address goes on as it was written.
  for (auto& c : schema) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (schema != "http" && schema != "https") return false;
  // "//" and a host: "http:relativo" or "https:///x" are not pages.
  if (indirizzo.compare(due + 1, 2, "//") != 0 || due + 3 >= indirizzo.size() || indirizzo[due + 3] == '/')
    return false;
  return apri(indirizzo, std::move(nonAperto));
}

bool mostraNelGestoreFile(const std::string& indirizzo) {
  if (!indirizzoAccettabile(indirizzo)) return false;
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return false;
  sd_bus_set_method_call_timeout(
      bus, static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(attesaGestoreFile).count()));
  sd_bus_error errore = SD_BUS_ERROR_NULL;
  sd_bus_message* risposta = nullptr;
  // No startup id: the app has none to hand on.
  const int r = sd_bus_call_method(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                   "org.freedesktop.FileManager1", "ShowItems", &errore, &risposta, "ass", 1,
                                   indirizzo.c_str(), "");
  // Reached on success and failure alike, so nothing leaks; after a failed call the reply is still
  // null, which unref accepts.
  sd_bus_error_free(&errore);
  sd_bus_message_unref(risposta);
  sd_bus_flush_close_unref(bus);
  return r >= 0;
}

void installaApritore(std::function<bool(const std::string&)> a) {
  std::lock_guard l(m);
  apritore() = std::move(a);
}

}  // namespace piattaforma::Apertura
