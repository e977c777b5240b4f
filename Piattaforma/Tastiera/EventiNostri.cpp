#include "Piattaforma/Tastiera/EventiNostri.hpp"

#include <atomic>
#include <cstdint>

namespace piattaforma {

namespace {
std::atomic<int> g_aperti{0};
std::atomic<std::int64_t> g_ultimaFine{INT64_MIN / 2};
}  // namespace

EventiNostri::Invio::Invio() { g_aperti.fetch_add(1, std::memory_order_acq_rel); }

EventiNostri::Invio::~Invio() {
  g_ultimaFine.store(fondamenta::orologioAvvio().adesso().t.count(), std::memory_order_release);
  g_aperti.fetch_sub(1, std::memory_order_acq_rel);
}

bool EventiNostri::inVolo(fondamenta::Istante arrivo) {
  if (g_aperti.load(std::memory_order_acquire) > 0) return true;
  auto fine = fondamenta::Durata(g_ultimaFine.load(std::memory_order_acquire));
  return arrivo.t - fine < kCoda;
}

}  // namespace piattaforma
