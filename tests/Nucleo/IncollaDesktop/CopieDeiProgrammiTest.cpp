// The user's copy made in real desktop programs, through a dictation and an
// orderly quit: GTK's own selection code (a text buffer's copy, an image's),
// the desktop's text editor and image viewer, with Xfce's clipboard manager
// running as on the desktop they come with.
#include <gtest/gtest.h>

#include "BancoX11.hpp"

namespace nucleo::prova {
namespace {

using E = RicevutaIncolla;

struct CopieDeiProgrammi : X11 {
  // A picture of `w` by `h` pixels of noise (nothing compresses it): as large
  // as a photograph's PNG.
  static std::string immagine(const std::string& nome, int w, int h) {
    const auto percorso = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/" + nome;
    Processo fatta({"/usr/bin/python3", "-c",
                    "import gi, os, sys\n"
                    "gi.require_version('GdkPixbuf', '2.0')\n"
                    "from gi.repository import GdkPixbuf, GLib\n"
                    "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
                    "p = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(os.urandom(w * h * 3)),\n"
                    "    GdkPixbuf.Colorspace.RGB, False, 8, w, h, w * 3)\n"
                    "p.savev(sys.argv[1], 'png', [], [])\n",
                    percorso, std::to_string(w), std::to_string(h)});
    EXPECT_EQ(fatta.fine(30s), 0) << "immagine non fatta";
    return percorso;
  }
};

// A GTK program gives one type at a time to each window that asks: a copy with
// two large types (a text beside its rich text, a picture as PNG and BMP) is
// read whole and at once by the photograph of a dictation, comes back byte for
// byte, and at an orderly quit goes whole to Xfce's clipboard manager.
TEST_F(CopieDeiProgrammi, AGtkProgramsLargeCopyComesBackWholeAfterADictationAndGoesToTheManagerAtTheQuit) {
  DemoneXfce xfce;
  ASSERT_TRUE(xfce.pronto) << "xfsettingsd non ha preso CLIPBOARD_MANAGER";
  const auto testo = file("gtk.txt", 2u << 20);
  const auto foto = immagine("gtk.png", 1200, 800);
  const auto configurazione = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/programmi";
  ::setenv("CONFIGURAZIONE", configurazione.c_str(), 1);
  struct Caso {
    const char* nome;
    std::vector<std::string> programma;
    std::vector<std::string> tipi;
  };
  const std::vector<std::string> tipiTesto{"UTF8_STRING", "application/x-gtk-text-buffer-rich-text"};
  const std::vector<std::string> tipiFoto{"image/png", "image/bmp"};
  for (const auto& caso : {Caso{"testo da GTK", {"gtk.py", "testo", testo}, tipiTesto},
                           Caso{"immagine da GTK", {"gtk.py", "immagine", foto}, tipiFoto},
                           Caso{"mousepad", {"copia-da.py", "mousepad", testo}, tipiTesto},
                           Caso{"ristretto", {"copia-da.py", "ristretto", foto}, tipiFoto}}) {
    SCOPED_TRACE(caso.nome);
    lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
    auto utente = fissa({caso.programma.begin() + 1, caso.programma.end()}, caso.programma.front());
    // What the program gives for each type, asked before anything else.
    std::vector<std::pair<std::string, std::string>> atteso;
    for (const auto& t : caso.tipi) {
      atteso.push_back({t, xclip(t)});
      ASSERT_GT(atteso.back().second.size(), 1u << 20) << t << ": il programma non dà tanto";
    }
    {
      auto campo = fissa({}, "campo.py");
      auto inc = incollatore();
      const auto inizio = std::chrono::steady_clock::now();
      EXPECT_EQ(preparaEIncolla(inc, {"Dettato. ", std::nullopt, false}).esito, E::incollato);
      EXPECT_TRUE(attendiRipristino(inc));
      for (const auto& [tipo, dati] : atteso) EXPECT_TRUE(xclip(tipo) == dati) << tipo << " dopo la dettatura";
      // Read within the photograph's bound, not read on by the keeper for its own.
      EXPECT_LT(std::chrono::steady_clock::now() - inizio, 15s);
    }
    lav.reset();
    EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; }, 30s)) << "il custode resta";
    for (const auto& [tipo, dati] : atteso) EXPECT_TRUE(xclip(tipo) == dati) << tipo << " dal gestore";
  }
}

}  // namespace
}  // namespace nucleo::prova
