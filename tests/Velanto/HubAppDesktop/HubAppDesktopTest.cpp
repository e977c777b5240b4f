// The real application on the harness's desktop (no tray area there): the main
// window maps at launch, a second launch brings the same one back instead of
// starting again, and Ctrl+Alt+N maps the quick-notes window, whose typed text
// reaches scratchpad.json after the autosave. With the main window open, the
// quick notes and the settings draw themselves as they map, and what is typed
// shows, on every scene graph Qt Quick may draw with here.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Harness.hpp"
#include "Velanto/BinarioProva.hpp"
#include "Velanto/ComandoProva.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

using prova_comando::esegui;
using prova_comando::finestre;

bool attendi(const std::function<bool()>& fatto, std::chrono::seconds limite) {
  const auto fine = std::chrono::steady_clock::now() + limite;
  while (!fatto()) {
    if (std::chrono::steady_clock::now() > fine) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string geometria(const std::string& id) { return esegui({"xdotool", "getwindowgeometry", id}).value_or(""); }

// The window with the keyboard.
std::string fuoco() {
  auto f = esegui({"xdotool", "getwindowfocus"});
  return f ? f->substr(0, f->find_last_not_of('\n') + 1) : std::string();
}

std::optional<std::string> hub() {
  for (const auto& id : finestre("Velanto"))
    if (geometria(id).find("980x680") != std::string::npos) return id;
  return std::nullopt;
}

struct Processo {
  pid_t pid = -1;
  ~Processo() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      int st;
      for (int i = 0; i < 200 && waitpid(pid, &st, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
      if (waitpid(pid, &st, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
      }
    }
  }
};

// The binary in folders of its own under `radice`, its output in `uscita`;
// `altro`: its environment's changes, "NAME=value" in place of the run's own,
// "-NAME" without it.
pid_t lancia(const std::string& radice, const std::string& uscita, const std::vector<std::string>& altro = {}) {
  std::vector<std::string> tolte{"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "ASAN_OPTIONS="};
  std::vector<std::string> amb;
  for (const auto& a : altro) {
    tolte.push_back(a.starts_with('-') ? a.substr(1) + "=" : a.substr(0, a.find('=') + 1));
    if (!a.starts_with('-')) amb.push_back(a);
  }
  for (char** e = environ; *e; ++e)
    if (std::none_of(tolte.begin(), tolte.end(),
                     [v = std::string_view(*e)](const auto& t) { return v.starts_with(t); }))
      amb.emplace_back(*e);
  amb.push_back("XDG_DATA_HOME=" + radice + "/data");
  amb.push_back("XDG_CONFIG_HOME=" + radice + "/config");
  amb.push_back("XDG_CACHE_HOME=" + radice + "/cache");
  amb.emplace_back("VELANTO_REGISTRO_STDERR=1");
  amb.emplace_back("ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=0");
  std::vector<char*> envp;
  for (auto& s : amb) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string programma = prova_binario::eseguibile().string();
  char* argv[] = {programma.data(), nullptr};
  posix_spawn_file_actions_t az;
  posix_spawn_file_actions_init(&az);
  posix_spawn_file_actions_addopen(&az, 1, uscita.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&az, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &az, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&az);
  return pid;
}

int fine(pid_t pid, std::chrono::seconds limite) {
  int st = 0;
  if (!attendi([&] { return waitpid(pid, &st, WNOHANG) == pid; }, limite)) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::string leggi(const std::filesystem::path& f) {
  std::ifstream in(f);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HubAppDesktop, SecondLaunchRaisesTheHubAndCtrlAltNWritesAQuickNote) {
  VELANTO_SOLO_NEL_HARNESS();
  const std::string radice = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/hub-app";
  std::filesystem::remove_all(radice);
  std::filesystem::create_directories(radice);
  Processo primo{lancia(radice, radice + "/primo.log")};
  ASSERT_GT(primo.pid, 0);
  ASSERT_TRUE(attendi([] { return hub().has_value(); }, 60s)) << leggi(radice + "/primo.log");
  const auto id = *hub();

  // The chords are held once the start-up is done.
  ASSERT_TRUE(attendi([&] { return leggi(radice + "/primo.log").find("app: pronta") != std::string::npos; }, 60s))
      << leggi(radice + "/primo.log");
  // Ctrl+Alt+N from anywhere: the quick-notes window, on a new note, with the focus.
  ASSERT_TRUE(esegui({"xdotool", "key", "--clearmodifiers", "ctrl+alt+n"}));
  ASSERT_TRUE(attendi([] { return !finestre("Scratchpad").empty(); }, 10s)) << leggi(radice + "/primo.log");
  const auto nota = finestre("Scratchpad").front();
  EXPECT_NE(geometria(nota).find("820x560"), std::string::npos) << geometria(nota);
  ASSERT_TRUE(attendi([&] { return fuoco() == nota; }, 10s)) << fuoco();
  // Typed at once, with no click: the editor has the keyboard.
  ASSERT_TRUE(esegui({"xdotool", "type", "--delay", "20", "Comprare il pane"}));
  const auto file = std::filesystem::path(radice) / "data" / "Velanto" / "scratchpad.json";
  ASSERT_TRUE(attendi(
      [&] {
        try {
          auto j = nlohmann::json::parse(leggi(file));
          return j.size() == 1 && j[0]["testo"] == "Comprare il pane";
        } catch (...) {
          return false;
        }
      },
      10s))
      << leggi(file) << leggi(radice + "/primo.log");

  // Launched again: the running one brings its hub forward, nothing new maps.
  auto ordinate = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto prima = ordinate(finestre("Velanto"));
  const pid_t secondo = lancia(radice, radice + "/secondo.log");
  ASSERT_GT(secondo, 0);
  EXPECT_EQ(fine(secondo, 30s), 0) << leggi(radice + "/secondo.log");
  ASSERT_TRUE(attendi([&] { return fuoco() == id; }, 10s)) << fuoco() << leggi(radice + "/primo.log");
  EXPECT_EQ(*hub(), id);
  // The pill shares the title and hides once its start-up notice is over: no
  // window may be new, one may have gone.
  for (const auto& f : finestre("Velanto"))
    EXPECT_TRUE(std::binary_search(prima.begin(), prima.end(), f)) << f << " is new";

  // Ctrl+Alt+N again: the same quick-notes window comes forward.
  ASSERT_TRUE(esegui({"xdotool", "key", "--clearmodifiers", "ctrl+alt+n"}));
  ASSERT_TRUE(attendi([&] { return fuoco() == nota; }, 10s)) << fuoco();
  EXPECT_EQ(finestre("Scratchpad"), std::vector<std::string>{nota});
}

// What the screen shows, read from the X server on a connection of the test's
// own, and a backdrop of one colour over everything mapped so far: where a
// window of the application lies, the backdrop shows through until the window
// has drawn itself (X leaves a window without a background as it found it).
class Schermo {
 public:
  Schermo() : c_(xcb_connect(nullptr, nullptr)) {
    if (!xcb_connection_has_error(c_)) schermo_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  }
  ~Schermo() { xcb_disconnect(c_); }
  Schermo(const Schermo&) = delete;
  Schermo& operator=(const Schermo&) = delete;
  bool pronto() const { return schermo_ != nullptr; }

  // A colour no view of the application draws with.
  static constexpr std::uint32_t kFondale = 0xff00ff;

  // Maps the backdrop over the whole screen; true once the server shows it
  // (at the centre: the pill may show at the foot).
  bool copri() {
    fondale_ = xcb_generate_id(c_);
    const std::uint32_t valori[] = {kFondale};
    const int l = schermo_->width_in_pixels, a = schermo_->height_in_pixels;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, fondale_, schermo_->root, 0, 0, static_cast<uint16_t>(l),
                      static_cast<uint16_t>(a), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, schermo_->root_visual,
                      XCB_CW_BACK_PIXEL, valori);
    xcb_map_window(c_, fondale_);
    const auto centro = pixel(l / 4, a / 4, l / 2, a / 2);
    return !centro.empty() && std::all_of(centro.begin(), centro.end(), [](auto p) { return p == kFondale; });
  }

  // The pixels (0xRRGGBB) the screen shows where window `id` lies, row by row.
  std::vector<std::uint32_t> di(const std::string& id) {
    const auto w = static_cast<xcb_window_t>(std::stoul(id));
    auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    auto* t = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, schermo_->root, 0, 0), nullptr);
    std::vector<std::uint32_t> r;
    if (g && t) {
      const int x0 = std::max<int>(0, t->dst_x), y0 = std::max<int>(0, t->dst_y);
      const int x1 = std::min<int>(schermo_->width_in_pixels, t->dst_x + g->width);
      const int y1 = std::min<int>(schermo_->height_in_pixels, t->dst_y + g->height);
      if (x1 > x0 && y1 > y0) r = pixel(x0, y0, x1 - x0, y1 - y0);
    }
    std::free(g);
    std::free(t);
    return r;
  }

 private:
  std::vector<std::uint32_t> pixel(int x, int y, int larghezza, int altezza) {
    auto* im = xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, schermo_->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(larghezza), static_cast<uint16_t>(altezza), ~0u),
        nullptr);
    std::vector<std::uint32_t> r;
    // The harness's screen is 24 bits deep, 32 bits a pixel.
    if (im && im->depth == 24 && xcb_get_image_data_length(im) == larghezza * altezza * 4) {
      const auto* d = xcb_get_image_data(im);
      r.resize(static_cast<std::size_t>(larghezza) * altezza);
      for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = std::uint32_t(d[4 * i]) | std::uint32_t(d[4 * i + 1]) << 8 | std::uint32_t(d[4 * i + 2]) << 16;
    }
    std::free(im);
    return r;
  }

  xcb_connection_t* c_;
  const xcb_screen_t* schermo_ = nullptr;
  xcb_window_t fondale_ = XCB_NONE;
};

// How much of the window's place shows the backdrop, and how many colours its drawing has.
struct Disegno {
  std::size_t fondale = 0, colori = 0, pixel = 0;
  // Drawn by the window: none of the backdrop left, and more than a plain fill.
  bool dipinta() const { return pixel > 0 && fondale == 0 && colori >= 16; }
};
Disegno disegno(const std::vector<std::uint32_t>& v) {
  Disegno d{.pixel = v.size()};
  std::set<std::uint32_t> colori;
  for (auto p : v) {
    d.fondale += p == Schermo::kFondale;
    colori.insert(p);
  }
  d.colori = colori.size();
  return d;
}
std::string detto(const Disegno& d) {
  return std::to_string(d.fondale) + " of its " + std::to_string(d.pixel) + " pixels show what lay under it, " +
         std::to_string(d.colori) + " colours";
}

// Dark pixels, as the note's typed text draws them (its hint is a light grey).
std::size_t scuri(const std::vector<std::uint32_t>& v) {
  return static_cast<std::size_t>(std::count_if(v.begin(), v.end(), [](auto p) {
    return std::max({p >> 16 & 0xff, p >> 8 & 0xff, p & 0xff}) < 0x60;
  }));
}

// A window's first frame is drawn as it maps, in well under a second here: the
// bound only leaves room for a loaded machine with two processors under the
// sanitizers.
constexpr auto kDipinta = 20s;

// A way the toolkit draws the windows here: the environment the application starts with.
struct Disegnatore {
  const char* nome;
  std::vector<std::string> ambiente;
};
void PrintTo(const Disegnatore& d, std::ostream* o) { *o << d.nome; }

class FinestreDipinte : public ::testing::TestWithParam<Disegnatore> {};

TEST_P(FinestreDipinte, WithTheMainWindowOpenTheNotesAndTheSettingsDrawThemselvesAsTheyMapAndShowWhatIsTyped) {
  VELANTO_SOLO_NEL_HARNESS();
  const std::string radice = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/due-finestre-" + GetParam().nome;
  std::filesystem::remove_all(radice);
  std::filesystem::create_directories(radice);
  const auto registro = radice + "/app.log";
  Processo app{lancia(radice, registro, GetParam().ambiente)};
  ASSERT_GT(app.pid, 0);
  Schermo schermo;
  ASSERT_TRUE(schermo.pronto());
  // Each wait ends as well when the application does: the test fails at once.
  int stato = 0;
  const auto finita = [&] {
    if (app.pid <= 0 || waitpid(app.pid, &stato, WNOHANG) != app.pid) return app.pid <= 0;
    app.pid = -1;  // reaped: nothing left to stop
    return true;
  };
  const auto finoA = [&](const std::function<bool()>& fatto, std::chrono::seconds limite) {
    return attendi([&] { return finita() || fatto(); }, limite) && app.pid > 0;
  };
  const auto coda = [&] {
    if (app.pid > 0) return leggi(registro);
    return (WIFSIGNALED(stato) ? "\nthe application ended on signal " + std::to_string(WTERMSIG(stato))
                               : "\nthe application ended with status " + std::to_string(WEXITSTATUS(stato))) +
           "\n" + leggi(registro);
  };
  // The main window, drawn.
  ASSERT_TRUE(finoA([] { return hub().has_value(); }, 60s)) << coda();
  const auto principale = *hub();
  ASSERT_TRUE(finoA([&] { return disegno(schermo.di(principale)).colori >= 16; }, kDipinta))
      << "the main window did not draw itself: " << detto(disegno(schermo.di(principale))) << coda();
  ASSERT_TRUE(finoA([&] { return leggi(registro).find("app: pronta") != std::string::npos; }, 60s)) << coda();
  ASSERT_TRUE(schermo.copri());
  // Once a window of that title maps (with the keyboard, `conFuoco`): its id in `id`.
  auto mappata = [&](const char* titolo, bool conFuoco, std::string& id) {
    return finoA(
        [&] {
          const auto f = finestre(titolo);
          id = f.empty() ? std::string() : f.front();
          return !id.empty() && (!conFuoco || fuoco() == id);
        },
        30s);
  };
  auto dipinta = [&](const std::string& id) {
    return finoA([&] { return disegno(schermo.di(id)).dipinta(); }, kDipinta);
  };
  // The quick notes over it, from anywhere, with the keyboard.
  ASSERT_TRUE(esegui({"xdotool", "key", "--clearmodifiers", "ctrl+alt+n"}));
  std::string nota;
  ASSERT_TRUE(mappata("Scratchpad", true, nota)) << coda();
  ASSERT_TRUE(dipinta(nota)) << "the quick notes did not draw themselves with the main window open: "
                             << detto(disegno(schermo.di(nota))) << coda();
  // What is typed into the note shows in it.
  const auto prima = scuri(schermo.di(nota));
  ASSERT_TRUE(esegui({"xdotool", "type", "--delay", "20", "La nota si vede mentre la scrivo"}));
  ASSERT_TRUE(finoA([&] { return scuri(schermo.di(nota)) > prima + 200; }, kDipinta))
      << "the typed text does not show: " << scuri(schermo.di(nota)) << " dark pixels, " << prima << " before"
      << coda();
  // The settings, from the menu's shortcut in the note.
  ASSERT_TRUE(esegui({"xdotool", "key", "--clearmodifiers", "ctrl+comma"}));
  std::string impostazioni;
  ASSERT_TRUE(mappata("Impostazioni di Velanto", false, impostazioni)) << coda();
  ASSERT_TRUE(dipinta(impostazioni)) << "the settings did not draw themselves with the main window open: "
                                     << detto(disegno(schermo.di(impostazioni))) << coda();
  EXPECT_EQ(hub(), principale);
}

INSTANTIATE_TEST_SUITE_P(
    Disegnatori, FinestreDipinte,
    ::testing::Values(
        // What the application chooses by itself.
        Disegnatore{"SceltaDellApp", {"-QT_QUICK_BACKEND", "-QT_XCB_GL_INTEGRATION", "-QSG_RENDER_LOOP"}},
        // Qt Quick's software scene graph asked for, as on a display without a GPU.
        Disegnatore{"Software", {"QT_QUICK_BACKEND=software", "-QT_XCB_GL_INTEGRATION", "-QSG_RENDER_LOOP"}},
        // The software scene graph drawing each window on a thread of its own.
        Disegnatore{"SoftwareAFili", {"-QT_QUICK_BACKEND", "-QT_XCB_GL_INTEGRATION", "QSG_RENDER_LOOP=threaded"}},
        // OpenGL's scene graph asked for where there is no OpenGL (no GLX or EGL,
        // as on a remote or virtual display).
        Disegnatore{"OpenGLSenzaOpenGL", {"QT_QUICK_BACKEND=rhi", "QT_XCB_GL_INTEGRATION=none", "-QSG_RENDER_LOOP"}}),
    [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
