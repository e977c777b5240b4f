// The service's lifecycle on the virtual clock against a scripted service: launch
// line and environment, the socket handed down, health wait and its deadline,
// relaunch on a taken socket, an unusable model, restarts and their bound,
// switching off, the background start of a request, and the published states.
#include "tests/Nucleo/Motori/HelperProva.hpp"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <thread>

#include "Fondamenta/Percorsi.hpp"
#include "Nucleo/Motori/ErroreHelper.hpp"
#include "tests/Fondamenta/Basi/AmbienteSalvato.hpp"
#include "tests/Harness.hpp"
#include "tests/TemporaneiPropri.hpp"  // the runtime folder's stand-in, without XDG_RUNTIME_DIR

using namespace prova_voce;
using nucleo::ErroreHelper;
using nucleo::MotoreVoce;
using S = nucleo::ServizioVoce::Stato;

namespace {

struct Servizio : Banco {
  std::vector<S> visti;
  fondamenta::Maniglia<void> osservatore;

  void osserva() {
    osservatore = fondamenta::avvia(amb.principale(), [this, s = servizio]() -> Compito<> {
      auto f = s->osservaStato();
      auto flusso = co_await std::move(f);
      while (auto st = co_await flusso.prossimo()) visti.push_back(*st);
    });
    amb.eseguiFinoAQuiete();
  }
  ~Servizio() override {
    osservatore.annulla();
    amb.eseguiFinoAQuiete();
  }
};

const std::string kFermato1 = "il servizio si è fermato (codice 1)";

}  // namespace

// Asking for the last launch when the service never launched fails the asking
// test with its own message (it read past an empty list before, which stopped
// the whole program under the sanitizers).
TEST(MondoHelper, ALaunchThatNeverCameFailsTheTestThatAsksForIt) {
  Mondo m;
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(m.ultimaPresa(), ""), "il servizio non è mai stato lanciato");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(m.ultimoToken(), ""), "il servizio non è mai stato lanciato");
}

TEST_F(Servizio, StartsWithAFreshSocketTokenAndTheFixedEnvironment) {
  osserva();
  {
    prova_basi::AmbienteSalvato salvato{"TMPDIR", "XDG_CACHE_HOME"};
    std::filesystem::create_directories(cartella / "utente/tmp");
    setenv("TMPDIR", (cartella / "utente/tmp").c_str(), 1);
    setenv("XDG_CACHE_HOME", (cartella / "utente/cache").c_str(), 1);
    EXPECT_EQ(avvia(), "");
  }
  ASSERT_EQ(mondo.lanci.size(), 1u);
  const auto& l = mondo.lanci[0];
  EXPECT_EQ(l.eseguibile, cartella / "voce/velanto-voce");
  // The listening socket is handed down as descriptor 3: no address on the command line.
  EXPECT_EQ(l.argomenti, (std::vector<std::string>{"--ascolto", "3", "--genitore", "4242"}));
  EXPECT_FALSE(mondo.ultimaPresa().empty());
  auto token = mondo.ultimoToken();
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  auto ambiente = l.ambiente;
  ambiente.erase("VELANTO_VOCE_TOKEN");
  // Nothing of the user's: home and temp folder inside the service's own folder.
  EXPECT_EQ(ambiente, (std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                                          {"HOME", (cartella / "voce/privata").string()},
                                                          {"TMPDIR", (cartella / "voce/privata").string()}}));
  EXPECT_EQ(l.flussoUscita, -1);
  EXPECT_GE(l.flussoErrori, 0);
  EXPECT_EQ(stato(), S::pronto());
  EXPECT_EQ(visti, (std::vector<S>{S::spento(), S::avvio(), S::pronto()}));
  EXPECT_TRUE(registro->contiene("helper pronto su " + mondo.ultimaPresa()));
  EXPECT_FALSE(registro->contiene(token));
  auto c = collegamento();
  ASSERT_TRUE(std::holds_alternative<nucleo::Collegamento>(c));
  EXPECT_EQ(std::get<nucleo::Collegamento>(c).presa, mondo.ultimaPresa());
  EXPECT_EQ(std::get<nucleo::Collegamento>(c).token, token);
  EXPECT_EQ(servizio->pidCorrente(), mondo.ultimo()->pid());
  // Ready: a second start is no start.
  EXPECT_EQ(avvia(), "");
  EXPECT_EQ(mondo.lanci.size(), 1u);
}

TEST_F(Servizio, EngineFollowsTheHealthAnswer) {
  struct Caso {
    std::string salute;
    MotoreVoce atteso;
  };
  for (const auto& k : std::vector<Caso>{
           {R"({"pronto":true,"motore":"mlx","modello":"nvidia/parakeet-tdt"})", MotoreVoce::mlx},
           {R"({"pronto":false,"modello":"NVIDIA-Parakeet-TDT"})", MotoreVoce::parakeet},
           {R"({"pronto":true,"motore":"altro","modello":"whisper"})", MotoreVoce::mlx},
           {R"({"pronto":true,"motore":"parakeet","modello":"whisper"})", MotoreVoce::parakeet},
       }) {
    Comportamento c;
    c.salute = k.salute;
    mondo.copione.push_back(c);
    EXPECT_EQ(avvia(), "") << k.salute;
    EXPECT_EQ(servizio->motoreInstallato(), k.atteso) << k.salute;
    EXPECT_EQ(esito([](auto s) { return s->spegni(); }), "");
  }
}

TEST_F(Servizio, TwoCallersShareOneStartAndItsError) {
  Comportamento tardo;
  tardo.prontoDopo = 3s;
  mondo.copione.push_back(tardo);
  auto chiama = [this] { return lancia([](auto s) { return s->avvia(); }); };
  auto a = chiama(), b = chiama();
  amb.completa(a);
  amb.completa(b);
  EXPECT_EQ(mondo.lanci.size(), 1u);

  EXPECT_EQ(esito([](auto s) { return s->spegni(); }), "");
  Comportamento muore;
  muore.esceSubito = 3;
  mondo.copione.push_back(muore);
  auto c = chiama(), d = chiama();
  std::vector<std::string> errori;
  for (auto* m : {&c, &d}) {
    try {
      amb.completa(*m);
    } catch (const ErroreHelper& e) {
      errori.push_back(e.descrizione());
    }
  }
  EXPECT_EQ(mondo.lanci.size(), 2u);
  EXPECT_EQ(errori, (std::vector<std::string>(2, ErroreHelper::uscito(3).descrizione())));
}

TEST_F(Servizio, NotInstalledSpawnsNothing) {
  std::filesystem::remove(cartella / "voce/installato.json");
  osserva();
  EXPECT_EQ(avvia(), ErroreHelper::nonInstallato().descrizione());
  EXPECT_TRUE(mondo.lanci.empty());
  EXPECT_EQ(visti, (std::vector<S>{S::spento(), S::nonInstallato()}));
  EXPECT_EQ(std::get<std::string>(collegamento()), ErroreHelper::nonInstallato().descrizione());
  amb.avanza(60s);
  EXPECT_TRUE(mondo.lanci.empty());
}

TEST_F(Servizio, InstalledChecks) {
  struct Caso {
    std::optional<std::string> segno;  // absent: no marker file
    bool eseguibile, script;
    bool installato, altrove, vecchia;
  };
  for (const auto& k : std::vector<Caso>{
           {R"({"versione":1,"motore":"mlx","macchina":"x86_64"})", true, true, true, false, false},
           {R"({"versione":0,"macchina":"x86_64"})", true, true, true, false, true},
           {R"({"macchina":"x86_64"})", true, true, true, false, true},
           {R"({"versione":1,"motore":"mlx"})", true, true, false, true, false},
           {R"({"versione":1,"macchina":"arm64"})", true, true, false, true, false},
           {"non è json", true, true, true, false, false},
           {std::nullopt, true, true, false, false, false},
           {R"({"versione":1,"macchina":"x86_64"})", false, true, false, false, false},
           {R"({"versione":1,"macchina":"x86_64"})", true, false, false, false, false},
       }) {
    std::filesystem::remove(cartella / "voce/installato.json");
    if (k.segno) scriviSegno(*k.segno);
    ::chmod((cartella / "voce/velanto-voce").c_str(), k.eseguibile ? 0755 : 0644);
    if (k.script) scriviEseguibile(cartella / "risorse/velanto-voce");
    else std::filesystem::remove(cartella / "risorse/velanto-voce");
    auto quale =
        k.segno.value_or("(nessuno)") + (k.eseguibile ? "" : " non eseguibile") + (k.script ? "" : " senza programma");
    EXPECT_EQ(servizio->installato(), k.installato) << quale;
    EXPECT_EQ(servizio->installatoAltrove(), k.altrove) << quale;
    EXPECT_EQ(servizio->versioneVecchia(), k.vecchia) << quale;
  }
  EXPECT_EQ(nucleo::ServizioVoce::Percorsi::crea(cartella / "voce/hf", cartella / "voce"), std::nullopt);
}

// The socket of each child that ended is removed; the running child's stays.
TEST_F(Servizio, TakenSocketRelaunchesTwiceOnNewOnesThenGivesUp) {
  Comportamento occupata;
  occupata.esceSubito = 98;
  mondo.copione = {occupata, occupata};
  EXPECT_EQ(avvia(), "");
  ASSERT_EQ(mondo.lanci.size(), 3u);
  std::set<std::string> token;
  for (auto& l : mondo.lanci) token.insert(l.ambiente.at("VELANTO_VOCE_TOKEN"));
  EXPECT_EQ(token.size(), 3u);
  EXPECT_EQ(std::set<std::string>(mondo.prese.begin(), mondo.prese.end()).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(mondo.prese[0]));
  EXPECT_FALSE(std::filesystem::exists(mondo.prese[1]));
  EXPECT_TRUE(std::filesystem::exists(mondo.prese[2]));
  EXPECT_EQ(stato(), S::pronto());

  EXPECT_EQ(esito([](auto s) { return s->spegni(); }), "");
  mondo.copione = {occupata, occupata, occupata};
  osserva();
  EXPECT_EQ(avvia(), ErroreHelper::portaOccupata().descrizione());
  EXPECT_EQ(mondo.lanci.size(), 6u);
  EXPECT_EQ(stato(), S::errore("Non trovo una porta libera per la trascrizione su questo computer."));
  // No restart follows a failed start.
  amb.avanza(10s);
  EXPECT_EQ(mondo.lanci.size(), 6u);
}

// The service's standard error reaches the log a whole line at a time, however
// many writes make up a line and wherever a read ends (inside a character too);
// the last line logs when the pipe ends without its newline.
TEST_F(Servizio, TheServicesDiagnosticsAreLoggedAWholeLineAtATime) {
  const std::vector<std::string> pezzi = {"velanto-voce ", "1.0: ", "in ascolto ", "sul descrittore ", "3, ",
                                          "modello ", "whisper-tiny.en, ", "motore ", "mlx, ", "pronto in 0,4 s — ",
                                          "\xc3", "\xa8 tutto\nsecond", "a riga"};
  std::thread scrittore;
  mondo.alLancio = [&](const piattaforma::LancioProcesso& l) {
    scrittore = std::thread([fd = ::dup(l.flussoErrori), pezzi] {
      for (const auto& p : pezzi) {
        EXPECT_EQ(::write(fd, p.data(), p.size()), static_cast<ssize_t>(p.size()));
        // Each piece is read before the next is written: one read() per write.
        int inAttesa = 1;
        prova_harness::finoA([&] { return ::ioctl(fd, FIONREAD, &inAttesa) != 0 || inAttesa == 0; });
      }
      ::close(fd);
    });
  };
  EXPECT_EQ(avvia(), "");
  scrittore.join();
  ASSERT_TRUE(prova_harness::finoA([&] { return registro->contiene("helper: seconda riga"); }));
  std::vector<std::string> righe;
  for (const auto& r : registro->righe())
    if (r.messaggio.starts_with("helper: ") && !r.messaggio.starts_with("helper pronto"))
      righe.push_back(r.messaggio);
  EXPECT_EQ(righe, (std::vector<std::string>{
                       "helper: velanto-voce 1.0: in ascolto sul descrittore 3, modello whisper-tiny.en, motore mlx, "
                       "pronto in 0,4 s — \xc3\xa8 tutto",
                       "helper: seconda riga"}));
}

TEST_F(Servizio, UnusableModelAsksForANewInstallation) {
  EXPECT_EQ(avvia(), "");
  EXPECT_EQ(esito([](auto s) { return s->spegni(); }), "");
  Comportamento rovinato;
  rovinato.esceSubito = 97;
  mondo.copione.push_back(rovinato);
  EXPECT_EQ(avvia(), ErroreHelper::daReinstallare().descrizione());
  EXPECT_EQ(stato(), S::nonInstallato());
  EXPECT_TRUE(registro->contiene("helper: modello non valido, l'installazione della voce va rifatta"));
  // The engine falls back to the marker's; with the files gone the errors say "redo".
  EXPECT_EQ(servizio->motoreInstallato(), MotoreVoce::mlx);
  std::filesystem::remove(cartella / "voce/installato.json");
  EXPECT_EQ(std::get<std::string>(collegamento()), ErroreHelper::daReinstallare().descrizione());
  EXPECT_EQ(avvia(), ErroreHelper::daReinstallare().descrizione());
  EXPECT_EQ(mondo.lanci.size(), 2u);
}

TEST_F(Servizio, ServiceThatNeverAnswersTimesOutAtTheDeadline) {
  Comportamento muto;
  muto.prontoDopo.reset();
  mondo.copione.push_back(muto);
  auto m = lancia([](auto s) { return s->avvia(); });
  amb.avanza(1s);
  // Asked at once, then every 0.2 s.
  EXPECT_EQ(mondo.richiesteSalute(), 6);
  amb.avanza(118900ms);
  EXPECT_FALSE(m.finito());
  amb.avanza(200ms);
  EXPECT_TRUE(m.finito());
  EXPECT_EQ(mondo.ultimo()->segnali, std::vector<int>{SIGTERM});
  EXPECT_EQ(stato(), S::errore("La trascrizione su questo computer non si è accesa in tempo."));
  EXPECT_EQ(servizio->pidCorrente(), std::nullopt);
}

TEST_F(Servizio, RefusedTokenOrGarbageAnswersNeverCountAsReady) {
  EXPECT_EQ(esito([](auto s) { return s->impostaScadenzaAvvio(5s); }), "");
  for (auto [stato, corpo] : std::vector<std::pair<int, std::string>>{{401, R"({"pronto":true,"modello":"m"})"},
                                                                      {200, "<html><body>Login</body></html>"},
                                                                      {200, "{}"},
                                                                      {503, "x"}}) {
    Comportamento c;
    c.statoSalute = stato;
    c.salute = corpo;
    mondo.copione.push_back(c);
    EXPECT_EQ(avvia(), ErroreHelper::tempoScaduto().descrizione()) << corpo;
  }
  // Health requests carry exactly the launch's token.
  Comportamento buono;
  mondo.copione.push_back(buono);
  EXPECT_EQ(avvia(), "");
  EXPECT_EQ(mondo.ricevute.back().intestazioni, (piattaforma::Intestazioni{{"X-Velanto", mondo.ultimoToken()}}));
}

TEST_F(Servizio, AChildKilledBeforeCleaningUpHasItsPrivateFolderRemoved) {
  EXPECT_EQ(avvia(), "");
  const auto pid = std::to_string(mondo.ultimo()->pid());
  // What the runtime of that child wrote for itself, and another run's folder.
  std::filesystem::create_directories(cartella / "voce/privata" / pid / "cache/.onnxruntime");
  std::filesystem::create_directories(cartella / "voce/privata/1");
  mondo.ultimo()->esci(9);
  amb.eseguiFinoAQuiete();
  EXPECT_FALSE(std::filesystem::exists(cartella / "voce/privata" / pid));
  EXPECT_TRUE(std::filesystem::exists(cartella / "voce/privata/1"));
}

TEST_F(Servizio, SpawnFailureAndExitDuringStart) {
  Comportamento rifiuto;
  rifiuto.rifiutaLancio = true;
  mondo.copione.push_back(rifiuto);
  EXPECT_EQ(avvia(), "Il processo non parte: No such file or directory.");
  EXPECT_EQ(stato(), S::errore("Il processo non parte: No such file or directory."));

  Comportamento muore;
  muore.prontoDopo.reset();
  mondo.copione.push_back(muore);
  auto m = lancia([](auto s) { return s->avvia(); });
  amb.avanza(500ms);
  mondo.ultimo()->esci(1);
  amb.avanza(300ms);
  EXPECT_TRUE(m.finito());
  EXPECT_EQ(stato(), S::errore("La trascrizione su questo computer si è fermata all'avvio (codice 1)."));
  EXPECT_TRUE(registro->contiene("helper uscito con codice 1"));
  // An exit while a start is in progress schedules no restart.
  amb.avanza(10s);
  EXPECT_EQ(mondo.lanci.size(), 2u);
}

TEST_F(Servizio, UnexpectedExitsRestartAtMostThreeTimesInTenMinutes) {
  EXPECT_EQ(avvia(), "");
  osserva();
  visti.clear();
  for (int i = 0; i < 3; ++i) {
    mondo.ultimo()->esci(1);
    amb.avanza(999ms);
    EXPECT_EQ(stato(), S::errore(kFermato1));
    EXPECT_EQ(mondo.lanci.size(), static_cast<size_t>(1 + i));
    amb.avanza(1ms);
    EXPECT_EQ(mondo.lanci.size(), static_cast<size_t>(2 + i));
    EXPECT_EQ(stato(), S::pronto());
    amb.avanza(10s);
  }
  EXPECT_EQ(visti.size(), 9u);
  EXPECT_EQ(visti[0], S::errore(kFermato1));
  EXPECT_EQ(visti[1], S::avvio());
  EXPECT_EQ(visti[2], S::pronto());
  // The fourth within ten minutes stays down until someone asks.
  mondo.ultimo()->esci(1);
  amb.avanza(60s);
  EXPECT_EQ(mondo.lanci.size(), 4u);
  EXPECT_EQ(stato(), S::errore(kFermato1));
  EXPECT_EQ(avvia(), "");
  EXPECT_EQ(mondo.lanci.size(), 5u);
  // Restarts were recorded at the exits, 0 s, 11 s and 22 s; it is now 93 s. Just
  // under 600 s after the first one the bound still holds; past it, it does not.
  amb.avanza(506999ms);
  mondo.ultimo()->esci(1);
  amb.avanza(5s);
  EXPECT_EQ(mondo.lanci.size(), 5u);
  EXPECT_EQ(avvia(), "");
  mondo.ultimo()->esci(1);
  amb.avanza(1s);
  EXPECT_EQ(mondo.lanci.size(), 7u);
  EXPECT_EQ(stato(), S::pronto());
}

TEST_F(Servizio, SwitchingOffSignalsTheChildAndPublishesOffOnce) {
  EXPECT_EQ(avvia(), "");
  osserva();
  auto figlio = mondo.ultimo();
  EXPECT_EQ(esito([](auto s) { return s->spegni(); }), "");
  EXPECT_EQ(figlio->segnali, std::vector<int>{SIGTERM});
  amb.avanza(5s);
  EXPECT_EQ(visti, (std::vector<S>{S::pronto(), S::spento()}));
  EXPECT_EQ(mondo.lanci.size(), 1u);

  // A child that ignores SIGTERM is killed after 2 s.
  Comportamento testardo;
  testardo.ignoraTerm = true;
  mondo.copione.push_back(testardo);
  EXPECT_EQ(avvia(), "");
  auto duro = mondo.ultimo();
  auto m = lancia([](auto s) { return s->spegni(); });
  amb.avanza(1950ms);
  EXPECT_EQ(duro->segnali, std::vector<int>{SIGTERM});
  amb.avanza(100ms);
  EXPECT_TRUE(m.finito());
  EXPECT_EQ(duro->segnali, (std::vector<int>{SIGTERM, SIGKILL}));
  EXPECT_EQ(stato(), S::spento());
}

TEST_F(Servizio, SwitchingOffDuringAStartEndsItOff) {
  Comportamento muto;
  muto.prontoDopo.reset();
  mondo.copione.push_back(muto);
  auto m = lancia([](auto s) { return s->avvia(); });
  amb.avanza(1s);
  EXPECT_EQ(esito([](auto s) { return s->spegni(); }), "");
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(m.finito());
  EXPECT_EQ(stato(), S::spento());
  EXPECT_EQ(mondo.ultimo()->segnali, std::vector<int>{SIGTERM});
}

TEST_F(Servizio, ARequestWhileOffStartsTheServiceInTheBackgroundAtMostEvery30s) {
  Comportamento muore;
  muore.esceSubito = 3;
  mondo.copione = {muore, muore};
  EXPECT_EQ(std::get<std::string>(collegamento()), ErroreHelper::nonPronto().descrizione());
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(mondo.lanci.size(), 1u);
  EXPECT_EQ(stato(), S::errore(ErroreHelper::uscito(3).descrizione()));
  amb.avanza(30s);
  EXPECT_EQ(std::get<std::string>(collegamento()), ErroreHelper::nonPronto().descrizione());
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(mondo.lanci.size(), 1u);
  amb.avanza(1ms);
  EXPECT_EQ(std::get<std::string>(collegamento()), ErroreHelper::nonPronto().descrizione());
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(mondo.lanci.size(), 2u);

  // While a start is under way a request starts nothing more.
  Comportamento tardo;
  tardo.prontoDopo = 3s;
  mondo.copione = {tardo};
  amb.avanza(31s);
  EXPECT_EQ(std::get<std::string>(collegamento()), ErroreHelper::nonPronto().descrizione());
  amb.avanza(1s);
  EXPECT_EQ(stato(), S::avvio());
  amb.avanza(31s);
  EXPECT_TRUE(std::holds_alternative<nucleo::Collegamento>(collegamento()));
  EXPECT_EQ(mondo.lanci.size(), 3u);
}

// A temporary folder with a short path, whatever the machine's is: the socket's
// path below it must fit its address.
struct TmpCorta {
  std::filesystem::path percorso;
  TmpCorta() {
    std::string modello = "/tmp/vv-XXXXXX";
    percorso = ::mkdtemp(modello.data());
  }
  ~TmpCorta() {
    std::error_code e;
    std::filesystem::remove_all(percorso, e);
  }
};

// Without a runtime folder the sockets go to a folder of ours in the shared
// temporary folder. Another user who made one by that name first does not keep
// the service off: a fresh private folder stands in for it.
TEST_F(Servizio, AnotherUsersFolderInTheTemporaryFolderDoesNotKeepTheServiceOff) {
  prova_basi::AmbienteSalvato salvato{"XDG_RUNTIME_DIR", "TMPDIR"};
  ::unsetenv("XDG_RUNTIME_DIR");
  const TmpCorta corta;
  const auto tmp = corta.percorso;
  const auto altrui = tmp / ("velanto-" + std::to_string(::getuid()));
  std::filesystem::create_directories(altrui);
  ::chmod(altrui.c_str(), 0777);
  ASSERT_EQ(::lchown(altrui.c_str(), 65534, 65534), 0);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  EXPECT_EQ(avvia(), "");
  const std::filesystem::path presa = mondo.ultimaPresa();
  EXPECT_TRUE(fondamenta::Percorsi::staDentro(tmp, presa)) << presa;
  EXPECT_FALSE(fondamenta::Percorsi::staDentro(altrui, presa)) << presa;
  EXPECT_TRUE(std::holds_alternative<nucleo::Collegamento>(collegamento()));
}

// A socket's address holds at most 107 bytes of path: below a runtime or
// temporary folder too long to leave room, the socket goes to the private
// folder in /tmp, and the service starts.
TEST_F(Servizio, ALongRuntimeOrTemporaryFolderStillGivesTheServiceASocket) {
  const std::string lunga = (cartella / std::string(100, 'r')).string();
  for (const char* variabile : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    SCOPED_TRACE(variabile);
    prova_basi::AmbienteSalvato salvato{"XDG_RUNTIME_DIR", "TMPDIR"};
    ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::create_directories(lunga);
    ::chmod(lunga.c_str(), 0700);
    ::setenv(variabile, lunga.c_str(), 1);
    EXPECT_EQ(avvia(), "");
    const std::string presa = mondo.ultimaPresa();
    EXPECT_LT(presa.size(), sizeof(sockaddr_un::sun_path)) << presa;
    EXPECT_TRUE(fondamenta::Percorsi::staDentro(fondamenta::Percorsi::esecuzioneInTmp(), presa)) << presa;
    EXPECT_TRUE(std::holds_alternative<nucleo::Collegamento>(collegamento()));
    EXPECT_EQ(esito([](auto s) { return s->spegni(); }), "");
  }
}

// When not even a fresh folder can be made, a request names that cause rather
// than "still starting", until a later start gets its socket.
TEST_F(Servizio, ARuntimeFolderThatCannotBeMadeIsTheCauseARequestGives) {
  prova_basi::AmbienteSalvato salvato{"XDG_RUNTIME_DIR", "TMPDIR"};
  ::unsetenv("XDG_RUNTIME_DIR");
  const auto tmp = cartella / "tmp";
  std::ofstream(tmp) << "un file, non una cartella";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const std::string causa = "Impossibile creare la cartella «" + (tmp / ("velanto-" + std::to_string(::getuid()))).string() +
                            "»: una parte del percorso non è una cartella.";
  EXPECT_EQ(avvia(), causa);
  EXPECT_EQ(stato(), S::errore(causa));
  EXPECT_EQ(std::get<std::string>(collegamento()), causa);
  EXPECT_TRUE(mondo.lanci.empty());
  std::filesystem::remove(tmp);
  std::filesystem::create_directory(tmp);
  amb.avanza(31s);
  EXPECT_EQ(std::get<std::string>(collegamento()), causa);  // the start it begins has not run yet
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(std::holds_alternative<nucleo::Collegamento>(collegamento()));
}

TEST_F(Servizio, RestartJoinsABackgroundStartLaunchingOneChild) {
  EXPECT_EQ(avvia(), "");
  amb.avanza(40s);
  Comportamento tardo;
  tardo.prontoDopo = 2s;
  mondo.copione = {tardo};
  mondo.ultimo()->esci(1);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(std::get<std::string>(collegamento()), ErroreHelper::nonPronto().descrizione());
  amb.avanza(5s);
  EXPECT_EQ(mondo.lanci.size(), 2u);
  EXPECT_EQ(stato(), S::pronto());
}

TEST_F(Servizio, QuitSignalsTheRunningChildFromAnyThread) {
  servizio->terminaSubito();  // nothing running: nothing to do
  EXPECT_EQ(avvia(), "");
  auto figlio = mondo.ultimo();
  servizio->terminaSubito();
  EXPECT_EQ(figlio->segnali, std::vector<int>{SIGTERM});
}

TEST_F(Servizio, ObserversStartFromThePresentAndSeeEachChangeOnce) {
  EXPECT_EQ(avvia(), "");
  osserva();
  EXPECT_EQ(visti, std::vector<S>{S::pronto()});
  EXPECT_EQ(avvia(), "");
  EXPECT_EQ(visti, std::vector<S>{S::pronto()});
  // An observer that stops is forgotten; the others go on.
  osservatore.annulla();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(esito([](auto s) { return s->spegni(); }), "");
  EXPECT_EQ(visti, std::vector<S>{S::pronto()});
}

TEST(ServizioVoceToken, FreshUrlSafeTokens) {
  std::set<std::string> visti;
  for (int i = 0; i < 50; ++i) {
    auto t = nucleo::ServizioVoce::nuovoToken();
    EXPECT_EQ(t.size(), 43u);
    EXPECT_EQ(t.find_first_of("+/="), std::string::npos);
    visti.insert(t);
  }
  EXPECT_EQ(visti.size(), 50u);
}

// Each launch gets a new listening socket, for us alone, in a folder of this run
// that only we can enter; the folders of runs that are gone are cleared when it is
// made, and one that others could enter, or that is not a folder, is refused.
TEST(ServizioVoceAscolto, ANewSocketOfOursAloneInAFolderOnlyWeCanEnter) {
  prova_basi::CartellaProvvisoria esecuzione;
  prova_basi::AmbienteSalvato ambiente{"XDG_RUNTIME_DIR"};
  setenv("XDG_RUNTIME_DIR", (*esecuzione).c_str(), 1);
  // Below the runtime folder, unless the socket's path would not fit its
  // address there (a long temporary folder): then below the private one in /tmp.
  const auto usuale = esecuzione / "velanto";
  const auto corta = fondamenta::Percorsi::esecuzioneInTmp();
  for (const auto& b : {usuale, corta}) {
    std::filesystem::create_directories(b / "voce-999999999");  // no such process
    std::filesystem::create_directories(b / "voce-1");           // alive (init)
    std::filesystem::create_directories(b / "altro");
  }
  struct Pulisci {
    std::filesystem::path b;
    ~Pulisci() {
      std::error_code e;
      std::filesystem::remove_all(b / "voce-1", e);
      std::filesystem::remove_all(b / "altro", e);
      std::filesystem::remove_all(b / "vera", e);
      std::filesystem::remove_all(b / ("voce-" + std::to_string(::getpid())), e);
    }
  } pulisci{corta};

  auto a = nucleo::ServizioVoce::apriAscolto();
  auto b = nucleo::ServizioVoce::apriAscolto();
  const auto nome = std::filesystem::path(a.presa).filename().string();
  const bool entra = (usuale / ("voce-" + std::to_string(::getpid())) / nome).string().size() < sizeof(sockaddr_un::sun_path);
  const auto base = entra ? usuale : corta;
  const std::filesystem::path cartella = base / ("voce-" + std::to_string(::getpid()));
  for (const auto& x : {a, b}) {
    EXPECT_EQ(std::filesystem::path(x.presa).parent_path(), cartella);
    EXPECT_EQ(::fcntl(x.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    int ascolta = 0;
    socklen_t n = sizeof ascolta;
    EXPECT_EQ(::getsockopt(x.fd, SOL_SOCKET, SO_ACCEPTCONN, &ascolta, &n), 0);
    EXPECT_TRUE(ascolta);
    struct stat st {};
    ASSERT_EQ(::lstat(x.presa.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_NE(a.presa, b.presa);
  struct stat st {};
  ASSERT_EQ(::lstat(cartella.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_FALSE(std::filesystem::exists(base / "voce-999999999"));
  EXPECT_TRUE(std::filesystem::exists(base / "voce-1"));
  EXPECT_TRUE(std::filesystem::exists(base / "altro"));
  for (const auto& x : {a, b}) ::close(x.fd);

  struct Caso {
    const char* nome;
    std::function<void()> prepara;
  };
  const Caso casi[] = {
      {"others may enter", [&] { ::chmod(cartella.c_str(), 0711); }},
      {"a symbolic link", [&] {
         std::filesystem::rename(cartella, base / "vera");
         std::filesystem::create_directory_symlink(base / "vera", cartella);
       }},
  };
  for (const auto& c : casi) {
    c.prepara();
    try {
      nucleo::ServizioVoce::apriAscolto();
      ADD_FAILURE() << c.nome;
    } catch (const nucleo::ErroreHelper& e) {
      EXPECT_EQ(e, nucleo::ErroreHelper::porta(EACCES)) << c.nome;
    }
  }
}

// A model of the same form chosen by the user: the service runs it with its own
// token table, a running service restarts with it, and its languages are read
// from that table.
TEST_F(Servizio, AChosenModelRestartsTheServiceWithItAndItsLanguagesFollow) {
  const auto altro = cartella / "altro" / "modello.onnx";
  std::filesystem::create_directories(altro.parent_path());
  std::ofstream(altro) << "onnx";
  std::ofstream(altro.parent_path() / "vocabolario.txt") << "velanto-vocabolario 1\nnome whisper-small\nlingue en it\n";
  std::ofstream(cartella / "voce" / "vocabolario.txt") << "velanto-vocabolario 1\nnome whisper-tiny.en-int8\nlingue en\n";
  EXPECT_EQ(servizio->modello(), (nucleo::TabellaToken{"whisper-tiny.en-int8", {"en"}}));
  EXPECT_EQ(avvia(), "");
  ASSERT_EQ(mondo.lanci.size(), 1u);

  EXPECT_EQ(esito([altro](auto s) { return s->cambiaModello(altro); }), "");
  ASSERT_EQ(mondo.lanci.size(), 2u) << "the running service starts again";
  EXPECT_EQ(mondo.lanci[1].argomenti,
            (std::vector<std::string>{"--ascolto", "3", "--genitore", "4242", "--modello",
                                      altro.string(), "--vocabolario", (altro.parent_path() / "vocabolario.txt").string()}));
  EXPECT_EQ(servizio->modello(), (nucleo::TabellaToken{"whisper-small", {"en", "it"}}));

  // Back to the installed model; a stopped service is not started for it.
  EXPECT_EQ(esito([](auto s) { return s->spegni(); }), "");
  EXPECT_EQ(esito([](auto s) { return s->cambiaModello(std::nullopt); }), "");
  EXPECT_EQ(mondo.lanci.size(), 2u);
  EXPECT_EQ(servizio->modello(), (nucleo::TabellaToken{"whisper-tiny.en-int8", {"en"}}));
}
