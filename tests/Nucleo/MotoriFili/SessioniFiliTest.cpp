// Sessions fed from audio threads while another thread abandons them: every
// chunk is kept whole or dropped whole, and nothing reaches the inner session
// once the abandonment is over.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Nucleo/Motori/MotoreConRiserva.hpp"
#include "Nucleo/Motori/MotoreFiltrato.hpp"

namespace nucleo {
namespace {

using namespace std::chrono_literals;

// The inner session: counts what reaches it, drops nothing on its own.
class Contatore : public SessioneTrascrizione {
 public:
  void aggiungi(std::vector<float> c) override {
    // Both counters change under one lock, so two feeding threads can never leave a chunk counted
    // without its samples.
    std::lock_guard l(m_);
    campioni_ += c.size();
    ++pezzi_;
  }
  fondamenta::Compito<Trascrizione> concludi() override { co_return Trascrizione{}; }
  void annulla() override { annullata_ = true; }
  int pezzi() const {
    std::lock_guard l(m_);
    return pezzi_;
  }
  std::size_t campioni() const {
    std::lock_guard l(m_);
    return campioni_;
  }
  bool annullata() const { return annullata_; }

 private:
  mutable std::mutex m_;
  int pezzi_ = 0;
  std::size_t campioni_ = 0;
  std::atomic<bool> annullata_{false};
};

template <class Crea>
void fedeliSottoConcorrenza(Crea crea) {
  // The interleaving differs from round to round, so the race is run twenty times, each with a new
  // inner session and wrapper.
  for (int giro = 0; giro < 20; ++giro) {
    auto interna = std::make_shared<Contatore>();
    std::shared_ptr<SessioneTrascrizione> s = crea(interna);
    // A starting gate: the three threads spin on it until all exist, so the feeding and the
    // abandonment overlap instead of running in creation order.
    std::atomic<bool> via{false};
    auto alimenta = [&] {
      while (!via.load()) std::this_thread::yield();
      for (int i = 0; i < 200; ++i) s->aggiungi(std::vector<float>(160, 0.1f));
    };
    std::thread a(alimenta), b(alimenta);
    std::thread chiudi([&] {
      while (!via.load()) std::this_thread::yield();
      // One extra yield gives the feeders a chance to get some chunks in before the abandonment.
      std::this_thread::yield();
      s->annulla();
    });
    via = true;
    a.join();
    b.join();
    chiudi.join();
    const auto pezzi = interna->pezzi();
    // Two feeders of 200 chunks give at most 400. There is no lower bound, because the abandonment
    // may win at once.
    EXPECT_LE(pezzi, 400);
    // A chunk cut in two would break this equality: 37 chunks must have brought exactly 5920
    // samples.
    EXPECT_EQ(interna->campioni(), static_cast<std::size_t>(pezzi) * 160);
    EXPECT_TRUE(interna->annullata());
    // All threads are joined here, so this chunk surely comes after the abandonment and must leave
    // the count as it was.
    s->aggiungi(std::vector<float>(160, 0.1f));
    EXPECT_EQ(interna->pezzi(), pezzi);
  }
}

TEST(SessioniFili, FilteredSession) {
  fedeliSottoConcorrenza([](std::shared_ptr<Contatore> i) { return std::make_shared<SessioneFiltrata>(i); });
}

TEST(SessioniFili, FallbackSession) {
  fedeliSottoConcorrenza([](std::shared_ptr<Contatore> i) {
    return std::make_shared<SessioneConRiserva>(
        i, std::nullopt, SessioneConRiserva::Parametri{"prova", nullptr, {}, std::nullopt, 1500ms, 300ms});
  });
}

}  // namespace
}  // namespace nucleo
