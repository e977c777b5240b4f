// The paste's target keeps getting the dictated text for its late reads while
// the user's copy is back for everyone else: that window ends at the user's own
// paste, whenever it comes, with the keys on the harness's display.
#include <gtest/gtest.h>

#include <signal.h>

#include "BancoX11.hpp"

namespace nucleo::prova {
namespace {

using E = RicevutaIncolla;

const std::string kUtente = "Testo dell'utente";

struct FinestraBersaglio : X11 {};

// The user pastes by themselves after the dictation's text has landed: by
// Control+V or Shift+Insert before the paste's own restore (their key waits
// until the clipboard is theirs again, and gets their copy), or with Control
// pressed before it and V after, or Control held since before the dictation's
// own shortcut (which waits for it a second, then goes). From that paste on,
// the field's own reads, its menu's paste among them, get the user's copy,
// well within the time the target's late reads would otherwise get the
// dictation.
TEST_F(FinestraBersaglio, TheUsersOwnPasteGetsTheUsersCopyWheneverItComes) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  TastieraUtente tastiera;
  // The restore and the target's window later than the app's own, so that the
  // user's keys come before the restore and the menu's paste within the window
  // however loaded the machine is.
  Incolla::Tempi tempi;
  tempi.ripristinoDopo = 1500ms;
  tempi.attesaLettura = 8s;
  const std::string dettato = "Dettato. ";
  enum class Quando { primaDelRipristino, ctrlPrimaVDopo, ctrlDaPrimaDellIncolla };
  struct Caso {
    const char* nome;
    Quando quando;
    bool maiuscoloIns = false;
  };
  for (const auto& caso : {
           Caso{"Control+V prima del ripristino", Quando::primaDelRipristino, false},
           Caso{"Maiuscolo+Ins prima del ripristino", Quando::primaDelRipristino, true},
           Caso{"Control prima, V dopo il ripristino", Quando::ctrlPrimaVDopo, false},
           Caso{"Control tenuto da prima dell'incolla", Quando::ctrlDaPrimaDellIncolla, false},
       }) {
    SCOPED_TRACE(caso.nome);
    auto utente = fissa({"proprietario", kUtente, "<b>Testo</b> dell'utente"});
    auto campo = fissa({}, "campo.py");
    auto inc = Incolla::perX11(lav, piattaforma::creaTastieraSinteticaX11(), piattaforma::creaFinestreX11(), tempi);
    // Control_R: the dictation's own shortcut presses and releases Control_L.
    if (caso.quando == Quando::ctrlDaPrimaDellIncolla) tastiera.tasto(kControlR, true);
    EXPECT_EQ(preparaEIncolla(inc, {dettato, std::nullopt, false}).esito, E::incollato);
    // What the field says, waited for: what it said instead when it does not.
    auto dice = [&](const std::string& atteso, const char* perche) {
      std::string visti;
      EXPECT_TRUE(testoDelCampo(*campo, atteso, &visti)) << perche << "; il campo:\n" << visti;
    };
    dice(dettato, "il dettato non è arrivato");
    switch (caso.quando) {
      case Quando::primaDelRipristino:
        if (caso.maiuscoloIns) tastiera.accordo({kShiftL, kInsert});
        else tastiera.accordo({kControlL, kV});
        dice(dettato + kUtente, "l'incolla dell'utente ha avuto il dettato");
        EXPECT_TRUE(attendiRipristino(inc));
        break;
      case Quando::ctrlPrimaVDopo:
      case Quando::ctrlDaPrimaDellIncolla: {
        const auto ctrl = caso.quando == Quando::ctrlPrimaVDopo ? kControlL : kControlR;
        if (caso.quando == Quando::ctrlPrimaVDopo) tastiera.tasto(ctrl, true);
        EXPECT_TRUE(attendiRipristino(inc));
        tastiera.tasto(kV, true);
        tastiera.tasto(kV, false);
        tastiera.tasto(ctrl, false);
        dice(dettato + kUtente, "l'incolla dell'utente ha avuto il dettato");
        break;
      }
    }
    EXPECT_EQ(xclip(), kUtente);
    // The field's own menu, with no key: a read of the target's, the user's now.
    ::kill(campo->pid(), SIGUSR1);
    dice(dettato + kUtente + kUtente, "il menu del campo ha avuto il dettato");
  }
}

// A window of the program's own, as its text fields have, on a connection of
// its own: what it reads of the clipboard it reads through the program's
// clipboard with its window, as those fields do.
struct FinestraNostra {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t w = 0;
  FinestraNostra() {
    auto* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, 0, nullptr);
    xcb_flush(c);
  }
  ~FinestraNostra() {
    xcb_destroy_window(c, w);
    xcb_disconnect(c);
  }
};

// The user's copy held by a program that never answers: the keeper reads on
// past the paste, and from the restore's moment the clipboard is the user's
// again for everyone but the paste's target (it gets nothing, never the
// dictation; nor does one of the program's own fields, pasted into by the
// user then), while the target's own late reads still get the dictated text.
TEST_F(FinestraBersaglio, WhileTheKeeperWaitsForAHungOwnerOnlyTheTargetGetsTheDictation) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  Incolla::Tempi tempi;
  tempi.attesaLettura = 8s;
  // Hung: stopped while it owns the clipboard, its windows and connection there.
  auto appeso = fissa({"proprietario", kUtente, "<b>Testo</b> dell'utente"});
  ::kill(appeso->pid(), SIGSTOP);
  auto campo = fissa({}, "campo.py");
  auto inc = Incolla::perX11(lav, piattaforma::creaTastieraSinteticaX11(), piattaforma::creaFinestreX11(), tempi);
  EXPECT_EQ(preparaEIncolla(inc, {"Dettato. ", std::nullopt, false}).esito, E::incollato);
  EXPECT_TRUE(testoDelCampo(*campo, "Dettato. "));
  attendiRipristino(inc);
  EXPECT_EQ(xclip(), "") << "un altro programma ha avuto il dettato";
  FinestraNostra nostra;
  const auto l = lav->leggiTesto(nostra.w, std::size_t{1} << 20);
  EXPECT_NE(l.dati, "Dettato. ") << "un campo del programma ha avuto il dettato";
  EXPECT_FALSE(l.delProgramma);
  ::kill(campo->pid(), SIGUSR1);
  EXPECT_TRUE(testoDelCampo(*campo, "Dettato. Dettato. ")) << "il bersaglio non ha avuto il dettato";
  EXPECT_EQ(xclip(), "");
  appeso.reset();
}

// Whoever holds the user's copy serves the paste's target its late reads: a
// new keeper the program gave its own photograph to, and the keeper aside of a
// program killed or stopped within the window, which ends the window by
// itself in time, and holds the user's own paste key as the program would: it
// gets the user's copy. The target reads through a window of its own other
// than the one the paste went to (as GTK does), its X client the same.
TEST_F(FinestraBersaglio, TheTargetsWindowGoesWithTheCopyToItsKeeperAndEndsInTimeWithoutTheProgram) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  const auto maschera = [] {
    auto x = piattaforma::x11::connetti();
    const auto m = xcb_get_setup(x->c)->resource_id_mask;
    xcb_disconnect(x->c);
    return m;
  }();
  auto menu = [](Processo& campo) { ::kill(campo.pid(), SIGUSR1); };
  {
    // The program's own photograph, handed to a new keeper with the window.
    auto utente = fissa({"proprietario", kUtente, "<b>Testo</b> dell'utente"});
    auto campo = fissa({}, "campo.py");
    const auto cliente = static_cast<std::uint32_t>(xid & ~maschera);
    auto ist = Appunti::istantanea(*lav, Appunti::tetto);
    ASSERT_FALSE(ist.custodia);
    auto dettato = std::make_shared<Promessa>(cervello::DaIncollare{"Dettato. ", std::nullopt, false},
                                              lav->tipoTesto(), lav->tipoHTML());
    Appunti::scriviPromessa(dettato, *lav);
    Appunti::serbaPerBersaglio(dettato, cliente, fondamenta::orologio().adesso() + 8s, *lav);
    Appunti::ripristina(ist, *lav);
    ASSERT_TRUE(prova_harness::finoA([] { return custodiVivi() == 1; })) << "nessun custode";
    EXPECT_EQ(xclip(), kUtente);
    menu(*campo);
    EXPECT_TRUE(testoDelCampo(*campo, "Dettato. ")) << "il bersaglio non ha avuto il dettato dal nuovo custode";
    EXPECT_EQ(xclip(), kUtente);
  }
  Appunti::scrivi("fine", std::nullopt, *lav);
  ASSERT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; }));
  for (const bool ucciso : {true, false}) {
    SCOPED_TRACE(ucciso ? "programma ucciso" : "programma fermato");
    // The program killed (or stopped) with the window open: its keeper aside ends it.
    auto utente = fissa({"proprietario", kUtente, "<b>Testo</b> dell'utente"});
    auto campo = fissa({}, "campo.py");
    const auto cliente = static_cast<std::uint32_t>(xid & ~maschera);
    Processo programma({"/proc/self/exe", kOpzioneIncollatore, "bersaglio-" + std::to_string(cliente), "-"});
    ASSERT_EQ(programma.riga("presa ", 60s), "1");
    ::kill(programma.pid(), ucciso ? SIGKILL : SIGSTOP);
    if (ucciso) ASSERT_TRUE(programma.fine(10s));
    ASSERT_TRUE(prova_harness::finoA([] { return xclip() == kUtente; })) << "il custode non ha rimesso la copia";
    if (!ucciso) {
      // The user's own paste within the window: theirs, from the keeper.
      TastieraUtente tastiera;
      tastiera.accordo({kControlL, kV});
      EXPECT_TRUE(testoDelCampo(*campo, kUtente)) << "l'incolla dell'utente ha avuto il dettato";
      ::kill(programma.pid(), SIGKILL);
      continue;
    }
    menu(*campo);
    EXPECT_TRUE(testoDelCampo(*campo, "Dettato. ")) << "il bersaglio non ha avuto il dettato dal custode";
    // Past the window the target's reads are the user's copy.
    EXPECT_TRUE(prova_harness::finoA(
        [&] {
          menu(*campo);
          auto r = campo->riga("testo ");
          return r && r->find(kUtente) != std::string::npos;
        },
        30s))
        << "la finestra del bersaglio non è finita senza il programma";
  }
}

}  // namespace
}  // namespace nucleo::prova
