// The paste's target keeps getting the dictated text for its late reads while
// the user's copy is back for everyone else: that window ends at the user's own
// paste, whenever it comes, with the keys on the harness's display.
#include <gtest/gtest.h>

#include <signal.h>

#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "BancoX11.hpp"
#include "Piattaforma/Appunti/LavagnaX11.hpp"
#include "TastiVisti.hpp"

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

// The user's keys while their paste key waits for a busy target's read, as the
// user presses them: Control held the ordinary way (down before the letter, up
// after it) with a digit typed right after, a key pressed while V is still
// down, Control+V twice, Num Lock on, the keyboard's second group (Cyrillic)
// active, Control+Shift+V into a terminal, Shift+Insert, a paste into another
// program than the target, and the focus moved to another program before the
// target read. The target gets the dictation once; each paste key of the
// user's gets the user's copy, in the window it was pressed in (none when the
// focus left it); each program gets the user's keys in the order pressed; and
// no key is pressed on the display but the user's and the program's own
// shortcut. (The field pastes as GTK does, asking the clipboard and going on
// with the next key meanwhile: a digit typed right after the paste key may
// show before the pasted text.)
TEST_F(FinestraBersaglio, TheUsersKeysReachTheProgramAsPressedWhileTheTargetIsBusy) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  TastieraUtente tastiera;
  Incolla::Tempi tempi;
  tempi.attesaLettura = 8s;
  const std::string dettato = "Dettato. ";
  constexpr xcb_keysym_t kUno = 0x31, kNumLock = 0xff7f, kGruppo = 0xfe08;
  using Tasti = std::vector<std::pair<xcb_keysym_t, bool>>;
  const Tasti ctrlV1{{kControlL, true}, {kV, true}, {kV, false}, {kControlL, false}, {kUno, true}, {kUno, false}};
  enum class Dove { bersaglio, altroProgramma, fuocoSpostato };
  enum class Tastiera { normale, numLock, cirillico };
  struct Caso {
    const char* nome;
    Tasti tasti;
    // What each field gets after the dictation: its pastes of the user's copy
    // and the digits typed, and the keys it gets from the user.
    int copieBersaglio, cifreBersaglio, copieAltro, cifreAltro;
    std::vector<std::string> tastiBersaglio, tastiAltro;
    Dove dove = Dove::bersaglio;
    Tastiera tastiera = Tastiera::normale;
    bool terminale = false;
  };
  const std::vector<std::string> ctrlV1Visti{"Control_L", "v", "1"};
  const std::vector<Caso> casi{
      {"Control tenuto come si fa, poi una cifra", ctrlV1, 1, 1, 0, 0, ctrlV1Visti, {}},
      {"un tasto mentre V è giù",
       {{kControlL, true}, {kV, true}, {kControlL, false}, {kUno, true}, {kUno, false}, {kV, false}},
       1, 1, 0, 0, ctrlV1Visti, {}},
      {"Control+V due volte",
       {{kControlL, true}, {kV, true}, {kV, false}, {kV, true}, {kV, false}, {kControlL, false}},
       2, 0, 0, 0, {"Control_L", "v", "v"}, {}},
      {"con Bloc Num", ctrlV1, 1, 1, 0, 0, ctrlV1Visti, {}, Dove::bersaglio, Tastiera::numLock},
      // The program gets the key in the group the user has on.
      {"col secondo gruppo (cirillico)", ctrlV1, 1, 1, 0, 0, {"Control_L", "Cyrillic_em", "1"}, {}, Dove::bersaglio,
       Tastiera::cirillico},
      {"Control+Maiuscolo+V in un terminale",
       {{kControlL, true}, {kShiftL, true}, {kV, true}, {kV, false}, {kShiftL, false}, {kControlL, false},
        {kUno, true}, {kUno, false}},
       1, 1, 0, 0, {"Control_L", "Shift_L", "V", "1"}, {}, Dove::bersaglio, Tastiera::normale, true},
      {"Maiuscolo+Ins",
       {{kShiftL, true}, {kInsert, true}, {kInsert, false}, {kShiftL, false}, {kUno, true}, {kUno, false}},
       1, 1, 0, 0, {"Shift_L", "Insert", "1"}, {}},
      {"in un altro programma", ctrlV1, 0, 0, 1, 1, {}, ctrlV1Visti, Dove::altroProgramma},
      {"il fuoco spostato prima della lettura", ctrlV1, 0, 0, 0, 1, {"Control_L"}, {"1"}, Dove::fuocoSpostato},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    // The keyboard as the case has it, put back however the case ends.
    struct Disposizione {
      TastieraUtente& t;
      Tastiera k;
      Disposizione(TastieraUtente& t, Tastiera k) : t(t), k(k) {
        if (k == Tastiera::cirillico) {
          uscita({"setxkbmap", "-layout", "us,ru", "-option", "grp:caps_toggle"});
          t.accordo({kGruppo});
        }
        if (k == Tastiera::numLock) t.accordo({kNumLock});
      }
      ~Disposizione() {
        if (k == Tastiera::cirillico) uscita({"setxkbmap", "-layout", "us", "-option", ""});
        if (k == Tastiera::numLock) t.accordo({kNumLock});
      }
    } disposizione(tastiera, caso.tastiera);
    auto utente = fissa({"proprietario", kUtente, "<b>Testo</b> dell'utente"});
    // The other program first: the target, started last, has the focus.
    auto altro = fissa({"--tasti"}, "campo.py");
    const auto finestraAltro = std::to_string(xid);
    auto campo = caso.terminale ? fissa({"--terminale", "--tasti"}, "campo.py") : fissa({"--tasti"}, "campo.py");
    ::kill(campo->pid(), SIGUSR2);
    ASSERT_TRUE(campo->riga("armato"));
    auto inc = Incolla::perX11(lav, piattaforma::creaTastieraSinteticaX11(), piattaforma::creaFinestreX11(), tempi);
    auto visti = std::make_shared<TastiVisti>();
    ASSERT_TRUE(visti->pronto());
    // The user's keys once the program's own shortcut reached the display.
    std::thread mano([&] {
      if (!visti->attendiIncolla(30s)) return;
      if (caso.dove == Dove::altroProgramma) uscita({"xdotool", "windowfocus", "--sync", finestraAltro});
      for (const auto& [simbolo, giu] : caso.tasti) {
        tastiera.tasto(simbolo, giu);
        if (caso.dove == Dove::fuocoSpostato && simbolo == kV && !giu)
          uscita({"xdotool", "windowfocus", "--sync", finestraAltro});
      }
    });
    const auto e = preparaEIncolla(inc, {dettato, std::nullopt, false});
    mano.join();
    EXPECT_EQ(e.esito, E::incollato);
    // Each field's text once it has all it is to get, and the keys it got.
    auto riceve = [&](Processo& p, const std::string& prima, int copie, int cifre,
                      const std::vector<std::string>& attesi, const char* chi) {
      std::string testo = "(niente)";
      std::vector<std::string> tasti;
      const auto lunghezza = prima.size() + copie * kUtente.size() + cifre;
      for (;;) {
        auto r = p.riga("t", 10s);
        if (!r) break;
        if (r->rfind("esto ", 0) == 0) testo = nlohmann::json::parse(r->substr(5)).get<std::string>();
        if (r->rfind("asto ", 0) == 0) tasti.push_back(r->substr(5, r->find(' ', 5) - 5));
        if (testo != "(niente)" && testo.size() >= lunghezza) break;
      }
      std::string resto = testo.rfind(prima, 0) == 0 ? testo.substr(prima.size()) : "";
      int viste = 0;
      for (std::size_t i; (i = resto.find(kUtente)) != std::string::npos; ++viste) resto.erase(i, kUtente.size());
      EXPECT_TRUE(testo.rfind(prima, 0) == 0 && viste == copie && resto == std::string(cifre, '1'))
          << chi << " ha «" << testo << "»: attesi «" << prima << "», " << copie << " copie dell'utente e " << cifre
          << " cifre";
      // The program's own shortcut reached the target first.
      if (&p == campo.get()) tasti.erase(tasti.begin(), tasti.begin() + std::min<std::size_t>(tasti.size(), caso.terminale ? 3 : 2));
      EXPECT_EQ(tasti, attesi) << chi << ": i tasti dell'utente, nell'ordine";
    };
    riceve(*campo, dettato, caso.copieBersaglio, caso.cifreBersaglio, caso.tastiBersaglio, "il bersaglio");
    if (caso.copieAltro + caso.cifreAltro > 0)
      riceve(*altro, "", caso.copieAltro, caso.cifreAltro, caso.tastiAltro, "l'altro programma");
    EXPECT_TRUE(attendiRipristino(inc));
    EXPECT_EQ(xclip(), kUtente);
    // Only the program's own shortcut and the user's keys were pressed.
    std::vector<xcb_keycode_t> attesi{visti->codice(kControlL)};
    if (caso.terminale) attesi.push_back(visti->codice(kShiftL));
    attesi.push_back(visti->codice(kV));
    for (const auto& [simbolo, giu] : caso.tasti)
      if (giu) attesi.push_back(visti->codice(simbolo));
    EXPECT_EQ(visti->premuti(), attesi) << "tasti premuti che l'utente non ha premuto";
    // Nothing more comes to either field.
    EXPECT_FALSE(campo->riga("testo ", 300ms)) << "il bersaglio ha avuto altro";
    EXPECT_FALSE(altro->riga("testo ", 0ms)) << "l'altro programma ha avuto altro";
    if (HasFailure()) return;
  }
}

// Once the target has read the paste as its kind reads one (a GTK field, once),
// its window ends: the clipboard is the user's again at once, well before the
// paste's own restore, and the target's own menu's paste, within what would
// have been its window, gets the user's copy, not the dictation again.
TEST_F(FinestraBersaglio, TheTargetsLaterReadsAreTheUsersOnceItHasReadThePaste) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  Incolla::Tempi tempi;
  tempi.ripristinoDopo = 1500ms;
  tempi.attesaLettura = 8s;
  auto utente = fissa({"proprietario", kUtente, "<b>Testo</b> dell'utente"});
  auto campo = fissa({}, "campo.py");
  auto inc = Incolla::perX11(lav, piattaforma::creaTastieraSinteticaX11(), piattaforma::creaFinestreX11(), tempi);
  EXPECT_EQ(preparaEIncolla(inc, {"Dettato. ", std::nullopt, false}).esito, E::incollato);
  EXPECT_TRUE(testoDelCampo(*campo, "Dettato. "));
  ASSERT_TRUE(prova_harness::finoA([] { return xclip() == kUtente; })) << "la copia dell'utente non è tornata";
  // No paste key of the user's is held any more: another client may grab them all.
  {
    Processo strumento({"/usr/bin/python3", kCartella + "prende-tasti.py", "ctrl+v", "ctrl+shift+v", "shift+Insert"});
    EXPECT_TRUE(strumento.riga("pronto")) << "i tasti d'incolla dell'utente sono ancora presi";
  }
  ::kill(campo->pid(), SIGUSR1);
  std::string visti;
  EXPECT_TRUE(testoDelCampo(*campo, "Dettato. " + kUtente, &visti)) << "il menu del bersaglio:\n" << visti;
  EXPECT_TRUE(attendiRipristino(inc));
  EXPECT_EQ(xclip(), kUtente);
}

// A busy page reads the paste late, from whoever serves it by then (the keeper
// the user's copy went back to, or the program itself without one), and, as a
// browser on a loaded machine does, puts in what it read only if the
// clipboard kept its owner for a while after: the clipboard changes owner no
// sooner, so the dictation lands, and the user's copy is back for everyone.
TEST_F(FinestraBersaglio, ABusyTargetThatChecksTheClipboardAfterItsReadKeepsItsPaste) {
  for (const bool custode : {true, false}) {
    SCOPED_TRACE(custode ? "con il custode" : "senza custode");
    lav = custode ? piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti})
                  : piattaforma::creaLavagnaX11();
    auto utente = fissa({"proprietario", kUtente, "<b>Testo</b> dell'utente"});
    auto campo = fissa({}, "pagina-carica.py");
    auto inc = Incolla::perX11(lav, piattaforma::creaTastieraSinteticaX11(), piattaforma::creaFinestreX11());
    EXPECT_EQ(preparaEIncolla(inc, {"Dettato. ", std::nullopt, false}).esito, E::incollato);
    // Back for everyone while the page is still busy.
    EXPECT_TRUE(attendiRipristino(inc));
    EXPECT_EQ(xclip(), kUtente);
    std::string visti;
    EXPECT_TRUE(testoDelCampo(*campo, "Dettato. ", &visti)) << "la pagina ha scartato il dettato:\n" << visti;
    EXPECT_EQ(xclip(), kUtente);
  }
}

// Another program holds Control+V on the root window, as a hotkey tool does:
// the program's own Control+V would reach that program, not the target. The
// paste goes by Shift+Insert then, which a GTK field pastes the clipboard with
// too; with both held, nothing is sent, the receipt says why and the text stays
// on the clipboard.
TEST_F(FinestraBersaglio, AShortcutAnotherProgramHoldsGivesWayToTheFreeOne) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  for (const bool ancheMaiuscoloIns : {false, true}) {
    SCOPED_TRACE(ancheMaiuscoloIns ? "Control+V e Maiuscolo+Ins presi" : "Control+V preso");
    std::vector<std::string> accordi{"/usr/bin/python3", kCartella + "prende-tasti.py", "ctrl+v"};
    if (ancheMaiuscoloIns) accordi.push_back("shift+Insert");
    Processo strumento(accordi);
    ASSERT_TRUE(strumento.riga("pronto")) << "lo strumento dei tasti non è partito";
    auto utente = fissa({"proprietario", kUtente, "<b>Testo</b> dell'utente"});
    auto campo = fissa({}, "campo.py");
    auto inc = incollatore();
    const auto e = preparaEIncolla(inc, {"Dettato. ", std::nullopt, false});
    if (!ancheMaiuscoloIns) {
      EXPECT_EQ(e.esito, E::incollato);
      EXPECT_TRUE(testoDelCampo(*campo, "Dettato. ")) << "il dettato non è arrivato per Maiuscolo+Ins";
      EXPECT_TRUE(attendiRipristino(inc));
      EXPECT_EQ(xclip(), kUtente);
    } else {
      EXPECT_EQ(e.esito, E::nonLetto);
      EXPECT_EQ(e.motivo, EsitoInserimento::Motivo::tastiOccupati);
      EXPECT_FALSE(e.codiceTasto);
      EXPECT_FALSE(campo->riga("testo ", 500ms)) << "il campo ha avuto qualcosa";
      EXPECT_EQ(xclip(), "Dettato. ");
    }
  }
}

// The clipboard's thread kept busy (as by a slow owner's answer) while a paste
// key of the user's is held for a busy target: the keyboard is let go at the
// target's window's end all the same, and the keys typed behind the held one
// reach the display then, not once the thread is free.
TEST_F(FinestraBersaglio, ABusyClipboardThreadNeverHoldsTheKeyboardPastTheWindow) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  auto& filo = dynamic_cast<piattaforma::appunti_x11::LavagnaX11&>(*lav).selezione().filo();
  TastieraUtente tastiera;
  Incolla::Tempi tempi;
  tempi.attesaLettura = 2s;
  auto utente = fissa({"proprietario", kUtente, "<b>Testo</b> dell'utente"});
  auto campo = fissa({"--occupato", "6000"}, "campo.py");
  ::kill(campo->pid(), SIGUSR2);
  ASSERT_TRUE(campo->riga("armato"));
  auto inc = Incolla::perX11(lav, piattaforma::creaTastieraSinteticaX11(), piattaforma::creaFinestreX11(), tempi);
  auto visti = std::make_shared<TastiVisti>();
  ASSERT_TRUE(visti->pronto());
  std::promise<void> libera;
  auto liberata = libera.get_future().share();
  bool lasciata = false;
  std::thread mano([&] {
    if (!visti->attendiIncolla(30s)) return;
    filo.posta([liberata] { liberata.wait_for(60s); });
    for (auto [simbolo, giu] : {std::pair{kControlL, true}, {kV, true}, {kV, false}, {kControlL, false}})
      tastiera.tasto(simbolo, giu);
    tastiera.accordo({0x31});
    const auto uno = visti->codice(0x31);
    lasciata = prova_harness::finoA(
        [&] {
          const auto p = visti->premuti();
          return std::find(p.begin(), p.end(), uno) != p.end();
        },
        15s);
    libera.set_value();
  });
  preparaEIncolla(inc, {"Dettato. ", std::nullopt, false});
  mano.join();
  EXPECT_TRUE(lasciata) << "la tastiera è rimasta ferma finché il filo degli appunti era occupato";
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
// again for everyone (they get nothing, never the dictation; nor does one of
// the program's own fields, pasted into by the user then), the target too once
// it has read its paste: its own menu's paste then gets no dictation again.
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
  EXPECT_FALSE(campo->riga("testo ", 1s)) << "il menu del bersaglio ha avuto di nuovo il dettato";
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
