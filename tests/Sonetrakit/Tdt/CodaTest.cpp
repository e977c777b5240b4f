// The runner's worker queue (each item once, one child per worker at a time,
// the parent's own work done once, the first error reaching the caller, a
// failing parent leaving no child behind, the caller's cancellation seen by
// the queue itself) and the frames' sums of squares it
// reads the audio with (the same sums, to the bit, as one frame at a time).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Sonetrakit/Tdt/ChunkProcessor.hpp"
#include "Sonetrakit/Tdt/WorkerQueue.hpp"

namespace sonetrakit {
namespace {

struct Esito {
  std::size_t item = 0;
  int worker = 0;
};

TEST(Coda, OgniElementoUnaVoltaUnFiglioPerLavoratoreIlLavoroProprioUnaVolta) {
  struct Caso {
    std::size_t elementi;
    int lavoratori;
  };
  for (const auto& k : std::vector<Caso>{{0, 1}, {1, 4}, {3, 4}, {4, 4}, {47, 1}, {47, 4}, {9, 2}}) {
    SCOPED_TRACE(std::to_string(k.elementi) + " items, " + std::to_string(k.lavoratori) + " workers");
    std::vector<std::atomic<int>> attivi(static_cast<std::size_t>(k.lavoratori));
    std::atomic<int> sovrapposti{0};
    std::vector<int> raccolti(k.elementi, 0), avviati;
    int intanto = 0;
    WorkerQueue<Esito> coda;
    coda.child = [&](std::size_t i, int w) {
      return [&, i, w](std::stop_token) {
        if (attivi[static_cast<std::size_t>(w)]++ != 0) ++sovrapposti;
        --attivi[static_cast<std::size_t>(w)];
        return Esito{i, w};
      };
    };
    coda.started = [&](std::size_t i) { avviati.push_back(static_cast<int>(i)); };
    coda.collect = [&](Esito&& e) {
      ++raccolti[e.item];
      return e.worker;
    };
    coda.meanwhile = [&] { ++intanto; };
    coda.run(k.elementi, k.lavoratori);
    EXPECT_EQ(raccolti, std::vector<int>(k.elementi, 1));
    std::vector<int> ordine(k.elementi);
    for (std::size_t i = 0; i < k.elementi; ++i) ordine[i] = static_cast<int>(i);
    EXPECT_EQ(avviati, ordine);
    EXPECT_EQ(sovrapposti.load(), 0);
    EXPECT_EQ(intanto, 1);
  }
}

// The first failing child's error reaches the caller; a parent that fails
// while collecting ends the run with its own error, every child ended.
TEST(Coda, LErroreDiUnFiglioODelGenitoreArrivaAlChiamante) {
  struct Caso {
    const char* nome;
    int lavoratori;
    bool figlioFallisce;
  };
  for (const auto& k : std::vector<Caso>{{"child, 1 worker", 1, true},
                                         {"child, 4 workers", 4, true},
                                         {"parent, 1 worker", 1, false},
                                         {"parent, 4 workers", 4, false}}) {
    SCOPED_TRACE(k.nome);
    std::atomic<int> inCorso{0};
    WorkerQueue<Esito> coda;
    coda.child = [&](std::size_t i, int w) {
      return [&, i, w](std::stop_token) {
        ++inCorso;
        struct Fine {
          std::atomic<int>& n;
          ~Fine() { --n; }
        } fine{inCorso};
        if (k.figlioFallisce && i == 5) throw std::runtime_error("figlio guasto");
        return Esito{i, w};
      };
    };
    coda.collect = [&](Esito&& e) {
      if (!k.figlioFallisce && e.item == 5) throw std::logic_error("genitore guasto");
      return e.worker;
    };
    try {
      coda.run(20, k.lavoratori);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), k.figlioFallisce ? "figlio guasto" : "genitore guasto");
    }
    EXPECT_EQ(inCorso.load(), 0);
  }
}

// The caller's cancellation read by the queue itself, with children that
// never look at it: one arriving while the parent waits on a slow child ends
// the wait and stops the child through its stop token; one arriving between
// two hand-outs (from the parent's own collecting) hands nothing more out.
TEST(Coda, LAnnullamentoDelChiamanteLettoDallaCodaStessa) {
  struct Caso {
    const char* nome;
    int lavoratori;
    bool nellAttesa;
    std::size_t consegnati;
  };
  for (const auto& k : std::vector<Caso>{{"while the parent waits on a slow child", 1, true, 1},
                                         {"between two hand-outs", 2, false, 2}}) {
    SCOPED_TRACE(k.nome);
    std::shared_ptr<fondamenta::StatoCompito> chiamante;
    std::atomic<std::size_t> consegnati{0};
    std::atomic<bool> fermatoDallaCoda{false};
    WorkerQueue<Esito> coda;
    coda.child = [&](std::size_t i, int w) {
      ++consegnati;
      return [&, i, w](std::stop_token stop) {
        if (k.nellAttesa && i == 0) {
          chiamante->annulla();
          // Only the queue raises this token; the limit is a safety net for a
          // queue that never does, not a timing.
          std::mutex m;
          std::condition_variable_any cv;
          std::unique_lock l(m);
          cv.wait_for(l, stop, std::chrono::seconds(30), [] { return false; });
          fermatoDallaCoda = stop.stop_requested();
        }
        return Esito{i, w};
      };
    };
    bool primo = true;
    coda.collect = [&](Esito&& e) {
      if (!k.nellAttesa && std::exchange(primo, false)) chiamante->annulla();
      return e.worker;
    };
    fondamenta::prova::Ambiente amb;
    auto compito = fondamenta::avvia(fondamenta::principale(), [&]() -> fondamenta::Compito<> {
      chiamante = fondamenta::compitoCorrente();
      coda.run(6, k.lavoratori);
      co_return;
    });
    EXPECT_THROW(amb.completa(compito), fondamenta::Annullato);
    EXPECT_EQ(consegnati.load(), k.consegnati);
    EXPECT_EQ(fermatoDallaCoda.load(), k.nellAttesa);
  }
}

// Sums of squares of frames read several at a time are those of each frame
// read alone, in float and in double, across block edges and past the end.
TEST(Coda, LeSommeDeiQuadratiDeiFrameSonoQuelleDiUnFrameAllaVolta) {
  constexpr ChunkProcessor::Samples F = ChunkProcessor::frameSamples;
  std::vector<float> audio(static_cast<std::size_t>(300 * F + 517));
  for (std::size_t i = 0; i < audio.size(); ++i)
    audio[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.013) * (0.001 + 0.3 * ((i / 977) % 7)));
  ChunkProcessor c;
  c.sampleSource = std::make_shared<SpanAudioSampleSource>(audio);
  c.totalSamples = static_cast<ChunkProcessor::Samples>(audio.size());
  auto unoAllaVolta = [&]<class Acc>(Acc, ChunkProcessor::Samples da, ChunkProcessor::Samples quanti) {
    std::vector<Acc> r;
    for (ChunkProcessor::Samples k = 0; k < quanti; ++k) {
      const auto x = c.read(da + k * F, F);
      Acc s = 0;
      for (float v : x) s += static_cast<Acc>(v) * v;
      r.push_back(s);
    }
    return r;
  };
  struct Caso {
    ChunkProcessor::Samples da, frame;
  };
  for (const auto& k : std::vector<Caso>{{0, 0}, {0, 1}, {0, 7}, {0, 8}, {0, 255}, {0, 256}, {0, 257}, {0, 301},
                                         {640, 263}, {290 * F + 3, 12}}) {
    SCOPED_TRACE(std::to_string(k.da) + " + " + std::to_string(k.frame) + " frames");
    EXPECT_EQ(c.frameSquareSums<float>(k.da, k.frame), unoAllaVolta(0.0f, k.da, k.frame));
    EXPECT_EQ(c.frameSquareSums<double>(k.da, k.frame), unoAllaVolta(0.0, k.da, k.frame));
  }
}

}  // namespace
}  // namespace sonetrakit
