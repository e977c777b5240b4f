#include "Velanto/Applicazione.hpp"

#include <xcb/xcb.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QCursor>
#include <QMenu>
#include <QOpenGLContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSocketNotifier>
#include <QTimer>
#include <clocale>
#include <cstdlib>
#include <string_view>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/RegistroRaffica.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/App/Componenti.hpp"
#include "Velanto/App/DelegatoApp.hpp"
#include "Velanto/App/Guscio.hpp"
#include "Velanto/App/IncollaNeiCampi.hpp"
#include "Nucleo/Motori/TestiVoceDelMac.hpp"
#include "Velanto/App/IconaVassoio.hpp"
#include "Velanto/App/MenuDaStato.hpp"
#include "Velanto/Avvio/AvvioApp.hpp"
#include "Velanto/App/StatoApp.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/Hub/ContestoHub.hpp"
#include "Velanto/Hub/Finestre.hpp"
#include "Velanto/Hub/FinestreApp.hpp"
#include "Velanto/Hub/UscitaNote.hpp"
#include "Velanto/Impostazioni/FinestraImpostazioni.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/Riunioni/CreaRiunioni.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"
#include "Velanto/Riunioni/PannelliRiunioni.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Velanto/Riunioni/FinestraTraduzione.hpp"
#include "Velanto/RiunioniFinestra/RiunioniFinestra.hpp"
#include "Velanto/ModelliRapporto/ServiziModelliRapporto.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroApplicazione("app");
// Addresses come from outside, as often as a web page wants: once per burst.
fondamenta::RegistroRaffica registroIndirizzi{fondamenta::Registro("app")};

// The scene graph QT_QUICK_BACKEND names is Qt Quick's software one, or none is named.
bool disegnoSoftware() {
  const char* b = std::getenv("QT_QUICK_BACKEND");
  if (!b || !*b) return true;
  const std::string_view nome(b);
  return nome == "software" || nome == "softwarecontext";
}

// Once the Qt application exists and before any window: any other scene graph
// draws through the graphics API Qt Quick is set up with, OpenGL for the web
// views. Where no OpenGL context can be made (a remote or virtual display
// without GLX or EGL), Qt Quick 6.4 falls back to nothing by itself and ends
// the program at the first window it shows: the software one draws them all.
void disegnoPossibile() {
  if (disegnoSoftware() || QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGLRhi) return;
  if (QOpenGLContext prova; prova.create()) return;
  registroApplicazione.notice("app: su questo display OpenGL non parte: le finestre si disegnano in software al "
                              "posto di QT_QUICK_BACKEND={}",
                              std::getenv("QT_QUICK_BACKEND"));
  QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
}

// Blocks the quit signals in every thread started from here on, and reads them
// from a descriptor on the main loop instead of an async-signal handler.
int apriSegnali() {
  sigset_t insieme;
  sigemptyset(&insieme);
  sigaddset(&insieme, SIGINT);
  sigaddset(&insieme, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &insieme, nullptr);
  return signalfd(-1, &insieme, SFD_CLOEXEC | SFD_NONBLOCK);
}
}  // namespace

const char* Applicazione::uso() {
  return "Uso: velanto [--help] [--version]\n"
         "\n"
         "Velanto scrive quello che dici dove stai scrivendo: tieni premuto il tasto di\n"
         "dettatura (Ctrl destro, scelto nelle impostazioni), parla e rilascia. Un doppio\n"
         "tocco detta a mani libere; un altro tocco la chiude, Esc la annulla.\n"
         "\n"
         "Velanto vive nell'area di notifica del desktop; dove il desktop non ne ha una,\n"
         "apre la sua finestra. Per uscire: \"Esci da Velanto\" nel menu, oppure il segnale\n"
         "SIGTERM (kill) o Ctrl+C nel terminale: le dettature in corso finiscono prima.\n"
         "\n"
         "Il registro va nel journal dell'utente (journalctl --user -t velanto), oppure\n"
         "sullo standard error quando il journal non c'è.\n"
         "\n"
         "Opzioni:\n"
         "  -h, --help    mostra questo aiuto ed esce\n"
         "  --version     mostra la versione ed esce\n";
}

const char* Applicazione::versione() { return VELANTO_VERSIONE; }

void Applicazione::preparaQt() {
  // The X11 code of the core talks to X directly: Qt must be on X too.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Nothing here draws with OpenGL on the software scene graph: without this Qt
  // still loads the GL driver for a translucent window, which on a machine
  // without a GPU costs some 60 MB. A scene graph asked for by QT_QUICK_BACKEND
  // may need it.
  if (disegnoSoftware() && !std::getenv("QT_XCB_GL_INTEGRATION")) setenv("QT_XCB_GL_INTEGRATION", "none", 1);
  // The views are small and mostly still: the software scene graph draws them
  // without a GL driver. QT_QUICK_BACKEND still chooses.
  if (const char* b = std::getenv("QT_QUICK_BACKEND"); !b || !*b) QQuickWindow::setSceneGraphBackend("software");
  // The main loop must not dispatch the process-default GLib context: libatspi
  // hangs its private connections to applications there, and a main thread
  // dispatching them races the accessibility thread that owns libatspi (stolen
  // replies, freed state). Our GLib users all run their own contexts.
  setenv("QT_NO_GLIB", "1", 1);
}

bool Applicazione::preparaLingua(const std::string& cartellaQt) {
  // Dates and times are written in the interface's language, not in a C or
  // foreign LANG's forms.
  const bool inglese = fondamenta::Localizzazione::linguaDiSistema() == "en";
  const QLocale interfaccia =
      inglese ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(QLocale::Italian, QLocale::Italy);
  if (QLocale().language() != interfaccia.language()) QLocale::setDefault(interfaccia);
  // One catalogue of Qt's at a time, however often this runs.
  static QPointer<QTranslator> qt;
  if (qt) {
    QCoreApplication::removeTranslator(qt);
    delete qt;
  }
  // Qt's own texts are English already.
  if (inglese) return true;
  const QString cartella = cartellaQt.empty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                              : QString::fromStdString(cartellaQt);
  auto* t = new QTranslator(QCoreApplication::instance());
  if (!t->load(interfaccia, QStringLiteral("qt"), QStringLiteral("_"), cartella)) {
    delete t;
    registroApplicazione.notice("app: le traduzioni di Qt non sono in {}: i testi di Qt restano in inglese "
                                "(pacchetto qt6-translations-l10n)",
                                cartella.toStdString());
    return false;
  }
  QCoreApplication::installTranslator(t);
  qt = t;
  return true;
}

const char* Applicazione::problemaDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display)
    return "serve una sessione grafica X11 (la variabile DISPLAY non è impostata). Avvia Velanto dal desktop, "
           "oppure in una sessione Wayland con XWayland.";
  xcb_connection_t* c = xcb_connect(display, nullptr);
  const bool errore = xcb_connection_has_error(c) != 0;
  xcb_disconnect(c);
  if (errore) return "non riesco ad aprire il display X11 indicato da DISPLAY: la sessione grafica è attiva?";
  return nullptr;
}

struct Applicazione::Impl {
  int fdSegnali;
  QApplication app;
  // Never freed: see EsecutoreQt::chiudi.
  EsecutoreQt& esecutore = *new EsecutoreQt();
  std::unique_ptr<QSocketNotifier> notifica;
  std::unique_ptr<fondamenta::DifettiFile> difetti;
  // The one engine of every window.
  std::shared_ptr<QQmlEngine> motore;
  std::shared_ptr<StatoApp> stato;
  std::shared_ptr<PannelliRiunioni> pannelliRiunioni;
  std::unique_ptr<FinestraImpostazioni> finestraImpostazioni;
  std::unique_ptr<Guscio> guscio;
  std::unique_ptr<AvvioApp> avvio;  // first start, permissions, what's new, updates
  // Read once at start: the relaunch's mark leaves the environment as it is read.
  nucleo::Aggiornamenti::Contesto contestoAvvio;
  std::unique_ptr<FinestreApp> finestre;
  std::vector<fondamenta::Sottoscrizione> osservazioni;
  bool menuDaRifare = false;
  bool uscendo = false;
  // Started by the session's login entry: no window opens by itself.
  bool allAccesso = false;
  // The velanto: address on the command line (a sign-in's return).
  std::optional<std::string> indirizzoAlLancio;
  // Where this copy lies, as the launch found it.
  std::optional<nucleo::PostoInstallazione::Decisione> decisioneInstallazione;
  fondamenta::Maniglia<DelegatoApp::Esito> lancio;
  fondamenta::Maniglia<void> tempoRiunione;

  static int& argcQt(int& argc) {
    Applicazione::preparaQt();
    return argc;
  }

  Impl(int& argc, char** argv)
      : fdSegnali(apriSegnali()), app(argcQt(argc), argv), allAccesso(DelegatoApp::lanciataAlLogin(argc, argv)) {
    for (int i = 1; i < argc && !indirizzoAlLancio; ++i)
      if (std::string_view(argv[i]).starts_with("velanto:")) indirizzoAlLancio = argv[i];
    // Read when the loop was made; programs started from here keep their own.
    unsetenv("QT_NO_GLIB");
    disegnoPossibile();
    // Qt sets the process locale from the environment: numbers must stay "2.25".
    std::setlocale(LC_NUMERIC, "C");
    preparaLingua();
    QApplication::setApplicationName("Velanto");
    QApplication::setOrganizationDomain("morvalesolutions.com");
    QApplication::setQuitOnLastWindowClosed(false);
    registraModuloQml();
    fondamenta::installaPrincipale(&esecutore);
    if (fdSegnali >= 0) {
      notifica = std::make_unique<QSocketNotifier>(fdSegnali, QSocketNotifier::Read);
      QObject::connect(notifica.get(), &QSocketNotifier::activated, [this] {
        signalfd_siginfo info{};
        if (::read(fdSegnali, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
          registroApplicazione.notice("app: segnale {} ricevuto, chiusura", static_cast<int>(info.ssi_signo));
        esci();
      });
    }
  }

  ~Impl() {
    // However the loop ended, the speech service is told to go at once; it also
    // watches this process and ends with it.
    if (stato && stato->componenti().servizioVoce) stato->componenti().servizioVoce->terminaSubito();
    osservazioni.clear();
    // The settings window goes before the hub whose makers its pages' models came from.
    finestraImpostazioni.reset();
    finestre.reset();
    guscio.reset();
    avvio.reset();
    stato.reset();
    pannelliRiunioni.reset();
    motore.reset();
    esecutore.chiudi();
    if (fdSegnali >= 0) ::close(fdSegnali);
  }

  // The quit: a recording in progress may end first, then the core shuts down in order.
  // One the user asked for first makes sure no quick note is lost unsaid; a signal
  // does not wait, and answers that question if it is open.
  void esci(bool chiesta = false) {
    if (uscendo) {
      if (!chiesta && finestre) note::esciComunque(finestre->registro());
      return;
    }
    uscendo = true;
    auto s = stato;
    fondamenta::avvia(
        fondamenta::principale(),
        [this, s, chiesta]() -> fondamenta::Compito<> {
          if (chiesta && s && finestre) {
            auto domanda = note::restaPerLeNote(finestre->registro(), s->taccuino());
            if (co_await std::move(domanda)) {
              uscendo = false;
              co_return;
            }
          }
          if (s) co_await s->chiudiAllUscita();
          QApplication::quit();
        },
        "app.uscita");
  }

  void costruisci() {
    difetti = std::make_unique<fondamenta::DifettiFile>();
    // A newer copy installed for the user takes over before anything starts
    // (no window, no pill, no speech service): this one only quits.
    contestoAvvio = AvvioApp::contestoReale();
    const auto installazione = AvvioApp::installazioneAllAvvio(*difetti, contestoAvvio, indirizzoAlLancio);
    if (installazione.lascia) {
      esci();
      return;
    }
    decisioneInstallazione = installazione.decisione;
    motore = motoreCondiviso();
    auto componenti = Componenti::crea(*motore);
    // Owned by the application, as its windows are.
    auto* incollaNeiCampi = new IncollaNeiCampi(&app, componenti.lavagna);
    componenti.account =
        nucleo::AccountApp::crea(*difetti, fondamenta::Percorsi::datiApplicazione(), VELANTO_VERSIONE);
    StatoApp::Desktop desktop;
    pannelliRiunioni = std::make_shared<PannelliRiunioni>(*motore);
    // The meeting pages' services come with the controller.
    desktop.riunioni = [this](StatoApp& s) { return creaRiunioni(s, *difetti, pannelliRiunioni); };
    desktop.copiaDeiCampi = IncollaNeiCampi::affidaCopiaDeiCampi;
    stato = StatoApp::crea(std::move(componenti), *difetti,
                           StatoApp::Cartelle{fondamenta::Percorsi::datiApplicazione()}, std::move(desktop));
    incollaNeiCampi->quandoTroppoLungo([w = std::weak_ptr<StatoApp>(stato)](const std::string& detto) {
      if (auto s = w.lock()) s->avvisa(detto);
    });
    finestre = std::make_unique<FinestreApp>(*motore, *difetti, stato, [this] { apriImpostazioni(); });
    registraFinestraRiunioni();
    costruisciGuscio();
    pannelliRiunioni->impostaIconaVassoio(
        [this] { return guscio && guscio->vassoioDisponibile() ? guscio->vassoio().icona().geometry() : QRect(); });
    // With no tray area the main window is how Velanto is reached. It opens before
    // the first-launch steps, which then stand in front of it: X stacks a newer
    // window above an older one where no window manager restacks them.
    const bool senzaVassoio = !guscio->vassoioDisponibile();
    if (senzaVassoio) finestre->registro().apri("hub", false);
    avvio->allAvvio();
    stato->collegaAggiornamenti(avvio->aggiornamenti());
    // With a tray area the main window opens a moment after an ordinary launch.
    if (!senzaVassoio)
      lancio = fondamenta::avvia(
          fondamenta::principale(),
          [this] {
            return DelegatoApp::dopoIlLancio(
                allAccesso, {.primoAvvioNecessario = [this] { return avvio && avvio->primoAvvioNecessario(); },
                             .apriHub =
                                 [this] {
                                   if (finestre && !uscendo) finestre->registro().apri("hub");
                                 }});
          },
          "app.lancio");
  }

  // The hub's meetings section over the controller the app state builds at start-up.
  void registraFinestraRiunioni() {
    std::weak_ptr<StatoApp> w = stato;
    RiunioniFinestra::registra(
        finestre->contesto(),
        [w]() -> std::shared_ptr<nucleo::RiunioniApp> {
          auto s = w.lock();
          return s ? s->riunioni() : nullptr;
        },
        {.scarta = [this] { if (pannelliRiunioni) pannelliRiunioni->chiediScarto(); },
         .importa = [this](std::optional<fondamenta::Uuid> c) {
           if (pannelliRiunioni) pannelliRiunioni->scegliImportazione(c, finestre->registro().finestra("hub"));
         },
         .conAI = [w] {
           auto s = w.lock();
           return s && s->clienteAI();
         },
         .apriFuori = [](const std::string& u) { piattaforma::Apertura::apriWeb(u); },
         .impostazioni = [w] { return impostazioniRiunioni(w); }});
    collegaServiziModelli(stato);
  }

  void costruisciGuscio() {
    std::weak_ptr<StatoApp> w = stato;
    AzioniMenu azioni;
    azioni.copiaRecente = [w](std::size_t, const std::string& testo) {
      if (auto s = w.lock()) s->componenti().inseritore->copia(testo);
    };
    azioni.scegliMicrofono = [w](const std::optional<MicrofonoMenu>& m) {
      auto s = w.lock();
      if (!s) return;
      s->impostazioni().assegna("uidMicrofono", m ? nlohmann::json(m->id) : nlohmann::json());
      s->impostazioni().assegna("nomeMicrofono", m ? nlohmann::json(m->nome) : nlohmann::json());
    };
    azioni.impostaSospesa = [w](bool v) {
      if (auto s = w.lock()) s->impostaSospesa(v);
    };
    azioni.apriImpostazioni = [this] { apriImpostazioni(); };
    azioni.apriHub = [this] { finestre->registro().apri("hub"); };
    if (finestre->registro().registrata("storico"))
      azioni.apriStorico = [this] { finestre->registro().apri("storico"); };
    azioni.preparaVoce = [w] {
      if (auto s = w.lock()) s->richiediPreparazioneVoce();
    };
    azioni.alternaRiunione = [w] {
      if (auto s = w.lock(); s && s->riunioni())
        fondamenta::avvia(
            fondamenta::principale(), [r = s->riunioni()]() -> fondamenta::Compito<> { co_await r->alternaRegistrazione(); },
            "menu.riunione");
    };
    azioni.alternaPausaRiunione = [w] {
      if (auto s = w.lock(); s && s->riunioni())
        fondamenta::avvia(
            fondamenta::principale(), [r = s->riunioni()]() -> fondamenta::Compito<> { co_await r->alternaPausa(); },
            "menu.pausa");
    };
    azioni.scartaRiunione = [this] {
      if (pannelliRiunioni) pannelliRiunioni->chiediScarto();
    };
    // The import starts from the hub's meetings section, where the new meeting shows.
    azioni.importaAudio = [this] {
      finestre->hub().impostaSezione(RiunioniFinestra::kSezione);
      auto* hub = finestre->registro().apri("hub");
      if (pannelliRiunioni) pannelliRiunioni->scegliImportazione(std::nullopt, hub);
    };
    azioni.alternaRiquadro = [w] {
      if (auto s = w.lock(); s && s->riunioni()) s->riunioni()->impostaRiquadroChiuso(!s->riunioni()->riquadroChiuso());
    };
    azioni.esci = [this] { esci(true); };
    costruisciAvvio(azioni);
    // Without a tray area the main window is Velanto's window, with the menu on a button.
    guscio = std::make_unique<Guscio>(std::move(azioni), nullptr, false);
    if (!guscio->vassoioDisponibile())
      finestre->contesto().impostaMenu([this] { guscio->vassoio().menu().popup(QCursor::pos()); });
    // Many changes come in bursts (a dictation's phases): one rebuild per loop turn.
    auto rifai = [this](const std::string&) {
      if (menuDaRifare) return;
      menuDaRifare = true;
      fondamenta::principale().accoda([this] {
        menuDaRifare = false;
        if (guscio && stato) guscio->aggiorna(menu());
        if (avvio) avvio->statoCambiato();
      });
    };
    osservazioni.push_back(stato->cambiato.collega(rifai));
    osservazioni.push_back(stato->impostazioni().cambiato.collega(rifai));
    guscio->aggiorna(menu());
    // The icon's meeting time follows a recording once a second.
    tempoRiunione = seguiTempoRiunione(stato, [this] {
      if (guscio && stato) guscio->aggiorna(menu());
    });
  }

  ModelloMenu menu() {
    auto m = modelloMenu(*stato);
    if (avvio) avvio->completa(m);
    return m;
  }

  void costruisciAvvio(AzioniMenu& azioni) {
    std::weak_ptr<StatoApp> w = stato;
    avvio = std::make_unique<AvvioApp>(AvvioApp::Dipendenze{
        .impostazioni = stato->impostazioni(),
        .sistemaAudio = stato->componenti().sistemaAudio,
        .formattazionePronta = [w] {
          auto s = w.lock();
          return s && !s->formattatori().empty();
        },
        .ricaricaChiavi = [w] {
          if (auto s = w.lock()) s->richiediChiavi();
        },
        .verificaTasto = nullptr,
        // The orderly quit; the relaunch waits for this process to end.
        .termina = [this] { esci(); },
        .cambiato = [this] {
          if (guscio && stato) guscio->aggiorna(menu());
        },
        .avviaTour = [this](const std::string& tasto) {
          if (finestre) finestre->hub().avviaTour(QString::fromStdString(tasto));
        },
        .serveIlPrimoAvvio = [w] {
          auto s = w.lock();
          return s && s->serveIlPrimoAvvio();
        },
        .voce = [w]() -> std::optional<VistaPrimoAvvio::StatoVoce> {
          auto s = w.lock();
          if (!s || !s->voce()) return std::nullopt;
          return VistaPrimoAvvio::StatoVoce{
              s->voce()->caso == nucleo::ServizioVoce::Stato::Caso::pronto,
              nucleo::testoStato(s->componenti().voce, *s->voce()),
              nucleo::avvisoSoloLinguaOra(s->lingue()).value_or(""), s->erroreVoce().value_or("")};
        },
        .preparaVoce = [w] {
          if (auto s = w.lock()) s->richiediPreparazioneVoce();
        },
        .avvisa = [w](const std::string& testo) {
          if (auto s = w.lock()) s->avvisa(testo);
        },
        .indirizzo = indirizzoAlLancio,
        .decisioneInstallazione = decisioneInstallazione,
        .sonde = std::nullopt,
        .contestoAggiornamenti = contestoAvvio});
    avvio->completa(azioni);
    azioni.avviaTour = [this] {
      if (finestre) finestre->contesto().avviaTour();
    };
    stato->dopoDettatura = [this] {
      if (!avvio || !stato) return;
      if (auto a = avvio->diciNovita())
        stato->avvisa(a->testo, a->conNote ? std::function<void()>([this] {
          if (avvio) avvio->apriNovita();
        })
                                           : std::function<void()>());
    };
  }

  // Callback addresses go to the account; a bare reopen brings the main window
  // forward.
  void apriIndirizzo(const std::optional<std::string>& indirizzo) {
    if (!stato || uscendo) return;
    if (!indirizzo) {
      if (finestre) finestre->registro().apri("hub");
      return;
    }
    if (!indirizzo->starts_with("velanto:")) return;
    registroIndirizzi.info("app: indirizzo velanto ricevuto");
    if (auto& account = stato->componenti().account) account->gestisciRitorno(*indirizzo);
  }

  void apriImpostazioni() {
    if (!finestraImpostazioni) {
      if (!finestre) return;
      auto d = finestre->dipendenzeImpostazioni([this] { esci(true); });
      // The updates' lines say what the tray's menu says of this copy.
      if (avvio) {
        d.postoInstallazione = avvio->aggiornamenti()->posto().tipo;
        d.installabileInCasa =
            avvio->decisioneInstallazione().caso == nucleo::PostoInstallazione::Decisione::Caso::proponi;
      }
      finestraImpostazioni = std::make_unique<FinestraImpostazioni>(std::move(d));
    }
    finestraImpostazioni->mostra();
  }
};

void Applicazione::apriIndirizzo(std::optional<std::string> indirizzo) {
  auto* impl = impl_.get();
  fondamenta::principale().accoda([impl, indirizzo = std::move(indirizzo)] { impl->apriIndirizzo(indirizzo); });
}

Applicazione::Applicazione(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {}
Applicazione::~Applicazione() = default;

int Applicazione::esegui() {
  registroApplicazione.notice("app: avviata, versione {}", VELANTO_VERSIONE);
  impl_->costruisci();
  int codice = impl_->app.exec();
  registroApplicazione.notice("app: uscita");
  return codice;
}

}  // namespace velanto
