#pragma once
// The desktop entries of the installed programs ("Desktop Entry" files under the
// XDG data folders): the program behind a window, found by its window class as
// desktops match windows to entries, and the name the desktop shows for it.
// Usable from any thread.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace piattaforma {

struct VoceDesktop {
  std::string id;    // the desktop file id, without ".desktop"
  std::string nome;  // its "Name"
  bool operator==(const VoceDesktop&) const = default;
};

class VociDesktop {
 public:
  // The "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS (their
  // defaults when unset), read again when one of them changes.
  static VociDesktop& diSistema();
  // Fixed folders, the first one winning for an id found in several.
  explicit VociDesktop(std::vector<std::filesystem::path> cartelle);

  // The entry of the program whose window has this WM_CLASS class and instance:
  // the one naming it as its "StartupWMClass", else the one whose id is it, else
  // the one whose id ends with it after a dot (org.xfce.mousepad for mousepad),
  // else the one whose "Exec" starts it; at each step an entry shown in menus
  // before one that is not, then in the folders' order.
  std::optional<VoceDesktop> perFinestra(std::string_view classe, std::string_view istanza = {});
  // The entry with this id (with or without ".desktop").
  std::optional<VoceDesktop> perId(std::string_view id);

 private:
  struct DelSistema {};
  explicit VociDesktop(DelSistema) : diSistema_(true) {}
  struct Voce {
    VoceDesktop voce;
    std::string classeAvvio;  // StartupWMClass, lower case
    std::string eseguibile;   // the program Exec starts, its file name in lower case
    bool nascosta = false;    // NoDisplay
  };
  struct Cartella {
    std::filesystem::path percorso;
    std::optional<std::filesystem::file_time_type> modifica;
    bool operator==(const Cartella&) const = default;
  };
  static std::vector<std::filesystem::path> cartelleDiSistema();
  static std::vector<Cartella> statoDi(const std::vector<std::filesystem::path>& cartelle);
  // Under the lock: the index made again when the folders are not as last read.
  void aggiorna();

  bool diSistema_ = false;
  std::vector<std::filesystem::path> cartelle_;
  std::mutex m_;
  std::optional<std::vector<Cartella>> lette_;
  std::vector<Voce> voci_;  // in the folders' order
};

}  // namespace piattaforma
