// The single-instance hand-over on the harness's session bus, under a bus name
// of the test's own.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Istanza/Istanza.hpp"
#include "Piattaforma/Processi/Comando.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"
#include "tests/Harness.hpp"

using piattaforma::Istanza;

namespace {
// Exercises Istanza::prendi from both sides. The first caller to take the name gets an object and
// the outcome prima; a later one gets null, and the outcome tells whether its address was
// delivered, refused, or no bus was found. Deliveries reach the owner's callback, which stores
// them in a Raccolta that the test waits on. The tests share one bus name, so each owner must be
// gone before the next test starts. Changes to the bus address variable or the log destination are
// undone for the same reason.
const std::string kNome = "com.morvalesolutions.velanto.prova";

// What the owner has heard, in order of arrival: a string for an address, nullopt for a plain
// reopen. The lock lets the callback run on a different thread from the test.
struct Raccolta {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::optional<std::string>> arrivati;
  void aggiungi(std::optional<std::string> u) {
    {
      std::lock_guard l(m);
      arrivati.push_back(std::move(u));
    }
    // Notified after the lock is released, so that the woken waiter can take it at once.
    cv.notify_all();
  }
  // Waits until at least n messages are in, counting those that came before the call, and gives
  // false after five seconds. Callers that need an exact number check the size as well.
  bool attendi(std::size_t n) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(5), [&] { return arrivati.size() >= n; });
  }
};

// The owner of the name on the current session bus, its messages into `r`.
std::unique_ptr<Istanza> proprietario(Raccolta& r) {
  Istanza::Esito esito;
  std::string motivo;
  auto prima = Istanza::prendi(std::nullopt, esito, motivo, kNome);
  EXPECT_EQ(esito, Istanza::Esito::prima) << motivo;
  // An owner whose callback could not be installed is dropped, so callers have only null to check
  // for.
  if (prima && !prima->alMessaggio([&r](std::optional<std::string> u) { r.aggiungi(std::move(u)); })) prima.reset();
  return prima;
}
}  // namespace

TEST(Istanza, ALaterLaunchHandsItsAddressOrAReopenToTheOwner) {
  VELANTO_SOLO_NEL_HARNESS();
  Istanza::Esito esito;
  std::string motivo;
  auto prima = Istanza::prendi(std::nullopt, esito, motivo, kNome);
  ASSERT_EQ(esito, Istanza::Esito::prima) << motivo;
  ASSERT_TRUE(prima);
  Raccolta r;
  ASSERT_TRUE(prima->alMessaggio([&r](std::optional<std::string> u) { r.aggiungi(std::move(u)); }));

  const std::string url = "velanto://accesso?codice=abc&state=xyz";
  EXPECT_EQ(Istanza::prendi(url, esito, motivo, kNome), nullptr);
  EXPECT_EQ(esito, Istanza::Esito::consegnato) << motivo;
  EXPECT_EQ(Istanza::prendi(std::nullopt, esito, motivo, kNome), nullptr);
  EXPECT_EQ(esito, Istanza::Esito::consegnato) << motivo;
  // The longest address goes through; one more character is refused before any
  // call (the owner hears nothing), and that launch does not run on its own.
  const std::string lungo = "velanto://" + std::string(Istanza::kMassimo - 10, 'v');
  EXPECT_EQ(Istanza::prendi(lungo, esito, motivo, kNome), nullptr);
  EXPECT_EQ(esito, Istanza::Esito::consegnato) << motivo;
  auto log = std::make_shared<fondamenta::MemoriaRegistro>();
  // Installing returns the previous destination, which is put back below once the owner has
  // handled everything.
  auto vecchia = fondamenta::installaDestinazioneRegistro(log);
  EXPECT_EQ(Istanza::prendi(lungo + "v", esito, motivo, kNome), nullptr);
  EXPECT_EQ(esito, Istanza::Esito::rifiutato);
  EXPECT_EQ(motivo, "indirizzo troppo lungo (8193 caratteri)");

  ASSERT_TRUE(r.attendi(3));
  fondamenta::installaDestinazioneRegistro(vecchia);
  EXPECT_FALSE(log->contiene("rifiutata")) << "the owner was called";
  EXPECT_EQ(r.arrivati[0], url);
  EXPECT_EQ(r.arrivati[1], std::nullopt);
  EXPECT_EQ(r.arrivati[2], lungo);
  EXPECT_EQ(r.arrivati.size(), 3u);

  // Once the owner is gone the name is free again.
  prima.reset();
  // Passing an address does not change the outcome when nobody holds the name: this launch becomes
  // the owner.
  auto dopo = Istanza::prendi(url, esito, motivo, kNome);
  EXPECT_EQ(esito, Istanza::Esito::prima) << motivo;
  EXPECT_TRUE(dopo);
}

TEST(Istanza, HandOversInABurstAreLoggedOnce) {
  VELANTO_SOLO_NEL_HARNESS();
  // Declared before the owner, so destroyed after it: the callback refers to r.
  Raccolta r;
  auto prima = proprietario(r);
  ASSERT_TRUE(prima);
  Istanza::Esito esito;
  std::string motivo;
  auto log = std::make_shared<fondamenta::MemoriaRegistro>();
  auto vecchia = fondamenta::installaDestinazioneRegistro(log);
  constexpr std::size_t kChiamate = 300;
  for (std::size_t i = 0; i < kChiamate; ++i) {
    EXPECT_EQ(Istanza::prendi("velanto://altro?n=" + std::to_string(i), esito, motivo, kNome), nullptr);
    ASSERT_EQ(esito, Istanza::Esito::consegnato) << motivo;
  }
  // The wait comes before the log is put back, or lines for the last deliveries could go to the
  // other destination.
  ASSERT_TRUE(r.attendi(kChiamate));
  fondamenta::installaDestinazioneRegistro(vecchia);
  // 300 deliveries, one line: the owner must not let a burst fill the log.
  EXPECT_EQ(log->righe().size(), 1u);
  EXPECT_TRUE(log->contiene("indirizzo ricevuto da un altro avvio"));
}

TEST(Istanza, WithoutASessionBusTheProgramRunsAlone) {
  VELANTO_SOLO_NEL_HARNESS();
  // Copied into a string, because the pointer getenv returns may not survive the setenv below.
  std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velanto-bus", 1);
  Istanza::Esito esito;
  std::string motivo;
  EXPECT_EQ(Istanza::prendi(std::nullopt, esito, motivo, kNome), nullptr);
  EXPECT_EQ(esito, Istanza::Esito::senzaBus);
  EXPECT_FALSE(motivo.empty());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
}

TEST(Istanza, AnOwnerThatDoesNotAnswerMakesTheLaterLaunchGiveUpNotRunAlone) {
  VELANTO_SOLO_NEL_HARNESS();
  // An owner that holds the name and never reads its messages.
  sd_bus* muto = nullptr;
  ASSERT_GE(sd_bus_open_user(&muto), 0);
  // The bus grants the name to this connection, but nothing here processes it, so a call sent to
  // it gets no reply.
  ASSERT_GE(sd_bus_request_name(muto, kNome.c_str(), 0), 0);
  Istanza::Esito esito;
  std::string motivo;
  EXPECT_EQ(Istanza::prendi("velanto://accesso?codice=c", esito, motivo, kNome), nullptr);
  // The outcome differs from senzaBus on purpose: an owner exists, so the later launch must not
  // start a second copy.
  EXPECT_EQ(esito, Istanza::Esito::rifiutato);
  EXPECT_NE(motivo.find("non ha preso la consegna"), std::string::npos) << motivo;
  // Closing the connection gives the name back for the tests that follow.
  sd_bus_flush_close_unref(muto);
}

namespace {

// A bus of the test's own that lets any user connect, so that a caller of
// another user id reaches the owner and the owner's own check is what stops it.
struct BusAperto {
  std::filesystem::path cartella;
  std::shared_ptr<piattaforma::ProcessoFiglio> demone;
  std::string indirizzo;

  // Leaves demone null when the folder cannot be made, so the test checks it before using the bus.
  BusAperto() {
    std::string t = std::filesystem::temp_directory_path() / "velanto-bus-XXXXXX";
    if (!mkdtemp(t.data())) return;
    cartella = t;
    // mkdtemp creates a folder only its owner can enter; the other user has to pass through it to
    // reach the socket.
    std::filesystem::permissions(cartella, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
    indirizzo = "unix:path=" + (cartella / "bus").string();
    // The stream is a temporary, closed at the end of this statement, so the configuration is
    // complete on disk before the daemon starts. EXTERNAL authentication takes the caller's user
    // id from the socket, which is what the owner's check relies on.
    std::ofstream(cartella / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>" << indirizzo << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    piattaforma::LancioProcesso l;
    l.eseguibile = "/usr/bin/dbus-daemon";
    // Without forking, the daemon stays our direct child, and the signal and wait in the
    // destructor apply to it.
    l.argomenti = {"--nofork", "--config-file=" + (cartella / "bus.conf").string()};
    demone = piattaforma::ProcessoFiglio::lancia(std::move(l));
  }
  ~BusAperto() {
    if (demone) {
      demone->segnala(SIGTERM);
      // Waits for the daemon to exit before its folder is removed.
      demone->finito.acquire();
    }
    if (!cartella.empty()) std::filesystem::remove_all(cartella);
  }
  // dbus-send on this bus, as another user when `uid` is given; its exit status.
  int invia(const std::string& metodo, std::vector<std::string> argomenti, std::optional<int> uid = {}) const {
    std::vector<std::string> a;
    std::string programma = "/usr/bin/dbus-send";
    if (uid) {
      // setpriv changes user and group, drops the supplementary groups, then runs dbus-send, which
      // becomes its last argument ahead of the message's own.
      programma = "/usr/bin/setpriv";
      a = {"--reuid=" + std::to_string(*uid), "--regid=" + std::to_string(*uid), "--clear-groups",
           "/usr/bin/dbus-send"};
    }
    // Asking for the reply makes dbus-send wait for it and fail when the answer is an error;
    // otherwise a refused call would still exit with 0.
    for (std::string x : {"--bus=" + indirizzo, std::string("--print-reply"), "--dest=" + kNome,
                          std::string(Istanza::kPercorso), std::string(Istanza::kInterfaccia) + "." + metodo})
      a.push_back(x);
    for (auto& x : argomenti) a.push_back(std::move(x));
    return piattaforma::eseguiComando(programma, a, std::chrono::seconds(10)).stato;
  }
  // The launch returns before the daemon is necessarily listening, so a harmless GetId is retried
  // until it succeeds or five seconds pass.
  bool pronto() const {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limite) {
      if (piattaforma::eseguiComando("/usr/bin/dbus-send",
                                     {"--bus=" + indirizzo, "--print-reply", "--dest=org.freedesktop.DBus",
                                      "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"},
                                     std::chrono::seconds(5))
              .stato == 0)
        return true;
    }
    return false;
  }
};

}  // namespace

TEST(Istanza, ACallerOfAnotherUserIsTurnedAway) {
  VELANTO_SOLO_NEL_HARNESS();
  if (::geteuid() != 0) GTEST_SKIP() << "a caller under another user id needs root (as in CI)";
  // Declared first, so it goes last: the owner disconnects before the daemon is stopped.
  BusAperto bus;
  ASSERT_TRUE(bus.demone);
  ASSERT_TRUE(bus.pronto()) << "dbus-daemon on " << bus.indirizzo;
  const std::string sessione = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.indirizzo.c_str(), 1);
  Raccolta r;
  auto prima = proprietario(r);
  // The owner keeps the connection it opened, so the variable is needed only while it starts. It
  // is restored before the assertion, which may leave the test early.
  setenv("DBUS_SESSION_BUS_ADDRESS", sessione.c_str(), 1);
  ASSERT_TRUE(prima);

  constexpr int kAltro = 65534;
  auto log = std::make_shared<fondamenta::MemoriaRegistro>();
  auto vecchia = fondamenta::installaDestinazioneRegistro(log);
  EXPECT_NE(bus.invia("ApriIndirizzo", {"string:velanto://accesso?codice=estraneo"}, kAltro), 0);
  EXPECT_NE(bus.invia("Riapri", {}, kAltro), 0);
  fondamenta::installaDestinazioneRegistro(vecchia);
  // Refusals in a row make one line.
  int righe = 0;
  // Each matching line adds 1, and the two refused calls above must total one.
  for (const auto& riga : log->righe()) righe += riga.messaggio.find("rifiutata: utente diverso") != std::string::npos;
  EXPECT_EQ(righe, 1);
  // The same calls from our own user id are heard.
  EXPECT_EQ(bus.invia("ApriIndirizzo", {"string:velanto://accesso?codice=nostro"}), 0);
  EXPECT_EQ(bus.invia("Riapri", {}), 0);
  ASSERT_TRUE(r.attendi(2));
  // The whole list is compared, so neither refused call reached the callback.
  EXPECT_EQ(r.arrivati, (std::vector<std::optional<std::string>>{"velanto://accesso?codice=nostro", std::nullopt}));
}
