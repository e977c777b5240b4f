// Which failures are worth another attempt, which are cancellations, and how the
// progress of concurrent files adds up.
#include <gtest/gtest.h>

#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Sonetrakit/Download/ConcurrentProgress.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/RetryPolicy.hpp"

using namespace sonetrakit;
using piattaforma::ErroreRete;

namespace {

// Packs an error as an `exception_ptr` with its static type kept, so one table can hold errors of
// different classes and errors can nest: `downloadFailed("a", p(httpStatusError(503)))` carries
// the HTTP error inside the download error.
template <class E>
std::exception_ptr p(E e) {
  return std::make_exception_ptr(std::move(e));
}

// Both questions are put to each row. The domain matters as well as the code: 503 counts as
// transient in an HTTP error but not under the domain "Other". A `RetryAfterHint` is not itself
// transient even though it wraps a rate limit, and a cancellation is still found three errors
// deep.
TEST(Classificazione, TransientErrorsAreTheBrieflyUnwellOnes) {
  using T = ErroreRete::Tipo;
  struct Caso {
    const char* nome;
    std::exception_ptr e;
    // No row sets both: a cancelled transfer must not count as worth another attempt.
    bool transitorio, annullamento;
  } casi[] = {
      {"time-out", p(ErroreRete(T::tempoScaduto, 28)), true, false},
      {"no host", p(ErroreRete(T::nonRaggiungibile, 7)), true, false},
      {"connection lost", p(ErroreRete(T::interrotta, 18)), true, false},
      {"tls", p(ErroreRete(T::sicurezza, 35)), true, false},
      {"cancelled transfer", p(ErroreRete(T::annullata, 0)), false, true},
      {"redirect refused", p(ErroreRete(T::reindirizzata, 302)), false, false},
      {"url -1009", p(DomainError(kURLDomain, -1009, "offline")), true, false},
      {"url -1002", p(DomainError(kURLDomain, -1002, "unsupported")), false, false},
      {"url -999", p(DomainError(kURLDomain, -999, "cancelled")), false, true},
      {"cocoa 3072", p(DomainError(kCocoaDomain, 3072, "user cancelled")), false, true},
      {"task cancelled", p(fondamenta::Annullato()), false, true},
      {"rate limited", p(DownloadError::rateLimited(429, "m")), true, false},
      {"invalid artifact", p(DownloadError::invalidArtifact("a", "empty file")), true, false},
      {"stalled", p(DownloadError::stalled("a", 120)), true, false},
      {"http 503", p(DownloadError::downloadFailed("a", p(httpStatusError(503)))), true, false},
      {"http 500", p(DownloadError::downloadFailed("a", p(httpStatusError(500)))), true, false},
      {"http 599", p(DownloadError::downloadFailed("a", p(httpStatusError(599)))), true, false},
      {"http 404", p(DownloadError::downloadFailed("a", p(httpStatusError(404)))), false, false},
      {"503 elsewhere", p(DownloadError::downloadFailed("a", p(DomainError("Other", 503, "x")))), false, false},
      {"html", p(DownloadError::htmlErrorResponse("a", "<")), false, false},
      {"offline", p(DownloadError::networkDisabled("download(a)")), false, false},
      {"missing", p(DownloadError::modelMissing("r", {})), false, false},
      {"not found", p(DownloadError::modelNotFound("a")), false, false},
      {"invalid response", p(DownloadError::invalidResponse()), false, false},
      {"hint", p(RetryPolicy::RetryAfterHint(p(DownloadError::rateLimited(503, "m")), 3)), false, false},
      {"json", p(std::runtime_error("json")), false, false},
      {"nested -999", p(DomainError("A", 1, "a", p(DomainError("B", 2, "b", p(DomainError(kURLDomain, -999, "c")))))),
       false, true},
  };
  for (auto& c : casi) {
    EXPECT_EQ(isTransientNetworkError(c.e), c.transitorio) << c.nome;
    EXPECT_EQ(isCancellationError(c.e), c.annullamento) << c.nome;
  }
}

// The texts are compared whole. Stall seconds are cut, not rounded (2.9 prints as 2), and an empty
// list of missing models leaves the sentence ending in a colon and a blank.
TEST(Testi, DownloadErrorsDescribeThemselvesExactly) {
  struct Caso {
    DownloadError e;
    std::string testo;
  } casi[] = {
      {DownloadError::rateLimited(429, "Rate limited while fetching a.bin (HTTP 429)"),
       "Hugging Face rate limit encountered: Rate limited while fetching a.bin (HTTP 429)"},
      {DownloadError::stalled("a.bin", 120),
       "Download of a.bin stalled (no meaningful progress for 120s); cancelled for retry."},
      {DownloadError::stalled("a.bin", 2.9),
       "Download of a.bin stalled (no meaningful progress for 2s); cancelled for retry."},
      {DownloadError::modelMissing("repo", {}), "Sonetrakit offline mode: required models missing for repo: "},
      {DownloadError::modelMissing("repo", {"a", "b"}),
       "Sonetrakit offline mode: required models missing for repo: a, b"},
      {DownloadError::networkDisabled("download(a.bin)"), "Sonetrakit offline mode: download(a.bin) blocked"},
      {DownloadError::invalidResponse(), "Received an invalid response from Hugging Face."},
      {DownloadError::modelNotFound("x.mlmodelc"), "Model file not found: x.mlmodelc"},
      {DownloadError::invalidArtifact("a", "empty file"),
       "Downloaded artifact for a is invalid (empty file); refusing to cache it."},
  };
  for (auto& c : casi) EXPECT_EQ(c.e.descrizione(), c.testo);
  EXPECT_EQ(DownloadError::rateLimited(503, "m").statusCode(), 503);
}

TEST(Progresso, TheFractionNeverGoesBackAndIsScaledByItsShare) {
  std::vector<DownloadProgress> visti;
  // With a share of 0.5 each fraction is halved, so a complete set of files reports 0.5.
  ProgressReporter r{[&](const DownloadProgress& p) { visti.push_back(p); }, 0.5};
  ConcurrentProgress c(r, 1000, 2);
  // 400 of 1000 bytes is 0.4, halved to 0.2; the next call brings the sum to 500 bytes and the
  // report to 0.25.
  c.updateInFlight(0, 400);
  c.updateInFlight(1, 100);
  // The sum drops to 150 bytes, which would be 0.075; the earlier 0.25 is reported again.
  c.updateInFlight(0, 50);  // a restarted file reports less
  // The final 500 replaces the 50 in flight: 500 + 100 = 600 bytes, so 0.3. The return value is
  // the number of files finished so far.
  EXPECT_EQ(c.completeFile(0, 500), 1);
  EXPECT_EQ(c.completeFile(1, 500), 2);
  std::vector<double> frazioni;
  for (auto& v : visti) frazioni.push_back(v.fractionCompleted);
  EXPECT_EQ(frazioni, (std::vector<double>{0.2, 0.25, 0.25, 0.3, 0.5}));
  EXPECT_EQ(visti.back().phase, DownloadPhase::downloading(2, 2));
}

TEST(Progresso, EdgeTotalsReportByFilesOrAsDone) {
  std::vector<double> visti;
  ProgressReporter r{[&](const DownloadProgress& p) { visti.push_back(p.fractionCompleted); }, 1.0};
  // With no byte total the fraction comes from the files: 1 of 4 is 0.25, 2 of 4 is 0.5.
  ConcurrentProgress zeroByte(r, 0, 4);
  zeroByte.updateInFlight(0, 10);  // nothing: no byte total
  zeroByte.completeFile(0, 0);
  // A negative size changes nothing here, since only the count of files enters the fraction.
  zeroByte.completeFile(1, -1);
  EXPECT_EQ(visti, (std::vector<double>{0.25, 0.5}));
  // The reporter holds `visti` by reference, so it is emptied before the next tracker reports into
  // it.
  visti.clear();
  // No files and no bytes: a completion reports 1.0, there being nothing to divide by.
  ConcurrentProgress nessuno(r, 0, 0);
  nessuno.completeFile(0, 0);
  EXPECT_EQ(visti, std::vector<double>{1.0});
  visti.clear();
  ConcurrentProgress negativo(r, 100, 2);
  negativo.completeFile(0, -5);  // counts the file, adds no bytes
  // One report arrives even though the fraction stays at 0 of 100 bytes.
  EXPECT_EQ(visti, std::vector<double>{0.0});
}

}  // namespace
