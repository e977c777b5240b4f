// The user's own paste right after a dictation, through the real application
// into a real Chromium page on a desktop with a window manager: idle, pressed
// as soon as the dictated text shows; the page busy for 2 s at the app's own
// Control+V, pressed while it is still busy (right after the app's key reached
// the display) and as soon as the page's late paste shows. Each time the page
// gets the dictated text once and then the user's copy, the history files the
// dictation as pasted, and the clipboard holds the user's copy at the end.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "Nucleo/BersaglioLentoDesktop/Browser.hpp"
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
  np::Processo utente({"/usr/bin/python3", kAppunti, "proprietario", kUtente, kUtenteHtml});
  ASSERT_TRUE(utente.riga("pronto "));
  // Another program, for the user's paste elsewhere while the page waits.
  np::Processo altro({"/usr/bin/python3", kCampo});
  const auto pronto = altro.riga("pronto ");
  ASSERT_TRUE(pronto) << "il campo non si è aperto";
  const std::string finestraAltro = pronto->substr(0, pronto->find(' '));
  np::Browser b("chromium", "file://" + np::kQui + "pagina.html?occupato=2000");
  ASSERT_FALSE(b.finestra.empty()) << "chromium non ha aperto la pagina";
  ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda();
  ASSERT_TRUE(app_->attendiNelRegistro("app: trascrizione pronta", 0, 120s)) << "il servizio non è pronto" << coda();
  ASSERT_TRUE(app_->attendiPillolaNascosta()) << "la pillola resta aperta" << coda();

  // When the user pastes: as soon as the dictated text shows (then a letter),
  // right after the app's own key reached the display while the page is busy
  // (into the page, or into another program), or not at all.
  enum class Quando { appenaArriva, durante, duranteAltrove, mai };
  enum class Tastiera { normale, numLockECirillico };
  struct Caso {
    const char* nome;
    const char* tasto;  // the page's key: F8 idle, F2 busy 2 s from now, F4 busy at the next Control+V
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

// xterm pastes the clipboard on no key of its own: the real application's
// dictation goes there by the primary selection and Shift+Insert, lands once in
// the program xterm runs, leaves the user's primary selection and clipboard as
// they were, and the history names xterm.
TEST_F(IncollaDellUtente, ADictationIntoXtermLandsOnceAndTheHistoryNamesXterm) {
  const auto clip = prova_desktop::parlato("incolla-xterm", kFrase);
  np::Openbox gestore;
  ASSERT_TRUE(gestore.pronto) << "openbox non è partito";
  np::Processo utente({"/usr/bin/python3", kAppunti, "proprietario", kUtente, kUtenteHtml});
  ASSERT_TRUE(utente.riga("pronto "));
  const std::string selezione = "Selezione dell'utente";
  np::Processo primaria({"/usr/bin/python3", kAppunti, "primaria-proprietario", selezione});
  ASSERT_TRUE(primaria.riga("pronto "));
  // What xterm's program reads, byte by byte as it comes.
  const auto letto = app_->radice() / "xterm.out";
  np::Processo xterm({"xterm", "-e", "sh", "-c", "stty raw -echo; exec cat > \"$0\"", letto.string()});
  std::string finestra;
  ASSERT_TRUE(finoA(
      [&] {
        finestra = np::uscita({"xdotool", "search", "--onlyvisible", "--class", "XTerm"});
        return !finestra.empty();
      },
      30s))
      << "xterm non si è aperto";
  finestra = finestra.substr(0, finestra.find('\n'));
  np::uscita({"xdotool", "windowactivate", "--sync", finestra});
  ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda();
  ASSERT_TRUE(app_->attendiNelRegistro("app: trascrizione pronta", 0, 120s)) << "il servizio non è pronto" << coda();
  ASSERT_TRUE(app_->attendiPillolaNascosta()) << "la pillola resta aperta" << coda();

  ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
  auto voci = app_->attendiVoci(1);
  ASSERT_EQ(voci.size(), 1u) << coda();
  EXPECT_EQ(voci[0]["esito"], "incollato") << coda();
  EXPECT_EQ(voci[0]["programma"], "debian-xterm") << coda();
  const std::string finale = voci[0]["finale"];
  auto contenuto = [&] { return prova_desktop::leggi(letto.string()); };
  EXPECT_TRUE(finoA([&] { return contenuto() == finale; }, 30s))
      << "xterm ha letto «" << contenuto() << "», atteso «" << finale << "»" << coda();
  // Back once the paste is done.
  EXPECT_TRUE(finoA([&] { return np::uscita({"timeout", "5", "xclip", "-selection", "primary", "-o"}) == selezione; },
                    10s))
      << "la selezione dell'utente non è tornata" << coda();
  EXPECT_EQ(np::xclip("UTF8_STRING"), kUtente);
  EXPECT_FALSE(utente.fine(0ms)) << "la copia dell'utente ha perso gli appunti";
}

}  // namespace
}  // namespace prova_incolla_utente
