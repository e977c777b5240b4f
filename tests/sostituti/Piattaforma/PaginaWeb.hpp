#pragma once
// A page of Qt WebEngine with a focused text area (paginaweb.qml over
// paginaweb.html, in Qt's qml runner), its accessibility on the bus, run as a
// child of a desktop test; what its console says, line by line. Header-only.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Harness.hpp"
#include "sostituti/Piattaforma/Figlio.hpp"

namespace prova {

class PaginaWeb {
 public:
  // `uscita`: the file its console goes to.
  explicit PaginaWeb(const std::filesystem::path& uscita) {
    std::vector<std::string> cambi{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_MESSAGE_PATTERN=%{message}",
                                   "-QT_QPA_PLATFORM"};
    // Chromium's sandbox refuses to start as root; a user's runs with it.
    if (::geteuid() == 0) cambi.push_back("QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox");
    runner_ = std::make_unique<Figlio>(
        std::vector<std::string>{"/usr/lib/qt6/bin/qml",
                                 std::string(VELANTO_SORGENTI) + "/tests/sostituti/Piattaforma/paginaweb.qml"},
        uscita.string(), cambi);
  }
  static constexpr const char* kTitolo = "Pagina di dettatura";

  pid_t pid() const { return runner_->pid(); }
  // The area has the focus. Qt WebEngine starts slowly on a loaded machine: the
  // bound leaves it room.
  bool pronta() const {
    return prova_harness::finoA([&] { return ("\n" + runner_->uscita()).find("\npronto\n") != std::string::npos; },
                                std::chrono::seconds(90));
  }
  // The area's text at its last change.
  std::string testo() const { return ultima("testo ").value_or(""); }
  // What the area held when the page took the last F8; none before the first.
  std::optional<std::string> segno() const { return ultima("segno "); }
  std::string console() const { return "\n--- console della pagina ---\n" + runner_->uscita(); }

 private:
  std::optional<std::string> ultima(const std::string& voce) const {
    const auto u = "\n" + runner_->uscita();
    const auto p = u.rfind("\n" + voce);
    if (p == std::string::npos) return std::nullopt;
    const auto inizio = p + 1 + voce.size(), fine = u.find('\n', inizio);
    if (fine == std::string::npos) return std::nullopt;
    auto j = nlohmann::json::parse(u.substr(inizio, fine - inizio), nullptr, false);
    if (!j.is_string()) return std::nullopt;
    return j.get<std::string>();
  }
  std::unique_ptr<Figlio> runner_;
};

}  // namespace prova
