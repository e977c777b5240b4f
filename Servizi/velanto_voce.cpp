// velanto-voce: the local speech service. Loads the Whisper model once, checks
// it on a known clip, then serves the helper protocol on the local socket the
// app handed down until the app asks it to stop (SIGTERM) or the app itself is gone.
// It never talks to the network, and whatever the runtime writes for itself stays
// in a folder of this run inside the service's folder, removed at exit.
#include <netdb.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

#include "Servizi/Voce/CartellaPrivata.hpp"
#include "Servizi/Voce/Isolamento.hpp"
#include "Servizi/Voce/ModelloWhisper.hpp"
#include "Servizi/Voce/Opzioni.hpp"
#include "Servizi/Voce/Priorita.hpp"
#include "Servizi/Voce/ServerVoce.hpp"
#include "Servizi/Voce/Tagli.hpp"

using namespace servizi::voce;

namespace {

// The clip shipped beside the model says "good morning, how are you today": a
// runtime whose table slots were wrong, or a model cut wrongly, cannot produce
// those words.
constexpr const char* fraseDiProva = "good morning how are you today";
void verifica(const ModelloWhisper& m, const std::string& campione) {
  std::ifstream f(campione, std::ios::binary);
  std::string byte((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (!f.good() && !f.eof()) throw ErroreInutilizzabile("campione di prova illeggibile: " + campione);
  if (byte.empty() || byte.size() % 2) throw ErroreInutilizzabile("campione di prova mancante: " + campione);
  auto c = daPcm16(byte);
  std::string t = m.trascriviPezzo(c).testo, parole;
  for (char ch : t)
    if (std::isalpha(static_cast<unsigned char>(ch)) || ch == ' ')
      parole += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (parole != fraseDiProva)
    throw ErroreInutilizzabile("prova di trascrizione fallita: «" + t + "» invece di «" + fraseDiProva + "»");
}

std::string cartellaEseguibile() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : p.parent_path().string();
}

}  // namespace

// No name is ever looked up here. The runtime's event uploader would look its
// collector up on a timer of its own (reading the resolver's files, asking the
// name service); this definition, exported by the executable, answers it first.
extern "C" int getaddrinfo(const char*, const char*, const addrinfo*, addrinfo**) { return EAI_FAIL; }

// The runtime keeps a few bytes of its own until exit; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libonnxruntime.so.1\n"; }

int main(int argc, char** argv) {
  Opzioni o;
  try {
    o = Opzioni::leggi(std::vector<std::string>(argv + 1, argv + argc), cartellaEseguibile(),
                       [](const char* n) -> const char* { return std::getenv(n); });
  } catch (const ErroreOpzioni& e) {
    std::cerr << "velanto-voce: " << e.what() << "\n";
    return uscitaUso;
  }
  // The stop signals are taken by the watcher thread below, never by a handler.
  sigset_t segnali;
  sigemptyset(&segnali);
  sigaddset(&segnali, SIGTERM);
  sigaddset(&segnali, SIGINT);
  sigaddset(&segnali, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &segnali, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::optional<CartellaPrivata> privata;
  try {
    privata.emplace(o.cartella);
  } catch (const std::exception& e) {
    std::cerr << "velanto-voce: " << e.what() << "\n";
    return 1;
  }

  // The socket is taken first: a clash is known at once, before the model loads.
  std::unique_ptr<RuntimeOnnx> runtime;
  std::unique_ptr<ModelloWhisper> modello;
  std::unique_ptr<ServerVoce> server;
  if (!o.verifica) {
    server = std::make_unique<ServerVoce>(MotoreServito{}, o.token);
    if (o.ascolto) {
      if (server->adotta(*o.ascolto) < 0) {
        std::cerr << "velanto-voce: il descrittore " << *o.ascolto
                  << " non è un socket in ascolto, locale o su 127.0.0.1\n";
        return uscitaUso;
      }
    } else if (server->lega(o.porta) < 0) {
      std::cerr << "velanto-voce: la porta " << o.porta << " è occupata\n";
      return uscitaPortaOccupata;
    }
  }
  // From here on no new socket: the listener is in hand and the runtime not yet loaded.
  if (!chiudiRete()) {
    std::cerr << "velanto-voce: il filtro che tiene il servizio fuori dalla rete non si installa\n";
    return 1;
  }
  // Before the model's threads exist: they inherit it.
  if (!o.verifica) std::cerr << "velanto-voce: priorità: " << alzaPriorita() << "\n";
  try {
    auto t0 = std::chrono::steady_clock::now();
    runtime = std::make_unique<RuntimeOnnx>(o.runtime);
    modello = std::make_unique<ModelloWhisper>(*runtime, o.modello, o.vocabolario, o.calcolo);
    auto t1 = std::chrono::steady_clock::now();
    verifica(*modello, o.campione);
    auto secondi = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    std::cerr << "velanto-voce: motore " << runtime->versione() << ", modello " << modello->nome() << " caricato in "
              << secondi(t0, t1) << " s, prova in " << secondi(t1, std::chrono::steady_clock::now()) << " s, "
              << descrizione(o.calcolo) << "\n";
  } catch (const ErroreInutilizzabile& e) {
    std::cerr << "velanto-voce: " << e.what() << "\n";
    return uscitaInutilizzabile;
  }
  if (o.verifica) {
    std::cout << "verifica: ok\n";
    return 0;
  }
  MotoreServito m;
  const ModelloWhisper* mw = modello.get();
  m.trascrivi = [mw](std::span<const float> c) { return mw->trascrivi(c); };
  m.lingue = modello->lingue();
  m.modello = modello->nome();
  server->usa(std::move(m));

  // Stops the server on SIGTERM/SIGINT/SIGHUP, or when the app that started us is gone.
  const bool genitoreEraPadre = o.genitore && getppid() == *o.genitore;
  std::thread guardiano([&] {
    timespec mezzo{0, 500'000'000};
    for (;;) {
      int s = sigtimedwait(&segnali, nullptr, &mezzo);
      if (s > 0) break;
      bool andato = o.genitore && ((genitoreEraPadre && getppid() != *o.genitore) ||
                                   (kill(static_cast<pid_t>(*o.genitore), 0) != 0 && errno == ESRCH));
      if (andato) {
        std::cerr << "velanto-voce: il processo " << *o.genitore << " non c'è più, chiudo\n";
        break;
      }
    }
    server->ferma();
  });
  server->servi();
  // servi() may also end on its own (a listen failure): wake the guardian then.
  if (guardiano.joinable()) {
    union sigval v {};
    sigqueue(getpid(), SIGTERM, v);
    guardiano.join();
  }
  server.reset();
  return 0;
}
