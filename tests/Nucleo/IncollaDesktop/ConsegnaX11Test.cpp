// The hand-over of the user's copy to a clipboard manager at an orderly quit:
// done only once a live manager owns the clipboard with every type it asked
// read whole. A manager that dies, stalls, says it kept the copy before reading
// it, or never answers leaves the copy with the keeper.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <thread>

#include "BancoX11.hpp"

namespace nucleo::prova {
namespace {

using E = RicevutaIncolla;

struct ConsegnaX11 : X11 {
  // The user's copy of `byte` bytes (xclip's, gone once it loses the clipboard)
  // given back by a dictation's keeper, and the program quit in order.
  std::string dettaEEsci(std::size_t byte, const std::function<void()>& primaDellUscita = {}) {
    lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
    std::unique_ptr<Processo> utente;
    const auto testo = testoDiXclip("consegna-" + std::to_string(byte), byte, utente);
    {
      auto campo = fissa({}, "campo.py");
      auto inc = incollatore();
      EXPECT_EQ(preparaEIncolla(inc, {"Dettato. ", std::nullopt, false}).esito, E::incollato);
      EXPECT_TRUE(attendiRipristino(inc));
    }
    EXPECT_EQ(custodiVivi(), 1);
    if (primaDellUscita) primaDellUscita();
    lav.reset();
    return testo;
  }
};

// Stand-in managers: one that says it kept the copy at once and only then reads
// it, slowly (the keeper ends once it owns the clipboard with all of it), one
// that takes the clipboard as it reads it slowly and answers at the end (the
// keeper waits while it makes progress, however long in all), one that answers
// and takes the clipboard at once and reads on slowly, what it began at the
// keeper's taking or only once asked (the keeper waits for every transfer
// under way to it, whenever it began, and one that ends halfway through what
// it began before it was asked leaves the copy with the keeper); one that
// takes the clipboard for the save with nothing and never answers, and one
// that never answers at all (the keeper keeps the copy, asked once).
TEST_F(ConsegnaX11, AManagerThatAnswersEarlyStallsOrNeverAnswersLosesNothing) {
  struct Caso {
    const char* gestore;
    bool lasciato;  // the manager ends up with the copy and the keeper ends
    bool serve = true;  // it serves the copy it kept
    const char* quando = nullptr;
    bool muore = false;  // it ends halfway through the read it began before it was asked
  };
  for (const auto& caso : {Caso{"gestore-presto", true}, Caso{"gestore-lento", true, false},
                           Caso{"gestore-anticipato", true, true, "prima"},
                           Caso{"gestore-anticipato", true, true, "dopo"},
                           Caso{"gestore-anticipato", false, true, "prima", true}, Caso{"gestore-fermo", false},
                           Caso{"gestore-muto", false}}) {
    SCOPED_TRACE(std::string(caso.gestore) + (caso.quando ? std::string(" ") + caso.quando : "") +
                 (caso.muore ? " muore" : ""));
    std::vector<std::string> argv{caso.gestore};
    // A piece every 0.05 s: the whole (two names of 11 MB) far past the 2 s a
    // manager may go silent for.
    if (caso.lasciato || caso.muore) argv.push_back("0.05");
    if (caso.quando) argv.push_back(caso.quando);
    if (caso.muore) argv.push_back("muore");
    auto gestore = fissa(argv);
    ASSERT_TRUE(prova_harness::finoA(gestoreAppunti));
    // A read begun before the quit, at the keeper's taking, is still under way at it.
    const bool prima = caso.quando && std::string(caso.quando) == "prima";
    const auto testo = dettaEEsci(11'000'000, [&] {
      if (!prima) return;
      ::kill(gestore->pid(), SIGUSR1);
      ASSERT_TRUE(gestore->riga("leggo", 30s)) << "il gestore non ha cominciato a leggere";
    });
    if (caso.lasciato) {
      // The text under each of its names.
      const auto salvati = gestore->riga("salvato ", 60s);
      EXPECT_TRUE(salvati && std::stoull(*salvati) >= testo.size()) << "il gestore non ha salvato tutto";
      EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; }, 30s)) << "il custode resta";
      if (!caso.serve) {
        gestore.reset();
        continue;
      }
    } else {
      // Taken back from the stalled manager, kept by the keeper.
      EXPECT_TRUE(prova_harness::finoA([&] { return xclip() == testo; }, 30s)) << "gli appunti dell'utente sono persi";
      EXPECT_EQ(custodiVivi(), 1);
      if (caso.muore) {
        EXPECT_TRUE(gestore->riga("muoio", 1s));
      } else {
        EXPECT_TRUE(gestore->riga("salva da ", 1s));
        EXPECT_FALSE(gestore->riga("salva da ", 3s)) << "chiesto di nuovo";
      }
    }
    EXPECT_TRUE(xclip() == testo) << "gli appunti dell'utente non sono interi";
    gestore.reset();
    // The next case begins with nobody's keeper.
    Appunti::scrivi("fine", std::nullopt, *piattaforma::creaLavagnaX11());
    ASSERT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; }, 30s));
  }
}

// Xfce's settings daemon killed while it reads the keeper's copy at an orderly
// quit, once it has taken the clipboard for its save (as it does before it has
// read it all: a type larger than one request of the server comes in pieces):
// the keeper takes the copy back from the empty clipboard, byte for byte, and
// keeps it.
TEST_F(ConsegnaX11, XfcesManagerKilledMidReadLeavesTheCopyWithTheKeeper) {
  for (std::size_t byte : {std::size_t{20'000'000}, std::size_t{40'000'000}}) {
    SCOPED_TRACE(byte);
    DemoneXfce xfce;
    ASSERT_TRUE(xfce.pronto) << "xfsettingsd non ha preso CLIPBOARD_MANAGER";
    // Stopped the moment it owns the clipboard, the keeper still there: it has
    // not read everything yet.
    auto ferma = fissa({"ferma-gestore", std::to_string(xfce.demone->pid())});
    const auto testo = dettaEEsci(byte);
    ASSERT_TRUE(ferma->riga("fermato", 30s)) << "xfsettingsd non ha preso gli appunti";
    ASSERT_EQ(custodiVivi(), 1) << "xfsettingsd aveva già tutto";
    ::kill(xfce.demone->pid(), SIGKILL);
    EXPECT_TRUE(prova_harness::finoA([&] { return xclip() == testo; }, 30s)) << "gli appunti dell'utente sono persi";
    EXPECT_EQ(custodiVivi(), 1);
    Appunti::scrivi("fine", std::nullopt, *piattaforma::creaLavagnaX11());
    ASSERT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; }, 30s));
  }
}

// Xfce's manager takes the clipboard for its save as soon as its read is
// answered, before the pieces of a large type have come: at an orderly quit,
// a program that reads the copy meanwhile gets every type whole, whoever
// answers it, the keeper or the manager; one whose slow read of the keeper
// began before the hand-over gets the rest of it after.
TEST_F(ConsegnaX11, AtAnOrderlyQuitWithXfcesManagerEveryReadGetsTheWholeCopyMeanwhile) {
  DemoneXfce xfce;
  ASSERT_TRUE(xfce.pronto) << "xfsettingsd non ha preso CLIPBOARD_MANAGER";
  lav = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
  constexpr std::size_t kByte = 4'000'000;
  const std::vector<std::string> tipi{"image/png", "image/jpeg", "image/bmp"};
  auto utente = fissa({"immagini", "3", std::to_string(kByte), "Testo dell'utente"});
  {
    auto campo = fissa({}, "campo.py");
    auto inc = incollatore();
    EXPECT_EQ(preparaEIncolla(inc, {"Dettato. ", std::nullopt, false}).esito, E::incollato);
    EXPECT_TRUE(attendiRipristino(inc));
  }
  ASSERT_EQ(custodiVivi(), 1);
  Processo lento({"/usr/bin/python3", kCartella + "appunti.py", "legge-lento", "image/jpeg", "0.2"});
  ASSERT_TRUE(lento.riga("inizio")) << "la lettura lenta non è cominciata";
  // Read again and again from just before the quit until the manager has it.
  std::atomic<bool> basta = false;
  std::vector<std::string> mancati;
  std::thread lettore([&] {
    while (!basta) {
      for (const auto& t : tipi) {
        const auto n = uscita({"sh", "-c", "timeout 5 xclip -selection clipboard -t \"$0\" -o | wc -c", t});
        if (std::stoull(n.empty() ? "0" : n) != kByte) mancati.push_back(t + ": " + n);
      }
    }
  });
  lav.reset();
  EXPECT_TRUE(prova_harness::finoA([] { return custodiVivi() == 0; }, 30s)) << "il custode resta";
  // One more round once the manager has it.
  for (int i = 0; i < 5; ++i) uscita({"sh", "-c", "timeout 5 xclip -selection clipboard -t image/png -o >/dev/null"});
  basta = true;
  lettore.join();
  EXPECT_TRUE(mancati.empty()) << mancati.size() << " letture non intere, la prima " << mancati.front();
  EXPECT_EQ(lento.riga("", 30s).value_or("nessuna"), "letti " + std::to_string(kByte)) << "la lettura lenta";
  for (const auto& t : tipi) EXPECT_EQ(xclip(t).size(), kByte) << t;
}

}  // namespace
}  // namespace nucleo::prova
