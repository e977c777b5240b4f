/*
 * Decides which applications need their accessibility tree woken and switches the session's
 * accessibility on for them. sveglia classifies the application, claims a time slot under the lock
 * and queues svegliaOra, which does the slow accessibility calls. spegniTutti undoes the switch
 * using the earlier value noted in the shared state. That state sits behind one lock, which is
 * released before any accessibility call or disk inspection.
 */
#include "Nucleo/Contesto/AlberoAX.hpp"

#include <utility>

#include <array>
#include <system_error>
#include <vector>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"

namespace nucleo {

namespace fs = std::filesystem;

namespace {

fondamenta::Registro& registroAlbero() {
  static fondamenta::Registro r("albero");
  return r;
}

constexpr std::array<std::string_view, 7> kPrefissiChromium = {
    "com.google.Chrome",   "org.chromium.Chromium",   "com.microsoft.edgemac",     "com.brave.Browser",
    "com.vivaldi.Vivaldi", "com.operasoftware.Opera", "company.thebrowser.Browser"};

// The error_code overload does not throw: a path that cannot be examined counts as absent.
bool esiste(const fs::path& p) {
  std::error_code e;
  return fs::exists(p, e);
}

// On Linux an Electron application ships its code as resources/app.asar (or the
// runtime's own electron.asar) beside the executable; a Chromium browser or an
// application embedding Chromium ships Chromium's resource packs or libcef.
FamigliaApp ispeziona(const fs::path& cartella) {
  // Electron is tested first because its applications also ship Chromium's resource packs and
  // would otherwise be classed as chromium.
  if (esiste(cartella / "resources" / "app.asar") || esiste(cartella / "resources" / "electron.asar"))
    return FamigliaApp::electron;
  if (esiste(cartella / "libcef.so") || esiste(cartella / "chrome_100_percent.pak")) return FamigliaApp::chromium;
  return FamigliaApp::altra;
}

}  // namespace

std::string_view nome(FamigliaApp f) {
  switch (f) {
    case FamigliaApp::electron: return "electron";
    case FamigliaApp::chromium: return "chromium";
    case FamigliaApp::altra: return "altra";
  }
  return "altra";
}

std::optional<FamigliaApp> famigliaDa(std::string_view s) {
  for (auto f : {FamigliaApp::electron, FamigliaApp::chromium, FamigliaApp::altra})
    if (nome(f) == s) return f;
  return std::nullopt;
}

AlberoAX::AlberoAX(std::shared_ptr<piattaforma::Accessibilita> ax, std::int32_t pidProprio)
    : ax_(std::move(ax)), pidProprio_(pidProprio), coda_(std::make_shared<fondamenta::Seriale>("velanto.albero")) {}

bool AlberoAX::attivo() const {
  return stato_.con([](const Stato& s) { return s.attivo; });
}

void AlberoAX::impostaAttivo(bool a) {
  // The exchange returns the old value in the same locked step, so only a real change from on to
  // off queues the restoring; switching off twice queues it once.
  const bool eraAttivo = stato_.con([a](Stato& s) { return std::exchange(s.attivo, a); });
  // Switched off: what the wake-ups turned on is put back, not left for the next start.
  if (eraAttivo && !a) coda_->accoda([this] { spegniTutti(); });
}

FamigliaApp AlberoAX::famiglia(const std::optional<fs::path>& percorso, const std::optional<std::string>& bundleID) {
  // A known identity prefix settles the family without touching the disk or the cache.
  if (bundleID)
    for (auto p : kPrefissiChromium)
      if (bundleID->starts_with(p)) return FamigliaApp::chromium;
  if (!percorso) return FamigliaApp::altra;
  // Gives one cache key to different spellings of a folder: "/opt/x/" and "/opt/x/." both become
  // "/opt/x".
  auto normale = percorso->lexically_normal();
  if (!normale.has_filename() && normale.has_parent_path()) normale = normale.parent_path();
  const std::string chiave = normale.string();
  if (auto f = stato_.con([&](Stato& s) -> std::optional<FamigliaApp> {
        auto i = s.famiglie.find(chiave);
        if (i == s.famiglie.end()) return std::nullopt;
        return i->second;
      }))
    return *f;
  // Inspected outside the lock, so a slow disk does not block other callers. Two threads may both
  // inspect a new folder; the later one simply stores its result over the first.
  const auto f = ispeziona(*percorso);
  stato_.con([&](Stato& s) { s.famiglie[chiave] = f; });
  return f;
}

void AlberoAX::sveglia(const AppAttiva& app) {
  const auto f = famiglia(app.percorso, app.bundleID);
  if (app.pid < 1 || app.pid == pidProprio_ || f == FamigliaApp::altra) return;
  const auto adesso = fondamenta::orologio().adesso();
  std::optional<std::string> attributo;
  if (f == FamigliaApp::electron) attributo = std::string(attributoElectron);
  // Test and claim happen under one lock, so two simultaneous calls for the same process queue one
  // wake-up. With the 30 second interval, a wake-up at 0 s refuses a call at 20 s and allows one
  // at 30 s; a refused call does not move the recorded time.
  const bool chiedi = stato_.con([&](Stato& s) {
    if (!s.attivo) return false;
    if (auto i = s.svegliati.find(app.pid); i != s.svegliati.end() && adesso - i->second.quando < intervallo)
      return false;
    s.svegliati[app.pid] = Svegliato{adesso, attributo};
    return true;
  });
  if (!chiedi) return;
  std::string etichetta = app.bundleID ? *app.bundleID : "pid " + std::to_string(app.pid);
  coda_->accoda(
      [this, pid = app.pid, attributo, etichetta = std::move(etichetta)] { svegliaOra(pid, attributo, etichetta); });
}

void AlberoAX::svegliaOra(std::int32_t pid, std::optional<std::string> attributo, std::string etichetta) {
  ax_->impostaAttesa(std::chrono::milliseconds(200));
  // The switch is the session's: it is turned on once and its earlier value kept.
  const bool daAccendere = stato_.con([](Stato& s) { return !s.alberiPrima.has_value(); });
  bool acceso = true;
  if (daAccendere) {
    const auto prima = ax_->alberiAccesi();
    // A switch already on is left alone. An unknown state is treated as off: it is turned on here
    // and noted as false, so spegniTutti will turn it off.
    acceso = prima == true || ax_->accendiAlberi(true);
    if (acceso)
      stato_.con([&](Stato& s) {
        if (!s.alberiPrima) s.alberiPrima = prima.value_or(false);
      });
  }
  if (attributo) {
    // Dropping the entry gives back the claimed slot, so the next sveglia can retry at once
    // instead of waiting out the interval.
    if (!acceso) stato_.con([pid](Stato& s) { s.svegliati.erase(pid); });
    registroAlbero().notice("albero AX per {} ({}): {}", etichetta, *attributo, acceso ? "acceso" : "errore -1");
    return;
  }
  // A Chromium application is asked for its focused element, which builds its tree.
  const bool fuoco = ax_->elementoAFuocoDi(pid) != nullptr;
  registroAlbero().notice("albero AX di {} svegliato: {}", etichetta,
                    fuoco ? "c'è un elemento a fuoco" : "niente a fuoco (-1)");
}

void AlberoAX::spegniTutti() {
  std::vector<std::pair<std::int32_t, std::string>> elenco;
  std::optional<bool> prima;
  // Everything is taken and cleared in one locked step, so a second call finds nothing left to
  // restore.
  stato_.con([&](Stato& s) {
    for (auto& [pid, v] : s.svegliati)
      if (v.attributo) elenco.emplace_back(pid, *v.attributo);
    s.svegliati.clear();
    prima = std::exchange(s.alberiPrima, std::nullopt);
  });
  // Only a noted false is undone. True means the switch was on before us, and none means no
  // wake-up succeeded; both leave the session as it is.
  if (prima == false) {
    ax_->impostaAttesa(std::chrono::milliseconds(200));
    ax_->accendiAlberi(false);
  }
  // There is no per-application switch to turn off: restoring the session's is all.
  if (elenco.empty()) return;
  registroAlbero().notice("albero AX spento per {} app", static_cast<long>(elenco.size()));
}

}  // namespace nucleo
