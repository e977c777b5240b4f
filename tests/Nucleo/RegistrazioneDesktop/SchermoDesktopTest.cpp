// The screen recording under the harness's Xvfb: a known pattern drawn, recorded
// for a few seconds through shared-memory grabs and libx265, and the movie read
// back with ffprobe and ffmpeg: HEVC at the screen's size, 10 frames a second,
// the pattern in its frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <xcb/xcb.h>

#include <future>
#include <sstream>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Registrazione/RegistraSchermo.hpp"
#include "Nucleo/Riunioni/OrologioRiunione.hpp"
#include "Aspetta.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"

using namespace prova_desktop;
using nucleo::RegistraSchermo;

namespace {

// Two override-redirect windows: the left half red, the right half blue.
struct Motivo {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  Motivo() {
    auto* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint16_t w = s->width_in_pixels / 2, h = s->height_in_pixels;
    for (int i = 0; i < 2; ++i) {
      auto id = xcb_generate_id(c);
      const std::uint32_t valori[] = {i == 0 ? 0xff0000u : 0x0000ffu, 1};
      xcb_create_window(c, XCB_COPY_FROM_PARENT, id, s->root, std::int16_t(i * w), 0, w, h, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                        valori);
      xcb_map_window(c, id);
    }
    xcb_aux_sync();
  }
  void xcb_aux_sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
  ~Motivo() { xcb_disconnect(c); }
};

std::vector<std::uint8_t> fotogramma(const std::string& film, double secondi) {
  auto raw = radice() + "/fotogramma.rgb";
  esegui({"ffmpeg", "-v", "error", "-y", "-ss", std::to_string(secondi), "-i", film, "-frames:v", "1", "-f",
          "rawvideo", "-pix_fmt", "rgb24", raw});
  auto b = leggi(raw);
  return {b.begin(), b.end()};
}

}  // namespace

// libx265 keeps a few of its frame filter's buffers past the encoder's close.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

TEST(SchermoDesktop, AKnownPatternIsRecordedIntoAnHevcMovieAtTenFramesASecond) {
  VELANTO_SOLO_NEL_HARNESS();
  Motivo motivo;
  auto film = radice() + "/schermo.mov";
  auto orologio = std::make_shared<nucleo::OrologioRiunione>(nucleo::OrologioRiunione::tempoOspite());
  auto r = RegistraSchermo::crea(film, orologio);
  aspetta([r] { return r->avvia({}); });
  EXPECT_TRUE(r->attivo());
  // At least 25 frames written, within 60 s (longer on a loaded machine, where the encoder drops some).
  for (int i = 0; i < 600 && r->scritti() < 25; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  aspetta([r] { return r->ferma(); });
  EXPECT_GE(r->scritti(), 25);

  auto info = uscitaDi({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                        "stream=codec_name,codec_tag_string,width,height,avg_frame_rate,nb_read_frames", "-of",
                        "default=nw=1", film});
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("codec_name=hevc"), std::string::npos) << *info;
  EXPECT_NE(info->find("codec_tag_string=hvc1"), std::string::npos) << *info;
  EXPECT_NE(info->find("width=1280"), std::string::npos) << *info;
  EXPECT_NE(info->find("height=800"), std::string::npos) << *info;
  // The frames carry their capture times, so the average rate read back is 10 give
  // or take the grabs' jitter on a busy machine. (ffprobe's r_frame_rate is the
  // coarsest rate that represents every timestamp exactly: with jitter it can read
  // 359/12 for a ten-a-second film.)
  auto fr = info->find("avg_frame_rate=");
  ASSERT_NE(fr, std::string::npos) << *info;
  int num = 0, den = 1;
  ASSERT_EQ(std::sscanf(info->c_str() + fr + 15, "%d/%d", &num, &den), 2) << *info;
  ASSERT_GT(den, 0) << *info;
  EXPECT_NEAR(double(num) / den, 10.0, 1.0) << *info;
  auto pos = info->find("nb_read_frames=");
  ASSERT_NE(pos, std::string::npos);
  EXPECT_EQ(std::stoi(info->substr(pos + 15)), r->scritti());

  // Grabs one interval apart, give or take the grab's own delay on a busy machine.
  auto tempi = uscitaDi({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                         "-of", "csv=p=0", film});
  ASSERT_TRUE(tempi);
  std::istringstream righe(*tempi);
  double prima = -1, t = 0;
  int chiave = 0;
  while (righe >> t) {
    if (prima >= 0) {
      EXPECT_GE(t - prima, 0.05) << t;
    }
    prima = t;
    ++chiave;
  }
  EXPECT_EQ(chiave, r->scritti());
  EXPECT_LE(double(chiave - 1) / prima, 10.2);  // ten frames a second at most

  auto px = fotogramma(film, 1.0);
  ASSERT_EQ(px.size(), 1280u * 800 * 3);
  auto colore = [&](int x, int y) {
    auto* p = &px[(std::size_t(y) * 1280 + std::size_t(x)) * 3];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  auto sinistra = colore(320, 400), destra = colore(960, 400);
  EXPECT_GT(sinistra[0], 200);
  EXPECT_LT(sinistra[2], 60);
  EXPECT_LT(destra[0], 60);
  EXPECT_GT(destra[2], 200);
}

TEST(SchermoDesktop, WithoutAnXDisplayTheRecordingIsUnavailable) {
  VELANTO_SOLO_NEL_HARNESS();
  try {
    piattaforma::creaCatturaSchermoX11(std::string(""));
    FAIL() << "cattura senza display";
  } catch (const piattaforma::ErroreSchermo& e) {
    EXPECT_NE(e.descrizione().find("non è disponibile"), std::string::npos);
  }
}
