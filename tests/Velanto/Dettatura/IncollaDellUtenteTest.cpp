// The user's own paste right after a dictation, through the real application
// into a real Chromium page on a desktop with a window manager: idle, pressed
// as soon as the dictated text shows; the page busy for 2 s at the app's own
// Control+V, pressed while it is still busy (right after the app's key reached
// the display) and as soon as the page's late paste shows. Each time the page
// gets the dictated text once and then the user's copy, the history files the
// dictation as pasted, and the clipboard holds the user's copy at the end.
// Into xterm the dictation goes by the primary selection as well, which comes
// back, kept as the clipboard is.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "Nucleo/BersaglioLentoDesktop/Browser.hpp"
#include "Nucleo/IncollaDesktop/Custodi.hpp"
#include "Nucleo/IncollaDesktop/TastiVisti.hpp"
#include "Velanto/Dettatura/AppVera.hpp"

// Named: the folder's files may share one translation unit.
namespace prova_incolla_utente {
namespace {

using namespace prova_app;
namespace np = nucleo::prova;

const std::string kFrase = "The meeting starts at nine tomorrow morning in the large room";
const std::string kUtente = "Testo dell'utente";
const std::string kUtenteHtml = "<b>Testo</b> dell'utente";
const std::string kCampo = std::string(VELANTO_SORGENTI) + "/tests/Nucleo/IncollaDesktop/campo.py";

class IncollaDellUtente : public ::testing::Test {
 protected:
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    nuovaApp();
  }
  // A run of the application in folders of its own, not started yet.
  void nuovaApp() {
    if (app_) app_->ferma();
    app_ = std::make_unique<AppVera>(VELANTO_PROGRAMMA, VELANTO_CACHE);
    ASSERT_FALSE(app_->radice().empty()) << "cartella della prova non creata";
    std::ofstream(app_->radice() / "config/Velanto/impostazioni.json")
        << R"({"primoAvvioFatto":true,"linguaDettatura":"en","teniAudio":true})";
  }
  void TearDown() override {
    if (app_) app_->ferma();
    app_.reset();
  }
  std::string coda() const { return app_->coda(); }
  static std::string primariaDellUtente() {
    return np::uscita({"timeout", "5", "xclip", "-selection", "primary", "-o"});
  }
  // The app started, its speech service ready and its pill hidden.
  void appPronta() {
    ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda();
    ASSERT_TRUE(app_->attendiNelRegistro("app: trascrizione pronta", 0, 120s)) << "il servizio non è pronto" << coda();
    ASSERT_TRUE(app_->attendiPillolaNascosta()) << "la pillola resta aperta" << coda();
  }
  // A fixture program of appunti.py owning a selection, once it is ready.
  static std::unique_ptr<np::Processo> proprietario(const std::vector<std::string>& argomenti) {
    std::vector<std::string> argv{"/usr/bin/python3", kAppunti};
    argv.insert(argv.end(), argomenti.begin(), argomenti.end());
    auto p = std::make_unique<np::Processo>(argv);
    EXPECT_TRUE(p->riga("pronto ")) << argomenti.front() << " non è partito";
    return p;
  }
  // xterm with these options, in front, its program writing what it reads
  // into `letto` byte by byte as it comes; nothing when it does not show.
  static std::unique_ptr<np::Processo> apriXterm(std::vector<std::string> opzioni, const fs::path& letto) {
    opzioni.insert(opzioni.begin(), "xterm");
    for (const char* a : {"-e", "sh", "-c", "stty raw -echo; exec cat > \"$0\""}) opzioni.emplace_back(a);
    opzioni.push_back(letto.string());
    auto xterm = std::make_unique<np::Processo>(opzioni);
    std::string finestra;
    if (!finoA(
            [&] {
              finestra = np::uscita({"xdotool", "search", "--onlyvisible", "--class", "XTerm"});
              return !finestra.empty();
            },
            30s))
      return nullptr;
    np::uscita({"xdotool", "windowactivate", "--sync", finestra.substr(0, finestra.find('\n'))});
    return xterm;
  }
  // A dictation of `clip` into the xterm in front, whose program writes what it
  // reads into `letto`: filed as pasted, it lands there once and the user's
  // selection `selezione` comes back. Its entry in the history, in `voce`.
  void dettaInXterm(const std::string& clip, const fs::path& letto, const std::string& selezione, Riga& voce) {
    const auto prima = dettature(app_->db()).size();
    ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
    auto voci = app_->attendiVoci(prima + 1);
    ASSERT_EQ(voci.size(), prima + 1) << coda();
    voce = voci.back();
    ASSERT_EQ(voce["esito"], "incollato") << coda();
    const std::string finale = voce["finale"];
    auto contenuto = [&] { return prova_desktop::leggi(letto.string()); };
    EXPECT_TRUE(finoA([&] { return contenuto() == finale; }, 30s))
        << "xterm ha letto «" << contenuto() << "», atteso «" << finale << "»" << coda();
    // Back once the paste is done.
    ASSERT_TRUE(finoA([&] { return primariaDellUtente() == selezione; }, 10s))
        << "la selezione dell'utente non è tornata" << coda();
    EXPECT_EQ(contenuto(), finale);
  }
  // The user selects anew: the keeper of the primary selection leaves it and ends.
  static void selezioneNuova() {
    auto nuova = proprietario({"primaria-proprietario", "Selezionato dopo"});
    EXPECT_EQ(primariaDellUtente(), "Selezionato dopo");
    EXPECT_TRUE(finoA([] { return np::custodiSulDisplay(true) == 0; }, prova_harness::kRete))
        << "il custode della selezione resta dopo una nuova selezione";
  }

  std::unique_ptr<AppVera> app_;
};

// The three fields of the page, as its title tells them (the editable block
// keeps a space at its end as a no-break space).
std::vector<std::string> campi(const np::Browser& b) {
  const auto s = b.stato();
  const auto i = s.find('|');
  if (i == std::string::npos) return {};
  try {
    auto r = nlohmann::json::parse(s.substr(i + 1)).get<std::vector<std::string>>();
    for (auto& c : r)
      for (std::size_t p; (p = c.find("\u00a0")) != std::string::npos;) c.replace(p, 2, " ");
    return r;
  } catch (const std::exception&) {
    return {};
  }
}

TEST_F(IncollaDellUtente, TheUsersPasteRightAfterADictationIntoChromiumGetsTheUsersCopyIdleOrBusy) {
  const auto clip = prova_desktop::parlato("incolla-utente", kFrase);
  np::Openbox gestore;
  ASSERT_TRUE(gestore.pronto) << "openbox non è partito";
  auto utente = proprietario({"proprietario", kUtente, kUtenteHtml});
  // Another program, for the user's paste elsewhere while the page waits.
  np::Processo altro({"/usr/bin/python3", kCampo});
  const auto pronto = altro.riga("pronto ");
  ASSERT_TRUE(pronto) << "il campo non si è aperto";
  const std::string finestraAltro = pronto->substr(0, pronto->find(' '));
  np::Browser b("chromium", "file://" + np::kQui + "pagina.html?occupato=2000&allIncolla=1000");
  ASSERT_FALSE(b.finestra.empty()) << "chromium non ha aperto la pagina";
  ASSERT_NO_FATAL_FAILURE(appPronta());

  // When the user pastes: as soon as the dictated text shows (then a letter),
  // right after the app's own key reached the display while the page is busy
  // (into the page, or into another program), or not at all.
  enum class Quando { appenaArriva, durante, duranteAltrove, mai };
  enum class Tastiera { normale, numLockECirillico };
  struct Caso {
    const char* nome;
    const char* tasto;  // the page's key: F8 idle, F2 busy 2 s from now, F4 busy 1 s at the next Control+V
    Quando quando;
    Tastiera tastiera = Tastiera::normale;
  };
  const std::vector<Caso> casi{{"pagina libera, appena arriva", "F8", Quando::appenaArriva},
                               {"pagina occupata all'incolla, mentre lo è", "F4", Quando::durante},
                               {"pagina occupata all'incolla, appena arriva", "F4", Quando::appenaArriva},
                               {"pagina occupata all'incolla, senza tasti", "F4", Quando::mai},
                               {"pagina occupata da prima, senza tasti", "F2", Quando::mai},
                               {"pagina occupata all'incolla, in un altro programma", "F4", Quando::duranteAltrove},
                               {"Bloc Num e gruppo cirillico, appena arriva", "F8", Quando::appenaArriva,
                                Tastiera::numLockECirillico}};
  std::string nellAltro;
  for (std::size_t i = 0; i < casi.size(); ++i) {
    const auto& caso = casi[i];
    SCOPED_TRACE(caso.nome);
    const auto campo = i % 3;
    // The keyboard as the case has it, put back however the case ends.
    struct Disposizione {
      bool attiva;
      explicit Disposizione(bool a) : attiva(a) {
        if (!attiva) return;
        np::uscita({"setxkbmap", "-layout", "us,ru", "-option", "grp:caps_toggle"});
        np::tasti("ISO_Next_Group");
        np::tasti("Num_Lock");
      }
      ~Disposizione() {
        if (!attiva) return;
        np::tasti("Num_Lock");
        np::uscita({"setxkbmap", "-layout", "us", "-option", ""});
      }
    } disposizione(caso.tastiera == Tastiera::numLockECirillico);
    np::uscita({"xdotool", "windowactivate", "--sync", b.finestra});
    np::tasti(caso.tasto);
    ASSERT_EQ(b.attendi(np::statoPagina(static_cast<int>(i) + 1, "", "", "")),
              np::statoPagina(static_cast<int>(i) + 1, "", "", ""));
    // The user's key right after the app's own reached the display.
    std::thread mano;
    if (caso.quando == Quando::durante || caso.quando == Quando::duranteAltrove) {
      auto visti = std::make_shared<np::TastiVisti>();
      ASSERT_TRUE(visti->pronto());
      const bool altrove = caso.quando == Quando::duranteAltrove;
      mano = std::thread([visti, altrove, finestraAltro] {
        if (!visti->attendiIncolla(120s)) return;
        if (altrove) np::uscita({"xdotool", "windowactivate", "--sync", finestraAltro});
        np::tasti("ctrl+v");
      });
    }
    ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
    std::string dettato;
    ASSERT_TRUE(finoA(
        [&] {
          auto c = campi(b);
          if (c.size() == 3) dettato = c[campo];
          return !dettato.empty();
        },
        120s, 5ms))
        << "niente nella pagina" << coda();
    if (caso.quando == Quando::appenaArriva) {
      np::tasti("ctrl+v");
      np::tasti("x");
    }
    if (mano.joinable()) mano.join();
    auto voci = app_->attendiVoci(i + 1);
    ASSERT_EQ(voci.size(), i + 1) << coda();
    EXPECT_EQ(voci[i]["esito"], "incollato") << coda();
    const std::string finale = voci[i]["finale"];
    const std::string atteso = finale + (caso.quando == Quando::appenaArriva ? kUtente + "x"
                                         : caso.quando == Quando::durante    ? kUtente
                                                                             : "");
    std::string ora;
    EXPECT_TRUE(finoA(
        [&] {
          auto c = campi(b);
          ora = c.size() == 3 ? c[campo] : "";
          return ora == atteso;
        },
        30s))
        << "la pagina ha «" << ora << "», attesi «" << atteso << "»" << coda();
    if (caso.quando == Quando::duranteAltrove) {
      nellAltro += kUtente;
      std::string visto;
      std::optional<std::string> r;
      while ((r = altro.riga("testo ", 30s)) && *r != nlohmann::json(nellAltro).dump()) visto += *r + "\n";
      EXPECT_TRUE(r) << "l'altro programma non ha avuto la copia dell'utente:\n" << visto << coda();
    }
    ASSERT_TRUE(app_->attendiPillolaNascosta()) << coda();
    // A case that failed ends the test: the next would wait out its bounds.
    if (HasFailure()) return;
  }
  EXPECT_EQ(np::xclip("UTF8_STRING"), kUtente);
  EXPECT_EQ(np::xclip("text/html"), kUtenteHtml);
  // No recording but the user's own: the user's keys never pressed the dictation key.
  EXPECT_EQ(app_->quante("app: fase registra"), casi.size()) << coda();
}

// xterm's Shift+Insert pastes the primary selection, or the clipboard when told
// `selectToClipboard`: the real application's dictation goes on both with
// Shift+Insert, lands once in the program xterm runs, both selections come back
// as they were, and the history names xterm.
TEST_F(IncollaDellUtente, ADictationIntoXtermLandsOnceAndTheHistoryNamesXterm) {
  const auto clip = prova_desktop::parlato("incolla-xterm", kFrase);
  np::Openbox gestore;
  ASSERT_TRUE(gestore.pronto) << "openbox non è partito";
  ASSERT_NO_FATAL_FAILURE(appPronta());
  const std::string selezione = "Selezione dell'utente";
  struct Caso {
    const char* nome;
    std::vector<std::string> opzioni;
  };
  const std::vector<Caso> casi{{"xterm", {}}, {"xterm con selectToClipboard", {"-xrm", "XTerm*selectToClipboard: true"}}};
  for (std::size_t i = 0; i < casi.size(); ++i) {
    SCOPED_TRACE(casi[i].nome);
    auto utente = proprietario({"proprietario", kUtente, kUtenteHtml});
    auto primaria = proprietario({"primaria-proprietario", selezione});
    const auto letto = app_->radice() / ("xterm-" + std::to_string(i) + ".out");
    auto xterm = apriXterm(casi[i].opzioni, letto);
    ASSERT_TRUE(xterm) << "xterm non si è aperto";
    Riga voce;
    ASSERT_NO_FATAL_FAILURE(dettaInXterm(clip, letto, selezione, voce));
    EXPECT_EQ(voce["programma"], "debian-xterm") << coda();
    EXPECT_EQ(np::xclip("UTF8_STRING"), kUtente);
    EXPECT_EQ(np::xclip("text/html"), kUtenteHtml);
    ASSERT_TRUE(app_->attendiPillolaNascosta()) << "la pillola resta aperta" << coda();
  }
  // Nobody selects in the next tests: the primary selection's keeper ends now.
  ASSERT_NO_FATAL_FAILURE(selezioneNuova());
}

// The user's primary selection, given back by the application after a
// dictation into xterm, is held by a keeper: it outlives the application killed
// outright or ended in order (no clipboard manager saves it), until the user
// selects anew; the clipboard's copy too.
TEST_F(IncollaDellUtente, TheUsersPrimarySelectionOutlivesTheAppAfterADictationIntoXterm) {
  const auto clip = prova_desktop::parlato("incolla-xterm-fine", kFrase);
  np::Openbox gestore;
  ASSERT_TRUE(gestore.pronto) << "openbox non è partito";
  const std::string selezione = "Selezione dell'utente";
  for (const bool uccisa : {true, false}) {
    SCOPED_TRACE(uccisa ? "uccisa" : "chiusa");
    if (!uccisa) ASSERT_NO_FATAL_FAILURE(nuovaApp());
    auto utente = proprietario({"proprietario", kUtente, kUtenteHtml});
    auto primaria = proprietario({"primaria-proprietario", selezione});
    const auto letto = app_->radice() / "xterm.out";
    auto xterm = apriXterm({}, letto);
    ASSERT_TRUE(xterm) << "xterm non si è aperto";
    ASSERT_NO_FATAL_FAILURE(appPronta());
    Riga voce;
    ASSERT_NO_FATAL_FAILURE(dettaInXterm(clip, letto, selezione, voce));
    // The user's owner lost it at the paste: from now on the application's keeper holds it.
    EXPECT_TRUE(primaria->fine(10s).has_value()) << "il proprietario della selezione non l'ha mai persa";

    if (uccisa) {
      app_->processo()->segnale(SIGKILL);
      ASSERT_EQ(app_->processo()->fine(10s), 128 + SIGKILL) << "l'app non è morta entro 10 s dal SIGKILL";
    } else {
      ASSERT_EQ(app_->ferma(), 0) << "l'app non è finita in ordine" << coda();
    }
    EXPECT_EQ(primariaDellUtente(), selezione) << "la selezione dell'utente è finita con l'app";
    EXPECT_EQ(np::xclip("UTF8_STRING"), kUtente);
    EXPECT_EQ(np::xclip("text/html"), kUtenteHtml);
    EXPECT_EQ(np::custodiSulDisplay(true), 1);
    ASSERT_NO_FATAL_FAILURE(selezioneNuova());
  }
}

}  // namespace
}  // namespace prova_incolla_utente
