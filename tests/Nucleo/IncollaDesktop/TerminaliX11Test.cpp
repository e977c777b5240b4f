// Terminals that paste the clipboard on no key of their own, with the real
// programs: xterm and rxvt-unicode paste only the primary selection, on
// Shift+Insert. The dictation goes there, lands once in the program the
// terminal runs, and leaves the user's primary selection and clipboard as they
// were (the clipboard's owner never loses it); the user's own Shift+Insert
// right after it gets the user's selection.
#include <gtest/gtest.h>

#include <fstream>

#include "BancoX11.hpp"

namespace nucleo::prova {
namespace {

using E = RicevutaIncolla;

const std::string kCopia = "Copia dell'utente";
const std::string kSelezione = "Selezione dell'utente";

struct Terminali : X11 {
  static std::string leggiFile(const std::string& percorso) {
    std::ifstream f(percorso, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  static std::string xclipDi(const std::string& selezione) {
    return uscita({"timeout", "5", "xclip", "-selection", selezione, "-o"});
  }
};

TEST_F(Terminali, XtermAndRxvtGetTheDictationByThePrimarySelectionAndTheUsersSelectionsStay) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  std::shared_ptr<piattaforma::Lavagna> primaria = piattaforma::creaPrimariaX11();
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
    Processo terminale({caso.programma, "-e", "sh", "-c", "stty raw -echo; exec cat > \"$0\"", uscitaTerminale});
    std::string finestra;
    ASSERT_TRUE(prova_harness::finoA([&] {
      finestra = uscita({"xdotool", "search", "--onlyvisible", "--class", caso.classe});
      return !finestra.empty();
    })) << caso.programma << " non si è aperto";
    finestra = finestra.substr(0, finestra.find('\n'));
    uscita({"xdotool", "windowfocus", "--sync", finestra});
    auto inc = Incolla::perX11(lav, piattaforma::creaTastieraSinteticaX11(), piattaforma::creaFinestreX11(), {},
                               primaria);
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

}  // namespace
}  // namespace nucleo::prova
