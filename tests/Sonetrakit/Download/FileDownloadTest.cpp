// One attempt at a file, and the retry loop around it, against the fake hub.
#include <gtest/gtest.h>

#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Sonetrakit/Download/FileDownload.hpp"
#include "Sonetrakit/Download/RetryPolicy.hpp"
#include "tests/Sonetrakit/Download/ProvaHub.hpp"

using namespace sonetrakit;
using namespace prova_download;
using finto_hub::Guasto;

namespace {

// Used both to add files to the hub and to build the requests, so that the two sides agree on the
// address.
constexpr const char* kRepo = "SonetraLabs/prova";

// `richiesta` describes a single attempt and `conRiprove` wraps it in the retry policy. Tests that
// look at what an attempt leaves on disk call `downloadFile` directly; those about waits and
// repeated requests go through `conRiprove`. The waits asked for are read back from `attese`.
struct FileDownloads : ConHub {
  // The partial file and its validator sit side by side in the test's folder. Both names depend on
  // `percorso` alone, so a second request for the same path finds what the first one left.
  FileDownloadRequest richiesta(const std::string& percorso, std::int64_t atteso) {
    FileDownloadRequest r;
    r.request = ModelHub::authorizedRequest(ModelRegistry::resolveURL(kRepo, percorso, "main"), 30);
    r.partial = cartella / (percorso + ".partial");
    r.validator = cartella / (percorso + ".partial.etag");
    r.path = percorso;
    r.expectedSize = atteso;
    r.minStallBytes = 0;  // the watchdog only where a test stalls on purpose
    // A window of 0.2 s keeps the stall test short; the log prints it in whole seconds, as 0s.
    r.stallWindow = 0.2;
    return r;
  }
  // The retried download of one file, as the repository download runs it.
  fondamenta::Compito<fs::path> conRiprove(FileDownloadRequest r) {
    // Four attempts at most, with a first wait of 1 second.
    return RetryPolicy::execute<fs::path>(r.path, 4, 1.0, downloadLog(), [r](int tentativo) {
      // The captured request is const inside the lambda, so the attempt number goes into a copy.
      // The paths stay the same, which is what lets one attempt resume the partial file of the one
      // before.
      auto copia = r;
      copia.attempt = tentativo;
      return downloadFile(copia);
    });
  }
  std::string percorsoHub(const std::string& p) { return finto_hub::FintoHub::percorsoFile(kRepo, "main", p); }
};

// The kind can only be read by throwing the error again and catching it by type. For another type
// the test is marked as failed but runs on, and the value returned then is just a filler.
DownloadError::Case casoDi(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const DownloadError& d) {
    return d.kind();
  } catch (...) {}
  ADD_FAILURE() << "non è un DownloadError: " << fondamenta::descrizioneDi(e);
  return DownloadError::Case::invalidResponse;
}

// Checks the fake hub itself, because the resume tests below rest on how it answers `Range` and
// `If-Range`.
TEST(FintoHubTest, AnIfRangeThatNoLongerMatchesGivesTheWholeFileWith200) {
  finto_hub::FintoHub hub;
  hub.aggiungi(kRepo, "w.bin", "0123456789");
  hub.avvia();
  prova_rete::CicloReale ciclo;
  auto sessione = piattaforma::creaSessione();
  // Asks for everything from byte 4 on, on condition that the file still has the given validator.
  auto chiedi = [&](std::string ifRange) {
    piattaforma::RichiestaRete r;
    r.url = hub.base() + finto_hub::FintoHub::percorsoFile(kRepo, "main", "w.bin");
    r.impostaIntestazione("Range", "bytes=4-");
    r.impostaIntestazione("If-Range", ifRange);
    return ciclo.completa(fondamenta::avvia(
        fondamenta::principale(),
        [sessione, r]() -> fondamenta::Compito<piattaforma::RispostaRete> { co_return co_await sessione->esegui(r); }));
  };
  // With the current ETag the answer is partial: bytes 4 to 9 of 10, that is six bytes.
  auto parziale = chiedi(hub.etag(kRepo, "w.bin"));
  EXPECT_EQ(parziale.stato, 206);
  EXPECT_EQ(parziale.corpo, "456789");
  EXPECT_EQ(parziale.intestazione("Content-Range"), "bytes 4-9/10");
  // With another ETag the range is ignored. A client that appended this body to its partial file
  // would corrupt it, so the status has to be checked before appending.
  auto intera = chiedi("\"altro\"");
  EXPECT_EQ(intera.stato, 200);
  EXPECT_EQ(intera.corpo, "0123456789");
  EXPECT_FALSE(intera.intestazione("Content-Range"));
}

TEST_F(FileDownloads, ACutBodyResumesFromItsBytesWithTheStoredValidator) {
  auto dati = byteDi(100000);
  hub.aggiungi(kRepo, "pesi.bin", dati, true);
  // The first answer stops after 30000 of 100000 bytes, so the second request has to start at byte
  // 30000.
  hub.guasto(percorsoHub("pesi.bin"), 1, Guasto::troncatoDopo(30000));
  auto fatto = completa(conRiprove(richiesta("pesi.bin", 100000)));
  // The path returned is the partial file itself, now complete; giving it its final name is left
  // to the caller.
  EXPECT_EQ(fatto, cartella / "pesi.bin.partial");
  EXPECT_EQ(leggi(fatto), dati);
  // The validator has no use once the file is complete, and is removed with success.
  EXPECT_FALSE(fs::exists(cartella / "pesi.bin.partial.etag"));
  auto q = hub.richieste(percorsoHub("pesi.bin"));
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].range, "");
  EXPECT_EQ(q[1].range, "bytes=30000-");
  EXPECT_EQ(q[1].ifRange, hub.etag(kRepo, "pesi.bin"));
  // One failure means one wait, of the base length.
  EXPECT_EQ(*attese, std::vector<double>{1.0});
  EXPECT_TRUE(registro->contiene("Resuming pesi.bin from byte 30000 (attempt 2)"));
}

TEST_F(FileDownloads, RetriesWaitOneTwoFourSecondsOrTheServersCappedDelay) {
  hub.aggiungi(kRepo, "a.bin", byteDi(10));
  // How the waits come about: the first 503 names no delay, so the policy's own 1 s applies; the
  // 429 asks for 5 s and gets it; the next 503 asks for 120 s and is held to 30 s. The fourth
  // failure is the last attempt, so its delay of 1 s is not waited for.
  hub.guasto(percorsoHub("a.bin"), 1, Guasto::conStato(503));
  hub.guasto(percorsoHub("a.bin"), 2, Guasto::conStato(429, "5"));
  hub.guasto(percorsoHub("a.bin"), 3, Guasto::conStato(503, "120"));
  hub.guasto(percorsoHub("a.bin"), 4, Guasto::conStato(503, "1"));
  auto e = errore(conRiprove(richiesta("a.bin", 10)));
  EXPECT_EQ(casoDi(e), DownloadError::Case::rateLimited);  // the bare error, not the hint
  EXPECT_EQ(fondamenta::descrizioneDi(e),
            "Hugging Face rate limit encountered: Rate limited while downloading a.bin (HTTP 503)");
  EXPECT_EQ(*attese, (std::vector<double>{1.0, 5.0, 30.0}));
  EXPECT_TRUE(registro->contiene("Retrying in 5.0s (server Retry-After)."));
  EXPECT_TRUE(
      registro->contiene("Download attempt 1 for a.bin failed: Hugging Face rate limit encountered: Rate limited "
                         "while downloading a.bin (HTTP 503). Retrying in 1.0s."));
  EXPECT_EQ(hub.richieste(percorsoHub("a.bin")).size(), 4u);
}

TEST_F(FileDownloads, FinalAnswersAreNotRetried) {
  struct Caso {
    const char* nome;
    Guasto guasto;
    DownloadError::Case atteso;
    // Requests the hub should count: one when the answer is final, four when each attempt is used.
    std::size_t richieste;
  } casi[] = {
      {"manca", Guasto::json404(), DownloadError::Case::downloadFailed, 1},
      {"pagina-html", Guasto::html200(), DownloadError::Case::invalidArtifact, 4},  // retried: may be transient
  };
  for (auto& c : casi) {
    SCOPED_TRACE(c.nome);
    hub.aggiungi(kRepo, c.nome + std::string(".bin"), byteDi(10));
    auto percorso = c.nome + std::string(".bin");
    // The fault is set for all four attempts; if only the first failed, a retry would succeed and
    // hide the difference between the rows.
    for (int t = 1; t <= 4; ++t) hub.guasto(percorsoHub(percorso), t, c.guasto);
    attese->clear();
    auto e = errore(conRiprove(richiesta(percorso, 10)));
    EXPECT_EQ(casoDi(e), c.atteso);
    EXPECT_EQ(hub.richieste(percorsoHub(percorso)).size(), c.richieste);
    // A refused body must not stay on disk, or the next attempt would resume from it.
    EXPECT_FALSE(fs::exists(cartella / (percorso + ".partial")));
  }
}

TEST_F(FileDownloads, AStallIsCancelledAndTheNextAttemptResumes) {
  auto dati = byteDi(5000);
  hub.aggiungi(kRepo, "s.bin", dati);
  hub.guasto(percorsoHub("s.bin"), 1, Guasto::stalloDopo(1000));
  auto r = richiesta("s.bin", 5000);
  // Turns the watchdog on: fewer than 64 bytes within the 0.2 s window counts as a stall.
  r.minStallBytes = 64;
  auto fatto = completa(conRiprove(r));
  EXPECT_EQ(leggi(fatto), dati);
  EXPECT_TRUE(registro->contiene("Download of s.bin stalled (<64 bytes in 0s); cancelling for retry."));
  auto q = hub.richieste(percorsoHub("s.bin"));
  ASSERT_EQ(q.size(), 2u);
  // The 1000 bytes that came before the stall are kept and not fetched again.
  EXPECT_EQ(q[1].range, "bytes=1000-");
}

// Only a strong ETag is stored as such. With a weak one the Last-Modified date is taken instead,
// since `If-Range` needs a strong comparison, and with no ETag the date is all there is.
TEST_F(FileDownloads, ValidatorsAreStrongETagsElseLastModified) {
  using V = Guasto::Validatore;
  struct Caso {
    const char* nome;
    V validatore;
  } casi[] = {{"forte", V::forte}, {"debole", V::debole}, {"solo-data", V::soloData}};
  for (auto& c : casi) {
    SCOPED_TRACE(c.nome);
    auto file = std::string(c.nome) + ".bin";
    auto dati = byteDi(4000);
    hub.aggiungi(kRepo, file, dati);
    auto taglio = Guasto::troncatoDopo(1000);
    // The kind of validator is set on the cut answer, because that is the one whose validator gets
    // stored.
    taglio.validatore = c.validatore;
    hub.guasto(percorsoHub(file), 1, taglio);
    auto r = richiesta(file, 4000);
    ASSERT_TRUE(errore(downloadFile(r)));  // cut: the partial file and its validator stay
    EXPECT_EQ(fs::file_size(r.partial), 1000u);
    auto validatore = leggi(r.validator);
    if (c.validatore == V::forte) EXPECT_EQ(validatore, hub.etag(kRepo, file));
    else EXPECT_EQ(validatore.rfind("Wed, 21 Oct 2015", 0), 0u) << validatore;
    // The same request run again finds the 1000 bytes and the stored validator, and goes on from
    // there.
    EXPECT_EQ(leggi(completa(downloadFile(r))), dati);
    auto ultima = hub.richieste(percorsoHub(file)).back();
    EXPECT_EQ(ultima.range, "bytes=1000-");
    EXPECT_EQ(ultima.ifRange, validatore);
  }
}

TEST_F(FileDownloads, AChangedFileStartsOverAndARefusedRangeDiscardsThePartial) {
  auto nuovo = byteDi(3000, 'n');
  hub.aggiungi(kRepo, "c.bin", nuovo);
  auto r = richiesta("c.bin", 3000);
  // Bytes made with 'v' while the hub's file is made with 'n', so a wrong resume would show in the
  // content.
  scrivi(r.partial, byteDi(1000, 'v'));
  // The line break at the end is dropped when the validator is read back: the header seen by the
  // hub is the quoted text alone.
  scrivi(r.validator, "\"vecchio\"\n");
  EXPECT_EQ(leggi(completa(downloadFile(r))), nuovo);  // If-Range mismatch: a whole 200
  EXPECT_EQ(hub.richieste(percorsoHub("c.bin")).back().ifRange, "\"vecchio\"");

  // Request 1 for this path was spent above, so the refusal is set for request 2.
  hub.guasto(percorsoHub("c.bin"), 2, Guasto::di(Guasto::Tipo::rifiutaRange));
  scrivi(r.partial, byteDi(1000, 'v'));
  scrivi(r.validator, hub.etag(kRepo, "c.bin"));
  auto e = errore(downloadFile(r));
  EXPECT_EQ(fondamenta::descrizioneDi(e),
            "Downloaded artifact for c.bin is invalid (server rejected resume range (416)); refusing to cache it.");
  // Partial and validator go together. If they stayed, each later attempt would ask for the same
  // range and be refused again.
  EXPECT_FALSE(fs::exists(r.partial));
  EXPECT_FALSE(fs::exists(r.validator));
}

TEST_F(FileDownloads, APartialWithoutValidatorOrAlreadyCompleteNeedsNoResume) {
  auto dati = byteDi(2000);
  hub.aggiungi(kRepo, "p.bin", dati);
  auto r = richiesta("p.bin", 2000);
  // All 2000 expected bytes are there, so the file is returned as it is. The validator does not
  // match the hub's, but nobody asks the hub.
  scrivi(r.partial, dati);
  scrivi(r.validator, "\"x\"");
  EXPECT_EQ(leggi(completa(downloadFile(r))), dati);
  EXPECT_TRUE(hub.richieste().empty());  // complete already: no request
  EXPECT_FALSE(fs::exists(r.validator));

  // 2006 bytes against 2000 expected: too long to be a part of the file, so it is thrown away and
  // not resumed.
  scrivi(r.partial, dati + "troppo");
  scrivi(r.validator, "\"x\"");
  EXPECT_EQ(leggi(completa(downloadFile(r))), dati);  // larger than expected: from byte 0
  EXPECT_EQ(hub.richieste().back().range, "");

  // 500 bytes whose origin cannot be proved: without a validator they might belong to another
  // version of the file.
  scrivi(r.partial, dati.substr(0, 500));
  fs::remove(r.validator);
  EXPECT_EQ(leggi(completa(downloadFile(r))), dati);  // no validator: never resumed
  EXPECT_EQ(hub.richieste().back().range, "");

  scrivi(r.partial, dati.substr(0, 500));
  fs::create_directories(r.validator);  // a validator that cannot be read counts as none
  EXPECT_EQ(leggi(completa(downloadFile(r))), dati);
  EXPECT_EQ(hub.richieste().back().range, "");
}

TEST_F(FileDownloads, BodiesThatAreNotTheFileAreRefused) {
  Guasto tipoHtml;
  tipoHtml.stato = 200;
  tipoHtml.corpo = "dati qualsiasi";
  tipoHtml.tipoContenuto = "text/html; charset=UTF-8";
  Guasto vuoto;
  vuoto.stato = 200;
  vuoto.tipoContenuto = "application/octet-stream";
  struct Caso {
    const char* file;
    Guasto guasto;
    // Zero in each row, so the reason comes from the type or the body and not from a size
    // mismatch. An empty body is refused even so, although 0 bytes were expected.
    std::int64_t atteso;
    // The type is quoted in lower case: the hub sends UTF-8 and the reason says utf-8.
    std::string motivo;
  } casi[] = {
      {"t.bin", tipoHtml, 0, "server returned Content-Type: text/html; charset=utf-8"},
      {"h.bin", Guasto::html200(), 0, "response body begins with HTML markup"},
      {"v.bin", vuoto, 0, "empty file"},
  };
  for (auto& c : casi) {
    SCOPED_TRACE(c.file);
    hub.aggiungi(kRepo, c.file, byteDi(10));
    hub.guasto(percorsoHub(c.file), 1, c.guasto);
    auto r = richiesta(c.file, c.atteso);
    auto e = errore(downloadFile(r));
    EXPECT_EQ(fondamenta::descrizioneDi(e), "Downloaded artifact for " + std::string(c.file) + " is invalid (" +
                                                c.motivo + "); refusing to cache it.");
    EXPECT_FALSE(fs::exists(r.partial));
  }
  hub.aggiungi(kRepo, "corto.bin", byteDi(10));
  // Two bytes more than the hub holds, so a complete answer still fails on its size.
  auto r = richiesta("corto.bin", 12);
  EXPECT_EQ(fondamenta::descrizioneDi(errore(downloadFile(r))),
            "Downloaded artifact for corto.bin is invalid (size mismatch (expected 12 bytes, got 10)); refusing to "
            "cache it.");
}

TEST_F(FileDownloads, RedirectsToTheContentPathAreFollowed) {
  // Must come before `richiesta`, because the Authorization header is read from the environment
  // when the request is built.
  setenv("HF_TOKEN", "segreto", 1);
  auto dati = byteDi(700);
  hub.aggiungi(kRepo, "cdn.bin", dati, true);
  hub.guasto(percorsoHub("cdn.bin"), 1, Guasto::di(Guasto::Tipo::reindirizza));
  EXPECT_EQ(leggi(completa(downloadFile(richiesta("cdn.bin", 700)))), dati);
  auto q = hub.richieste();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].autorizzazione, "Bearer segreto");
  EXPECT_EQ(q[1].percorso, "/cdn/" + std::string(kRepo) + "/cdn.bin");
  // The environment belongs to the whole process; a token left here would reach the tests that
  // follow.
  unsetenv("HF_TOKEN");
}

TEST_F(FileDownloads, OfflineModeTouchesNothing) {
  // Built while still online. The offline check happens when the download starts, and before the
  // files on disk are touched.
  auto r = richiesta("x.bin", 10);
  scrivi(r.partial, "abc");
  scrivi(r.validator, "\"e\"");
  ModelHub::setOfflineMode(true);
  EXPECT_EQ(fondamenta::descrizioneDi(errore(downloadFile(r))), "Sonetrakit offline mode: download(x.bin) blocked");
  EXPECT_EQ(fondamenta::descrizioneDi(errore(fetchFile("v.json", r.request))),
            "Sonetrakit offline mode: fetchFile(v.json) blocked");
  EXPECT_EQ(leggi(r.partial), "abc");
  EXPECT_EQ(leggi(r.validator), "\"e\"");
  EXPECT_TRUE(hub.richieste().empty());
}

TEST_F(FileDownloads, SmallFilesComeWholeAndAreChecked) {
  hub.aggiungi(kRepo, "vocab.json", "{\"a\":1}");
  auto url = [&](const std::string& p) {
    return ModelHub::authorizedRequest(ModelRegistry::resolveURL(kRepo, p, "main"), 30);
  };
  EXPECT_EQ(completa(fetchFile("vocab.json", url("vocab.json"))), "{\"a\":1}");
  // Request 1 for vocab.json was the good one above, so this fault meets the next fetch.
  hub.guasto(percorsoHub("vocab.json"), 2, Guasto::conStato(503, "7"));
  try {
    // There is no retry loop around `fetchFile`, so the hint itself comes out, with the server's 7
    // seconds and the plain error inside. Under `RetryPolicy::execute` the caller sees only the
    // inner error.
    completa(fetchFile("vocab.json", url("vocab.json")));
    FAIL();
  } catch (const RetryPolicy::RetryAfterHint& h) {
    EXPECT_EQ(h.retryAfter(), 7.0);
    EXPECT_EQ(fondamenta::descrizioneDi(h.underlying()),
              "Hugging Face rate limit encountered: Rate limited while fetching vocab.json (HTTP 503)");
  }
  auto e = errore(fetchFile("manca.json", url("manca.json")));
  try {
    std::rethrow_exception(e);
  } catch (const DownloadError& d) {
    EXPECT_EQ(d.kind(), DownloadError::Case::downloadFailed);
    try {
      // The status survives as an error in the HTTP domain under the download error; that is where
      // the retry decision tells a 404 from a 503.
      std::rethrow_exception(d.underlying());
    } catch (const DomainError& u) {
      EXPECT_EQ(u.domain(), "HTTP");
      EXPECT_EQ(u.code(), 404);
    }
  }
}

TEST_F(FileDownloads, ARepositoryFileFetchIsRetried) {
  hub.aggiungi(kRepo, "tokenizer.json", "{\"v\":2}");
  hub.guasto(percorsoHub("tokenizer.json"), 1, Guasto::conStato(503));
  hub.guasto(percorsoHub("tokenizer.json"), 2, Guasto::conStato(500));
  auto url = ModelRegistry::resolveURL(kRepo, "tokenizer.json", "main");
  // Three attempts with a base of 0.5 s: the 503 and the 500 cost waits of 0.5 s and 1.0 s, and
  // the third answer is the file.
  EXPECT_EQ(completa(fetchRepoFile(url, "tokenizer.json", 3, 0.5)), "{\"v\":2}");
  EXPECT_EQ(*attese, (std::vector<double>{0.5, 1.0}));
  ModelHub::setOfflineMode(true);
  EXPECT_EQ(fondamenta::descrizioneDi(errore(fetchRepoFile(url, "tokenizer.json", 3, 0.5))),
            "Sonetrakit offline mode: fetchFile(tokenizer.json) blocked");
}

TEST_F(FileDownloads, ACancelledWaitEndsTheRetries) {
  hub.aggiungi(kRepo, "w.bin", byteDi(10));
  hub.guasto(percorsoHub("w.bin"), 1, Guasto::conStato(503));
  RetryPolicy::setSleeper([](double) -> fondamenta::Compito<> {
    // The `co_return` after the throw is never reached, but it makes the lambda a coroutine. The
    // error thus comes out of the awaited wait, as a real cancellation would, and not out of the
    // call that creates the task.
    throw fondamenta::Annullato();
    co_return;
  });
  auto e = errore(conRiprove(richiesta("w.bin", 10)));
  // The cancellation takes the place of the 503 that led to the wait, and no second request
  // follows.
  EXPECT_TRUE(isCancellationError(e));
  EXPECT_EQ(hub.richieste(percorsoHub("w.bin")).size(), 1u);
}

}  // namespace
