// Terminals whose paste key pastes the primary selection unless told
// otherwise, with the real programs: xterm and rxvt-unicode paste it on
// Shift+Insert, xterm told `selectToClipboard` and rxvt-unicode's key bound to
// `paste_clipboard` paste the clipboard there. The dictation goes on both, lands
// once in the program the terminal runs, both selections come back as they
// were, each kept by a keeper as the clipboard is (at any size the clipboard's
// does, and past the program's end); the user's own Shift+Insert right after
// it gets the user's selection, or copy, as that key pastes.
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

TEST_F(Terminali, TheDictationLandsOnceWhicheverSelectionTheKeyPastesAndBothSelectionsComeBack) {
  struct Caso {
    const char* nome;
    std::vector<std::string> comando;
    const char* classe;
    // What the terminal's Shift+Insert pastes of the user's.
    const std::string& incollaDellUtente;
  };
  const std::vector<Caso> casi{
      {"xterm", {"xterm"}, "XTerm", kSelezione},
      {"urxvt", {"urxvt"}, "URxvt", kSelezione},
      {"xterm con selectToClipboard", {"xterm", "-xrm", "XTerm*selectToClipboard: true"}, "XTerm", kCopia},
      {"urxvt con paste_clipboard", {"urxvt", "-keysym.Shift-Insert", "eval:paste_clipboard"}, "URxvt", kCopia}};
  for (std::size_t i = 0; i < casi.size(); ++i) {
    const auto& caso = casi[i];
    SCOPED_TRACE(caso.nome);
    auto copia = fissa({"proprietario", kCopia, "<b>Copia</b> dell'utente"});
    auto selezione = fissa({"primaria-proprietario", kSelezione});
    const auto uscitaTerminale = file("terminale-" + std::to_string(i), 0);
    auto terminale = apri(caso.comando, caso.classe, uscitaTerminale);
    auto inc = incollatore();
    const std::string dettato = "Dettato nel terminale. ";
    esegui<bool>([inc]() -> Compito<bool> {
      inc->prepara();
      co_return true;
    });
    const auto inizio = std::chrono::steady_clock::now();
    const auto esito = incolla(inc, {dettato, std::nullopt, false});
    ASSERT_EQ(esito.esito, E::incollato) << "ricevuta: " << nome(esito.esito);
    // What the paste asked of the primary selection's thread is done: its
    // window holds the paste keys from now on.
    fondamenta::attendiSu(primaria->esecutore(), [] {});
    ASSERT_TRUE(prova_harness::finoA([&] { return leggiFile(uscitaTerminale) == dettato; }, 10s))
        << "il terminale ha letto «" << leggiFile(uscitaTerminale) << "»";
    // The user's own Shift+Insert as soon as the text shows, before the
    // restore: held until the target has read (whichever selection it read)
    // and both are the user's again, then it goes; no later than the paste's
    // window would let it go by itself (from the paste's own key, at the
    // latest this long after the paste began).
    TastieraUtente tastiera;
    tastiera.accordo({kShiftL, kInsert});
    const auto primo = dettato + caso.incollaDellUtente;
    ASSERT_TRUE(prova_harness::finoA([&] { return leggiFile(uscitaTerminale) == primo; }, 10s))
        << "il terminale ha letto «" << leggiFile(uscitaTerminale) << "»";
    const auto tastoDelProgramma = std::chrono::duration<double>(esito.tempoIstantanea + esito.attesaTasti);
    EXPECT_LT(std::chrono::steady_clock::now() - inizio, tastoDelProgramma + TempiIncolla{}.attesaLettura - 100ms)
        << "il tasto dell'utente è stato tenuto fino alla fine della finestra dell'incolla";
    EXPECT_TRUE(attendiRipristino(inc));
    EXPECT_EQ(xclipDi("primary"), kSelezione);
    EXPECT_EQ(xclipDi("clipboard"), kCopia);
    EXPECT_EQ(xclipDi("clipboard", "text/html"), "<b>Copia</b> dell'utente");
    // And again once both are back.
    tastiera.accordo({kShiftL, kInsert});
    ASSERT_TRUE(prova_harness::finoA([&] { return leggiFile(uscitaTerminale) == primo + caso.incollaDellUtente; }, 10s))
        << "il terminale ha letto «" << leggiFile(uscitaTerminale) << "»";
    EXPECT_EQ(xclipDi("primary"), kSelezione);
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
