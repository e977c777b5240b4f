/*
 * Decides whether a failed download attempt deserves another, tells cancellations from failures,
 * and works out and waits the pause between attempts. announceRetry strips the server's hint from
 * the error, logs the failure and returns the seconds, which the caller can pass to sleep. The
 * replaceable sleeper is the shared state here, and sleeperMutex guards it.
 */
#include "Sonetrakit/Download/RetryPolicy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "Piattaforma/Rete/ErroreRete.hpp"

namespace sonetrakit {

namespace {

std::mutex sleeperMutex;
// Call with sleeperMutex held. An empty slot means the real pause.
RetryPolicy::Sleeper& sleeperSlot() {
  static RetryPolicy::Sleeper s;
  return s;
}

fondamenta::Compito<> realSleep(double seconds) {
  auto pause = fondamenta::dormi(fondamenta::daSecondi(seconds));
  // A pause cut short surfaces as Annullato, which isCancellationError recognises.
  if (!co_await std::move(pause)) throw fondamenta::Annullato();
}

}  // namespace

// The error must not be null, as it is rethrown to find its type.
bool isTransientNetworkError(const std::exception_ptr& error) {
  using T = piattaforma::ErroreRete::Tipo;
  try {
    std::rethrow_exception(error);
  } catch (const piattaforma::ErroreRete& e) {
    // time-out, cannot find or connect to host, connection lost, secure connection failed
    return e.tipo() == T::tempoScaduto || e.tipo() == T::nonRaggiungibile || e.tipo() == T::interrotta ||
           e.tipo() == T::sicurezza;
  } catch (const DomainError& e) {
    // Codes of this domain outside the list are final, among them -999, which isCancellationError
    // takes for a cancellation.
    if (e.domain() == kURLDomain)
      return e.code() == -1001 || e.code() == -1003 || e.code() == -1004 || e.code() == -1005 || e.code() == -1006 ||
             e.code() == -1008 || e.code() == -1009 || e.code() == -1200;
    auto* d = dynamic_cast<const DownloadError*>(&e);
    if (!d) return false;
    using C = DownloadError::Case;
    switch (d->kind()) {
      case C::rateLimited:
      case C::invalidArtifact:
      case C::stalled: return true;
      case C::downloadFailed:
        try {
          // The HTTP status beneath decides: 502 is retried, 404 is not, and an absent cause
          // counts as final.
          if (d->underlying()) std::rethrow_exception(d->underlying());
        } catch (const DomainError& u) {
          return u.domain() == kHTTPDomain && u.code() >= 500 && u.code() <= 599;
        } catch (...) {}
        return false;
      default: return false;
    }
  } catch (...) {
    return false;
  }
}

// Follows the chain of underlying errors until one settles the question; a chain that runs out
// means false.
bool isCancellationError(const std::exception_ptr& error) {
  std::set<const void*> visited;
  std::exception_ptr current = error;
  try {
    std::rethrow_exception(current);
  } catch (const fondamenta::Annullato&) {
    return true;
  } catch (...) {}
  while (current) {
    try {
      std::rethrow_exception(current);
    } catch (const piattaforma::ErroreRete& e) {
      return e.tipo() == piattaforma::ErroreRete::Tipo::annullata;
    } catch (const DomainError& e) {
      if ((e.domain() == kURLDomain && e.code() == -999) || (e.domain() == kCocoaDomain && e.code() == 3072))
        return true;
      visited.insert(&e);
      auto next = e.underlying();
      if (!next) return false;
      try {
        std::rethrow_exception(next);
      } catch (const std::exception& n) {
        // A chain that leads back to an error already seen would otherwise loop forever.
        if (visited.count(&n)) return false;
      } catch (...) {
        return false;
      }
      current = next;
    } catch (const fondamenta::Annullato&) {
      return true;
    } catch (...) {
      return false;
    }
  }
  return false;
}

namespace RetryPolicy {

Sleeper setSleeper(Sleeper sleeper) {
  std::lock_guard l(sleeperMutex);
  // Handed back so that the caller can restore it later.
  auto previous = std::move(sleeperSlot());
  sleeperSlot() = std::move(sleeper);
  return previous;
}

fondamenta::Compito<> sleep(double seconds) {
  Sleeper s;
  {
    // Copied under the lock and run outside it: a mutex must not stay held across co_await, which
    // may resume on another thread.
    std::lock_guard l(sleeperMutex);
    s = sleeperSlot();
  }
  auto pause = s ? s(seconds) : realSleep(seconds);
  co_await std::move(pause);
}

double delayAfter(int attempt, double baseDelay, double retryAfter) {
  // Attempts count from 1. With a base of 2, attempt 3 waits 8 seconds; a hint of 120 is cut to 30
  // and wins. The cap spares the own delay, so attempt 5 waits 32.
  return std::max(std::pow(2.0, attempt - 1) * baseDelay, std::min(retryAfter, 30.0));
}

std::exception_ptr unwrap(const std::exception_ptr& error, double& retryAfter) {
  // Zero stands for no hint.
  retryAfter = 0;
  try {
    std::rethrow_exception(error);
  } catch (const RetryAfterHint& h) {
    retryAfter = h.retryAfter();
    return h.underlying();
  } catch (...) {
    return error;
  }
}

double announceRetry(const std::string& label, int attempt, double baseDelay, const std::exception_ptr& hinted,
                     std::exception_ptr& error, const AppLogger& log) {
  double retryAfter = 0;
  error = unwrap(hinted, retryAfter);
  // Recomputed just to tell the log whose delay won: at attempt 2 with base 1 and a hint of 10,
  // own is 2 and the server is named.
  double own = std::pow(2.0, attempt - 1) * baseDelay;
  double server = std::min(retryAfter, 30.0);
  double wait = delayAfter(attempt, baseDelay, retryAfter);
  log.warning(fmt::format("Download attempt {} for {} failed: {}. Retrying in {:.1f}s{}.", attempt, label,
                          fondamenta::descrizioneDi(error), wait, server > own ? " (server Retry-After)" : ""));
  return wait;
}

}  // namespace RetryPolicy
}  // namespace sonetrakit
