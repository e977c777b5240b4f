/*
 * Builds the FonteApp callbacks for X11. The frontmost lookup maps the window's class and instance
 * through the identity table and adds the process folder from /proc. The lookup by pid tries that
 * window first and falls back to the command name in /proc. The lambdas share ownership of
 * `finestre`; when it is null, the window lookups give nothing and the /proc fallback still
 * answers.
 */
#include "Nucleo/Contesto/AppAttiva.hpp"

#include <system_error>

#include "Fondamenta/FileFlussi.hpp"
#include "Piattaforma/Applicazioni/Applicazioni.hpp"
#include "Piattaforma/Finestre/Finestre.hpp"

namespace nucleo {

namespace fs = std::filesystem;

namespace {

// The link names the executable itself: /usr/bin/foo gives /usr/bin. An unreadable link, as for
// another user's process, leaves the folder absent.
std::optional<fs::path> cartellaDi(std::int32_t pid) {
  std::error_code e;
  auto exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", e);
  if (e || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

// Linux keeps at most 15 bytes in comm, so a longer program name reaches the identity table cut
// short.
std::optional<std::string> comandoDi(std::int32_t pid) {
  fondamenta::FileInLettura f("/proc/" + std::to_string(pid) + "/comm");
  std::string nome;
  if (!f || !std::getline(f, nome) || nome.empty()) return std::nullopt;
  return nome;
}

}  // namespace

FonteApp fonteAppX11(std::shared_ptr<piattaforma::Finestre> finestre) {
  auto primoPiano = [finestre]() -> std::optional<AppAttiva> {
    auto f = finestre ? finestre->attiva() : std::nullopt;
    if (!f) return std::nullopt;
    AppAttiva a;
    a.bundleID = piattaforma::Applicazioni::identita(f->classe, f->istanza).bundleID;
    a.programma = piattaforma::Applicazioni::programma(f->classe, f->istanza);
    const auto& nome = f->classe.empty() ? f->istanza : f->classe;
    if (!nome.empty()) a.nome = nome;
    a.finestra = f->nominata;
    if (f->pid && *f->pid > 0) {
      a.pid = *f->pid;
      a.percorso = cartellaDi(a.pid);
    }
    return a;
  };
  auto perPid = [primoPiano](std::int32_t pid) -> std::optional<AppAttiva> {
    if (pid < 1) return std::nullopt;
    // The window knows more than /proc does: its class and its own name.
    if (auto a = primoPiano(); a && a->pid == pid) return a;
    auto comando = comandoDi(pid);
    if (!comando) return std::nullopt;  // no such process
    AppAttiva a;
    a.bundleID = piattaforma::Applicazioni::identita(*comando).bundleID;
    a.programma = piattaforma::Applicazioni::programma(*comando);
    a.nome = comando;
    a.pid = pid;
    a.percorso = cartellaDi(pid);
    return a;
  };
  auto finestraDavanti = [finestre]() -> std::optional<std::uint32_t> {
    return finestre ? finestre->nominataAttiva() : std::nullopt;
  };
  // `perPid` captured its own copy of `primoPiano`, so moving the original does not empty it.
  return FonteApp{std::move(primoPiano), std::move(perPid), piattaforma::Applicazioni::conQtWebEngine,
                  std::move(finestraDavanti)};
}

}  // namespace nucleo
