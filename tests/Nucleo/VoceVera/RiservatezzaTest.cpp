// The real speech service (fixture "voce") started by the real lifecycle, on what
// users trust it with. In a network namespace of its own (a loopback interface
// only) and under strace, it transcribes through the socket the app handed down,
// opens no socket and looks no name up, and writes nothing outside its folder:
// the user's home, cache and temp folders stay empty. Other processes of ours that
// lay siege to its socket can neither keep the app out nor make it grow, and those
// of another user cannot reach it at all, however hard they try.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Motori/Collegamento.hpp"
#include "Nucleo/Motori/MotoreConRiserva.hpp"
#include "Nucleo/Motori/MotoreMLX.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"
#include "sostituti/Nucleo/MotoreProva.hpp"
#include "sostituti/Servizi/AiutiVoce.hpp"
#include "sostituti/Servizi/Assedio.hpp"
#include "tests/Fondamenta/Basi/AmbienteSalvato.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/Nucleo/VoceVera/Traccia.hpp"
#include "tests/Nucleo/VoceVera/VoceInglese.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using fondamenta::Compito;
namespace fs = std::filesystem;

namespace {

using prova_traccia::CartelleUtente;
using prova_traccia::sconfinamenti;
const fs::path kInstallata = VELANTO_VOCE_PROVA;

template <class T>
T completa(prova_rete::CicloReale& ciclo, const fondamenta::Maniglia<T>& m, std::chrono::seconds limite) {
  if (!ciclo.attendi(m, limite)) throw std::runtime_error("il compito non è finito entro il limite");
  return ciclo.completa(m);
}

std::shared_ptr<nucleo::ServizioVoce> servizio(nucleo::ServizioVoce::Dipendenze d = {}) {
  auto percorsi = nucleo::ServizioVoce::Percorsi::crea(fs::path(VELANTO_VOCE_PROGRAMMA).parent_path(), kInstallata);
  EXPECT_TRUE(percorsi.has_value());
  auto s = nucleo::ServizioVoce::crea(*percorsi, std::move(d));
  EXPECT_TRUE(s->installato()) << kInstallata;
  return s;
}

void spegni(prova_rete::CicloReale& ciclo, const std::shared_ptr<nucleo::ServizioVoce>& s) {
  ciclo.completa(fondamenta::avvia(fondamenta::principale(), [s]() -> Compito<> {
    auto f = s->spegni();
    co_await std::move(f);
  }));
}

// Where a process listens, as any user of the machine can read it in /proc: its
// listening sockets, as "tcp:PORT" or "unix:PATH".
std::vector<std::string> ascoltiDi(int pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::set<std::string> inode;
  for (const auto& d : fs::directory_iterator(proc / "fd")) {
    std::error_code e;
    const auto dove = fs::read_symlink(d.path(), e).string();
    if (dove.rfind("socket:[", 0) == 0) inode.insert(dove.substr(8, dove.size() - 9));
  }
  std::vector<std::string> r;
  std::istringstream tcp(prova::voce::leggiFile(proc / "net/tcp"));
  std::string riga;
  std::getline(tcp, riga);
  while (std::getline(tcp, riga)) {
    std::istringstream c(riga);
    std::string n, locale, remoto, stato, x, i;
    c >> n >> locale >> remoto >> stato >> x >> x >> x >> x >> x >> i;
    if (stato == "0A" && inode.count(i)) r.push_back("tcp:" + std::to_string(std::stoi(locale.substr(9), nullptr, 16)));
  }
  std::istringstream locali(prova::voce::leggiFile(proc / "net/unix"));
  std::getline(locali, riga);
  while (std::getline(locali, riga)) {
    std::istringstream c(riga);
    std::string n, conti, protocollo, bandiere, tipo, stato, i, percorso;
    c >> n >> conti >> protocollo >> bandiere >> tipo >> stato >> i >> percorso;
    if (bandiere == "00010000" && inode.count(i) && !percorso.empty()) r.push_back("unix:" + percorso);
  }
  return r;
}

// Connects without end and without waiting (non-blocking), keeping the newest few
// hundred connections open; once going, says how many of its first thousand
// attempts were refused outright.
constexpr const char* kInondatore = R"(
import socket, sys
tipo, dove = sys.argv[1].split(":", 1)
aperti, rifiutati = [], 0
for n in range(1, 10**9):
    s = socket.socket(socket.AF_UNIX if tipo == "unix" else socket.AF_INET, socket.SOCK_STREAM)
    s.setblocking(False)
    try:
        s.connect(dove if tipo == "unix" else ("127.0.0.1", int(dove)))
    except (BlockingIOError, InterruptedError):
        pass
    except OSError:
        rifiutati += 1
    aperti.append(s)
    if len(aperti) > 500:
        aperti.pop(0).close()
    if n == 1000:
        print(rifiutati, flush=True)
)";

}  // namespace

// The trace reader on lines as strace writes them: a refused socket is no breach
// however the result column is padded, a created one is, and an unfinished
// call is judged on its resumed end.
TEST(Riservatezza, IlLettoreDellaTracciaLeggeLEsitoDiOgniChiamata) {
  struct Caso {
    const char* nome;
    std::vector<std::string> righe;
    std::vector<std::string> fuori;
  };
  const std::string rifiutata = "socket(AF_INET6, SOCK_DGRAM, IPPROTO_IP)";
  const std::vector<Caso> casi{
      {"refused, padded", {"4242  " + rifiutata + "             = -1 EACCES (Permission denied)"}, {}},
      {"refused, unpadded", {"7 " + rifiutata + " = -1 EACCES (Permission denied)"}, {}},
      {"refused, seven-digit pid", {"1234567 " + rifiutata + "    = -1 EAFNOSUPPORT (Address family not supported)"}, {}},
      {"created", {"4242  socket(AF_INET, SOCK_STREAM|SOCK_CLOEXEC, IPPROTO_IP) = 7<socket:[99]>"},
       {"4242  socket(AF_INET, SOCK_STREAM|SOCK_CLOEXEC, IPPROTO_IP) = 7<socket:[99]>"}},
      {"created, padded", {"31 socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE)          = 3<NETLINK:[1]>"},
       {"31 socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE)          = 3<NETLINK:[1]>"}},
      {"outcome unknown", {"31 " + rifiutata + " = ?"}, {"31 " + rifiutata + " = ?"}},
      {"refused after resuming, another thread between",
       {"100 socket(AF_INET6, SOCK_DGRAM, IPPROTO_IP <unfinished ...>",
        "101 openat(AT_FDCWD, \"/usr/lib/x\", O_RDONLY|O_CLOEXEC) = 3</usr/lib/x>",
        "100 <... socket resumed>)            = -1 EACCES (Permission denied)"},
       {}},
      {"created after resuming",
       {"100 socket(AF_UNIX, SOCK_STREAM, 0 <unfinished ...>", "100 <... socket resumed>) = 5<socket:[7]>"},
       {"100 socket(AF_UNIX, SOCK_STREAM, 0) = 5<socket:[7]>"}},
      {"a read relative to the working folder strace names is judged by that folder",
       {"5 openat(AT_FDCWD</nessuna/voci>, \"tls/libx.so.0\", O_RDONLY|O_CLOEXEC) = -1 ENOENT (No such file or "
        "directory)"},
       {}},
      {"a write relative to a working folder outside counts",
       {"5 openat(AT_FDCWD</casa>, \"x.log\", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3</casa/x.log>"},
       {"5 openat(AT_FDCWD</casa>, \"x.log\", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3</casa/x.log>"}},
      {"a path relative to an unnamed working folder counts",
       {"5 openat(AT_FDCWD, \"x\", O_RDONLY) = 3"},
       {"5 openat(AT_FDCWD, \"x\", O_RDONLY) = 3"}},
      {"a connection attempt counts, refused or not",
       {"9 connect(3<socket:[1]>, {sa_family=AF_INET, sin_port=htons(443)}, 16) = -1 ENETUNREACH (Network is "
        "unreachable)"},
       {"9 connect(3<socket:[1]>, {sa_family=AF_INET, sin_port=htons(443)}, 16) = -1 ENETUNREACH (Network is "
        "unreachable)"}},
  };
  for (const auto& c : casi) {
    std::string traccia;
    for (const auto& r : c.righe) traccia += r + "\n";
    EXPECT_EQ(sconfinamenti(traccia, "/nessuna"), c.fuori) << c.nome;
  }
}

TEST(Riservatezza, NessunaReteENessunFileFuoriDallaCartellaDelServizio) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
  prova_basi::CartellaProvvisoria lavoro;  // before the user's temp folder is redirected
  CartelleUtente utente;
  const fs::path traccia = lavoro / "strace.log";
  auto campioni = prova_voce_vera::voceInglese(*lavoro);
  ASSERT_GT(campioni.size(), 16000u);

  // The real launch, wrapped: a new user and network namespace (only a loopback
  // interface, down), and strace in detached mode so the service keeps its own pid
  // and is signalled and watched by the lifecycle as usual.
  nucleo::ServizioVoce::Dipendenze d;
  // Traced, the service's clean end (checked below) takes far longer than an
  // untraced one's, the more so on a busy machine: the stop waits for it.
  d.graziaSpegnimento = std::chrono::seconds(120);
  std::chrono::steady_clock::time_point avviato;
  d.lanciatore = [&](piattaforma::LancioProcesso l) -> std::shared_ptr<piattaforma::Processo> {
    avviato = std::chrono::steady_clock::now();
    std::vector<std::string> a{"-rn", "--", "/usr/bin/strace", "-D", "-f", "-q", "-y", "-s", "512", "-e",
                               "trace=network,open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,"
                               "unlinkat,link,linkat,symlink,symlinkat",
                               "-o", traccia.string(), "--", l.eseguibile.string()};
    a.insert(a.end(), l.argomenti.begin(), l.argomenti.end());
    l.eseguibile = "/usr/bin/unshare";
    l.argomenti = std::move(a);
    // The leak checker cannot run under a tracer.
    l.ambiente["ASAN_OPTIONS"] = "detect_leaks=0";
    return piattaforma::ProcessoFiglio::lancia(std::move(l));
  };
  prova_rete::CicloReale ciclo;
  auto s = servizio(std::move(d));
  auto motore = std::make_shared<nucleo::MotoreMLX>(s);
  cervello::ContestoDettatura inglese;
  inglese.lingua = cervello::LinguaDettatura::en;
  auto t = completa(ciclo,
                    fondamenta::avvia(fondamenta::principale(),
                                      [motore, campioni, inglese]() -> Compito<nucleo::Trascrizione> {
                                        auto p = motore->prepara();
                                        co_await std::move(p);
                                        auto clip = motore->trascriviConPrompt(campioni, {}, inglese);
                                        co_return co_await std::move(clip);
                                      }),
                    std::chrono::seconds(240));
  EXPECT_NE(t.testo.find("report"), std::string::npos) << t.testo;
  const int pid = s->pidCorrente().value_or(-1);
  // The runtime's event uploader wakes about ten seconds after the start, whatever
  // its events' switch says: the service stays up until its attempt shows, refused,
  // in the trace (or half a minute has gone by without one).
  const std::regex rifiutato(R"((^|\n)\d+ +(socket\(|<\.\.\. socket resumed>).*= -1 EACCES)");
  const bool tentato = prova::voce::attendiNelFile(traccia, avviato + std::chrono::seconds(30), [&](const std::string& t) {
    return std::regex_search(t, rifiutato);
  });
  std::cout << "  tentativo di rete dell'uploader " << (tentato ? "visto e rifiutato" : "non visto") << "\n";
  spegni(ciclo, s);

  // The trace is complete once the tracer saw the service's end.
  const std::regex fine("(^|\n)" + std::to_string(pid) + " +\\+\\+\\+ exited with 0 \\+\\+\\+");
  EXPECT_TRUE(prova::voce::attendiNelFile(traccia, std::chrono::steady_clock::now() + std::chrono::seconds(30),
                                          [&](const std::string& t) { return std::regex_search(t, fine); }))
      << "the service did not end cleanly under the tracer";
  const std::string log = prova::voce::leggiFile(traccia);
  // A trace of nothing proves nothing: the service's own serving is in it.
  EXPECT_NE(log.find("accept4(3<"), std::string::npos);
  EXPECT_NE(log.find("libonnxruntime.so.1"), std::string::npos);
  auto fuori = sconfinamenti(log, kInstallata);
  std::string elenco;
  for (const auto& r : fuori) elenco += "\n  " + r;
  EXPECT_TRUE(fuori.empty()) << "the service reached outside:" << elenco;
  EXPECT_EQ(utente.contenuto(), std::vector<std::string>{});
  // What the runtime kept for itself is gone with the run: the private folder holds
  // at most the folders of other runs, named by their pid.
  EXPECT_FALSE(fs::exists(kInstallata / "privata" / std::to_string(pid)));
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kInstallata / "privata", ec)) {
    const auto n = e.path().filename().string();
    EXPECT_TRUE(e.is_directory() && !n.empty() && n.find_first_not_of("0123456789") == std::string::npos) << e.path();
  }
}

TEST(Riservatezza, AltriProcessiSulSocketNonTengonoFuoriLAppNeGonfianoIlServizio) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
  prova_rete::CicloReale ciclo;
  auto s = servizio();
  auto c = completa(ciclo, fondamenta::avvia(fondamenta::principale(), [s]() -> Compito<nucleo::Collegamento> {
                      auto a = s->avvia();
                      co_await std::move(a);
                      auto c = s->collegamentoPronto();
                      co_return co_await std::move(c);
                    }),
                    std::chrono::seconds(120));
  const int pid = s->pidCorrente().value_or(-1);
  auto memoria = [pid] {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string riga; std::getline(f, riga);)
      if (riga.rfind("VmRSS:", 0) == 0) return std::stol(riga.substr(6)) / 1024;  // MiB
    return -1L;
  };
  const long prima = memoria();
  ASSERT_GT(prima, 0);
  {
    prova::voce::Assedio assedio(c.presa, 8, 200);
    // The app's own health request, with its own limit (2 s), again and again while the siege lasts.
    for (int i = 0; i < 10; ++i) {
      std::string errore;
      try {
        completa(ciclo, fondamenta::avvia(fondamenta::principale(), [c]() -> Compito<std::string> {
                   auto r = c.richiesta("GET", "/salute", std::nullopt, {}, std::chrono::seconds(2));
                   co_return co_await std::move(r);
                 }),
                 std::chrono::seconds(5));
      } catch (const std::exception& e) {
        errore = e.what();
      }
      EXPECT_EQ(errore, "") << "health request " << i;
    }
    EXPECT_TRUE(assedio.infinitoTagliato(std::chrono::seconds(10))) << assedio.inviatiDallInfinito();
    EXPECT_TRUE(assedio.mutoChiuso(std::chrono::seconds(5)));
    const long durante = memoria();
    std::cout << "  memoria del servizio: " << prima << " MiB prima, " << durante << " MiB sotto assedio\n";
    EXPECT_LT(durante - prima, 32) << "MiB";
  }
  spegni(ciclo, s);
}

// Four processes of another user flood whatever the service listens on (found in
// /proc, as anyone can) with connects that do not wait, while the app dictates
// through the engine chain it uses (a stand-in for the system recogniser as the
// fallback, within the same time cap): every dictation is answered by the
// service, and none of their connects gets anywhere.
TEST(Riservatezza, UnAltroUtenteCheInondaIlServizioDiConnessioniNonTieneFuoriLeDettature) {
  if (::geteuid() != 0) GTEST_SKIP() << "processes of another user need root (as in CI)";
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
  prova_basi::CartellaProvvisoria lavoro;
  auto campioni = prova_voce_vera::voceInglese(*lavoro);
  ASSERT_GT(campioni.size(), 16000u);
  prova_rete::CicloReale ciclo;
  auto s = servizio();
  auto motore = std::make_shared<nucleo::MotoreMLX>(s);
  completa(ciclo, fondamenta::avvia(fondamenta::principale(), [motore]() -> Compito<> {
             auto p = motore->prepara();
             co_await std::move(p);
           }),
           std::chrono::seconds(120));
  const auto ascolti = ascoltiDi(s->pidCorrente().value_or(-1));
  ASSERT_EQ(ascolti.size(), 1u);

  int tubo[2];
  ASSERT_EQ(::pipe2(tubo, O_CLOEXEC), 0);
  std::vector<std::shared_ptr<piattaforma::ProcessoFiglio>> inondatori;
  for (int i = 0; i < 4; ++i) {
    piattaforma::LancioProcesso l;
    l.eseguibile = "/usr/bin/setpriv";
    l.argomenti = {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c", kInondatore,
                   ascolti[0]};
    l.ambiente = {{"PATH", "/usr/bin:/bin"}};
    l.flussoUscita = tubo[1];
    inondatori.push_back(piattaforma::ProcessoFiglio::lancia(std::move(l)));
  }
  ::close(tubo[1]);
  std::string detto;
  for (char b[64]; std::count(detto.begin(), detto.end(), '\n') < 4;) {
    const auto n = ::read(tubo[0], b, sizeof b);
    if (n <= 0) break;
    detto.append(b, static_cast<std::size_t>(n));
  }
  ::close(tubo[0]);
  EXPECT_EQ(detto, "1000\n1000\n1000\n1000\n") << "connects of theirs not refused, of each first thousand";

  auto riserva = std::make_shared<nucleo::prova::MotoreProva>();
  riserva->testo = "riserva";
  // The flooders keep looping beside the dictations and take the processor: on
  // a small or busy machine an answer can then pass the app's cap however the
  // socket fares. Their refused connects (above) and the service answering every
  // dictation itself, never the fallback, are what show the flood kept out.
  auto dettatura = std::make_shared<nucleo::MotoreConRiserva>(motore, riserva, std::chrono::seconds(120));
  cervello::ContestoDettatura inglese;
  inglese.lingua = cervello::LinguaDettatura::en;
  std::chrono::steady_clock::duration piuLenta{};
  for (int i = 0; i < 10; ++i) {
    const auto inizio = std::chrono::steady_clock::now();
    auto t = completa(ciclo,
                      fondamenta::avvia(fondamenta::principale(),
                                        [dettatura, campioni, inglese]() -> Compito<nucleo::Trascrizione> {
                                          auto clip = dettatura->trascriviConPrompt(campioni, {}, inglese);
                                          co_return co_await std::move(clip);
                                        }),
                      std::chrono::seconds(120));
    piuLenta = std::max(piuLenta, std::chrono::steady_clock::now() - inizio);
    EXPECT_NE(t.testo.find("report"), std::string::npos) << "dictation " << i << ": " << t.testo;
  }
  std::cout << "  la dettatura più lenta sotto l'inondazione: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(piuLenta).count() << " ms\n";
  for (auto& f : inondatori) {
    f->segnala(SIGKILL);
    f->finito.acquire();
  }
  spegni(ciclo, s);
}
