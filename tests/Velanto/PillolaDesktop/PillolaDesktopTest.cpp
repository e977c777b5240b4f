// The pill on a real X server (the desktop harness): every phase drawn and kept as
// a PNG, the window's flags and place at the bottom of the screen, the keyboard
// focus left in the window the user types in, and clicks passing through the
// pill exactly in the phases that are click-through.
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QScreen>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <string>
#include <vector>

#include "FineDelProgramma.hpp"
#include "Harness.hpp"
#include "Velanto/BancoPillola.hpp"
#include "Velanto/Pillola/DesktopQt.hpp"

using namespace banco_pillola;
using namespace std::chrono_literals;
using S = nucleo::StatoPillola;

extern char** environ;

namespace {

// A plain X window covering the screen: it holds the keyboard focus and records
// the clicks and keys that reach it.
class Bersaglio {
 public:
  Bersaglio() {
    c_ = xcb_connect(nullptr, nullptr);
    schermo_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    w_ = xcb_generate_id(c_);
    const uint32_t valori[] = {schermo_->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                                          XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w_, schermo_->root, 0, 0, schermo_->width_in_pixels,
                      schermo_->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, schermo_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, valori);
    xcb_map_window(c_, w_);
    xcb_flush(c_);
    attendiEvento([](uint8_t t) { return t == XCB_EXPOSE; });
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w_, XCB_CURRENT_TIME);
    // No window manager here: the harness's role is to say which window is active.
    auto atomo = [&](const char* n) {
      auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(n)), n), nullptr);
      const auto a = r->atom;
      std::free(r);
      return a;
    };
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, schermo_->root, atomo("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                        &w_);
    xcb_flush(c_);
  }
  ~Bersaglio() {
    xcb_destroy_window(c_, w_);
    xcb_disconnect(c_);
  }

  xcb_window_t finestra() const { return w_; }

  xcb_window_t fuoco() {
    auto* r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
    const xcb_window_t f = r ? r->focus : xcb_window_t{XCB_WINDOW_NONE};
    std::free(r);
    return f;
  }

  // Pumps Qt too while waiting: the pill lives in this process.
  bool attendiEvento(const std::function<bool(uint8_t)>& voluto, int ms = 3000) {
    return attendi(
        [&] {
          while (auto* e = xcb_poll_for_event(c_)) {
            const uint8_t tipo = e->response_type & 0x7f;
            std::free(e);
            if (voluto(tipo)) return true;
          }
          return false;
        },
        ms);
  }
  void svuota() {
    xcb_flush(c_);
    while (auto* e = xcb_poll_for_event(c_)) std::free(e);
  }

 private:
  xcb_connection_t* c_;
  xcb_screen_t* schermo_;
  xcb_window_t w_;
};

int xdotool(std::vector<std::string> argomenti) {
  argomenti.insert(argomenti.begin(), "xdotool");
  std::vector<char*> argv;
  for (auto& a : argomenti) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int stato = 0;
  waitpid(pid, &stato, 0);
  return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
}

void clicA(QPoint globale) {
  ASSERT_EQ(xdotool({"mousemove", std::to_string(globale.x()), std::to_string(globale.y()), "click", "1"}), 0);
}

std::filesystem::path cartellaArtefatti() {
  if (const char* a = std::getenv("VELANTO_ARTEFATTI")) return std::filesystem::path(a) / "pillola";
  return std::filesystem::canonical("/proc/self/exe").parent_path() / "artefatti" / "pillola";
}

// The resting handle: a phase, then hidden with the handle on.
void mostraRiposo(Banco& b) {
  b.pillola->impostaARiposo(true);
  b.pillola->nascondi();
  b.mostra(S::Elabora{});
  b.pillola->nascondi();
  b.amb.avanza(200ms);
  Banco::disegna();
}

struct PillolaDesktop : ::testing::Test {
  void SetUp() override { VELANTO_SOLO_NEL_HARNESS(); }
};

}  // namespace

TEST_F(PillolaDesktop, EveryPhaseAtTheBottomWithoutTakingTheFocus) {
  Banco b("xcb");
  Bersaglio bersaglio;
  ASSERT_TRUE(attendi([&] { return bersaglio.fuoco() == bersaglio.finestra(); }));
  b.livelli->aggiungi(std::vector<float>(16000, 0.05f), 16000);
  b.pillola->impostaFirma(true);
  const auto cartella = cartellaArtefatti();
  std::filesystem::create_directories(cartella);

  struct Caso {
    const char* nome;
    std::function<void()> mostra;
    bool trasparente;
  };
  auto stato = [&](S s) { return [&b, s] { b.mostra(s); }; };
  const std::vector<Caso> casi{
      {"ascolto", stato(S::Ascolto{false, cervello::ModoDettatura::normale}), true},
      {"ascolto-voce",
       [&] {
         // Speech that rises and falls: the newest loud levels lift the middle bars.
         for (int k = 0; k < 24; ++k)
           b.livelli->aggiungi(std::vector<float>(320, 0.3f * static_cast<float>((k * 7) % 10) / 10.0f), 16000);
         Banco::disegna();
       },
       true},
      {"ascolto-prompt", stato(S::Ascolto{false, cervello::ModoDettatura::prompt}), true},
      {"maniLibere", stato(S::Ascolto{true, cervello::ModoDettatura::normale}), false},
      {"maniLibere-punteggiatura", stato(S::Ascolto{true, cervello::ModoDettatura::punteggiatura}), false},
      {"elaborazione", stato(S::Elabora{}), true},
      {"scrivePrompt", stato(S::ScrivePrompt{}), true},
      {"errore", stato(S::Errore{"Microfono non disponibile"}), true},
      {"errore-lungo", stato(S::Errore{"Il servizio di trascrizione non risponde: riprova tra qualche secondo"}), true},
      {"avviso", stato(S::Avviso{"Copiato: premi Ctrl+V dove vuoi"}), true},
      {"daToccare", stato(S::DaToccare{"Modello scaricato: tocca per usarlo"}), false},
      {"recupero",
       stato(S::Recupero{"Ciao a tutti,\n\nci vediamo domani alle dieci per la riunione del progetto.", 8s}), false},
      {"imparato", stato(S::Imparato{"Corretto e imparato: cubernetes → Kubernetes", 6s}), false},
      {"imparato-ferraro", stato(S::Imparato{"Corretto e imparato: Ferreiro → Ferraro", 6s}), false},
      {"imparato-lungo", stato(S::Imparato{"Corretto e imparato: Ferreiro de Almeida Castelo Branco → Ferraro", 6s}),
       false},
      {"proposta", stato(S::Proposta{}), false},
      {"riposo",
       [&] { mostraRiposo(b); },
       false},
  };
  int n = 0;
  for (const auto& c : casi) {
    c.mostra();
    auto* w = pannello();
    ASSERT_TRUE(w);
    ASSERT_TRUE(attendi([&] { return w->isExposed(); })) << c.nome;
    const QImage foto = Banco::disegna();
    ASSERT_FALSE(foto.isNull()) << c.nome;
    char nome[96];
    std::snprintf(nome, sizeof nome, "%02d-%s.png", ++n, c.nome);
    EXPECT_TRUE(foto.save(QString::fromStdString((cartella / nome).string()))) << nome;

    const auto f = w->flags();
    for (auto flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
      EXPECT_TRUE(f.testFlag(flag)) << c.nome;
    EXPECT_EQ(f.testFlag(Qt::WindowTransparentForInput), c.trasparente) << c.nome;
    // Bottom centre of the screen, 2 points above its bottom edge.
    const QRect schermo = w->screen()->availableGeometry();
    const QRect g = w->geometry();
    EXPECT_EQ(g.y() + g.height(), schermo.y() + schermo.height() - 2) << c.nome;
    EXPECT_LE(std::abs(g.x() + g.width() / 2 - (schermo.x() + schermo.width() / 2)), 1) << c.nome;
    EXPECT_EQ(g.height(), 54);
    EXPECT_EQ(bersaglio.fuoco(), bersaglio.finestra()) << "the pill took the focus in " << c.nome;
  }
  std::cerr << "foto della pillola in " << cartella << "\n";
}

TEST_F(PillolaDesktop, ClicksPassThroughOnlyWhereThePhaseIsClickThroughAndTheFocusStays) {
  Banco b("xcb");
  Bersaglio bersaglio;
  ASSERT_TRUE(attendi([&] { return bersaglio.fuoco() == bersaglio.finestra(); }));
  auto centro = [](const char* nome) {
    auto* i = trova(nome);
    return i ? i->mapToGlobal(QPointF(i->width() / 2, i->height() / 2)).toPoint() : QPoint();
  };

  // A notice lets the click reach the window below.
  b.mostra(S::Avviso{"Copiato"});
  ASSERT_TRUE(attendi([] { return pannello()->isExposed(); }));
  Banco::disegna();
  bersaglio.svuota();
  clicA(centro("pillola.capsula"));
  EXPECT_TRUE(bersaglio.attendiEvento([](uint8_t t) { return t == XCB_BUTTON_PRESS; }))
      << "the click did not pass through the notice";

  // A recovery notice takes the click on its button, and the focus stays put.
  int copie = 0;
  b.pillola->modello().impostaSuCopiaRecupero([&] { ++copie; });
  b.mostra(S::Recupero{"testo non incollato", 8s});
  Banco::disegna();
  bersaglio.svuota();
  clicA(centro("pillola.copia"));
  EXPECT_TRUE(attendi([&] { return copie == 1; })) << "the pill's button did not get the click";
  EXPECT_FALSE(bersaglio.attendiEvento([](uint8_t t) { return t == XCB_BUTTON_PRESS; }, 300))
      << "the click went through the pill";
  EXPECT_EQ(bersaglio.fuoco(), bersaglio.finestra());
  // Typing still goes to the user's window.
  bersaglio.svuota();
  ASSERT_EQ(xdotool({"key", "a"}), 0);
  EXPECT_TRUE(bersaglio.attendiEvento([](uint8_t t) { return t == XCB_KEY_PRESS; }))
      << "the key did not reach the focused window";

  // Back to a click-through phase: the input flag is dropped again.
  b.mostra(S::Elabora{});
  Banco::disegna();
  bersaglio.svuota();
  clicA(centro("pillola.capsula"));
  EXPECT_TRUE(bersaglio.attendiEvento([](uint8_t t) { return t == XCB_BUTTON_PRESS; }));
  EXPECT_EQ(bersaglio.fuoco(), bersaglio.finestra());
}

TEST_F(PillolaDesktop, ScreenChoiceReadsTheActiveWindow) {
  Banco b("xcb");
  Bersaglio bersaglio;
  velanto::DesktopQt desktop;
  const auto f = desktop.finestraAttiva();
  ASSERT_TRUE(f);
  const auto s = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(*f, (nucleo::Rettangolo{0, 0, static_cast<double>(s.width()), static_cast<double>(s.height())}));
  const auto schermi = desktop.schermi();
  ASSERT_EQ(schermi.size(), 1u);
  EXPECT_EQ(schermi[0].cornice,
            (nucleo::Rettangolo{0, 0, static_cast<double>(s.width()), static_cast<double>(s.height())}));
  ASSERT_EQ(xdotool({"mousemove", "100", "50"}), 0);
  attendi([] { return false; }, 50);
  EXPECT_EQ(desktop.puntatore(), (nucleo::Punto{100, static_cast<double>(s.height()) - 50}));
}

// Xvfb has no compositor, as a plain X11 window manager: the window's
// transparent pixels would show black, so the window takes the pill's shape
// and the window below shows around it. The screen itself is photographed.
TEST_F(PillolaDesktop, WithoutACompositorOnlyThePillCoversTheWindowBelow) {
  Banco b("xcb");
  Bersaglio bersaglio;
  ASSERT_TRUE(attendi([&] { return bersaglio.fuoco() == bersaglio.finestra(); }));
  const auto cartella = cartellaArtefatti();
  std::filesystem::create_directories(cartella);
  struct Caso {
    const char* nome;
    std::function<void()> mostra;
    const char* sagoma;
  };
  const std::vector<Caso> casi{
      {"errore", [&] { b.mostra(S::Errore{"Serve una chiave AI (Impostazioni › Formattazione)"}); }, "pillola.capsula"},
      {"ascolto", [&] { b.mostra(S::Ascolto{false, cervello::ModoDettatura::normale}); }, "pillola.capsula"},
      {"riposo",
       [&] { mostraRiposo(b); },
       "pillola.sagomaManiglia"},
  };
  const QRgb bianco = qRgb(255, 255, 255);
  for (const auto& c : casi) {
    c.mostra();
    auto* w = pannello();
    ASSERT_TRUE(w && attendi([&] { return w->isExposed(); })) << c.nome;
    auto* s = trova(c.sagoma);
    ASSERT_TRUE(mostrato(s)) << c.nome;
    const QRect g = w->geometry();
    const QRect forma = s->mapRectToScene(QRectF(0, 0, s->width(), s->height())).toAlignedRect().translated(g.topLeft());
    QImage schermo;
    auto pixel = [&](int x, int y) { return schermo.pixel(x, y) & 0xffffff; };
    // The X server applies the shape as it draws: bounded wait for the corner to clear.
    const bool chiaro = attendi([&] {
      Banco::disegna();
      schermo = w->screen()->grabWindow(0).toImage();
      return !schermo.isNull() && pixel(g.x() + 1, g.y() + 1) == (bianco & 0xffffff);
    });
    char nome[96];
    std::snprintf(nome, sizeof nome, "senza-compositore-%s.png", c.nome);
    EXPECT_TRUE(schermo.copy(g.adjusted(-20, -20, 20, 20)).save(QString::fromStdString((cartella / nome).string())));
    ASSERT_TRUE(chiaro) << c.nome << ": the panel's corner is not the window below";
    for (QPoint p : {QPoint(g.right() - 1, g.y() + 1), QPoint(g.x() + 1, g.bottom() - 1), QPoint(g.right() - 1, g.bottom() - 1),
                     forma.topLeft(), forma.topRight(), forma.bottomLeft(), forma.bottomRight(),
                     QPoint(forma.x(), forma.y() - 2)})
      EXPECT_EQ(pixel(p.x(), p.y()), bianco & 0xffffff) << c.nome << " at " << p.x() << "," << p.y();
    // The pill itself is drawn, dark (inside its left end, clear of the content).
    EXPECT_LT(qGray(pixel(forma.x() + 6, forma.center().y())), 128) << c.nome;
  }
  std::cerr << "foto dello schermo senza compositore in " << cartella << "\n";
}

