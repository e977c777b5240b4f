// Terminals that paste the clipboard on no key of their own, with the real
// programs: xterm and rxvt-unicode paste only the primary selection, on
// Shift+Insert. The dictation goes there, lands once in the program the
// terminal runs, and leaves the user's primary selection and clipboard as they
// were (the clipboard's owner never loses it), the selection kept by a keeper as
// the clipboard is (at any size the clipboard's is, and past the program's end);
// the user's own Shift+Insert right after it gets the user's selection.
#include <gtest/gtest.h>

#include <fstream>

#include "BancoX11.hpp"

namespace nucleo::prova {
namespace {

using E = RicevutaIncolla;

const std::string kCopia = "Copia dell'utente";
const std::string kSelezione = "Selezione dell'utente";

struct Terminali : X11 {
  std::shared_ptr<piattaforma::Lavagna> primaria;

  void SetUp() override {
    X11::SetUp();
    if (IsSkipped()) return;
    lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
    primaria = piattaforma::creaPrimariaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  }
  void TearDown() override {
    // Nobody selects in the next tests: the keepers end now.
    if (IsSkipped()) return;
    primaria.reset();
    lav.reset();
    auto selezione = fissa({"primaria-proprietario", "fine"});
    auto copia = fissa({"proprietario", "fine", "fine"});
    EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; })) << "un custode resta: " << custodiVivi();
  }

  static std::string leggiFile(const std::string& percorso) {
    std::ifstream f(percorso, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  static std::string xclipDi(const std::string& selezione, const std::string& tipo = "UTF8_STRING") {
    return uscita({"timeout", "15", "xclip", "-selection", selezione, "-o", "-t", tipo});
  }
  std::shared_ptr<Incolla> incollatore() {
    return Incolla::perX11(lav, piattaforma::creaTastieraSinteticaX11(), piattaforma::creaFinestreX11(), {},
                           primaria);
  }
  // The terminal of `comando`, in front, its program writing what it reads into
  // `uscitaTerminale` byte by byte as it comes (no line discipline, no echo).
  std::unique_ptr<Processo> apri(std::vector<std::string> comando, const char* classe,
                                 const std::string& uscitaTerminale) {
    for (const char* a : {"-e", "sh", "-c", "stty raw -echo; exec cat > \"$0\""}) comando.emplace_back(a);
    comando.push_back(uscitaTerminale);
    auto terminale = std::make_unique<Processo>(comando);
    std::string finestra;
    EXPECT_TRUE(prova_harness::finoA([&] {
      finestra = uscita({"xdotool", "search", "--onlyvisible", "--class", classe});
      return !finestra.empty();
    })) << comando.front() << " non si è aperto";
    finestra = finestra.substr(0, finestra.find('\n'));
    if (!finestra.empty()) uscita({"xdotool", "windowfocus", "--sync", finestra});
    return terminale;
  }
};

TEST_F(Terminali, XtermAndRxvtGetTheDictationByThePrimarySelectionAndTheUsersSelectionsStay) {
  struct Caso {
    const char* programma;
    const char* classe;
  };
  for (const auto& caso : {Caso{"xterm", "XTerm"}, Caso{"urxvt", "URxvt"}}) {
    SCOPED_TRACE(caso.programma);
    auto copia = fissa({"proprietario", kCopia, "<b>Copia</b> dell'utente"});
    auto selezione = fissa({"primaria-proprietario", kSelezione});
    // What the terminal's program reads, byte by byte as it comes (no line
    // discipline, no echo).
    const auto uscitaTerminale = file(std::string("terminale-") + caso.programma, 0);
    auto terminale = apri({caso.programma}, caso.classe, uscitaTerminale);
    auto inc = incollatore();
    const std::string dettato = "Dettato nel terminale. ";
    EXPECT_EQ(preparaEIncolla(inc, {dettato, std::nullopt, false}).esito, E::incollato);
    EXPECT_TRUE(prova_harness::finoA([&] { return leggiFile(uscitaTerminale) == dettato; }))
        << "il terminale ha letto «" << leggiFile(uscitaTerminale) << "»";
    EXPECT_TRUE(attendiRipristino(inc));
    EXPECT_EQ(xclipDi("primary"), kSelezione);
    EXPECT_EQ(xclipDi("clipboard"), kCopia);
    // Its owner ends as it loses the clipboard: it never did.
    EXPECT_FALSE(copia->fine(0ms)) << "la copia dell'utente ha perso gli appunti";
    // The user's own Shift+Insert, right after: their selection.
    TastieraUtente tastiera;
    tastiera.accordo({kShiftL, kInsert});
    EXPECT_TRUE(prova_harness::finoA([&] { return leggiFile(uscitaTerminale) == dettato + kSelezione; }))
        << "il terminale ha letto «" << leggiFile(uscitaTerminale) << "»";
    EXPECT_EQ(xclipDi("clipboard"), kCopia);
  }
}

// A primary selection of 12 MB under eight types (an image viewer's): the keeper
// photographs it whole at the dictation, none of it in the program, and holds
// it after the restore and once the program's selections are gone, Xfce's
// clipboard manager running (which saves the clipboard alone); the user is
// told of no loss.
TEST_F(Terminali, ALargePrimarySelectionComesBackWholeAndOutlivesTheProgram) {
  DemoneXfce xfce;
  ASSERT_TRUE(xfce.pronto) << "xfsettingsd non ha preso CLIPBOARD_MANAGER";
  constexpr std::size_t kByte = 1'750'000;
  const std::vector<std::string> nomi{"image/png",  "image/jpeg",   "image/bmp", "image/tiff",
                                      "image/x-icon", "image/x-ico", "image/gif"};
  auto selezione = fissa({"primaria-immagini", std::to_string(nomi.size()), std::to_string(kByte), kSelezione});
  auto immagine = [](const std::string& tipo) {
    std::string r;
    while (r.size() < kByte) r += tipo;
    r.resize(kByte);
    return r;
  };
  auto intera = [&] {
    bool r = xclipDi("primary") == kSelezione;
    for (const auto& tipo : nomi) {
      const auto letto = xclipDi("primary", tipo);
      EXPECT_TRUE(letto == immagine(tipo)) << tipo << ": " << letto.size() << " byte";
      r = r && letto == immagine(tipo);
    }
    return r;
  };
  const auto uscitaTerminale = file("terminale-grande", 0);
  auto terminale = apri({"xterm"}, "XTerm", uscitaTerminale);
  auto inc = incollatore();
  bool detto = false;
  inc->quandoAppuntiTroppoGrandi([&](std::size_t) { detto = true; });
  inc->quandoAppuntiNonDati([&] { detto = true; });
  const std::string dettato = "Dettato. ";
  EXPECT_EQ(preparaEIncolla(inc, {dettato, std::nullopt, false}).esito, E::incollato);
  EXPECT_TRUE(prova_harness::finoA([&] { return leggiFile(uscitaTerminale) == dettato; }))
      << "il terminale ha letto «" << leggiFile(uscitaTerminale) << "»";
  EXPECT_TRUE(attendiRipristino(inc));
  giraIlCiclo();
  EXPECT_FALSE(detto) << "detto all'utente che la sua selezione non torna intera";
  EXPECT_TRUE(intera());
  // Its owner lost it at the paste: a keeper holds it, and holds it on once
  // the program's selections have gone.
  EXPECT_TRUE(selezione->fine(10s).has_value()) << "il proprietario della selezione non l'ha mai persa";
  inc.reset();
  primaria.reset();
  lav.reset();
  EXPECT_TRUE(intera());
}

}  // namespace
}  // namespace nucleo::prova
