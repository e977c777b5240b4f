// The speaker recogniser loads the model runtime, whose event uploader looks a
// collector up and connects whatever its switch says: it must keep the speech
// service's promise. In a network namespace of its own (a loopback interface
// only, down) and under strace, a process of this program recognises the
// speakers of a recording with the models in its folder, as the app does (the
// runtime in the speaker helper it starts), and stays up while the uploader
// would wake; no process of it may open a network socket, look a name up or
// write outside the models folder, and the user's home, cache and temp folders
// stay empty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>

#include "Fondamenta/Asincrono.hpp"
#include "NucleoVoci/VociSonetrakit.hpp"
#include "Piattaforma/MLCore/Materiale.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"
#include "sostituti/Servizi/AiutiVoce.hpp"
#include "tests/Nucleo/VoceVera/Traccia.hpp"
#include "tests/NucleoVoci/VociVere/MaterialeVoci.hpp"

namespace riservatezza_voci {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kCartella = "VELANTO_VOCI_RISERVATE";
using prova_voci::materiale;

// The traced process's part, run only when the test below starts this program
// for it: the recording's speakers, then the runtime kept loaded until the
// descriptor 3 it inherited is closed.
TEST(VociRiservate, DISABLED_NelProcessoTracciato) {
  const char* cartella = std::getenv(kCartella);
  ASSERT_NE(cartella, nullptr);
  mlcoreprove::usaRuntimeDiProva();
  prova_rete::CicloReale ciclo;
  auto voci = nucleo::VociSonetrakit::crea(cartella);
  auto m = prova_download::avviaSulPrincipale(voci->riconosci(materiale() / "due" / "registrazione.wav"));
  ASSERT_TRUE(ciclo.attendi(m, 600s));
  const auto canale = ciclo.completa(m);
  std::cout << "voci riconosciute: " << canale.turni.size() << " turni" << std::endl;
  for (char b; ::read(3, &b, 1) > 0;) {}
}

TEST(VociRiservate, IlRiconoscimentoDelleVociNonUsaLaReteENonScriveFuoriDallaCartellaDeiModelli) {
  prova_basi::CartellaProvvisoria lavoro;  // before the user's temp folder is redirected
  prova_traccia::CartelleUtente utente;
  const fs::path modelli = lavoro / "voci";
  fs::create_directories(modelli);
  fs::copy(materiale() / "modelli" / "buoni" / "speaker-diarization", modelli / nucleo::VociSonetrakit::kSottocartella,
           fs::copy_options::recursive);
  const fs::path traccia = lavoro / "strace.log", uscita = lavoro / "uscita.txt";

  int tubo[2];
  ASSERT_EQ(::pipe2(tubo, O_CLOEXEC), 0);
  const int out = ::open(uscita.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  piattaforma::LancioProcesso l;
  l.eseguibile = "/usr/bin/unshare";
  l.argomenti = {"-rn",
                 "--",
                 "/usr/bin/strace",
                 "-f",
                 "-q",
                 "-y",
                 "-s",
                 "512",
                 "-e",
                 "trace=network,open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,link,"
                 "linkat,symlink,symlinkat",
                 "-o",
                 traccia.string(),
                 "--",
                 fs::read_symlink("/proc/self/exe").string(),
                 "--gtest_also_run_disabled_tests",
                 "--gtest_filter=VociRiservate.DISABLED_NelProcessoTracciato"};
  l.ambiente = {{"PATH", "/usr/bin:/bin"}, {kCartella, modelli.string()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  for (const char* v : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"})
    l.ambiente[v] = std::getenv(v);
  l.ereditati = {tubo[0]};
  l.flussoUscita = out;
  l.flussoErrori = out;
  auto figlio = piattaforma::ProcessoFiglio::lancia(std::move(l));
  ::close(tubo[0]);
  ::close(out);

  // The speakers told apart, then the uploader's time: it wakes about ten
  // seconds after the runtime loads, so its attempt shows in the trace (or half
  // a minute goes by without one).
  const bool riconosciute =
      prova::voce::attendiNelFile(uscita, std::chrono::steady_clock::now() + 600s, [](const std::string& t) {
        return t.find("voci riconosciute") != std::string::npos || t.find("[  FAILED  ]") != std::string::npos;
      });
  const std::regex tentativo(R"((^|\n)\d+ +(socket\(AF_INET|connect\())");
  const bool tentato = riconosciute && prova::voce::attendiNelFile(
                                           traccia, std::chrono::steady_clock::now() + 30s,
                                           [&](const std::string& t) { return std::regex_search(t, tentativo); });
  std::cout << "  tentativo di rete del runtime " << (tentato ? "visto" : "non visto") << "\n";
  ::close(tubo[1]);
  figlio->finito.acquire();

  const std::string uscitaFiglio = prova::voce::leggiFile(uscita);
  ASSERT_NE(uscitaFiglio.find("voci riconosciute"), std::string::npos) << uscitaFiglio;
  EXPECT_EQ(figlio->uscita(), 0) << uscitaFiglio;
  const std::string log = prova::voce::leggiFile(traccia);
  // A trace of nothing proves nothing: the runtime was loaded under it.
  EXPECT_NE(log.find("libonnxruntime.so.1"), std::string::npos);
  const auto fuori = prova_traccia::sconfinamenti(log, modelli);
  std::string elenco;
  for (const auto& r : fuori) elenco += "\n  " + r;
  EXPECT_TRUE(fuori.empty()) << "the recogniser's process reached outside:" << elenco;
  EXPECT_EQ(utente.contenuto(), std::vector<std::string>{});
}

}  // namespace riservatezza_voci
