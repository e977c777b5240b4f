#pragma once
// The real application binary on the desktop harness, for the end-to-end test and
// the benchmark: folders of its own, its log, a text field to dictate into, the
// dictation key through xdotool, speech through the harness's pipe source, the
// history read back through SQLite.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Tastiera/EventiNostri.hpp"
#include "sostituti/Piattaforma/Figlio.hpp"

namespace prova_app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Orologio = std::chrono::steady_clock;

inline const std::string kCampo = std::string(VELANTO_SORGENTI) + "/tests/Velanto/Dettatura/campo.py";
inline const std::string kTocca = std::string(VELANTO_SORGENTI) + "/tests/Velanto/Dettatura/tocca.py";
inline const std::string kAppunti = std::string(VELANTO_SORGENTI) + "/tests/Nucleo/IncollaDesktop/appunti.py";

using prova::Figlio;

// Polls `condizione` every 20 ms until it holds or `limite` passes.
inline bool finoA(const std::function<bool()>& condizione, std::chrono::milliseconds limite,
                  std::chrono::milliseconds passo = 20ms) {
  auto scadenza = Orologio::now() + limite;
  while (!condizione()) {
    if (Orologio::now() > scadenza) return false;
    std::this_thread::sleep_for(passo);
  }
  return true;
}

inline std::size_t conta(const std::string& testo, const std::string& cosa) {
  std::size_t n = 0;
  for (auto p = testo.find(cosa); p != std::string::npos; p = testo.find(cosa, p + cosa.size())) ++n;
  return n;
}

// Lowercase words without punctuation.
inline std::vector<std::string> parole(const std::string& s) {
  std::vector<std::string> r;
  std::string w;
  for (char c : s + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
      w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!w.empty()) {
      r.push_back(w);
      w.clear();
    }
  }
  return r;
}

// How many words of the spoken sentence are in the recognised text.
inline std::size_t paroleRitrovate(const std::string& riconosciuto, const std::string& frase) {
  auto sentito = parole(riconosciuto);
  std::size_t n = 0;
  for (const auto& p : parole(frase))
    if (std::find(sentito.begin(), sentito.end(), p) != sentito.end()) ++n;
  return n;
}

using Riga = std::map<std::string, std::string>;

// Every row of the history, oldest first, read through SQLite in read-only mode.
inline std::vector<Riga> dettature(const fs::path& db) {
  std::vector<Riga> r;
  sqlite3* c = nullptr;
  if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(c);
    return r;
  }
  sqlite3_busy_timeout(c, 2000);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(c, "SELECT * FROM dettature ORDER BY id", -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      Riga riga;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        auto t = sqlite3_column_text(s, i);
        riga[sqlite3_column_name(s, i)] = t ? reinterpret_cast<const char*>(t) : "";
      }
      r.push_back(std::move(riga));
    }
  }
  sqlite3_finalize(s);
  sqlite3_close(c);
  return r;
}

inline std::string appunti(const std::string& tipo = "UTF8_STRING") {
  return prova_desktop::uscitaDi({"timeout", "5", "xclip", "-selection", "clipboard", "-o", "-t", tipo}).value_or("");
}

// The user's clipboard (text and HTML), owned by a fixture of our own whose
// output goes to `uscita`; the test fails when it does not take the clipboard.
inline const std::string kAppuntiUtente = "Testo dell'utente negli appunti";
inline const std::string kHtmlUtente = "<b>Testo</b> dell'utente";
inline void appuntiDellUtente(std::unique_ptr<Figlio>& proprietario, const fs::path& uscita) {
  proprietario = std::make_unique<Figlio>(
      std::vector<std::string>{"/usr/bin/python3", kAppunti, "proprietario", kAppuntiUtente, kHtmlUtente},
      uscita.string());
  ASSERT_TRUE(finoA([&] { return proprietario->uscita().find("pronto ") != std::string::npos; }, 10s))
      << "il proprietario degli appunti non è partito";
  ASSERT_EQ(appunti(), kAppuntiUtente);
}

// The meetings' folders under the archive `riunioni` that hold a record.
inline std::vector<fs::path> cartelleRiunioni(const fs::path& riunioni) {
  std::vector<fs::path> v;
  std::error_code e;
  for (const auto& d : fs::directory_iterator(riunioni, e))
    if (d.is_directory() && fs::exists(d.path() / "nota.json")) v.push_back(d.path());
  return v;
}
// A meeting's record as stored (discarded when half written).
inline nlohmann::json notaRiunione(const fs::path& cartella) {
  return nlohmann::json::parse(prova_desktop::leggi((cartella / "nota.json").string()), nullptr, false);
}

// Resident memory of a process in MB, from /proc.
inline double rssMB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(f, l);)
    if (l.starts_with("VmRSS:")) return std::stod(l.substr(6)) / 1024.0;
  return 0;
}

inline bool sorgentePresente() {
  auto m = prova_desktop::uscitaDi({"pactl", "list", "short", "sources"});
  return m && m->find("fifomic\t") != std::string::npos;
}
// The harness's pipe source as the harness loads it, the default again.
inline void ripristinaSorgente() {
  if (!sorgentePresente())
    prova_desktop::esegui({"pactl", "load-module", "module-pipe-source", "source_name=fifomic",
                           "file=" + prova_desktop::fifo(), "format=s16le", "rate=16000", "channels=1"},
                          "/dev/null");
  prova_desktop::esegui({"pactl", "set-default-source", "fifomic"});
}

// One run of the application with folders of its own under the harness's root.
class AppVera {
 public:
  // `programma`: the binary; `cache`: the npm packages and cut model of the set-up step.
  AppVera(std::string programma, std::string cache) : programma_(std::move(programma)), cache_(std::move(cache)) {
    std::string modello = prova_desktop::radice() + "/app-XXXXXX";
    if (mkdtemp(modello.data()) == nullptr) return;
    radice_ = modello;
    for (auto d : {"home", "config/Velanto", "data", "cache", "foto"}) fs::create_directories(radice_ / d);
    // The dictation language is left to the app's first start.
    std::ofstream(radice_ / "config/Velanto/impostazioni.json") << R"({"teniAudio":true})";
  }
  // Each run installs the speech service in its own folders (some 125 MB): they
  // go with it, or a suite's real-app tests fill a small disk before its end.
  ~AppVera() {
    ferma();
    campo_.reset();
    app_.reset();
    std::error_code e;
    if (!radice_.empty()) fs::remove_all(radice_, e);
  }

  const fs::path& radice() const { return radice_; }
  Figlio* processo() { return app_.get(); }
  // More of the environment the binary starts with ("NAME=value").
  std::vector<std::string> altroAmbiente;
  fs::path db() const { return radice_ / "data/Velanto/storico.sqlite"; }
  fs::path cartellaVoce() const { return radice_ / "data/Velanto/voce"; }
  fs::path riunioni() const { return radice_ / "data/Velanto/riunioni"; }

  // Starts the binary; true once it logs `finoA` within `limite`.
  bool avvia(const std::string& attesa, std::chrono::milliseconds limite) {
    app_ = std::make_unique<Figlio>(std::vector<std::string>{programma_}, (radice_ / "app.log").string(), ambiente());
    if (app_->pid() <= 0) return false;
    return attendiNelRegistro(attesa, 0, limite);
  }
  // The binary launched once more in the same folders (it hands over to the
  // running one); its exit status within `limite`.
  std::optional<int> lanciaAncora(std::chrono::milliseconds limite = 30s) {
    Figlio secondo(std::vector<std::string>{programma_}, (radice_ / "secondo.log").string(), ambiente());
    return secondo.fine(limite);
  }
  // SIGTERM and its exit status within `limite`.
  std::optional<int> ferma(std::chrono::milliseconds limite = 30s) {
    if (!app_ || !app_->vivo()) return std::nullopt;
    app_->segnale(SIGTERM);
    return app_->fine(limite);
  }

  std::string registro() const { return prova_desktop::leggi((radice_ / "app.log").string()); }
  // The end of the log, for failure messages.
  std::string coda() const {
    std::vector<std::string> righe;
    std::istringstream in(registro());
    for (std::string l; std::getline(in, l);)
      righe.push_back(l);
    std::string s = "\n--- registro dell'app (fine) ---\n";
    for (auto i = righe.size() > 40 ? righe.size() - 40 : 0; i < righe.size(); ++i) s += righe[i] + "\n";
    return s;
  }
  std::size_t quante(const std::string& cosa) const { return conta(registro(), cosa); }
  // Waits until the log holds `cosa` more than `prima` times.
  bool attendiNelRegistro(const std::string& cosa, std::size_t prima, std::chrono::milliseconds limite) const {
    return finoA([&] { return quante(cosa) > prima; }, limite);
  }

  // A focused text field holding `testo`, the cursor after it.
  bool apriCampo(const std::string& testo) {
    primo_ = testo;
    campo_ = std::make_unique<Figlio>(
        std::vector<std::string>{"/usr/bin/python3", kCampo, testo, (radice_ / "foto").string()},
        (radice_ / "campo.out").string());
    return finoA([&] { return campo_->uscita().find("pronto ") != std::string::npos; }, 15s);
  }
  // What the field holds now (its last complete report).
  std::string testoCampo() const {
    auto u = campo_->uscita();
    auto p = u.rfind("\ntesto ");
    if (p == std::string::npos) return primo_;
    auto fine = u.find('\n', p + 1);
    if (fine == std::string::npos) return primo_;
    return nlohmann::json::parse(u.substr(p + 7, fine - p - 7)).get<std::string>();
  }
  // Waits for the field to hold more than `prima` (a dictation ends with a space),
  // looking every `passo` (a timing taken from outside is late by up to one step).
  std::string attendiCampoOltre(const std::string& prima, std::chrono::milliseconds limite = 15s,
                                std::chrono::milliseconds passo = 20ms) {
    return attendiTestoOltre([this] { return testoCampo(); }, prima, limite, passo);
  }
  // The same for another target, whose text `leggi` gives.
  std::string attendiTestoOltre(const std::function<std::string()>& leggi, const std::string& prima,
                                std::chrono::milliseconds limite, std::chrono::milliseconds passo = 20ms) {
    std::string ora;
    if (finoA(
            [&] {
              ora = leggi();
              return ora.size() > prima.size() && ora.ends_with(" ");
            },
            limite, passo))
      pastoAdesso();
    return ora;
  }
  // A paste of the app's has just been seen to end: the next key waits out its tail.
  void pastoAdesso() const {
    quietoDopo_ =
        Orologio::now() + 2 * std::chrono::duration_cast<std::chrono::milliseconds>(piattaforma::EventiNostri::kCoda);
  }
  // The whole screen, grabbed by the field's program, copied to `destinazione`.
  bool foto(const fs::path& destinazione) {
    auto prima = conta(campo_->uscita(), "\nfoto ");
    campo_->segnale(SIGUSR1);
    if (!finoA([&] { return conta(campo_->uscita(), "\nfoto ") > prima; }, 5s)) return false;
    auto u = campo_->uscita();
    auto p = u.rfind("\nfoto ") + 6;
    std::error_code e;
    fs::copy_file(u.substr(p, u.find('\n', p) - p), destinazione, fs::copy_options::overwrite_existing, e);
    return !e;
  }

  // xdotool sends through XTEST as the app's own paste does, and the app takes an
  // XTEST key that comes within a short tail of its paste for its own: the keys
  // wait for that tail to pass (a real keyboard has no such wait).
  bool tasto(const std::vector<std::string>& azioni) const {
    std::this_thread::sleep_until(quietoDopo_);
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), azioni.begin(), azioni.end());
    return prova_desktop::esegui(argv) == 0;
  }
  // Plays a clip into the pipe source at real-time pace; `durante` runs while it plays.
  static bool parla(const std::string& clip, const std::function<void()>& durante = {}) {
    auto pv = prova_desktop::alimenta(clip, prova_desktop::fifo(), 32000);
    if (durante) durante();
    return prova_desktop::attendi(pv) == 0;
  }
  // Holds the dictation key until the pill listens, plays the clip, releases.
  bool tieniEParla(const std::string& clip, const std::function<void()>& durante = {}) {
    auto ascolti = quante("pillola: ascolto");
    if (!tasto({"keydown", "Control_R"})) return false;
    bool ok = attendiNelRegistro("pillola: ascolto", ascolti, 5s) && parla(clip, durante);
    return tasto({"keyup", "Control_R"}) && ok;
  }

  // Waits until the pill's last state is hidden (a notice after a dictation takes a while).
  bool attendiPillolaNascosta(std::chrono::milliseconds limite = 15s) const {
    return finoA(
        [&] {
          auto r = registro();
          auto p = r.rfind("pillola: ");
          return p != std::string::npos && r.compare(p, 17, "pillola: nascosta") == 0;
        },
        limite);
  }

  // Presses the app's control named `nome` (a trailing "*" matches a prefix) as a
  // user would, once it shows within `limite`: its action, else a click at its
  // centre. `ultimo`: the last control of that name (the newest window's).
  bool tocca(const std::string& nome, std::chrono::milliseconds limite = 10s, bool ultimo = false) const {
    return toccaCome(nome, ultimo ? "ultimo" : "", limite);
  }
  // Scrolls down the page that holds the control named `nome`, with the mouse wheel over it.
  bool scorri(const std::string& nome, std::chrono::milliseconds limite = 10s) const {
    return toccaCome(nome, "scorri", limite);
  }
  bool toccaCome(const std::string& nome, const std::string& modo, std::chrono::milliseconds limite) const {
    std::vector<std::string> argv{"/usr/bin/python3", kTocca, std::to_string(app_->pid()), nome};
    if (!modo.empty()) argv.push_back(modo);
    return finoA([&] { return prova_desktop::esegui(argv) == 0; }, limite);
  }
  // Every control the app shows, for failure messages.
  std::string controlli() const {
    return "\n--- controlli ---\n" +
           prova_desktop::uscitaDi({"/usr/bin/python3", kTocca, std::to_string(app_->pid())}).value_or("");
  }

  // The history's rows once it holds `n`. A row is filed once its paste is over,
  // whose keys the app takes for its own a while after: a key of the test's
  // right after would be one of them.
  std::vector<Riga> attendiVoci(std::size_t n) const {
    std::vector<Riga> r;
    if (finoA(
            [&] {
              r = dettature(db());
              return r.size() >= n;
            },
            10s))
      pastoAdesso();
    return r;
  }

 private:
  std::vector<std::string> ambiente() const {
    auto a = std::vector<std::string>{
            "HOME=" + (radice_ / "home").string(), "XDG_CONFIG_HOME=" + (radice_ / "config").string(),
            "XDG_DATA_HOME=" + (radice_ / "data").string(), "XDG_CACHE_HOME=" + (radice_ / "cache").string(),
            "VELANTO_NPM=" + cache_ + "/npm", "VELANTO_VOCE_CACHE=" + cache_ + "/voce", "VELANTO_REGISTRO=debug",
            "VELANTO_REGISTRO_STDERR=1",
            // The speech package's model hub on a closed local port: the app's
            // one look for speaker models at launch asks nobody outside.
            "REGISTRY_URL=http://127.0.0.1:9",
            // The GL and Qt plugins the app unloads at exit leave allocations
            // LeakSanitizer can only attribute to "unknown module": leaks are not
            // this run's subject; every other sanitizer check stays on.
            "ASAN_OPTIONS=detect_leaks=0", "-QT_QPA_PLATFORM",
            // Its windows on the accessibility bus, where `tocca` finds their controls.
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
    a.insert(a.end(), altroAmbiente.begin(), altroAmbiente.end());
    return a;
  }

  std::string programma_, cache_, primo_;
  fs::path radice_;
  std::unique_ptr<Figlio> app_, campo_;
  mutable Orologio::time_point quietoDopo_{};
};

}  // namespace prova_app
