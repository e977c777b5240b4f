#pragma once
// The retry loop of the download code and the two tests it and the loaders'
// recovery ask of a failure: worth another attempt (the network or server was
// briefly unwell), or a cancellation (never retried, never a broken cache).
#include <cmath>
#include <exception>
#include <functional>
#include <string>

#include "Fondamenta/Asincrono.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"

namespace sonetrakit {

bool isTransientNetworkError(const std::exception_ptr& error);
bool isCancellationError(const std::exception_ptr& error);

namespace RetryPolicy {

// How the loop waits between attempts; tests install one that records the waits.
// The real one sleeps on the continuous clock and fails with Annullato when cancelled.
using Sleeper = std::function<fondamenta::Compito<>(double seconds)>;
Sleeper setSleeper(Sleeper sleeper);  // returns the previous one; null restores the real one
fondamenta::Compito<> sleep(double seconds);

// The wait after failed attempt n: max(2^(n-1) x base, min(retryAfter, 30)).
double delayAfter(int attempt, double baseDelay, double retryAfter);
// Logs the retry line and returns the wait.
double announceRetry(const std::string& label, int attempt, double baseDelay, const std::exception_ptr& hinted,
                     std::exception_ptr& error, const AppLogger& log);
// The attempt's error with a RetryAfterHint unwrapped, and the hint's delay (0 without one).
std::exception_ptr unwrap(const std::exception_ptr& error, double& retryAfter);

// Runs op(1), op(2), ... until one succeeds, the error is not transient, or
// maxAttempts is reached; then throws the last error (never the hint).
template <class T>
using Attempt = std::function<fondamenta::Compito<T>(int attempt)>;

template <class T>
fondamenta::Compito<T> execute(std::string label, int maxAttempts, double baseDelay, const AppLogger& log,
                               Attempt<T> op) {
  for (int attempt = 1;; ++attempt) {
    std::exception_ptr failure;
    try {
      if constexpr (std::is_void_v<T>) {
        auto a = op(attempt);
        co_await std::move(a);
        co_return;
      } else {
        auto a = op(attempt);
        co_return co_await std::move(a);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    double retryAfter = 0;
    auto error = unwrap(failure, retryAfter);
    if (attempt >= maxAttempts || !isTransientNetworkError(error)) std::rethrow_exception(error);
    auto wait = announceRetry(label, attempt, baseDelay, failure, error, log);
    auto pause = sleep(wait);
    co_await std::move(pause);
  }
}

}  // namespace RetryPolicy

// The other name of the loop.
template <class T>
fondamenta::Compito<T> runWithRetries(std::string label, int maxAttempts, double baseDelay, const AppLogger& log,
                                      RetryPolicy::Attempt<T> op) {
  return RetryPolicy::execute<T>(std::move(label), maxAttempts, baseDelay, log, std::move(op));
}

}  // namespace sonetrakit
