// The service's speech engine over real loopback HTTP to the scripted Python service
// started by the real lifecycle: a streamed dictation arrives whole and in order, a
// whole clip goes in one request, and a service that crashes mid-session fails the
// session and is restarted.
#include "tests/Nucleo/MotoriRete/BancoReale.hpp"

#include "Nucleo/Motori/ErroreHelper.hpp"
#include "Nucleo/Motori/MotoreMLX.hpp"

using namespace prova_reale;
using nucleo::Trascrizione;
using S = nucleo::ServizioVoce::Stato;

namespace {

struct MotoreReale : BancoReale {
  // The text of a dictation fed in chunks of `pezzo` samples, or the error's kind and text.
  std::string detta(std::size_t campioni, std::size_t pezzo) {
    auto motore = std::make_shared<nucleo::MotoreMLX>(servizio);
    auto m = fondamenta::avvia(fondamenta::principale(), [motore, campioni, pezzo]() -> Compito<Trascrizione> {
      auto apertura = motore->apriSessione({}, std::nullopt);
      auto s = co_await std::move(apertura);
      for (std::size_t fatti = 0; fatti < campioni; fatti += pezzo) {
        s->aggiungi(std::vector<float>(std::min(pezzo, campioni - fatti), 0.1f));
        // Let the sending task work between chunks, as audio arrives over time.
        auto pausa = fondamenta::dormi(std::chrono::milliseconds(5));
        co_await std::move(pausa);
      }
      auto fine = s->concludi();
      co_return co_await std::move(fine);
    });
    try {
      auto t = ciclo.completa(m);
      return t.testo + (t.note.empty() ? "" : " | " + t.note.front());
    } catch (const fondamenta::Errore& e) {
      return "errore: " + e.descrizione();
    }
  }
};

}  // namespace

TEST_F(MotoreReale, StreamedDictationArrivesWholeAndInOrder) {
  prepara(nlohmann::json::object());
  ASSERT_EQ(avvia(), "");
  EXPECT_EQ(detta(16000 + 37, 800),
            "16037 campioni | a pezzi: 2 tratti, 1 pronti al rilascio, attesa 250 ms, coda 1.5 s");
  auto richieste = righe("richieste.jsonl");
  std::vector<std::string> percorsi;
  long byte = 0;
  for (auto& r : richieste) {
    auto p = r["percorso"].get<std::string>();
    if (p == "/salute") continue;
    percorsi.push_back(p);
    if (p == "/sessione/pezzo" || p == "/sessione/fine") byte += r["byte"].get<long>();
  }
  ASSERT_GE(percorsi.size(), 3u);
  EXPECT_EQ(percorsi.front(), "/sessione/inizia");
  EXPECT_EQ(percorsi.back(), "/sessione/fine");
  EXPECT_GE(std::count(percorsi.begin(), percorsi.end(), "/sessione/pezzo"), 1);
  EXPECT_EQ(byte, 2 * 16037);

  auto motore = std::make_shared<nucleo::MotoreMLX>(servizio);
  auto m = fondamenta::avvia(fondamenta::principale(), [motore]() -> Compito<Trascrizione> {
    std::vector<float> clip(4800, 0.2f);
    auto t = motore->trascrivi(clip, {});
    co_return co_await std::move(t);
  });
  auto t = ciclo.completa(m);
  EXPECT_EQ(t.testo, "4800 campioni");
  EXPECT_EQ(t.note, std::vector<std::string>{"finto"});
}

TEST_F(MotoreReale, ServiceCrashingMidSessionFailsTheSessionAndIsRestarted) {
  prepara({{"crollo_al_pezzo", true}});
  ASSERT_EQ(avvia(), "");
  auto esito = detta(8000, 1600);
  EXPECT_TRUE(esito.starts_with("errore: ")) << esito;
  // The exit is seen, reported, and a new child is launched after a second.
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (righe("lanci.jsonl").size() < 2 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(righe("lanci.jsonl").size(), 2u);
  EXPECT_TRUE(registro->contiene("helper uscito con codice 1"));
}
