// The real readings on the test desktop: the session's sound server with its pipe
// microphone, Xvfb with XTest and XInput2, the accessibility bus; and a sound
// server of our own that has only an output's monitor, then is stopped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Piattaforma/Permessi/Permessi.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"

namespace piattaforma {
namespace {

namespace fs = std::filesystem;

TEST(PermessiDesktop, IlDesktopDiProvaHaTutto) {
  Permessi p;
  EXPECT_EQ(p.microfono.valore(), Permessi::Stato::concesso) << p.rimedioMicrofono.valore();
  EXPECT_TRUE(p.accessibilita.valore()) << p.rimedioTasto.valore();
  EXPECT_TRUE(p.busAccessibilita.valore());
  EXPECT_FALSE(p.mancaQualcosa());
}

// Waits (bounded, real time) until the reading is `atteso`.
bool attendiMicrofono(Permessi& p, Permessi::Stato atteso, const std::string& pezzo) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    p.aggiorna();
    if (p.microfono.valore() == atteso && p.rimedioMicrofono.valore().find(pezzo) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(PermessiDesktop, ServerAudioSenzaMicrofonoPoiFermo) {
  const auto d = fs::temp_directory_path() / ("velanto-permessi-" + std::to_string(::getpid()));
  fs::create_directories(d / "run");
  fs::permissions(d / "run", fs::perms::owner_all);
  const auto presa = d / "pa.sock";
  LancioProcesso l;
  l.eseguibile = "/usr/bin/pulseaudio";
  l.argomenti = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                 "--load=module-native-protocol-unix socket=" + presa.string(),
                 "--load=module-null-sink sink_name=soloUscita"};
  l.ambiente = ProcessoFiglio::ambienteAttuale();
  l.ambiente["PULSE_RUNTIME_PATH"] = (d / "run").string();
  l.ambiente["XDG_RUNTIME_DIR"] = (d / "run").string();
  // Away from the session bus, where the session's server holds the sound server's name.
  l.ambiente.erase("DBUS_SESSION_BUS_ADDRESS");
  l.ambiente.erase("DISPLAY");
  // Its log, shown when it did not answer.
  const int registro = ::open((d / "pulseaudio.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  l.flussoErrori = registro;
  auto pa = ProcessoFiglio::lancia(std::move(l));
  ::close(registro);
  const auto leggiRegistro = [&] {
    std::ifstream in(d / "pulseaudio.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  Permessi p(Permessi::sondeReali("unix:" + presa.string()));
  // Only the output's monitor: no microphone.
  EXPECT_TRUE(attendiMicrofono(p, Permessi::Stato::negato, "nessun microfono")) << p.rimedioMicrofono.valore() << "\n" << leggiRegistro();
  pa->segnala(SIGTERM);
  pa->finito.acquire();
  EXPECT_TRUE(attendiMicrofono(p, Permessi::Stato::negato, "non è raggiungibile")) << p.rimedioMicrofono.valore();
  EXPECT_TRUE(p.mancaQualcosa());
  fs::remove_all(d);
}

}  // namespace
}  // namespace piattaforma
