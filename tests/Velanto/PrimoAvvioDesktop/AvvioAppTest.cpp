// The application's launch decisions: the first-launch window when due, the news
// told once after an update, the menu's lines for permissions and updates, and a
// newer copy installed for the user taking over from a downloaded one.
#include <gtest/gtest.h>

#include <glib.h>

#include <QApplication>
#include <QQuickWindow>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FineDelProgramma.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Portachiavi/PortachiaviMemoria.hpp"
#include "Velanto/App/MenuVista.hpp"
#include "Velanto/Applicazione.hpp"
#include "Velanto/Avvio/AvvioApp.hpp"
#include "Velanto/Avvio/FinestraPrimoAvvio.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

namespace {

namespace fs = std::filesystem;
using M = piattaforma::Permessi::Microfono;
using D = piattaforma::Permessi::Display;

// Qt as the application starts it.
void avviaQt() {
  static int argc = 1;
  static char nome[] = "velanto-prova";
  static char* argv[] = {nome, nullptr};
  if (!qApp) {
    velanto::Applicazione::preparaQt();
    new QApplication(argc, argv);
  }
}

// A complete tree of version 0.1.0 unpacked in a download folder under `dir`.
fs::path alberoScaricato(const fs::path& dir) {
  const auto albero = dir / "Scaricati/velanto-0.1.0";
  fs::create_directories(albero / "bin");
  fs::create_directories(albero / "share/velanto");
  std::ofstream(albero / "bin/velanto") << "#!/bin/sh\n";
  fs::permissions(albero / "bin/velanto", fs::perms::owner_all);
  std::ofstream(albero / "share/velanto/versione") << "0.1.0\n";
  return albero;
}

// The launch object's needs with every permission granted.
velanto::AvvioApp::Dipendenze conPermessi(velanto::Impostazioni& imp, std::function<void()> termina,
                                          nucleo::Aggiornamenti::Contesto contesto) {
  return {.impostazioni = imp,
          .termina = std::move(termina),
          .sonde = piattaforma::Permessi::Sonde{[] { return M::pronto; }, [] { return D::pronto; }, [] { return true; }},
          .contestoAggiornamenti = std::move(contesto)};
}

// libatspi hangs its private connections to applications on the process-default
// GLib context; were the main loop to dispatch it, it would race the
// accessibility thread that owns libatspi.
TEST(AvvioApp, TheMainLoopLeavesTheDefaultGlibContextAlone) {
  avviaQt();
  bool glib = false;
  const guint id = g_idle_add(
      [](gpointer p) {
        *static_cast<bool*>(p) = true;
        return G_SOURCE_REMOVE;
      },
      &glib);
  bool qt = false;
  QMetaObject::invokeMethod(qApp, [&] { qt = true; }, Qt::QueuedConnection);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_TRUE(qt);
  EXPECT_FALSE(glib);
  if (!glib) g_source_remove(id);
}

TEST(AvvioApp, NovitaUnaVoltaEPrimoAvvioQuandoServe) {
  avviaQt();
  const auto dir = fs::temp_directory_path() / ("velanto-avvioapp-" + std::to_string(::getpid()));
  piattaforma::installaPortachiavi(std::make_shared<piattaforma::PortachiaviMemoria>());
  struct Caso {
    bool primoAvvioFatto;
    std::optional<std::string> vista;
    bool microfono;
    bool dovute;
    bool finestra;
  };
  const Caso casi[] = {
      {true, std::nullopt, true, true, false}, {false, std::nullopt, true, false, true},
      {true, "0.1.0", true, false, false},     {true, "0.0.9", true, true, false},
      {true, "0.1.0", false, false, true},
  };
  for (const auto& c : casi) {
    fondamenta::prova::Ambiente amb;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fondamenta::DifettiFile difetti(dir / "impostazioni.json");
    velanto::Impostazioni imp(difetti, dir / "dati");
    imp.assegna("primoAvvioFatto", c.primoAvvioFatto);
    if (c.vista) difetti.imposta(velanto::AvvioApp::kVersioneVista, *c.vista);
    nucleo::Aggiornamenti::Contesto contesto;
    contesto.home = dir;
    contesto.eseguibile = dir / "build/velanto";
    contesto.attuale = "0.1.0";
    int cambi = 0;
    velanto::AvvioApp app({.impostazioni = imp,
                           .sistemaAudio = nullptr,
                           .formattazionePronta = nullptr,
                           .ricaricaChiavi = nullptr,
                           .verificaTasto = nullptr,
                           .termina = nullptr,
                           .cambiato = [&] { ++cambi; },
                           .avviaTour = nullptr,
                           .sonde = piattaforma::Permessi::Sonde{[&] { return c.microfono ? M::pronto : M::nessunServer; },
                                                                 [] { return D::pronto; }, [] { return true; }},
                           .contestoAggiornamenti = contesto});
    app.allAvvio();
    amb.avanza(std::chrono::minutes(2));
    EXPECT_EQ(app.novitaDaDire(), c.dovute);
    EXPECT_EQ(app.finestraPrimoAvvio() != nullptr, c.finestra);
    if (c.finestra) {
      EXPECT_TRUE(app.finestraPrimoAvvio()->finestra()->isVisible());
    }
    auto a = app.diciNovita();
    EXPECT_EQ(a.has_value(), c.dovute);
    if (a) {
      EXPECT_EQ(a->testo, "Velanto è aggiornata alla versione 0.1.0: tocca per le novità");
      EXPECT_TRUE(a->conNote);
    }
    EXPECT_FALSE(app.diciNovita());  // once
    EXPECT_EQ(difetti.valore(velanto::AvvioApp::kVersioneVista), "0.1.0");
    velanto::ModelloMenu m;
    m.stato = velanto::StatoDettatura::di(velanto::StatoDettatura::Caso::pronta);
    app.completa(m);
    EXPECT_EQ(m.permessoMicrofono,
              c.microfono ? velanto::PermessoMicrofono::concesso : velanto::PermessoMicrofono::negato);
    // A missing permission is the dictation's status: the status line and the icon say it.
    EXPECT_EQ(m.stato.caso, c.microfono ? velanto::StatoDettatura::Caso::pronta
                                        : velanto::StatoDettatura::Caso::mancanoPermessi);
    EXPECT_EQ(velanto::aspettoIcona(m).simbolo, c.microfono ? "waveform" : "exclamationmark.triangle");
    if (!c.microfono) {
      auto voci = velanto::vociMenu(m, {});
      ASSERT_FALSE(voci.empty());
      EXPECT_EQ(voci.front().titolo, "Manca il permesso del Microfono");
    }
    // A suspension the user chose stays what the status says.
    velanto::ModelloMenu sospeso;
    sospeso.stato = velanto::StatoDettatura::di(velanto::StatoDettatura::Caso::sospesa);
    app.completa(sospeso);
    EXPECT_EQ(sospeso.stato.caso, velanto::StatoDettatura::Caso::sospesa);
    EXPECT_EQ(m.titoloControllaAggiornamenti, "Controlla gli aggiornamenti (spento in questa copia di prova)");
    EXPECT_EQ(m.rigaAggiornamenti, std::nullopt);
    EXPECT_EQ(m.versioneApp, velanto::AvvioApp::versioneApp());
    // A build tree is never offered the install.
    EXPECT_EQ(app.decisioneInstallazione().caso, nucleo::PostoInstallazione::Decisione::Caso::copiaDiSviluppo);
    EXPECT_FALSE(m.installabileInCasa);
  }
  piattaforma::installaPortachiavi(nullptr);
  fs::remove_all(dir);
}

// A complete tree unpacked in a download folder: the menu offers the install,
// which copies it into ~/.local with its command and desktop entry and relaunches.
TEST(AvvioApp, CopiaScaricataSiInstallaInCasa) {
  avviaQt();
  fondamenta::prova::Ambiente amb;
  prova_basi::CartellaProvvisoria cartella;
  const auto& dir = *cartella;
  const auto albero = alberoScaricato(dir);
  fondamenta::DifettiFile difetti(dir / "impostazioni.json");
  velanto::Impostazioni imp(difetti, dir / "dati");
  imp.assegna("primoAvvioFatto", true);
  nucleo::Aggiornamenti::Contesto contesto;
  contesto.home = dir / "home";
  contesto.eseguibile = albero / "bin/velanto";
  contesto.attuale = "0.1.0";
  std::vector<fs::path> rilanci;
  contesto.rilancia = [&](const fs::path& e, int, const std::vector<std::string>&) {
    rilanci.push_back(e);
    return true;
  };
  int terminata = 0;
  velanto::AvvioApp app(conPermessi(imp, [&] { ++terminata; }, contesto));
  app.allAvvio();
  velanto::ModelloMenu m;
  app.completa(m);
  EXPECT_TRUE(m.installabileInCasa);
  velanto::AzioniMenu a;
  app.completa(a);
  ASSERT_TRUE(a.installaInCasa);
  a.installaInCasa();
  EXPECT_EQ(terminata, 1);
  ASSERT_EQ(rilanci.size(), 1u);
  EXPECT_EQ(rilanci[0], nucleo::PostoInstallazione::eseguibileCorrente(contesto.home));
  EXPECT_TRUE(fs::exists(contesto.home / ".local/lib/velanto/0.1.0/share/velanto/versione"));
  EXPECT_TRUE(fs::exists(contesto.home / ".local/share/applications/velanto.desktop"));
  EXPECT_TRUE(fs::exists(albero / "bin/velanto"));  // the downloaded copy stays
  velanto::ModelloMenu dopo;
  app.completa(dopo);
  EXPECT_FALSE(dopo.installabileInCasa);
}

// A downloaded copy launched while the per-user place holds a newer version
// gives way to it: the newer one is relaunched, with the launch's address, once
// this process has ended and this one quits, before any window. A link to a
// version that cannot run (its folder gone, no executable, another version
// inside), one that leads out of the install folder or back to this very copy,
// an equal or older per-user copy, a launch that a copy giving way started, or
// a relaunch that cannot start leave this one running with a line in the log,
// so something stays open.
TEST(AvvioApp, UnaCopiaPiuNuovaInstallataPrendeIlPosto) {
  avviaQt();
  using C = nucleo::PostoInstallazione::Decisione::Caso;
  enum class Albero {
    intero,
    mancante,
    senzaEseguibile,
    nonEseguibile,
    eseguibileCartella,
    altraVersione,
    fuori,        // `current` names a folder elsewhere on disk
    questaCopia,  // its bin/velanto is a link to the running copy
  };
  struct Caso {
    const char* installata;
    Albero albero;
    bool rilancioPossibile;
    C caso;
    bool lascia;
    const char* riga;  // in the log
    bool riaperta = false;  // this launch carries the mark of a copy that gave way
  };
  const Caso casi[] = {
      {"0.2.0", Albero::intero, true, C::piuNuovaInstallata, true, "riapro Velanto da"},
      {"0.2.0", Albero::intero, false, C::piuNuovaInstallata, false, "riapro Velanto da"},
      {"0.2.0", Albero::mancante, true, C::proponi, false, "non c'è"},
      {"0.2.0", Albero::senzaEseguibile, true, C::proponi, false, "bin/velanto non c'è o non è un file"},
      {"0.2.0", Albero::nonEseguibile, true, C::proponi, false, "bin/velanto non è eseguibile"},
      {"0.2.0", Albero::eseguibileCartella, true, C::proponi, false, "bin/velanto non c'è o non è un file"},
      {"0.2.0", Albero::altraVersione, true, C::proponi, false, "share/velanto/versione non dice 0.2.0"},
      {"0.2.0", Albero::fuori, true, C::proponi, false, "installata per l'utente porta fuori da"},
      {"0.2.0", Albero::questaCopia, true, C::proponi, false, "installata per l'utente è questa stessa copia"},
      {"0.2.0", Albero::intero, true, C::proponi, false,
       "resto aperta: questo avvio viene da una copia che ha già lasciato il posto alla Velanto 0.2.0", true},
      {"0.1.0", Albero::intero, true, C::proponi, false, "propongo di sostituire"},
      {"0.0.9", Albero::intero, true, C::proponi, false, "propongo di sostituire"},
  };
  const std::string indirizzo = "velanto://accesso?codice=42";
  for (const auto& c : casi) {
    SCOPED_TRACE(std::string(c.installata) + " albero " + std::to_string(static_cast<int>(c.albero)) +
                 (c.rilancioPossibile ? "" : " senza rilancio") + (c.riaperta ? " riaperta" : ""));
    fondamenta::prova::Ambiente amb;
    auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
    auto prima = fondamenta::installaDestinazioneRegistro(registro);
    prova_basi::CartellaProvvisoria dir;
    const auto albero = alberoScaricato(*dir);
    const auto home = *dir / "home";
    const auto radice = nucleo::PostoInstallazione::radicePerUtente(home);
    const auto installata = (c.albero == Albero::fuori ? *dir / "altrove" : radice) / c.installata;
    fs::create_directories(radice);
    fs::create_directories(installata / "bin");
    fs::create_directories(installata / "share/velanto");
    std::ofstream(installata / "share/velanto/versione")
        << (c.albero == Albero::altraVersione ? "0.1.5" : c.installata) << "\n";
    if (c.albero == Albero::eseguibileCartella) fs::create_directories(installata / "bin/velanto");
    else if (c.albero != Albero::senzaEseguibile) std::ofstream(installata / "bin/velanto") << "#!/bin/sh\n";
    if (c.albero != Albero::eseguibileCartella && c.albero != Albero::senzaEseguibile)
      fs::permissions(installata / "bin/velanto",
                      c.albero == Albero::nonEseguibile ? fs::perms::owner_read | fs::perms::owner_write
                                                        : fs::perms::owner_all);
    if (c.albero == Albero::mancante) fs::remove_all(installata);
    if (c.albero == Albero::questaCopia) {
      fs::remove(installata / "bin/velanto");
      fs::create_symlink(albero / "bin/velanto", installata / "bin/velanto");
    }
    fs::create_directory_symlink(c.albero == Albero::fuori ? installata : fs::path(c.installata), radice / "current");
    fondamenta::DifettiFile difetti(*dir / "impostazioni.json");
    velanto::Impostazioni imp(difetti, *dir / "dati");
    // Due on any launch that does not give way.
    imp.assegna("primoAvvioFatto", false);
    nucleo::Aggiornamenti::Contesto contesto;
    contesto.home = home;
    contesto.eseguibile = albero / "bin/velanto";
    contesto.attuale = "0.1.0";
    contesto.pid = 4321;
    contesto.riaperta = c.riaperta;
    struct Rilancio {
      fs::path eseguibile;
      int pid;
      std::vector<std::string> argomenti;
    };
    std::vector<Rilancio> rilanci;
    contesto.rilancia = [&](const fs::path& e, int pid, const std::vector<std::string>& argomenti) {
      rilanci.push_back({e, pid, argomenti});
      return c.rilancioPossibile;
    };
    int terminata = 0;
    auto dipendenze = conPermessi(imp, [&] { ++terminata; }, contesto);
    dipendenze.indirizzo = indirizzo;
    velanto::AvvioApp app(std::move(dipendenze));
    EXPECT_EQ(app.controllaInstallazione(), c.lascia);
    app.allAvvio();
    EXPECT_EQ(app.decisioneInstallazione().caso, c.caso);
    if (c.caso == C::piuNuovaInstallata) {
      ASSERT_EQ(rilanci.size(), 1u);
      EXPECT_EQ(rilanci[0].eseguibile, home / ".local/lib/velanto/current/bin/velanto");
      EXPECT_EQ(rilanci[0].pid, 4321) << "it waits for this process to end";
      EXPECT_EQ(rilanci[0].argomenti, std::vector<std::string>{indirizzo}) << "the address goes to the new copy";
    } else {
      EXPECT_TRUE(rilanci.empty());
    }
    EXPECT_EQ(terminata, c.lascia ? 1 : 0);
    EXPECT_EQ(app.finestraPrimoAvvio() != nullptr, !c.lascia) << "no window for a copy that gives way";
    EXPECT_TRUE(registro->contiene(c.riga));
    if (c.albero != Albero::intero) EXPECT_TRUE(registro->contiene("resto aperta: la Velanto 0.2.0 installata"));
    if (c.albero != Albero::intero || c.riaperta)
      EXPECT_FALSE(registro->contiene("uso quella")) << "a copy that stays never says it uses the other";
    velanto::ModelloMenu m;
    app.completa(m);
    EXPECT_EQ(m.installabileInCasa, c.caso == C::proponi);
    fondamenta::installaDestinazioneRegistro(prima);
  }
}

// The real relaunch starts nothing, and says so, when its target is no
// program; otherwise the target runs with the given arguments once the process
// it waits for has ended.
TEST(AvvioApp, IlRilancioRealeAvviaSoloUnProgramma) {
  prova_basi::CartellaProvvisoria dir;
  const auto segno = *dir / "argomenti";
  const auto programma = *dir / "programma";
  std::ofstream(programma) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << segno.string() << ".tmp' && mv '"
                           << segno.string() << ".tmp' '" << segno.string() << "'\n";
  fs::permissions(programma, fs::perms::owner_all);
  const auto nonEseguibile = *dir / "testo";
  std::ofstream(nonEseguibile) << "#!/bin/sh\n";
  auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
  auto prima = fondamenta::installaDestinazioneRegistro(registro);
  for (const auto& p : {*dir / "manca/bin/velanto", nonEseguibile, *dir}) {
    SCOPED_TRACE(p.string());
    registro->svuota();
    EXPECT_FALSE(nucleo::Aggiornamenti::rilanciaReale(p, static_cast<int>(::getpid()), {}));
    EXPECT_TRUE(registro->contiene("riapertura non programmata"));
  }
  fondamenta::installaDestinazioneRegistro(prima);
  // A process that has already ended: the relaunch runs at once.
  const pid_t finito = ::fork();
  if (finito == 0) ::_exit(0);
  ::waitpid(finito, nullptr, 0);
  ASSERT_TRUE(nucleo::Aggiornamenti::rilanciaReale(programma, finito, {"velanto://accesso?codice=42", "due parole"}));
  ASSERT_TRUE(prova_desktop::finoA([&] { return fs::exists(segno); }));
  std::ifstream in(segno);
  std::string tutto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(tutto, "velanto://accesso?codice=42\ndue parole\n");
}

}  // namespace
