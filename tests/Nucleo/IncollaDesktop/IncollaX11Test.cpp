// The clipboard owner, the paste and the frontmost window on a real X display,
// against small fixture programs: owners that answer, stay mute, send slowly, die
// mid-read or offer one text under several names, requestors that read at once or
// die mid-transfer, a text field and a window that never reads; and a program of
// ours killed right after it took the clipboard.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <random>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "BancoX11.hpp"

namespace nucleo::prova {
namespace {

using fondamenta::Compito;
using E = RicevutaIncolla;

// The program killed in the kill tests: this test's own binary started with
// kOpzioneIncollatore takes the clipboard for a paste as the application does,
// and says "presa" once it has, then waits to be killed. Each of its keepers
// starts only once the test opens the gate (a FIFO) after "fotografo": it is
// still starting when asked for the photograph. With "dopoUnAltro" a first paste
// has used the keeper started ahead, and the next one is started for the paste.
// With "bersaglio-<client>" its paste is kept for that X client's late reads
// for 3 s, the user's items given back to their keeper, before "presa"; with
// "incollato-<client>" its own shortcut has gone to that client, which has not
// read yet, and the restore is still to come.
[[noreturn]] void incollaEAttendi(const std::string& modo, const std::string& cancello) {
  // "rimessi" and "bersaglio" let their keepers start at once.
  std::shared_ptr<piattaforma::Lavagna> lav = piattaforma::creaLavagnaX11(
      modo == "rimessi" || modo.starts_with("bersaglio-") || modo.starts_with("incollato-")
          ? std::vector<std::string>{"/proc/" + std::to_string(::getpid()) + "/exe", piattaforma::kOpzioneCustodeAppunti}
          : std::vector<std::string>{"/bin/sh", "-c",
                                     std::string("read _ < \"$1\"; exec \"$0\" ") + piattaforma::kOpzioneCustodeAppunti,
                                     "/proc/" + std::to_string(::getpid()) + "/exe", cancello});
  auto fotografo = [] {
    std::printf("fotografo\n");
    std::fflush(stdout);
  };
  auto promessa = [&](const std::string& testo) {
    return std::make_shared<Promessa>(cervello::DaIncollare{testo, std::nullopt, false}, lav->tipoTesto(),
                                      lav->tipoHTML());
  };
  if (modo == "dopoUnAltro") {
    fotografo();
    auto prima = Appunti::istantaneaCustodita(*lav, Appunti::tetto);
    Appunti::scriviPromessa(promessa("Prima"), *lav);
    Appunti::ripristina(prima, *lav);
  }
  if (modo == "rimessi") {
    // Photographed by the program itself, its paste done and the user's items
    // put back: they are a keeper's from then on.
    auto ist = Appunti::istantanea(*lav, Appunti::tetto);
    Appunti::scriviPromessa(promessa("Dettato"), *lav);
    Appunti::ripristina(ist, *lav);
    std::printf("presa 1\n");
    std::fflush(stdout);
    for (;;) ::pause();
  }
  if (modo.starts_with("bersaglio-")) {
    auto ist = Appunti::istantaneaCustodita(*lav, Appunti::tetto);
    auto dettato = promessa("Dettato. ");
    Appunti::scriviPromessa(dettato, *lav);
    Appunti::serbaPerBersaglio(dettato, static_cast<std::uint32_t>(std::stoul(modo.substr(10))),
                               fondamenta::orologio().adesso() + 3s, *lav);
    Appunti::ripristina(ist, *lav);
    std::printf("presa %d\n", ist.custodia ? 1 : 0);
    std::fflush(stdout);
    for (;;) ::pause();
  }
  if (modo.starts_with("incollato-")) {
    auto ist = Appunti::istantaneaCustodita(*lav, Appunti::tetto);
    Appunti::scriviPromessa(promessa("Dettato. "), *lav);
    // A window long enough for a loaded machine: the test's keys come within it.
    const auto ora = fondamenta::orologio().adesso();
    lav->incollaInviato(ora, ora + 30s, static_cast<std::uint32_t>(std::stoul(modo.substr(10))), 150ms, [] {});
    // After what the clipboard's thread was asked before.
    lav->conteggio();
    std::printf("presa %d\n", ist.custodia ? 1 : 0);
    std::fflush(stdout);
    for (;;) ::pause();
  }
  fotografo();
  auto ist = Appunti::istantaneaCustodita(*lav, Appunti::tetto);
  auto dettato = promessa("Dettato");
  Appunti::scriviPromessa(dettato, *lav);
  std::printf("presa %d\n", ist.custodia ? 1 : 0);
  std::fflush(stdout);
  for (;;) ::pause();
}
const bool kSoloIncollatore = [] {
  auto a = campiProc("/proc/self/cmdline");
  if (a.size() == 4 && a[1] == kOpzioneIncollatore) incollaEAttendi(a[2], a[3]);
  return false;
}();

// A Qt program reading the clipboard in its change handler, as Qt clipboard
// managers do: this test's own binary started with kOpzioneLettoreQt prints
// "letto <text in hex>" ("-": nothing) at each change.
constexpr const char* kOpzioneLettoreQt = "--lettore-qt";
[[noreturn]] void leggiConQt() {
  int argc = 1;
  char nome[] = "lettore-qt";
  char* argv[] = {nome, nullptr};
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  QGuiApplication app(argc, argv);
  auto* appunti = QGuiApplication::clipboard();
  QObject::connect(appunti, &QClipboard::changed, [appunti](QClipboard::Mode modo) {
    if (modo != QClipboard::Clipboard) return;
    const auto testo = appunti->mimeData(QClipboard::Clipboard)->text().toUtf8();
    std::printf("letto %s\n", testo.isEmpty() ? "-" : testo.toHex().constData());
    std::fflush(stdout);
  });
  std::printf("pronto 0\n");
  std::fflush(stdout);
  std::_Exit(app.exec());
}
const bool kSoloLettoreQt = [] {
  auto a = campiProc("/proc/self/cmdline");
  if (a.size() == 2 && a[1] == kOpzioneLettoreQt) leggiConQt();
  return false;
}();

TEST_F(X11, PhotographsAnOwnersTextAndHTMLOffersThePromiseAndPutsTheUsersDataBack) {
  auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
  auto ist = Appunti::istantanea(*lav, Appunti::tetto);
  EXPECT_TRUE(ist.completa);
  ASSERT_EQ(ist.elementi.size(), 1u);
  // The text's second name is read no more: its data are the first's.
  EXPECT_EQ(ist.elementi[0].tipi,
            (std::vector<std::pair<std::string, std::string>>{{"UTF8_STRING", "Testo dell'utente"},
                                                              {"text/html", "<b>Testo</b> dell'utente"}}));
  EXPECT_EQ(ist.elementi[0].ripetuti,
            (std::vector<std::pair<std::string, std::string>>{{"text/plain;charset=utf-8", "UTF8_STRING"}}));

  auto promessa = std::make_shared<Promessa>(cervello::DaIncollare{"Dettato", "<p>Dettato</p>", false},
                                             lav->tipoTesto(), lav->tipoHTML());
  Appunti::scriviPromessa(promessa, *lav);
  EXPECT_TRUE(utente->fine(5s)) << "il proprietario precedente non ha perso gli appunti";
  promessa->impostaComando(fondamenta::Istante{});
  EXPECT_TRUE(promessa->ritardiLetture().empty());
  EXPECT_EQ(xclip(), "Dettato");
  EXPECT_EQ(xclip("text/plain;charset=utf-8"), "Dettato");
  EXPECT_EQ(xclip("text/html"), "<p>Dettato</p>");
  // Each request for the text is one read; TARGETS and the markers are not.
  auto tipi = xclip("TARGETS");
  for (auto t :
       {"UTF8_STRING", "text/html", "org.nspasteboard.ConcealedType", "org.nspasteboard.TransientType",
        "org.nspasteboard.AutoGeneratedType", "de.petermaurer.TransientPasteboardType", "x-kde-passwordManagerHint",
       "MULTIPLE"})
    EXPECT_NE(tipi.find(t), std::string::npos) << t;
  EXPECT_EQ(xclip("x-kde-passwordManagerHint"), "secret");
  EXPECT_EQ(promessa->ritardiLetture().size(), 3u);

  Appunti::ripristina(ist, *lav);
  EXPECT_EQ(xclip(), "Testo dell'utente");
  EXPECT_EQ(xclip("text/plain;charset=utf-8"), "Testo dell'utente");
  EXPECT_EQ(xclip("text/html"), "<b>Testo</b> dell'utente");
  EXPECT_EQ(promessa->ritardiLetture().size(), 3u);
}

TEST_F(X11, LargeDataRoundTripsByIncrAndDataAboveTheLimitIsLeftOut) {
  std::unique_ptr<Processo> xclipGrande;
  const auto atteso = testoDiXclip("grande.txt", 3u << 20, xclipGrande);
  auto ist = Appunti::istantanea(*lav, Appunti::tetto);
  EXPECT_TRUE(ist.completa);
  ASSERT_EQ(ist.elementi.size(), 1u);
  ASSERT_EQ(ist.byte, 3 << 20);
  EXPECT_TRUE(ist.elementi[0].tipi.back().second == atteso);
  Appunti::ripristina(ist, *lav);
  EXPECT_TRUE(xclip() == atteso) << "il testo grande non è tornato intero";

  const auto prima = lav->conteggio();
  Processo xclipEnorme(
      {"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", file("enorme.txt", (10u << 20) + 1)});
  attendiProprietario(prima);
  auto troppo = Appunti::istantanea(*lav, Appunti::tetto);
  EXPECT_FALSE(troppo.completa);
  EXPECT_TRUE(troppo.vuota());
}

// A toolkit offers one text under five names beside its HTML: read once, the
// text leaves the budget to the HTML (in the program's memory as with a keeper),
// and both come back, the text under every name it had (in Latin-1 where the name
// says so). The user's owner is asked for the text once and for the HTML once.
TEST_F(X11, OneTextUnderFiveNamesAndItsHtmlComeBackWholeUnderEveryName) {
  const auto testo = contenuto(file("nomi.txt", 3u << 20)), html = contenuto(file("nomi.html", 3u << 20));
  std::string latino;
  for (std::size_t i = 0; i < testo.size(); ++i) {
    const auto c = static_cast<unsigned char>(testo[i]);
    if (c < 0x80) latino += static_cast<char>(c);
    else if (c == 0xc3 && i + 1 < testo.size()) latino += static_cast<char>(static_cast<unsigned char>(testo[++i]) + 0x40);
  }
  const auto percorsi = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/";
  auto controlla = [&](const std::string& come) {
    SCOPED_TRACE(come);
    for (auto nome : {"UTF8_STRING", "TEXT", "text/plain;charset=utf-8", "text/plain"})
      EXPECT_TRUE(xclip(nome) == testo) << nome;
    EXPECT_TRUE(xclip("STRING") == latino);
    EXPECT_TRUE(xclip("text/html") == html);
  };

  // In the program's memory, within its 10 MiB.
  auto utente = fissa({"nomi", percorsi + "nomi.txt", percorsi + "nomi.html"});
  auto ist = Appunti::istantanea(*lav, Appunti::tetto);
  EXPECT_TRUE(ist.completa);
  EXPECT_EQ(ist.byte, static_cast<std::int64_t>(testo.size() + html.size()));
  Appunti::scrivi("Dettato", std::nullopt, *lav);
  Appunti::ripristina(ist, *lav);
  controlla("in memoria");
  EXPECT_TRUE(utente->fine(5s));

  // Through a paste whose keeper photographed it.
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  utente = fissa({"nomi", percorsi + "nomi.txt", percorsi + "nomi.html"});
  auto campo = fissa({}, "campo.py");
  auto inc = incollatore();
  auto e = preparaEIncolla(inc, {"Dettato. ", std::nullopt, false});
  EXPECT_EQ(e.esito, E::incollato);
  EXPECT_TRUE(attendiRipristino(inc));
  controlla("dal custode");
  ASSERT_TRUE(utente->fine(5s));
  EXPECT_EQ(utente->tutto(1s), "chiesto UTF8_STRING\nchiesto text/html\n")
      << "il testo chiesto più volte, o l'app ha letto per conto suo";
}

// Beyond the 10 MiB the program keeps in its memory, a keeper photographs what the
// user copied: an 11 MB text, an 11.5 MB image, a 13 MB screenshot all come back
// byte for byte, none of it through the program.
TEST_F(X11, ClipboardsBeyondTheProgramsOwnLimitAreKeptWholeByTheKeeper) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  auto campo = fissa({}, "campo.py");
  auto inc = incollatore();
  struct Caso {
    const char* tipo;
    std::size_t byte;
  };
  for (auto caso : {Caso{"UTF8_STRING", 11'000'000}, Caso{"image/png", 11'500'000}, Caso{"image/png", 13'000'000}}) {
    SCOPED_TRACE(std::string(caso.tipo) + " " + std::to_string(caso.byte));
    const auto percorso = file("grande-" + std::to_string(caso.byte), caso.byte);
    const auto atteso = contenuto(percorso);
    const auto prima = lav->conteggio();
    Processo utente({"xclip", "-quiet", "-selection", "clipboard", "-t", caso.tipo, "-i", percorso});
    attendiProprietario(prima);
    auto e = preparaEIncolla(inc, {"Dettato. ", std::nullopt, false});
    EXPECT_EQ(e.esito, E::incollato);
    EXPECT_TRUE(attendiRipristino(inc));
    EXPECT_TRUE(xclip(caso.tipo) == atteso) << "gli appunti dell'utente non sono tornati interi";
    EXPECT_TRUE(utente.fine(5s));
  }
  // What the paste kept is the keeper's, not in the program.
  const auto prima = lav->conteggio();
  Processo utente({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", file("foto", 12'000'000)});
  attendiProprietario(prima);
  auto ist = Appunti::istantaneaCustodita(*lav, Appunti::tetto);
  EXPECT_TRUE(ist.custodia);
  EXPECT_TRUE(ist.elementi.empty());
  EXPECT_EQ(ist.byte, 12'000'000);
  EXPECT_TRUE(ist.completa);
}

// More than a keeper holds (256 MiB) is said too large, at once: the owner's
// announcement is enough. An owner that sends a byte at a time, or none, is left
// to the keeper within the photograph's bound (a second, here a hang guard of
// 15 s), and the clipboard works for what comes next.
TEST_F(X11, OwnersTooLargeSlowOrSilentAreGivenUpAtOnceOrWithinTheBound) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  // At the bound it is read (never sent, the keeper reads on by itself); one
  // byte more is too large.
  for (auto [annunciati, troppo] :
       {std::pair{std::size_t{268'435'456}, false}, std::pair{std::size_t{268'435'457}, true}}) {
    SCOPED_TRACE(annunciati);
    auto enorme = fissa({"enorme", std::to_string(annunciati)});
    auto c = Appunti::istantaneaCustodita(*lav, Appunti::tetto);
    EXPECT_EQ(c.troppoGrande, troppo);
    EXPECT_FALSE(c.completa);
    EXPECT_EQ(c.vuota(), troppo);
  }
  for (const char* modo : {"lento", "muto"}) {
    SCOPED_TRACE(modo);
    auto utente = fissa({modo});
    const auto inizio = std::chrono::steady_clock::now();
    auto custodita = Appunti::istantaneaCustodita(*lav, Appunti::tetto);
    auto tenuta = Appunti::istantanea(*lav, Appunti::tetto);
    EXPECT_LT(std::chrono::steady_clock::now() - inizio, 15s);
    EXPECT_FALSE(custodita.completa);
    EXPECT_FALSE(tenuta.completa);
    EXPECT_FALSE(tenuta.troppoGrande);
    // A slow owner is not taken for a silent one: it is still asked what it holds.
    EXPECT_EQ(lav->tipi().elementi.empty(), std::string(modo) == "muto");
    Appunti::scrivi("dopo", std::nullopt, *lav);
    EXPECT_EQ(xclip(), "dopo");
  }
}

// The program killed right after it took the clipboard for a paste, its keeper
// having photographed the user's items while still starting: 3 MB of text, after
// a first paste used the keeper started ahead; a web page's 2 MB of text and 2 MB
// of HTML. The keeper takes the clipboard back with them, whole.
TEST_F(X11, AKeeperStillStartingGivesTheUsersItemsBackWholeWhenTheProgramIsKilledRightAfterItsTaking) {
  const auto percorsi = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/";
  struct Caso {
    const char* modo;
    bool pagina;
  };
  for (auto caso : {Caso{"dopoUnAltro", false}, Caso{"semplice", true}}) {
    SCOPED_TRACE(caso.modo);
    std::unique_ptr<Processo> utente;
    std::string testo, html;
    if (caso.pagina) {
      testo = contenuto(file("pagina.txt", 2u << 20));
      html = contenuto(file("pagina.html", 2u << 20));
      utente = fissa({"nomi", percorsi + "pagina.txt", percorsi + "pagina.html"});
    } else {
      testo = testoDiXclip("uccisa.txt", 3u << 20, utente);
    }
    // A target that asked the program for the pasted text, as of a moment after
    // its taking, asks again once it is dead: not the user's items, nothing.
    std::string dopoLaPresa;
    ASSERT_TRUE(uccisoDopoLaPresa(caso.modo, caso.pagina ? 1 : 2, [&] { dopoLaPresa = tempoDelServer(); }));
    EXPECT_TRUE(prova_harness::finoA([&] { return xclip() == testo; })) << "il testo dell'utente non è tornato intero";
    if (caso.pagina) EXPECT_TRUE(xclip("text/html") == html) << "l'HTML dell'utente non è tornato intero";
    ASSERT_FALSE(dopoLaPresa.empty());
    EXPECT_EQ(chiesto("UTF8_STRING", dopoLaPresa), "- -") << "chiesto al programma, risposto dal custode";
    EXPECT_TRUE(utente->fine(5s)) << "il proprietario dell'utente tiene ancora gli appunti";
    EXPECT_TRUE(prova_harness::finoA([] { return custodiSulDisplay() == 1; }))
        << "custodi con gli appunti: " << custodiSulDisplay();
  }
}

// The program killed after its own shortcut and before its restore: the
// keeper aside that takes the clipboard back serves the target's late read
// the dictation, and holds the user's own paste key until then, as the program
// would have: the key gets the user's copy, once. A target that read before
// the program's end (the keeper is told each read) has the user's key at once.
TEST_F(X11, AProgramKilledBeforeABusyTargetReadLeavesTheTargetsReadAndTheUsersKeyToTheKeeper) {
  const std::string kUtente = "Testo dell'utente", kHtml = "<b>Testo</b> dell'utente";
  const auto maschera = [] {
    auto x = piattaforma::x11::connetti();
    const auto m = xcb_get_setup(x->c)->resource_id_mask;
    xcb_disconnect(x->c);
    return m;
  }();
  TastieraUtente tastiera;
  for (const bool lettoPrima : {false, true}) {
    SCOPED_TRACE(lettoPrima ? "letto prima della fine" : "letto dopo");
    auto utente = fissa({"proprietario", kUtente, kHtml});
    auto campo = fissa({}, "campo.py");
    const auto cliente = static_cast<std::uint32_t>(xid & ~maschera);
    Processo programma({"/proc/self/exe", kOpzioneIncollatore, "incollato-" + std::to_string(cliente), "-"});
    ASSERT_EQ(programma.riga("presa ", 60s), "1");
    // The target's own late read is its menu's paste.
    if (lettoPrima) {
      ::kill(campo->pid(), SIGUSR1);
      ASSERT_TRUE(testoDelCampo(*campo, "Dettato. ")) << "il bersaglio non ha avuto il dettato dal programma";
    }
    ::kill(programma.pid(), SIGKILL);
    ASSERT_TRUE(programma.fine(10s));
    ASSERT_TRUE(tornata([&] { return xclip() == kUtente; })) << "il custode non ha rimesso la copia";
    // The user's Control+V into the target, then (unless it read already) the
    // target's read: the dictation first, then the user's copy; the key is
    // held no longer than the target's read (the window is 30 s).
    tastiera.accordo({kControlL, kV});
    if (!lettoPrima) ::kill(campo->pid(), SIGUSR1);
    std::string visti;
    ASSERT_TRUE(testoDelCampo(*campo, "Dettato. " + kUtente, &visti)) << "il campo ha avuto:\n" << visti;
    EXPECT_EQ(xclip(), kUtente);
    EXPECT_EQ(xclip("text/html"), kHtml);
    Appunti::scrivi("fine", std::nullopt, *lav);
    ASSERT_TRUE(prova_harness::finoA([] { return custodiSulDisplay() == 0; }, 30s));
  }
}

// The program killed right after its taking, with a clipboard manager that
// restores an entry of its own as the clipboard's owner goes (Xfce's clipboard
// history does, within a millisecond of the keeper's taking): an empty one, the
// one type it kept of the user's copy (the HTML without the text), one whose
// type it lists and refuses, or, as the manager itself (the owner of
// CLIPBOARD_MANAGER), one whose types it lists only late and then refuses, as
// Xfce's history on a loaded machine. Its taking holds nothing new, and the
// keeper keeps the user's whole copy, whichever of them takes the clipboard
// first. Each case ends at its first failure.
TEST_F(X11, AManagersEmptyTakingAtTheProgramsEndIsNoCopyAndTheKeeperKeepsTheUsersOne) {
  enum class Ordine { custodePrima, gestorePrima, gestoreDopoIlCustode };
  enum class Voce { vuota, html, rifiutata, tardiva };
  struct Caso {
    Ordine ordine;
    Voce voce;
    bool gestore;  // it owns CLIPBOARD_MANAGER
  };
  std::vector<Caso> casi;
  for (auto ordine : {Ordine::custodePrima, Ordine::gestorePrima, Ordine::gestoreDopoIlCustode})
    for (auto voce : {Voce::vuota, Voce::html, Voce::rifiutata}) casi.push_back({ordine, voce, false});
  for (auto caso : {Caso{Ordine::custodePrima, Voce::html, true}, Caso{Ordine::custodePrima, Voce::tardiva, true},
                    Caso{Ordine::gestorePrima, Voce::tardiva, true}})
    casi.push_back(caso);
  for (const auto& caso : casi) {
    const std::string nome = "vuoto-" + std::to_string(static_cast<int>(caso.ordine)) + "-" +
                             std::to_string(static_cast<int>(caso.voce)) + (caso.gestore ? "-gestore" : "");
    SCOPED_TRACE(nome);
    const std::string html = "<b>Copia " + nome + "</b>";
    std::vector<std::string> gestore{"prende-vuoto", caso.ordine == Ordine::gestoreDopoIlCustode ? "dopo" : "subito"};
    if (caso.voce == Voce::html) gestore.push_back(html);
    if (caso.voce == Voce::rifiutata) gestore.push_back("-");
    if (caso.voce == Voce::tardiva) gestore.push_back("tardiva");
    if (caso.gestore) gestore.push_back("gestore");
    auto vuoto = fissa(gestore);
    std::unique_ptr<Processo> utente;
    std::string testo;
    if (caso.voce == Voce::html) {
      testo = "Copia " + nome;
      utente = fissa({"proprietario", testo, html});
    } else {
      testo = testoDiXclip(nome, 1u << 20, utente);
    }
    // The keeper stopped as the program dies: the manager takes the clipboard first.
    std::vector<pid_t> fermi;
    ASSERT_TRUE(uccisoDopoLaPresa("semplice", 1, [&] {
      if (caso.ordine != Ordine::gestorePrima) return;
      fermi = custodiDelDisplay();
      for (auto p : fermi) ::kill(p, SIGSTOP);
    }));
    const bool preso = vuoto->riga("preso", 10s).has_value();
    for (auto p : fermi) ::kill(p, SIGCONT);
    ASSERT_TRUE(preso) << "il gestore non ha preso gli appunti";
    ASSERT_TRUE(tornata([&] { return xclip() == testo; })) << "gli appunti dell'utente sono persi";
    if (caso.voce == Voce::html) ASSERT_EQ(xclip("text/html"), html);
    ASSERT_EQ(custodiSulDisplay(), 1);
    vuoto.reset();
    Appunti::scrivi("fine", std::nullopt, *lav);
    ASSERT_TRUE(prova_harness::finoA([] { return custodiSulDisplay() == 0; }, 30s));
  }
}

// Where a clipboard manager runs, a taking by any other program right after
// the program's end is a copy of the user's, even of the very text the keeper
// holds (the text alone, over the text and its HTML): never taken back. The
// manager's own takings are taken back three times at most: a fourth is its.
TEST_F(X11, ARealCopyRightAfterTheProgramsEndIsNeverTakenBackAndTheManagersTakingsAreTakenBackThriceAtMost) {
  {
    SCOPED_TRACE("copia");
    const std::string testo = "Copia ripresa", html = "<b>Copia ripresa</b>";
    auto gestore = fissa({"prende-vuoto", "subito", html, "gestore"});
    auto utente = fissa({"proprietario", testo, html});
    ASSERT_TRUE(uccisoDopoLaPresa("semplice", 1));
    const auto morte = std::chrono::steady_clock::now();
    ASSERT_TRUE(gestore->riga("preso", 10s)) << "il gestore non ha preso gli appunti";
    ASSERT_TRUE(tornata([&] { return xclip("text/html") == html; })) << "gli appunti dell'utente sono persi";
    // The user copies the same text again, from another program (the text
    // alone), well within 2 s of the end.
    std::string esadecimale;
    for (unsigned char c : testo) esadecimale += fmt::format("{:02x}", c);
    auto copia = fissa({"grezzo", esadecimale});
    EXPECT_LT(std::chrono::steady_clock::now() - morte, 2s) << "la copia è venuta oltre i 2 s: il caso non prova nulla";
    // Taken back, its owner would lose it and end; kept, the keeper ends.
    std::optional<int> finita;
    ASSERT_TRUE(prova_harness::finoA([&] { return custodiSulDisplay() == 0 || (finita = copia->fine(1ms)); }));
    EXPECT_FALSE(finita) << "la copia dell'utente è stata ripresa";
    EXPECT_EQ(custodiSulDisplay(), 0);
    EXPECT_EQ(xclip(), testo);
    EXPECT_EQ(xclip("text/html"), "") << "l'HTML vecchio al posto della copia nuova";
  }
  {
    SCOPED_TRACE("ostinato");
    auto gestore = fissa({"prende-vuoto", "subito", "gestore", "ostinato"});
    std::unique_ptr<Processo> utente;
    testoDiXclip("ostinato", 1000, utente);
    ASSERT_TRUE(uccisoDopoLaPresa("semplice", 1));
    bool basta = false;
    // The keeper ends at the fourth taking, or takes the clipboard back until
    // the manager stops (its sixth); then the manager, which owns the
    // clipboard, says how many it made.
    ASSERT_TRUE(prova_harness::finoA([&] {
      while (auto r = gestore->riga("", 0ms)) basta = basta || *r == "basta";
      return basta || custodiSulDisplay() == 0;
    }));
    EXPECT_FALSE(basta) << "una presa del gestore ripresa oltre le tre";
    EXPECT_EQ(chiesto("PROVA"), "PROVA 34") << "prese del gestore (in esadecimale)";
  }
}

// The same with Xfce's own clipboard history running (it owns
// CLIPBOARD_MANAGER), killed at the paste again and again, with the copies it
// lost on a loaded machine: a screenshot's PNG of a few MB, a page's text and
// HTML, 11 MB of text. Every copy comes back whole, whoever holds it then.
TEST_F(X11, WithXfcesClipboardHistoryAProgramKilledAtItsPasteLosesNoCopy) {
  // Noise, which PNG does not shrink: 3.5 MB.
  QImage immagine(1200, 1000, QImage::Format_RGB32);
  std::mt19937 caso(7);
  for (int y = 0; y < immagine.height(); ++y)
    for (int x = 0; x < immagine.width(); ++x) immagine.setPixel(x, y, caso() | 0xff000000u);
  const auto png = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/schermata.png";
  ASSERT_TRUE(immagine.save(QString::fromStdString(png), "PNG"));
  enum class Copia { png, pagina, grande };
  for (auto copia : {Copia::png, Copia::pagina, Copia::grande})
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(std::to_string(static_cast<int>(copia)) + " " + std::to_string(i));
      // A history of its own for each kill: on a loaded machine the history
      // acts on an owner's end a second or two late, whoever took the
      // clipboard since (the next case's copy too).
      auto clipman =
          std::make_unique<Processo>(std::vector<std::string>{"/bin/sh", "-c", "exec xfce4-clipman 2>/dev/null"});
      ASSERT_TRUE(prova_harness::finoA(gestoreAppunti)) << "xfce4-clipman non ha preso CLIPBOARD_MANAGER";
      const auto testo = "Copia numero " + std::to_string(i);
      std::unique_ptr<Processo> utente;
      std::function<bool()> presente;
      // Each owned by a program that serves every requestor at once.
      if (copia == Copia::png) {
        utente = fissa({"file", "image/png", png});
        // Whoever serves it, the same picture.
        presente = [&] {
          const auto dati = xclip("image/png");
          return QImage::fromData(reinterpret_cast<const uchar*>(dati.data()), static_cast<int>(dati.size()), "PNG")
                     .convertToFormat(QImage::Format_RGB32) == immagine;
        };
      } else if (copia == Copia::pagina) {
        const auto percorsoTesto = file("pagina-" + std::to_string(i) + ".txt", 0);
        const auto percorsoHTML = file("pagina-" + std::to_string(i) + ".html", 0);
        std::ofstream(percorsoTesto) << testo;
        std::ofstream(percorsoHTML) << "<b>" + testo + "</b>";
        utente = fissa({"nomi", percorsoTesto, percorsoHTML});
        presente = [&] { return xclip() == testo && xclip("text/html") == "<b>" + testo + "</b>"; };
      } else {
        const auto percorso = file("grande-" + std::to_string(i), 11'000'000);
        utente = fissa({"file", "UTF8_STRING", percorso});
        presente = [grande = std::make_shared<std::string>(contenuto(percorso))] { return xclip() == *grande; };
      }
      // The history reads each new copy: the dictation comes once it has begun.
      ASSERT_TRUE(utente->riga("chiesto ", prova_harness::kRete)) << "la cronologia non legge la copia";
      ASSERT_TRUE(uccisoDopoLaPresa("semplice", 1));
      ASSERT_TRUE(tornata(presente)) << "gli appunti dell'utente sono persi";
      clipman.reset();
      ASSERT_TRUE(prova_harness::finoA([] { return !gestoreAppunti(); })) << "xfce4-clipman non è finito";
    }
  // The last keeper may hold the copy still: a new copy ends it, so that no
  // window of this test's goes later.
  Appunti::scrivi("fine", std::nullopt, *lav);
  EXPECT_TRUE(prova_harness::finoA([] { return custodiSulDisplay() == 0; }, 30s));
}

// Each read of another owner's type goes through a window of its own: none is
// left behind, however many photographs and reads come, answered or not.
TEST_F(X11, EveryReadsWindowGoesOnceItsReadIsOver) {
  auto finestre = [] {
    const auto elenco = uscita({"xwininfo", "-root", "-children"});
    std::size_t n = 0;
    for (auto i = elenco.find("\n     0x"); i != std::string::npos; i = elenco.find("\n     0x", i + 1)) ++n;
    return n;
  };
  auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
  // A first photograph: whatever the program makes once is made.
  Appunti::istantanea(*lav, Appunti::tetto);
  const auto prima = finestre();
  for (int i = 0; i < 20; ++i) {
    auto ist = Appunti::istantanea(*lav, Appunti::tetto);
    ASSERT_EQ(ist.elementi.size(), 1u);
    EXPECT_TRUE(lav->testo().has_value());
  }
  utente.reset();
  auto muto = fissa({"muto"});
  for (int i = 0; i < 3; ++i) Appunti::istantanea(*lav, Appunti::tetto);
  muto.reset();
  // The owners' own windows went with them.
  EXPECT_TRUE(prova_harness::finoA([&] { return finestre() + 1 == prima; }))
      << "finestre: " << finestre() << ", prima " << prima;
}

// A text put back under the names a GTK program offered it under, as older X
// programs read it: each reply's type says its encoding (an Xt or Motif program
// decodes by it), and compound text carries every character, where Latin-1 has
// "?" for what it lacks.
TEST_F(X11, TheTextsOtherNamesAreServedInTheirOwnEncodingUnderTheirOwnType) {
  const std::string testo = "città € 日本 ok — – • … « » ™ ½ → 😀 中";
  IstantaneaAppunti ist;
  ist.elementi.push_back({{{"UTF8_STRING", testo}},
                          {{"COMPOUND_TEXT", "UTF8_STRING"}, {"TEXT", "UTF8_STRING"}, {"STRING", "UTF8_STRING"}}});
  Appunti::ripristina(ist, *lav);
  auto esadecimale = [](const std::string& s) {
    std::string r;
    for (unsigned char c : s) r += fmt::format("{:02x}", c);
    return r;
  };
  struct Caso {
    const char* chiesto;
    std::string risposta;
  };
  for (const auto& caso : {Caso{"COMPOUND_TEXT", "COMPOUND_TEXT " + esadecimale(testo)},
                           Caso{"TEXT", "UTF8_STRING " + esadecimale(testo)},
                           Caso{"STRING", "STRING " + esadecimale("citt\xe0 ? ?? ok ? ? ? ? \xab \xbb ? \xbd ? ? ?")}}) {
    SCOPED_TRACE(caso.chiesto);
    Processo chi({"/usr/bin/python3", kCartella + "appunti.py", "chiedi", caso.chiesto});
    EXPECT_EQ(chi.riga("risposta "), caso.risposta);
  }
}

// A text offered under several names, left out of the photograph for its size:
// put back, the clipboard offers none of those names, a request for each is
// refused, and the rest of the item is served.
TEST_F(X11, ATextLeftOutUnderSeveralNamesIsPutBackWithoutThemAndAskingForOneIsRefused) {
  const auto html = contenuto(file("breve.html", 100));
  file("lungo.txt", 4096);
  const auto percorsi = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/";
  auto utente = fissa({"nomi", percorsi + "lungo.txt", percorsi + "breve.html"});
  auto ist = Appunti::istantanea(*lav, 1024);
  EXPECT_TRUE(ist.troppoGrande);
  ASSERT_EQ(ist.elementi.size(), 1u);
  EXPECT_TRUE(ist.elementi[0].ripetuti.empty());
  Appunti::scrivi("Dettato", std::nullopt, *lav);
  Appunti::ripristina(ist, *lav);
  for (const char* nome : {"UTF8_STRING", "TEXT", "STRING", "text/plain", "COMPOUND_TEXT"}) {
    SCOPED_TRACE(nome);
    Processo chi({"/usr/bin/python3", kCartella + "appunti.py", "chiedi", nome});
    EXPECT_EQ(chi.riga("risposta "), "- -");
  }
  EXPECT_TRUE(xclip("text/html") == html);
}

// An X server without XFixes cannot tell one copy from the next: nothing is
// photographed ahead of a paste and no keeper is used; the program's own
// photograph still keeps the user's copy.
TEST_F(X11, WithoutXFixesNothingIsPreparedAheadAndTheProgramPhotographsTheClipboardItself) {
  Processo xvfb({"Xvfb", "-displayfd", "1", "-extension", "XFIXES", "-nolisten", "tcp"});
  const auto numero = xvfb.riga("", 30s);
  ASSERT_TRUE(numero) << "Xvfb senza XFixes non è partito";
  struct Display {
    std::string prima = std::getenv("DISPLAY");
    ~Display() { ::setenv("DISPLAY", prima.c_str(), 1); }
  } display;
  ::setenv("DISPLAY", (":" + *numero).c_str(), 1);
  std::shared_ptr<piattaforma::Lavagna> senza =
      piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  const auto percorsi = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/";
  const auto testo = contenuto(file("senza.txt", 2000));
  file("senza.html", 100);
  auto utente = fissa({"nomi", percorsi + "senza.txt", percorsi + "senza.html"});
  // What a paste prepares ahead by (Incolla::prepara), and keeps with a keeper by.
  EXPECT_FALSE(senza->conteggioFedele());
  EXPECT_FALSE(senza->custodisci());
  auto ist = Appunti::istantaneaCustodita(*senza, Appunti::tetto);
  EXPECT_FALSE(ist.custodia);
  ASSERT_EQ(ist.elementi.size(), 1u);
  EXPECT_TRUE(ist.elementi[0].tipi.at(0).second == testo);
}

TEST_F(X11, DataThatIsNotUtf8IsKeptByteForByte) {
  const std::string grezzo("\xff\xfe\x80\xc3\x28\x0a\x00z", 8);
  auto utente = fissa({"grezzo", "fffe80c3280a007a"});
  auto ist = Appunti::istantanea(*lav, Appunti::tetto);
  ASSERT_EQ(ist.elementi.size(), 1u);
  EXPECT_EQ(ist.elementi[0].tipi.at(0).second, grezzo);
  Appunti::scrivi("sopra", std::nullopt, *lav);
  Appunti::ripristina(ist, *lav);
  EXPECT_EQ(xclip(), grezzo);
}

TEST_F(X11, AnOwnerThatNeverAnswersOrDiesMidReadGivesAnIncompleteSnapshotAndNoHang) {
  for (const char* modo : {"muto", "crolla"}) {
    SCOPED_TRACE(modo);
    auto utente = fissa({modo});
    auto inizio = std::chrono::steady_clock::now();
    auto ist = Appunti::istantanea(*lav, Appunti::tetto);
    EXPECT_FALSE(ist.completa);
    EXPECT_TRUE(ist.vuota());
    // Asked again: a mute owner is known for mute, a dead one is gone.
    auto ancora = Appunti::istantanea(*lav, Appunti::tetto);
    EXPECT_TRUE(ancora.vuota());
    EXPECT_LT(std::chrono::steady_clock::now() - inizio, 5s);
    // The clipboard still works for what comes next.
    Appunti::scrivi("dopo", std::nullopt, *lav);
    EXPECT_EQ(xclip(), "dopo");
  }
}

TEST_F(X11, ARequestorThatDiesMidTransferLeavesTheClipboardServing) {
  std::string testo(1u << 20, 'a');
  Appunti::scrivi(testo, std::nullopt, *lav);
  auto rotto = fissa({"richiedente-crolla"});
  EXPECT_TRUE(rotto->riga("notifica"));
  EXPECT_TRUE(rotto->fine(5s));
  EXPECT_TRUE(xclip() == testo);
}

TEST_F(X11, APasteArrivesInATextFieldIsReceiptedAndTheUsersClipboardComesBack) {
  auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
  auto campo = fissa({}, "campo.py");
  auto inc = incollatore();
  auto e = incolla(inc, {"Dettato da Velanto", std::nullopt, false});
  EXPECT_EQ(e.esito, E::incollato);
  EXPECT_TRUE(e.primaLettura.has_value());
  EXPECT_TRUE(e.codiceTasto.has_value());
  EXPECT_TRUE(e.ripristinoPrevisto);
  EXPECT_EQ(campo->riga("testo "), "\"Dettato da Velanto\"");
  EXPECT_TRUE(attendiRipristino(inc));
  EXPECT_EQ(xclip(), "Testo dell'utente");
  EXPECT_EQ(xclip("text/html"), "<b>Testo</b> dell'utente");
}

// A multi-line text view asks for its own buffer format and for the list of
// types before it takes the text: every paste in a row is still receipted.
TEST_F(X11, PastesInARowIntoATextViewAreEachReceipted) {
  auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
  auto campo = fissa({"--area"}, "campo.py");
  auto inc = incollatore();
  std::string atteso;
  for (int i = 0; i < 3; ++i) {
    const std::string pezzo = "Frase numero " + std::to_string(i) + ". ";
    atteso += pezzo;
    auto e = incolla(inc, {pezzo, std::nullopt, false});
    EXPECT_EQ(e.esito, E::incollato) << i;
    EXPECT_TRUE(e.primaLettura.has_value()) << i;
    EXPECT_EQ(testoDelCampo(*campo, atteso), "\"" + atteso + "\"") << i;
    EXPECT_TRUE(attendiRipristino(inc)) << i;
    EXPECT_EQ(xclip(), "Testo dell'utente") << i;
  }
}

TEST_F(X11, ATerminalGetsControlShiftVAndReturnFollowsWhenAsked) {
  auto campo = fissa({"--terminale"}, "campo.py");
  auto inc = incollatore();
  auto e = incolla(inc, {"ls -la", std::nullopt, true});
  EXPECT_EQ(e.esito, E::incollato);
  EXPECT_EQ(campo->riga("testo "), "\"ls -la\"");
  esegui<bool>([inc]() -> Compito<bool> {
    inc->premiInvio();
    co_return true;
  });
  EXPECT_TRUE(campo->riga("invio"));
  EXPECT_TRUE(attendiRipristino(inc));
}

TEST_F(X11, AClipboardManagerReadingEveryOwnerDoesNotCountAsTheTargetsRead) {
  auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
  auto gestore = fissa({"gestore"});
  auto campo = fissa({}, "campo.py");
  auto tastiera = piattaforma::creaTastieraSinteticaX11();
  auto finestre = piattaforma::creaFinestreX11();
  ASSERT_TRUE(tastiera && finestre);
  // The user holds a modifier until the manager has read the new owner, so its
  // read comes before the shortcut; `conBersaglio` false pastes without knowing
  // the target's client, where every read counts.
  bool conBersaglio = true;
  std::string attesa = "letto 14";  // the length of the text being pasted
  auto tenuti = [&] { return !gestore->riga(attesa, 1ms); };
  auto premi = [&]() -> std::optional<Incolla::Pressione> {
    auto codice = tastiera->premiConControllo('v', false);
    if (!codice) return std::nullopt;
    Incolla::Pressione p{*codice, std::nullopt};
    if (conBersaglio) p.cliente = finestre->attiva().value().cliente;
    return p;
  };
  TempiIncolla tempi;
  tempi.attesaMassimaTasti = 10s;
  auto inc = std::make_shared<Incolla>(lav, tempi, tenuti, premi);
  auto e = incolla(inc, {"Con il gestore", std::nullopt, false});
  EXPECT_EQ(e.esito, E::incollato);
  EXPECT_EQ(campo->riga("testo "), "\"Con il gestore\"");
  EXPECT_TRUE(attendiRipristino(inc));
  EXPECT_EQ(xclip(), "Testo dell'utente");

  conBersaglio = false;
  attesa = "letto 8";
  auto incerto = incolla(inc, {" e senza", std::nullopt, false});
  EXPECT_EQ(incerto.esito, E::incerto);
  EXPECT_EQ(campo->riga("testo "), "\"Con il gestore e senza\"");
  EXPECT_TRUE(attendiRipristino(inc));
  EXPECT_EQ(xclip(), "Testo dell'utente");
}

TEST_F(X11, AWindowThatNeverReadsGivesNotReadAndTheTextStaysOnTheClipboard) {
  auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
  auto sordo = fissa({"sordo"});
  auto inc = incollatore();
  auto e = incolla(inc, {"Non letto", "<p>Non letto</p>", false});
  EXPECT_EQ(e.esito, E::nonLetto);
  EXPECT_EQ(e.motivo, EsitoInserimento::Motivo::nessunaLettura);
  EXPECT_FALSE(e.ripristinoPrevisto);
  EXPECT_FALSE(attendiRipristino(inc));
  EXPECT_EQ(xclip(), "Non letto");
  EXPECT_EQ(xclip("text/html"), "<p>Non letto</p>");
}

// A dictation nobody reads leaves its text on the clipboard, to paste by hand;
// the paste after it, a dictation prepared while the user speaks or one from
// the history, never takes that text for the user's copy: a clipboard empty at
// first ends empty, and the user's copy, kept aside by a keeper since the first
// dictation, comes back whole from that keeper. The same where no keeper can
// be started and the program keeps the copy itself.
TEST_F(X11, ADictationNobodyReadIsNotTakenForTheUsersCopyByThePasteAfterIt) {
  const std::string testo = "Testo dell'utente", html = "<b>Testo</b> dell'utente";
  struct Caso {
    const char* nome;
    bool conCustode;
    bool copiaDellUtente;  // else the clipboard is empty at first
    bool preparato;        // the second paste is a dictation's, else one from the history
  };
  for (auto caso : {Caso{"appunti vuoti, poi una dettatura", true, false, true},
                    Caso{"appunti vuoti, poi un incolla dallo storico", true, false, false},
                    Caso{"copia dell'utente, poi una dettatura", true, true, true},
                    Caso{"copia dell'utente, poi un incolla dallo storico", true, true, false},
                    Caso{"senza custode, appunti vuoti, poi una dettatura", false, false, true},
                    Caso{"senza custode, appunti vuoti, poi un incolla dallo storico", false, false, false},
                    Caso{"senza custode, copia dell'utente, poi una dettatura", false, true, true},
                    Caso{"senza custode, copia dell'utente, poi un incolla dallo storico", false, true, false}}) {
    SCOPED_TRACE(caso.nome);
    lav = caso.conCustode ? piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti})
                          : piattaforma::creaLavagnaX11();
    auto inc = incollatore();
    std::unique_ptr<Processo> utente;
    if (caso.copiaDellUtente) {
      utente = fissa({"proprietario", testo, html});
    } else {
      lav->scrivi({});
      ASSERT_TRUE(lav->tipi().elementi.empty());
    }
    auto sordo = fissa({"sordo"});
    auto e = preparaEIncolla(inc, {"Non letto. ", std::nullopt, false});
    ASSERT_EQ(e.esito, E::nonLetto);
    EXPECT_EQ(xclip(), "Non letto. ");
    sordo.reset();
    auto campo = fissa({}, "campo.py");
    const cervello::DaIncollare letto{"Letto. ", std::nullopt, false};
    auto di = caso.preparato ? preparaEIncolla(inc, letto) : incolla(inc, letto);
    EXPECT_EQ(di.esito, E::incollato);
    EXPECT_EQ(testoDelCampo(*campo, "Letto. "), "\"Letto. \"");
    EXPECT_TRUE(attendiRipristino(inc));
    if (caso.copiaDellUtente) {
      EXPECT_EQ(xclip(), testo);
      EXPECT_EQ(xclip("text/html"), html);
      EXPECT_EQ(custodiVivi(), caso.conCustode ? 1 : 0);
    } else {
      EXPECT_TRUE(lav->tipi().elementi.empty()) << "gli appunti tengono «" << xclip() << "»";
      EXPECT_EQ(custodiVivi(), 0);
    }
  }
}

TEST_F(X11, AtItsEndTheClipboardGoesToAClipboardManager) {
  auto custode = fissa({"custode"});
  Appunti::scrivi("Resta dopo di me", "<i>Resta</i>", *lav);
  lav.reset();
  EXPECT_EQ(custode->riga("salvato "), "2");
  EXPECT_EQ(xclip(), "Resta dopo di me");
  EXPECT_EQ(xclip("text/html"), "<i>Resta</i>");
}

// No clipboard manager runs: what the program owns at its end (the user's own
// clipboard, put back after a paste) stays with a keeper of ours, which goes as
// soon as somebody else copies.
TEST_F(X11, WithoutAClipboardManagerAKeeperHoldsTheClipboardAfterTheEnd) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
  auto ist = Appunti::istantanea(*lav, Appunti::tetto);
  Appunti::scrivi("Dettato", std::nullopt, *lav);
  Appunti::ripristina(ist, *lav);
  ASSERT_TRUE(utente->fine(5s)) << "il proprietario precedente non ha perso gli appunti";
  lav.reset();
  EXPECT_EQ(custodiVivi(), 1);
  EXPECT_EQ(xclip(), "Testo dell'utente");
  EXPECT_EQ(xclip("text/html"), "<b>Testo</b> dell'utente");
  auto nuovo = fissa({"proprietario", "Copiato dopo", "<i>Copiato</i>"});
  EXPECT_EQ(xclip(), "Copiato dopo");
  EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; }, prova_harness::kRete))
      << "il custode resta dopo aver perso gli appunti";
}

// The user's clipboard put back after a paste goes to a keeper at once, while the
// program runs, since a crash would take it along; the next paste takes it from
// that keeper, which ends: one keeper at most. A copy the user makes afterwards is
// still seen as a new owner, the keeper's own arrival is not.
TEST_F(X11, TheUsersClipboardPutBackGoesAtOnceToOneKeeperThatLeavesItToTheNextOwner) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
  for (int i = 0; i < 2; ++i) {
    auto ist = Appunti::istantanea(*lav, Appunti::tetto);
    ASSERT_EQ(ist.elementi.size(), 1u) << i;
    Appunti::scrivi("Dettato", std::nullopt, *lav);
    Appunti::ripristina(ist, *lav);
    const auto ripristinati = lav->conteggio();
    EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 1; }, prova_harness::kRete))
        << i << ": custodi vivi " << custodiVivi();
    EXPECT_EQ(xclip(), "Testo dell'utente") << i;
    EXPECT_EQ(xclip("text/html"), "<b>Testo</b> dell'utente") << i;
    EXPECT_EQ(lav->conteggio(), ripristinati) << i;
  }
  ASSERT_TRUE(utente->fine(5s)) << "il proprietario precedente non ha perso gli appunti";
  const auto prima = lav->conteggio();
  auto nuovo = fissa({"proprietario", "Copiato dopo", "<i>Copiato</i>"});
  EXPECT_NE(lav->conteggio(), prima);
  EXPECT_EQ(lav->testo(), "Copiato dopo");
  EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; }, prova_harness::kRete))
      << "il custode resta dopo aver perso gli appunti";
}

// Through the paste itself: the user's clipboard waits with a keeper aside from
// before the paste writes over it, and that keeper takes it at the restore; the
// next paste's keeper outlives the last one, which ends when the paste takes the
// clipboard from it. One keeper is left after each paste, with the user's items,
// never the pasted text, and the count moves no more once the restore is done.
// A keeper aside leaves the clipboard to whoever copies before the restore.
TEST_F(X11, EachPasteLeavesTheUsersClipboardWithOneKeeperAndNoneAccumulate) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
  auto campo = fissa({"--area"}, "campo.py");
  auto inc = incollatore();
  std::string atteso;
  for (int i = 0; i < 3; ++i) {
    const std::string pezzo = "Frase " + std::to_string(i) + ". ";
    atteso += pezzo;
    auto e = incolla(inc, {pezzo, std::nullopt, false});
    EXPECT_EQ(e.esito, E::incollato) << i;
    EXPECT_EQ(testoDelCampo(*campo, atteso), "\"" + atteso + "\"") << i;
    // Before the restore (it runs on the main loop, idle here): the pasted text
    // is ours alone on the clipboard, the keeper aside waits.
    EXPECT_EQ(xclip(), pezzo) << i;
    EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 1; }, prova_harness::kRete))
        << i << ": custodi vivi " << custodiVivi();
    EXPECT_TRUE(attendiRipristino(inc)) << i;
    const auto ripristinati = lav->conteggio();
    EXPECT_EQ(custodiVivi(), 1) << i;
    EXPECT_EQ(xclip(), "Testo dell'utente") << i;
    EXPECT_EQ(xclip("text/html"), "<b>Testo</b> dell'utente") << i;
    EXPECT_EQ(lav->conteggio(), ripristinati) << i;
  }
  ASSERT_TRUE(utente->fine(5s)) << "il proprietario precedente non ha perso gli appunti";

  auto e = incolla(inc, {"Ultima. ", std::nullopt, false});
  EXPECT_EQ(e.esito, E::incollato);
  auto nuovo = fissa({"proprietario", "Copiato dopo", "<i>Copiato</i>"});
  EXPECT_TRUE(attendiRipristino(inc) == false);
  EXPECT_EQ(xclip(), "Copiato dopo");
  EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; }, prova_harness::kRete))
      << "un custode resta dopo che l'utente ha copiato altro: " << custodiVivi();
}

// The clipboard photographed ahead of the paste goes to a keeper aside there and
// then, fed as it reads: a paste right after it waits, for a keeper slow to start,
// until that keeper holds every byte before it takes the clipboard, and the same
// keeper, never another, takes the user's text back whole at the restore, though
// it is far larger than the channel to the keeper holds.
TEST_F(X11, APreparedClipboardIsWholeWithTheKeeperAsideBeforeThePasteTakesTheClipboard) {
  // The keeper starts reading half a second late, as on a loaded machine.
  lav = piattaforma::creaLavagnaX11({"/bin/sh", "-c",
                                     std::string("sleep 0.5; exec \"$0\" ") + piattaforma::kOpzioneCustodeAppunti,
                                     "/proc/" + std::to_string(::getpid()) + "/exe"});
  std::unique_ptr<Processo> utente;
  const auto atteso = testoDiXclip("preparato.txt", 3u << 20, utente);
  auto campo = fissa({}, "campo.py");
  auto inc = incollatore();
  auto e = preparaEIncolla(inc, {"Dettato. ", std::nullopt, false});
  EXPECT_EQ(e.esito, E::incollato);
  EXPECT_EQ(testoDelCampo(*campo, "Dettato. "), "\"Dettato. \"");
  const auto inDisparte = custodiFigli();
  ASSERT_EQ(inDisparte.size(), 1u) << "nessun custode in disparte quando l'incolla ha preso gli appunti";
  EXPECT_TRUE(attendiRipristino(inc));
  EXPECT_TRUE(xclip() == atteso) << "il testo dell'utente non è tornato intero";
  EXPECT_EQ(custodiFigli(), inDisparte) << "gli appunti sono andati a un altro custode";
}

// A paste with nothing photographed ahead (one from the history) hands the
// user's items to the keeper started ahead, waiting since the clipboard was
// made: it never waits for a process to start, here one that starts half a
// second late. That keeper takes the items back at the restore, and another
// waits ahead for the next paste.
TEST_F(X11, APasteHandsTheUsersClipboardToTheKeeperStartedAhead) {
  lav = piattaforma::creaLavagnaX11({"/bin/sh", "-c",
                                     std::string("sleep 0.5; exec \"$0\" ") + piattaforma::kOpzioneCustodeAppunti,
                                     "/proc/" + std::to_string(::getpid()) + "/exe"});
  auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
  auto campo = fissa({}, "campo.py");
  // The one waiting ahead, holding nothing: an earlier test's keeper ends at
  // the user's copy above, in its own time.
  ASSERT_TRUE(prova_harness::finoA([] { return custodiFigli(true).size() == 1 && custodiFigli().empty(); },
                                   prova_harness::kRete))
      << "nessun custode in attesa, o il custode in attesa tiene già qualcosa";
  const auto inAttesa = custodiFigli(true);
  auto inc = incollatore();
  auto e = incolla(inc, {"Dettato. ", std::nullopt, false});
  EXPECT_EQ(e.esito, E::incollato);
  EXPECT_EQ(testoDelCampo(*campo, "Dettato. "), "\"Dettato. \"");
  EXPECT_TRUE(prova_harness::finoA([&] { return custodiFigli() == inAttesa; }, prova_harness::kRete))
      << "gli appunti dell'utente non sono andati al custode in attesa";
  EXPECT_TRUE(attendiRipristino(inc));
  EXPECT_EQ(xclip(), "Testo dell'utente");
  EXPECT_EQ(custodiFigli(), inAttesa) << "gli appunti sono tornati a un altro custode";
  EXPECT_TRUE(prova_harness::finoA([] { return custodiFigli(true).size() == 2; }, prova_harness::kRete))
      << "nessun custode in attesa per il prossimo incolla";
}

// An owner slower than the paste may wait for, sending a byte every 0.4 s: the
// paste goes on at once; the keeper reads on by itself and, once it holds every
// byte, takes the clipboard back with them. One that dies mid-transfer leaves the
// user told, at the keeper's end.
TEST_F(X11, ASlowOwnersCopyComesBackOnceTheKeeperHasReadItAndOneLostMidwayIsSaid) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  auto campo = fissa({"--area"}, "campo.py");
  auto inc = incollatore();
  int nonDati = 0;
  inc->quandoAppuntiNonDati([&] { ++nonDati; });
  std::string atteso = "Dettato. ";
  {
    auto lento = fissa({"lento", "32", "0.4"});
    auto e = preparaEIncolla(inc, {"Dettato. ", std::nullopt, false});
    EXPECT_EQ(e.esito, E::incollato);
    EXPECT_EQ(testoDelCampo(*campo, atteso), "\"" + atteso + "\"");
    attendiRipristino(inc);
    EXPECT_TRUE(prova_harness::finoA([&] { return xclip() == std::string(32, 'x'); }))
        << "gli appunti dell'utente non sono tornati: " << xclip();
  }
  EXPECT_EQ(nonDati, 0);
  {
    auto lento = fissa({"lento", "320", "0.4"});
    auto e = preparaEIncolla(inc, {"Perso. ", std::nullopt, false});
    EXPECT_EQ(e.esito, E::incollato);
    attendiRipristino(inc);
    lento.reset();
    // At once: the keeper watches the owner's window (unwatched, it waited out
    // its minute).
    EXPECT_TRUE(prova_harness::finoA(
        [&] {
          giraIlCiclo();
          return nonDati == 1;
        },
        10s))
        << "nessun avviso degli appunti persi";
  }
}

// With Xfce's settings daemon owning CLIPBOARD_MANAGER (it keeps nothing of an
// owner until asked at its end, and puts nothing back after a crash), the keepers
// still hold the user's copy: an 11 MB text comes back whole after a paste, and
// after the program is killed right after its taking. At the program's orderly
// end the manager takes what the program owns: it asks for it with MULTIPLE.
TEST_F(X11, WithXfcesClipboardManagerTheKeepersStillKeepTheUsersCopyAndTheManagerGetsWhatItAsks) {
  DemoneXfce xfce;
  ASSERT_TRUE(xfce.pronto) << "xfsettingsd non ha preso CLIPBOARD_MANAGER";
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  auto campo = fissa({}, "campo.py");
  auto inc = incollatore();
  {
    std::unique_ptr<Processo> utente;
    const auto atteso = testoDiXclip("xfce.txt", 11'000'000, utente);
    auto e = preparaEIncolla(inc, {"Dettato. ", std::nullopt, false});
    EXPECT_EQ(e.esito, E::incollato);
    EXPECT_TRUE(attendiRipristino(inc));
    EXPECT_TRUE(xclip() == atteso) << "il testo dell'utente non è tornato intero";
    // The next keeper waits ahead beside the one with the user's copy.
    EXPECT_TRUE(prova_harness::finoA([] { return custodiFigli(true).size() == 2; }, prova_harness::kRete))
        << "custodi: " << custodiFigli(true).size();
  }
  // Killed at its taking, and killed after its paste, the user's items put back
  // from its own photograph: a keeper has them.
  for (const auto& [modo, fotografie] : {std::pair{"semplice", 1}, std::pair{"rimessi", 0}}) {
    SCOPED_TRACE(modo);
    std::unique_ptr<Processo> utente;
    const auto testo = testoDiXclip(std::string("xfce-uccisa-") + modo, 2u << 20, utente);
    ASSERT_TRUE(uccisoDopoLaPresa(modo, fotografie));
    EXPECT_TRUE(prova_harness::finoA([&] { return xclip() == testo; })) << "il testo dell'utente non è tornato intero";
  }
  // At an orderly end the keeper with the user's copy hands it to the manager,
  // and ends.
  {
    auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
    auto e = preparaEIncolla(inc, {"Dettato. ", std::nullopt, false});
    EXPECT_EQ(e.esito, E::incollato);
    EXPECT_TRUE(attendiRipristino(inc));
    lav.reset();
    inc.reset();
    EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; }, prova_harness::kRete))
        << "il custode resta dopo aver dato gli appunti al gestore";
    EXPECT_EQ(xclip(), "Testo dell'utente");
    EXPECT_EQ(xclip("text/html"), "<b>Testo</b> dell'utente");
  }
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  Appunti::scrivi("Resta con il gestore", "<i>Resta</i>", *lav);
  lav.reset();
  inc.reset();
  EXPECT_EQ(xclip(), "Resta con il gestore");
  EXPECT_EQ(xclip("text/html"), "<i>Resta</i>");
  EXPECT_EQ(custodiVivi(), 0) << "il gestore non ha preso gli appunti alla fine";
}

// One taking time for everyone: the keeper taking the user's copy back at the
// restore says the time it serves from (its TIMESTAMP answer is the notice's
// selection time), serves a request dated by either of the notice's times, by
// its own TIMESTAMP or later, and refuses one dated before it, the program's
// moments after its paste among them (server times wrap around: the taking's
// time plus 0x80000001 is before it). A Qt program and a GTK one reading in
// their change handlers at that taking get the user's copy.
TEST_F(X11, AKeeperServesFromTheVeryTimeItSaysItTookTheClipboard) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  const std::string testo = "Testo dell'utente";
  auto utente = fissa({"proprietario", testo, "<b>Testo</b> dell'utente"});
  auto campo = fissa({}, "campo.py");
  auto tempi = fissa({"tempi"});
  auto gtk = fissa({"gtk"});
  Processo qt({"/proc/self/exe", kOpzioneLettoreQt});
  ASSERT_TRUE(qt.riga("pronto ")) << "il lettore Qt non è partito";
  auto inc = incollatore();
  auto esadecimale = [](const std::string& s) {
    std::string r;
    for (unsigned char c : s) r += fmt::format("{:02x}", c);
    return r;
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(preparaEIncolla(inc, {"Dettato. ", std::nullopt, false}).esito, E::incollato);
    // Asked of the program, after its paste took the clipboard.
    const auto dopoLaPresa = tempoDelServer();
    ASSERT_TRUE(attendiRipristino(inc));
    const auto custode = custodiFigli();
    ASSERT_EQ(custode.size(), 1u);
    // The keeper's taking: the last notice, from the clipboard's owner now.
    std::optional<std::string> notizia, ultima;
    const auto proprietario = std::to_string(xid);
    while ((notizia = tempi->riga("notizia ", 10s))) {
      ultima = notizia;
      if (notizia->find(esadecimale(testo)) != std::string::npos) break;
    }
    ASSERT_TRUE(ultima) << "nessuna notizia della presa del custode";
    std::istringstream campi(*ultima);
    std::string chi, presa, timestamp, comeOra, comePresa;
    campi >> chi >> presa >> timestamp >> comeOra >> comePresa;
    EXPECT_EQ(timestamp, presa) << "TIMESTAMP e la notizia dicono due prese";
    EXPECT_EQ(comeOra, esadecimale(testo)) << "rifiutata una richiesta datata dalla notizia";
    EXPECT_EQ(comePresa, esadecimale(testo)) << "rifiutata una richiesta datata dalla presa";
    const auto t = static_cast<std::uint32_t>(std::stoul(presa));
    struct Caso {
      std::uint32_t tempo;
      bool servita;
    };
    for (auto caso : {Caso{t, true}, Caso{t + 1, true}, Caso{t - 1, false}, Caso{t + 0x80000001u, false},
                      Caso{static_cast<std::uint32_t>(std::stoul(dopoLaPresa)), false}}) {
      SCOPED_TRACE(caso.tempo);
      EXPECT_EQ(chiesto("UTF8_STRING", std::to_string(caso.tempo)),
                caso.servita ? "UTF8_STRING " + esadecimale(testo) : "- -");
    }
    // The readers in their change handlers: the last change each saw is the
    // keeper's, read whole.
    std::optional<std::string> letto, lettoQt;
    while ((lettoQt = qt.riga("letto ", 10s)) && *lettoQt == esadecimale("Dettato. ")) {}
    EXPECT_EQ(lettoQt, esadecimale(testo)) << "il lettore Qt non ha avuto gli appunti alla presa del custode";
    for (std::optional<std::string> r; (r = gtk->riga("tipi ", 2s));) letto = r;
    EXPECT_TRUE(letto && *letto != "0") << "il lettore GTK non ha avuto i tipi alla presa del custode";
  }
}

// At an orderly end with Xfce's settings daemon, which asks every type in one
// MULTIPLE, takes the clipboard before it has them and answers once it holds
// them all: the keeper with the user's copy (a 2 MB text, a page's 3 MB text
// under five names and its HTML, an image under six names and one under ten, as
// image viewers offer one), and the program with a copy made in its own fields
// (a text under the names the toolkit gave it), hand it over whole and end only
// then. A manager that takes the clipboard for a save it never finishes leaves
// the copy with the keeper, as with no manager.
TEST_F(X11, AtAnOrderlyEndTheManagerGetsEveryTypeWholeElseTheKeeperKeepsTheCopy) {
  DemoneXfce xfce;
  ASSERT_TRUE(xfce.pronto) << "xfsettingsd non ha preso CLIPBOARD_MANAGER";
  const auto percorsi = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/";
  const auto pagina = contenuto(file("consegna.txt", 3u << 20)), html = contenuto(file("consegna.html", 3u << 20));
  auto immagine = [](const std::string& tipo, std::size_t n) {
    std::string r;
    while (r.size() < n) r += tipo;
    r.resize(n);
    return r;
  };
  const std::vector<std::string> nomiImmagine{"image/png", "image/jpeg", "image/bmp", "image/tiff", "image/x-icon",
                                              "image/x-ico", "image/gif", "image/x-bmp", "image/x-win-bitmap",
                                              "image/vnd.microsoft.icon"};
  enum class Chi { custode, campi, fermo };
  struct Caso {
    const char* nome;
    std::vector<std::string> utente;  // the owner's fixture, or a 2 MB text of xclip when empty
    std::vector<std::pair<std::string, std::string>> atteso;
    Chi chi = Chi::custode;
  };
  std::vector<std::pair<std::string, std::string>> seiImmagini, dieciImmagini;
  for (std::size_t i = 0; i < nomiImmagine.size(); ++i) {
    (i < 6 ? seiImmagini : dieciImmagini).push_back({nomiImmagine[i], immagine(nomiImmagine[i], 3'600'000)});
    if (i < 6) dieciImmagini.push_back(seiImmagini.back());
  }
  const auto testo = contenuto(file("consegna-testo.txt", 2u << 20));
  for (const auto& caso : {
           Caso{"testo di 2 MB", {}, {{"UTF8_STRING", testo}}},
           Caso{"pagina: testo sotto cinque nomi e HTML",
                {"nomi", percorsi + "consegna.txt", percorsi + "consegna.html"},
                {{"UTF8_STRING", pagina}, {"text/plain", pagina}, {"TEXT", pagina}, {"text/html", html}}},
           Caso{"immagine sotto sei nomi", {"immagini", "6", "3600000"}, seiImmagini},
           Caso{"immagine sotto dieci nomi", {"immagini", "10", "3600000"}, dieciImmagini},
           Caso{"copia nei campi di Velanto", {}, {{"UTF8_STRING", testo}, {"TEXT", testo}, {"text/html", html}},
                Chi::campi},
           Caso{"gestore che non finisce", {}, {{"UTF8_STRING", testo}}, Chi::fermo}}) {
    SCOPED_TRACE(caso.nome);
    std::unique_ptr<DemoneXfce> altro;
    std::unique_ptr<Processo> fermo;
    if (caso.chi == Chi::fermo) {
      xfce.demone.reset();
      ASSERT_TRUE(prova_harness::finoA([] { return !gestoreAppunti(); })) << "xfsettingsd non è finito";
      fermo = fissa({"custode-fermo"});
    }
    lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
    std::unique_ptr<Processo> utente;
    if (caso.chi == Chi::campi) {
      // As the program hands on a copy made in its fields: one text under the
      // names the toolkit offered it, and its HTML.
      std::vector<piattaforma::TipoDati> tipi{{"UTF8_STRING", testo, {}}};
      for (const char* n : {"text/plain", "STRING", "TEXT", "COMPOUND_TEXT"}) tipi.push_back({n, {}, "UTF8_STRING"});
      tipi.push_back({"text/html", html, {}});
      lav->scrivi({tipi}, true);
    } else {
      if (caso.utente.empty()) testoDiXclip("consegna-testo.txt", 2u << 20, utente);
      else utente = fissa(caso.utente);
      auto campo = fissa({}, "campo.py");
      auto inc = incollatore();
      EXPECT_EQ(preparaEIncolla(inc, {"Dettato. ", std::nullopt, false}).esito, E::incollato);
      EXPECT_TRUE(attendiRipristino(inc));
      ASSERT_EQ(custodiVivi(), 1);
    }
    lav.reset();
    if (fermo) {
      EXPECT_TRUE(fermo->riga("pronto ", 30s)) << "il gestore non ha preso gli appunti";
      // Kept as with no manager: the keeper takes them back, and stays.
      EXPECT_TRUE(prova_harness::finoA([&] { return xclip() == testo; }, 30s)) << "gli appunti dell'utente sono persi";
      EXPECT_EQ(custodiVivi(), 1);
      fermo.reset();
      xfce.demone = std::make_unique<Processo>(std::vector<std::string>{"xfsettingsd", "--no-daemon", "--replace"});
      ASSERT_TRUE(prova_harness::finoA(gestoreAppunti)) << "xfsettingsd non è ripartito";
      continue;
    }
    // Ended only once the manager had them all.
    EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; }, 30s)) << "il custode resta";
    for (const auto& [tipo, dati] : caso.atteso) EXPECT_TRUE(xclip(tipo) == dati) << tipo << ": " << xclip(tipo).size();
  }
}

// Whatever of the user's answers late, nothing of ours is ever kept as their
// copy: an owner stopped as the dictation starts and going on once the text is
// pasted (its list of types comes after our taking), the same owner going on
// before the paste, a slow owner whose HTML comes first and then a paste again,
// one whose text and HTML are both slow (every type is asked at once, so a
// slow one costs only itself: both are kept), a second dictation while the keeper
// still reads the first one's owner, an owner that dies during the recording,
// before the keeper's first word or once it said it reads on. What its owner
// did not give counts as not given, and the user is told once, whether it died
// before the paste or after it (at once: the keeper watches the owner's window);
// a dictation cancelled wrote nothing over it and says nothing.
TEST_F(X11, NothingOfOursIsEverKeptAsTheUsersCopyWhateverAnswersLate) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  auto campo = fissa({"--area"}, "campo.py");
  auto inc = incollatore();
  int avvisi = 0;
  inc->quandoAppuntiNonDati([&] { ++avvisi; });
  const std::string testo = "Testo dell'utente", html = "<b>Testo</b> dell'utente";
  const std::vector<std::string> proprietario{"proprietario", testo, html};
  enum class Via { riprendeDopo, riprendePrima, incollaDiNuovo, dettatura, secondaDettatura, muorePrima, annullata };
  struct Caso {
    const char* nome;
    std::vector<std::string> utente;
    Via via;
    std::string testo, html;  // what the clipboard holds in the end ("": nothing)
    int avvisi;
    // Killed only once the keeper said it reads on (its first word, at the
    // program's bound), so its last word says what was lost.
    bool dopoLaProroga = false;
  };
  std::string nelCampo;
  for (const auto& caso : {
           Caso{"fermo, riprende a testo incollato", proprietario, Via::riprendeDopo, "", "", 1},
           Caso{"fermo, riprende prima dell'incolla", proprietario, Via::riprendePrima, testo, html, 0},
           Caso{"HTML lento prima del testo, poi incolla di nuovo", {"lenti", "html,testo", "html", "0.1"},
                Via::incollaDiNuovo, testo, html, 0},
           Caso{"testo e HTML lenti", {"lenti", "testo,html", "testo,html", "0.1"}, Via::dettatura, testo, html, 0},
           Caso{"seconda dettatura mentre il custode legge", {"lenti", "testo", "testo", "0.3"}, Via::secondaDettatura,
                testo, "", 0},
           Caso{"muore durante la registrazione", {"lenti", "testo", "testo", "0.3"}, Via::muorePrima, "", "", 1},
           Caso{"muore durante una dettatura annullata, poi una nuova copia", {"lenti", "testo", "testo", "0.3"},
                Via::annullata, testo, html, 0},
           Caso{"muore durante la registrazione, il custode che legge ancora", {"lenti", "testo", "testo", "0.3"},
                Via::muorePrima, "", "", 1, true},
           Caso{"muore durante una dettatura annullata, il custode che legge ancora, poi una nuova copia",
                {"lenti", "testo", "testo", "0.3"}, Via::annullata, testo, html, 0, true}}) {
    SCOPED_TRACE(caso.nome);
    avvisi = 0;
    auto utente = fissa(caso.utente);
    const bool fermo = caso.via == Via::riprendeDopo || caso.via == Via::riprendePrima;
    if (fermo) ::kill(utente->pid(), SIGSTOP);
    esegui<bool>([inc]() -> Compito<bool> {
      inc->prepara();
      co_return true;
    });
    if (caso.via == Via::riprendePrima) ::kill(utente->pid(), SIGCONT);
    std::unique_ptr<Processo> nuovo;
    if (caso.via == Via::muorePrima || caso.via == Via::annullata) {
      if (caso.dopoLaProroga) {
        // Asked on the clipboard's thread, after the photograph taken ahead:
        // the keeper aside answers, still reading.
        const auto c = lav->custodisci();
        ASSERT_TRUE(c && c->id != 0 && c->inCorso) << "il custode non dice di leggere ancora il proprietario lento";
      } else {
        ASSERT_TRUE(utente->riga("chiesto UTF8_STRING"));
      }
      ::kill(utente->pid(), SIGKILL);
      // The keeper reading it gives up, and says so, before the paste.
      EXPECT_TRUE(prova_harness::finoA(
          [&] {
            giraIlCiclo();
            return custodiVivi() == 0;
          },
          10s));
      giraIlCiclo();
      if (caso.via == Via::annullata) nuovo = fissa(proprietario);
    }
    nelCampo += "Dettato. ";
    auto e = caso.via == Via::annullata ? preparaEIncolla(inc, {"Dettato. ", std::nullopt, false})
                                        : incolla(inc, {"Dettato. ", std::nullopt, false});
    EXPECT_EQ(e.esito, E::incollato);
    if (caso.via == Via::riprendeDopo) {
      EXPECT_EQ(testoDelCampo(*campo, nelCampo), "\"" + nelCampo + "\"");
      ::kill(utente->pid(), SIGCONT);
    }
    attendiRipristino(inc);
    if (caso.via == Via::incollaDiNuovo || caso.via == Via::secondaDettatura) {
      nelCampo += "Di nuovo. ";
      auto di = caso.via == Via::incollaDiNuovo ? incolla(inc, {"Di nuovo. ", std::nullopt, false})
                                                : preparaEIncolla(inc, {"Di nuovo. ", std::nullopt, false});
      EXPECT_EQ(di.esito, E::incollato);
      attendiRipristino(inc);
    }
    EXPECT_TRUE(prova_harness::finoA(
        [&] {
          giraIlCiclo();
          return xclip() == caso.testo && xclip("text/html") == caso.html && avvisi == caso.avvisi;
        },
        30s))
        << "testo «" << xclip() << "», HTML «" << xclip("text/html") << "»";
    EXPECT_EQ(avvisi, caso.avvisi);
    EXPECT_LE(custodiVivi(), 1);
  }
}

// A photograph's reads are dated by its moment, and its count is checked
// before them: each covers a fault the other cannot see. Every request of one
// photograph, the program's own and a keeper's, carries the moment of its list
// of types; the program refuses a request dated before its own taking. And
// another program that ignores request times, copying while the list of types
// is still coming, gives nothing to the photograph of the user's copy.
TEST_F(X11, APhotographsReadsAreDatedByItsMomentAndACopyMadeDuringItIsNotTaken) {
  const std::string testo = "Testo dell'utente", html = "<b>Testo</b> dell'utente";
  auto datate = [](Processo& utente) {
    std::vector<std::string> r;
    for (std::optional<std::string> l; (l = utente.riga("chiesto ", 2s));) r.push_back(*l);
    return r;
  };
  auto controlla = [](const std::vector<std::string>& richieste) {
    ASSERT_GE(richieste.size(), 3u);
    ASSERT_TRUE(richieste[0].starts_with("TARGETS ")) << richieste[0];
    const auto tempo = richieste[0].substr(8);
    EXPECT_NE(tempo, "0") << "l'elenco dei tipi chiesto senza data";
    for (const auto& r : richieste) EXPECT_EQ(r.substr(r.find(' ') + 1), tempo) << r;
  };
  {
    SCOPED_TRACE("foto del programma");
    auto utente = fissa({"datati", testo, html});
    auto ist = Appunti::istantanea(*lav, Appunti::tetto);
    EXPECT_EQ(ist.elementi.size(), 1u);
    controlla(datate(*utente));
    // The program's own item refuses what was asked of an earlier owner.
    const auto prima = tempoDelServer();
    Appunti::scrivi("Dettato", std::nullopt, *lav);
    EXPECT_EQ(chiesto("UTF8_STRING", prima), "- -");
  }
  {
    SCOPED_TRACE("foto del custode");
    lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
    auto utente = fissa({"datati", testo, html});
    auto ist = Appunti::istantaneaCustodita(*lav, Appunti::tetto);
    EXPECT_TRUE(ist.custodia);
    controlla(datate(*utente));
  }
  {
    SCOPED_TRACE("copia di un altro durante la foto");
    lav = piattaforma::creaLavagnaX11();
    const auto comandi = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/altro-comandi";
    std::filesystem::remove(comandi);
    ASSERT_EQ(::mkfifo(comandi.c_str(), 0600), 0);
    auto utente = fissa({"trattiene", testo, html});
    Processo altro({"/bin/sh", "-c", "exec /usr/bin/python3 \"$0\" a-comando 'Copia di un altro' '<i>altro</i>' < \"$1\"",
                    kCartella + "appunti.py", comandi});
    const int porta = ::open(comandi.c_str(), O_WRONLY);
    ASSERT_GE(porta, 0);
    ASSERT_TRUE(altro.riga("attende "));
    std::optional<IstantaneaAppunti> ist;
    std::thread foto([&] { ist = Appunti::istantanea(*lav, Appunti::tetto); });
    const bool chiesto = utente->riga("chiesto TARGETS").has_value();
    EXPECT_EQ(::write(porta, "\n", 1), 1);
    foto.join();
    ::close(porta);
    ASSERT_TRUE(chiesto);
    EXPECT_TRUE(altro.riga("pronto "));
    ASSERT_TRUE(ist);
    for (const auto& e : ist->elementi)
      for (const auto& [tipo, dati] : e.tipi) EXPECT_EQ(dati.find("altro"), std::string::npos) << tipo << ": " << dati;
    EXPECT_TRUE(ist->nonDati);
  }
}

// One keeper holds the user's copy through two dictations: an 11 MB copy is
// read once, by the same keeper, and comes back whole after each. A program
// killed after its paste: its keeper puts the user's copy back; another X
// client that later makes a window with the very id the program's had, copies
// from it and ends is not the program, and the old copy is not put back over
// that end.
TEST_F(X11, AKeeperStaysThroughDictationsAndAWindowIdUsedAgainIsNotTheProgram) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  auto campo = fissa({"--area"}, "campo.py");
  auto inc = incollatore();
  {
    std::unique_ptr<Processo> utente;
    const auto atteso = testoDiXclip("due-dettature.txt", 11'000'000, utente);
    std::vector<pid_t> custode;
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(preparaEIncolla(inc, {"Dettato. ", std::nullopt, false}).esito, E::incollato);
      EXPECT_TRUE(attendiRipristino(inc));
      EXPECT_TRUE(xclip() == atteso) << "gli appunti dell'utente non sono tornati interi";
      if (i == 0) custode = custodiFigli();
      EXPECT_EQ(custodiFigli(), custode) << "un altro custode ha fotografato di nuovo gli appunti";
    }
    ASSERT_EQ(custode.size(), 1u);
  }
  lav.reset();
  inc.reset();
  auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
  const auto delUtente = std::to_string(xid);
  ASSERT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; })) << "il custode resta dopo una nuova copia";
  auto tempi = fissa({"tempi"});
  std::string finestra;
  ASSERT_TRUE(uccisoDopoLaPresa("semplice", 1, [&] {
    for (std::optional<std::string> n; finestra.empty() && (n = tempi->riga("notizia ", 10s));)
      if (auto chi = n->substr(0, n->find(' ')); chi != delUtente) finestra = chi;
  }));
  ASSERT_FALSE(finestra.empty()) << "nessuna notizia della presa del programma";
  tempi.reset();
  ASSERT_TRUE(prova_harness::finoA([] { return xclip() == "Testo dell'utente"; }));
  ASSERT_TRUE(prova_harness::finoA([] { return custodiSulDisplay() == 1; }));
  Processo riusa({"/usr/bin/python3", kCartella + "appunti.py", "riusa", finestra});
  ASSERT_EQ(riusa.riga("pronto ", 20s), finestra) << "nessuna finestra con l'id del programma";
  EXPECT_TRUE(riusa.fine(10s));
  EXPECT_TRUE(prova_harness::finoA([] { return custodiSulDisplay() == 0; }, 10s)) << "il custode resta";
  EXPECT_EQ(xclip(), "");
}

// An orderly quit while the keeper still reads a slow owner, the dictation
// pasted and the user's copy given back: other programs get nothing meanwhile,
// the keeper puts the user's text back once it holds it, the dictation is not
// what stays. Another program owning a
// text and an image when the program quits keeps both.
TEST_F(X11, AtAnOrderlyQuitTheUsersCopyStaysWhoeverHoldsIt) {
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  auto campo = fissa({"--area"}, "campo.py");
  auto inc = incollatore();
  {
    auto lento = fissa({"lento", "16", "0.3"});
    EXPECT_EQ(preparaEIncolla(inc, {"Dettato. ", std::nullopt, false}).esito, E::incollato);
    attendiRipristino(inc);
    // Still reading: the user's copy is given back, so no other program gets
    // the dictation meanwhile.
    EXPECT_EQ(xclip(), "");
    lav.reset();
    inc.reset();
    EXPECT_TRUE(prova_harness::finoA([] { return xclip() == std::string(16, 'x'); }, 30s))
        << "alla fine resta «" << xclip() << "»";
    EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 1; })) << "custodi: " << custodiVivi();
  }
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  inc = incollatore();
  {
    auto utente = fissa({"proprietario", "Testo dell'utente", "<b>Testo</b> dell'utente"});
    EXPECT_EQ(preparaEIncolla(inc, {"Dettato. ", std::nullopt, false}).esito, E::incollato);
    EXPECT_TRUE(attendiRipristino(inc));
  }
  const std::string immagine(400'000, 'i');
  auto altro = fissa({"immagini", "1", std::to_string(immagine.size()), "Testo di un altro"});
  lav.reset();
  inc.reset();
  EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; })) << "il custode resta dopo la copia di un altro";
  EXPECT_EQ(xclip(), "Testo di un altro");
  EXPECT_TRUE(xclip("image/png").size() == immagine.size()) << "l'immagine dell'altro non è rimasta";
}

// A keeper holding an 11 MB copy, asked by one requestor for far more than
// anybody needs, none of it ever read: one MULTIPLE of 32,768 pairs into one
// property, 40 pairs each into a property of its own, 40 requests each into a
// property of its own. It serves one copy of the item to all, within bounds on
// the pairs of a MULTIPLE and on transfers at once (those past them refused,
// as None in a MULTIPLE): its memory grows by no more than a small margin,
// another requestor is answered meanwhile, and the copy is whole afterwards.
// Keepers reading owners slower than any copy is waited for do not pile up either.
TEST_F(X11, AKeeperServesWithinBoundsWhateverOneRequestorAsks) {
  // Beyond one copy of the item: the pieces under way and the sanitizers' own.
  constexpr double kMargineMB = 48;
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  auto campo = fissa({}, "campo.py");
  auto inc = incollatore();
  std::unique_ptr<Processo> utente;
  const auto atteso = testoDiXclip("inondato.txt", 11'000'000, utente);
  ASSERT_EQ(preparaEIncolla(inc, {"Dettato. ", std::nullopt, false}).esito, E::incollato);
  ASSERT_TRUE(attendiRipristino(inc));
  ASSERT_TRUE(xclip() == atteso);
  const auto custodi = custodiFigli();
  ASSERT_EQ(custodi.size(), 1u);
  const double prima = residente(custodi[0]);
  struct Caso {
    const char* modo;
    int chieste, rifiutate;
  };
  for (auto caso : {Caso{"multipla", 32768, 32768 - 64}, Caso{"coppie", 40, 32}, Caso{"richieste", 40, 32},
                    Caso{"finestre", 40, 32}}) {
    SCOPED_TRACE(caso.modo);
    Processo inonda({"/usr/bin/python3", kCartella + "appunti.py", "inonda", caso.modo, std::to_string(caso.chieste)});
    EXPECT_EQ(inonda.riga("rifiutate ", 60s), fmt::format("{} di {}", caso.rifiutate, caso.chieste));
    // A guard far beyond a loaded machine's, far below what copying the item
    // for each pair took.
    Processo altro({"/usr/bin/python3", kCartella + "appunti.py", "chiedi", "TARGETS"});
    EXPECT_TRUE(altro.riga("risposta ATOM ", 10s)) << "un altro richiedente non ha avuto risposta";
    EXPECT_LT(residente(custodi[0]), prima + kMargineMB) << "prima " << prima << " MB";
  }
  EXPECT_TRUE(xclip() == atteso) << "gli appunti dell'utente non sono più interi";

  // Five programs of eight windows each: the bound in all is reached, yet a
  // program with no transfer under way is still served, and xclip reads.
  {
    std::vector<std::unique_ptr<Processo>> cinque;
    std::vector<std::string> rifiutate;
    for (int i = 0; i < 5; ++i) {
      cinque.push_back(std::make_unique<Processo>(
          std::vector<std::string>{"/usr/bin/python3", kCartella + "appunti.py", "inonda", "finestre", "8"}));
      rifiutate.push_back(cinque.back()->riga("rifiutate ", 60s).value_or("nessuna risposta"));
    }
    EXPECT_EQ(rifiutate, (std::vector<std::string>{"0 di 8", "0 di 8", "0 di 8", "0 di 8", "7 di 8"}));
    EXPECT_TRUE(xclip() == atteso) << "xclip non ha avuto gli appunti accanto a chi li riempie";
  }
  // Eight transfers stalled, a ninth of the same program refused; once they
  // have been quiet for longer than a requestor is waited for, they are swept
  // and the ninth is served.
  {
    const auto comandi = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/inonda-comandi";
    std::filesystem::remove(comandi);
    ASSERT_EQ(::mkfifo(comandi.c_str(), 0600), 0);
    Processo fermi({"/usr/bin/python3", kCartella + "appunti.py", "inonda", "finestre", "8", comandi});
    EXPECT_EQ(fermi.riga("rifiutate ", 60s), "0 di 8");
    const int porta = ::open(comandi.c_str(), O_WRONLY);
    ASSERT_GE(porta, 0);
    auto ancora = [&] { return ::write(porta, "\n", 1) == 1 ? fermi.riga("ancora ", 10s).value_or("-") : "-"; };
    EXPECT_EQ(ancora(), "rifiutata");
    EXPECT_TRUE(prova_harness::finoA([&] { return ancora() == "servita"; }, 20s)) << "i trasferimenti fermi restano";
    ::close(porta);
  }

  // A fresh owner at each of three dictations that sends far slower than any
  // keeper reads, all of them alive and sending: the keeper reading one gives
  // up at the next copy, so one reads at a time, beside the one waiting ahead.
  std::vector<std::unique_ptr<Processo>> lenti;
  for (int i = 0; i < 3; ++i) {
    lenti.push_back(fissa({"lento", "1000000", "1"}));
    EXPECT_EQ(preparaEIncolla(inc, {"Lento. ", std::nullopt, false}).esito, E::incollato) << i;
    attendiRipristino(inc);
  }
  EXPECT_TRUE(prova_harness::finoA([] { return custodiFigli(true).size() <= 2; }, 10s))
      << "custodi: " << custodiFigli(true).size();
}

TEST_F(X11, TheFrontmostWindowIsTheActiveOneElseTheFocusedOne) {
  auto finestre = piattaforma::creaFinestreX11();
  ASSERT_TRUE(finestre);
  auto campo = fissa({}, "campo.py");
  auto xidCampo = xid;
  auto a = finestre->attiva();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->finestra, xidCampo);
  EXPECT_EQ(a->istanza, "campo-prova");
  EXPECT_EQ(a->classe, "CampoProva");
  EXPECT_EQ(a->pid, campo->pid());
  EXPECT_EQ(a->titolo, "Campo di prova");

  auto altro = fissa({"gestore"});
  auto id = std::to_string(xid);
  uscita({"xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32i", "-set", "_NET_ACTIVE_WINDOW", id});
  auto b = finestre->attiva();
  uscita({"xprop", "-root", "-remove", "_NET_ACTIVE_WINDOW"});
  ASSERT_TRUE(b);
  EXPECT_EQ(b->finestra, xid);
  EXPECT_EQ(b->classe, "AppuntiProva");
  EXPECT_EQ(b->pid, altro->pid());
  EXPECT_NE(b->cliente, a->cliente);
}

}  // namespace
}  // namespace nucleo::prova
