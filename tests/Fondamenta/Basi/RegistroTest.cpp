// What reaches the logs: the journal's levels, exception texts, lines that
// outside callers can repeat in bursts, and conditions met again and again.
#include <gtest/gtest.h>

#include <syslog.h>

#include <chrono>
#include <thread>

#include "Fondamenta/Asincrono/FiloAttesa.hpp"
#include "Fondamenta/Asincrono/FiloConCiclo.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Asincrono/RegistroRaffica.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/DettoAlCambio.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Registro.hpp"

namespace fondamenta {
namespace {

using namespace std::chrono_literals;

// The process's destination replaced by memory for one test.
struct InMemoria {
  std::shared_ptr<MemoriaRegistro> m = std::make_shared<MemoriaRegistro>();
  std::shared_ptr<DestinazioneRegistro> vecchia = installaDestinazioneRegistro(m);
  ~InMemoria() { installaDestinazioneRegistro(vecchia); }
};

TEST(Registro, TheJournalTakesDebugLinesOnlyWhenAskedFor) {
  std::vector<std::pair<int, std::string>> inviate;
  GiornaleRegistro giornale([&](int p, const RigaRegistro& r) { inviate.emplace_back(p, r.messaggio); });
  auto riga = [](Livello l, std::string m) { return RigaRegistro{l, "s", "c", std::move(m)}; };
  const std::vector<std::tuple<Livello, const char*, int>> livelli{
      {Livello::debug, "d", LOG_DEBUG},       {Livello::info, "i", LOG_INFO},  {Livello::notice, "n", LOG_NOTICE},
      {Livello::avviso, "a", LOG_WARNING},    {Livello::errore, "e", LOG_ERR}, {Livello::fault, "f", LOG_CRIT}};
  for (Livello chiesto : {Livello::notice, Livello::info, Livello::debug}) {
    impostaLivelloMinimo(chiesto);
    inviate.clear();
    for (const auto& [l, m, p] : livelli) giornale.scrivi(riga(l, m));
    std::vector<std::pair<int, std::string>> attese;
    for (const auto& [l, m, p] : livelli)
      if (l != Livello::debug || chiesto == Livello::debug) attese.emplace_back(p, m);
    EXPECT_EQ(inviate, attese) << nomeLivello(chiesto);
  }
  impostaLivelloMinimo(Livello::notice);
}

TEST(Registro, AnExceptionEndingAWorkerIsLoggedWithoutItsText) {
  InMemoria log;
  const std::string segreto = "Caro Marco Bianchi, via Roma 3";
  {
    FiloConCiclo f("velanto.prova");
    ASSERT_TRUE(f.avvia({}, 2s));
    ASSERT_TRUE(f.posta([&] { throw Errore(segreto); }));
    EXPECT_EQ(f.esegui([] { return 1; }), 1);
  }
  {
    Seriale s("velanto.prova");
    s.accoda([&] { throw Errore(segreto); });
  }  // the queue drains before the thread ends
  avviaFiloAttesa("prova.attesa", [segreto] { throw Errore(segreto); });
  const auto limite = std::chrono::steady_clock::now() + 5s;
  while (!log.m->contiene("filo prova.attesa")) {
    ASSERT_LT(std::chrono::steady_clock::now(), limite) << "the waiting thread's failure was never logged";
    std::this_thread::yield();
  }
  const auto righe = log.m->righe();
  int eccezioni = 0;
  for (const auto& r : righe) {
    EXPECT_EQ(r.messaggio.find("Bianchi"), std::string::npos) << r.messaggio;
    if (r.messaggio.find("eccezione: <private>") != std::string::npos) ++eccezioni;
  }
  EXPECT_EQ(eccezioni, 3);
}

TEST(Registro, ALineRepeatedInABurstIsWrittenOnceAndItsCountWithTheNextBurst) {
  prova::Ambiente amb;
  InMemoria log;
  RegistroRaffica r(Registro("prova"), 10s);
  for (int i = 0; i < 300; ++i) {
    r.info("indirizzo rifiutato");
    amb.avanza(10s - 1ns);  // never a full quiet spell: one burst
  }
  ASSERT_EQ(log.m->righe().size(), 1u);
  EXPECT_EQ(log.m->righe()[0].messaggio, "indirizzo rifiutato");
  EXPECT_EQ(log.m->righe()[0].livello, Livello::info);
  amb.avanza(1ns);  // now exactly the quiet spell since the last one
  r.avviso("indirizzo rifiutato");
  ASSERT_EQ(log.m->righe().size(), 2u);
  EXPECT_EQ(log.m->righe()[1].messaggio, "indirizzo rifiutato (ripetuta altre 299 volte nella raffica precedente)");
  EXPECT_EQ(log.m->righe()[1].livello, Livello::avviso);
  amb.avanza(10s);
  r.info("indirizzo rifiutato");
  ASSERT_EQ(log.m->righe().size(), 3u);
  EXPECT_EQ(log.m->righe()[2].messaggio, "indirizzo rifiutato");
}

// Each condition on its own: news the first time and at each change of what it
// says, not while it repeats; over, it is news again when it comes back.
TEST(Registro, AConditionMetAgainAndAgainIsNewsOnlyWhenWhatItSaysChanges) {
  DettoAlCambio detti;
  const struct {
    const char* chiave;
    const char* messaggio;  // none: the condition is over
    bool nuovo;
  } passi[] = {
      {"9", "presa rifiutata", true},  {"9", "presa rifiutata", false}, {"33", "presa rifiutata", true},
      {"9", "presa rifiutata", false}, {"9", "altro", true},            {"9", "presa rifiutata", true},
      {"9", nullptr, false},           {"9", "presa rifiutata", true},  {"33", "presa rifiutata", false},
  };
  for (const auto& p : passi) {
    if (!p.messaggio) {
      detti.finito(p.chiave);
      continue;
    }
    EXPECT_EQ(detti.nuovo(p.chiave, p.messaggio), p.nuovo) << p.chiave << " " << p.messaggio;
  }
}

}  // namespace
}  // namespace fondamenta
