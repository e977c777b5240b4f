// Muting while dictating on the harness's desktop, with the real sound server
// and session bus: an output of the test's own made the default, a paplay
// stream playing on it, a fake player playing elsewhere; and a process killed
// while the output is muted, whose record the next start uses to unmute.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Nucleo/Audio/MusicaMuta.hpp"

using namespace prova_desktop;
using nucleo::MusicaMuta;

namespace {

const piattaforma::AppMusicale kLettore{"velanto-prova", "Lettore di prova", "org.mpris.MediaPlayer2.velantoprova"};

// A null sink of the test's own made the default, with a tone playing on it;
// the harness's default comes back at the end.
struct UscitaPredefinita {
  std::string nome, modulo;
  pid_t paplay = -1;
  explicit UscitaPredefinita(std::string n) : nome(std::move(n)) {
    modulo = uscitaDi({"pactl", "load-module", "module-null-sink", "sink_name=" + nome}).value_or("");
    esegui({"pactl", "set-default-sink", nome});
    std::string wav = radice() + "/" + nome + ".wav";
    esegui({"sox", "-D", "-n", "-r", "44100", "-c", "2", wav, "synth", "60", "sine", "330"});
    paplay = avvia({"paplay", "--device=" + nome, wav});
  }
  ~UscitaPredefinita() {
    kill(paplay, SIGKILL);
    attendi(paplay);
    esegui({"pactl", "set-default-sink", std::getenv("VELANTO_USCITA_NULLA")});
    if (!modulo.empty()) esegui({"pactl", "unload-module", modulo});
  }
  bool muta() { return uscitaDi({"pactl", "get-sink-mute", nome}) == "Mute: yes"; }
  // Someone plays on it (the dictation looks only when something does).
  bool suona() {
    auto l = uscitaDi({"pactl", "list", "sink-inputs"});
    return l && l->find("application.process.id = \"" + std::to_string(paplay) + "\"") != std::string::npos;
  }
};

struct LettoreFinto {
  pid_t pid;
  LettoreFinto() {
    pid = avvia({"/usr/bin/python3", std::string(VELANTO_SORGENTI) + "/tests/Piattaforma/LettoriDesktop/lettore_finto.py",
                 kLettore.servizio, "Playing"});
  }
  ~LettoreFinto() {
    kill(pid, SIGKILL);
    attendi(pid);
  }
  std::string chiamate() {
    return uscitaDi({"dbus-send", "--session", "--print-reply=literal", "--dest=" + kLettore.servizio,
                     "/org/mpris/MediaPlayer2", "org.velanto.Prova.Chiamate"})
        .value_or("");
  }
};

std::filesystem::path fileRecord(const std::string& nome) {
  return std::filesystem::path(radice()) / nome / "musica-muta.json";
}

std::shared_ptr<MusicaMuta> musica(const std::filesystem::path& file,
                                   std::shared_ptr<piattaforma::ComandiMusica> comandi = nullptr) {
  return MusicaMuta::crea(piattaforma::creaUscitePulse(), std::move(comandi), nullptr, file, {}, getpid(), true, true);
}

TEST(MusicaMutaDesktop, ADictationMutesTheOutputPausesThePlayerElsewhereAndPutsBothBack) {
  VELANTO_SOLO_NEL_HARNESS();
  UscitaPredefinita uscita("velanto_prova_musica");
  ASSERT_FALSE(uscita.modulo.empty());
  ASSERT_TRUE(finoA([&] { return uscita.suona(); }));
  LettoreFinto lettore;
  auto comandi = piattaforma::creaComandiMpris({kLettore});
  ASSERT_TRUE(finoA([&] { return comandi->permesso(kLettore, false) == piattaforma::PermessoComando::concesso; }));
  auto file = fileRecord("dettatura");
  auto mm = musica(file, comandi);
  mm->impostaPausaAltrove(true);

  mm->inizia();
  ASSERT_TRUE(finoA([&] { return uscita.muta(); })) << "l'uscita non è stata messa in muto";
  ASSERT_TRUE(finoA([&] { return lettore.chiamate().find("Pause") != std::string::npos; }))
      << "il lettore non è stato messo in pausa: " << lettore.chiamate();
  EXPECT_TRUE(std::filesystem::exists(file));

  mm->finisci();
  ASSERT_TRUE(finoA([&] { return !uscita.muta(); })) << "l'uscita è rimasta in muto";
  ASSERT_TRUE(finoA([&] { return lettore.chiamate().find("Play") != std::string::npos; }))
      << "il lettore non è stato ripreso: " << lettore.chiamate();
  mm->ripristinaSubito();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(MusicaMutaDesktop, KilledWhileMutedTheNextStartUnmutes) {
  VELANTO_SOLO_NEL_HARNESS();
  UscitaPredefinita uscita("velanto_prova_crollo");
  ASSERT_FALSE(uscita.modulo.empty());
  ASSERT_TRUE(finoA([&] { return uscita.suona(); }));
  auto file = fileRecord("crollo");

  // The dictating side in a child of its own, killed without warning once the output is muted.
  pid_t figlio = fork();
  ASSERT_GE(figlio, 0);
  if (figlio == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    auto mm = musica(file);
    mm->inizia();
    for (;;) pause();
  }
  bool muta = finoA([&] { return uscita.muta() && std::filesystem::exists(file); });
  kill(figlio, SIGKILL);
  attendi(figlio);
  ASSERT_TRUE(muta) << "il figlio non ha messo l'uscita in muto";
  EXPECT_TRUE(uscita.muta());
  ASSERT_TRUE(std::filesystem::exists(file));

  auto mm = musica(file);
  EXPECT_TRUE(finoA([&] { return !uscita.muta(); })) << "la partenza dopo il crollo non ha tolto il muto";
  EXPECT_TRUE(finoA([&] { return !std::filesystem::exists(file); }));
}

}  // namespace
