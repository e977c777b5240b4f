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

constexpr const char* kRepo = "SonetraLabs/prova";

struct FileDownloads : ConHub {
  FileDownloadRequest richiesta(const std::string& percorso, std::int64_t atteso) {
    FileDownloadRequest r;
    r.request = ModelHub::authorizedRequest(ModelRegistry::resolveURL(kRepo, percorso, "main"), 30);
    r.partial = cartella / (percorso + ".partial");
    r.validator = cartella / (percorso + ".partial.etag");
    r.path = percorso;
    r.expectedSize = atteso;
    r.minStallBytes = 64;
    r.stallWindow = 0.2;
    return r;
  }
  // The retried download of one file, as the repository download runs it.
  fondamenta::Compito<fs::path> conRiprove(FileDownloadRequest r) {
    return RetryPolicy::execute<fs::path>(r.path, 4, 1.0, downloadLog(), [r](int tentativo) {
      auto copia = r;
      copia.attempt = tentativo;
      return downloadFile(copia);
    });
  }
  std::string percorsoHub(const std::string& p) { return finto_hub::FintoHub::percorsoFile(kRepo, "main", p); }
};

DownloadError::Case casoDi(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const DownloadError& d) {
    return d.kind();
  } catch (...) {
  }
  ADD_FAILURE() << "non è un DownloadError: " << fondamenta::descrizioneDi(e);
  return DownloadError::Case::invalidResponse;
}

TEST(FintoHubTest, AnIfRangeThatNoLongerMatchesGivesTheWholeFileWith200) {
  finto_hub::FintoHub hub;
  hub.aggiungi(kRepo, "w.bin", "0123456789");
  hub.avvia();
  prova_rete::CicloReale ciclo;
  auto sessione = piattaforma::creaSessione();
  auto chiedi = [&](std::string ifRange) {
    piattaforma::RichiestaRete r;
    r.url = hub.base() + finto_hub::FintoHub::percorsoFile(kRepo, "main", "w.bin");
    r.impostaIntestazione("Range", "bytes=4-");
    r.impostaIntestazione("If-Range", ifRange);
    return ciclo.completa(fondamenta::avvia(fondamenta::principale(), [sessione, r]() -> fondamenta::Compito<piattaforma::RispostaRete> {
      co_return co_await sessione->esegui(r);
    }));
  };
  auto parziale = chiedi(hub.etag(kRepo, "w.bin"));
  EXPECT_EQ(parziale.stato, 206);
  EXPECT_EQ(parziale.corpo, "456789");
  EXPECT_EQ(parziale.intestazione("Content-Range"), "bytes 4-9/10");
  auto intera = chiedi("\"altro\"");
  EXPECT_EQ(intera.stato, 200);
  EXPECT_EQ(intera.corpo, "0123456789");
  EXPECT_FALSE(intera.intestazione("Content-Range"));
}

TEST_F(FileDownloads, ACutBodyResumesFromItsBytesWithTheStoredValidator) {
  auto dati = byteDi(100000);
  hub.aggiungi(kRepo, "pesi.bin", dati, true);
  hub.guasto(percorsoHub("pesi.bin"), 1, Guasto::troncatoDopo(30000));
  auto fatto = completa(conRiprove(richiesta("pesi.bin", 100000)));
  EXPECT_EQ(fatto, cartella / "pesi.bin.partial");
  EXPECT_EQ(leggi(fatto), dati);
  EXPECT_FALSE(fs::exists(cartella / "pesi.bin.partial.etag"));
  auto q = hub.richieste(percorsoHub("pesi.bin"));
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].range, "");
  EXPECT_EQ(q[1].range, "bytes=30000-");
  EXPECT_EQ(q[1].ifRange, hub.etag(kRepo, "pesi.bin"));
  EXPECT_EQ(*attese, std::vector<double>{1.0});
  EXPECT_TRUE(registro->contiene("Resuming pesi.bin from byte 30000 (attempt 2)"));
}

TEST_F(FileDownloads, RetriesWaitOneTwoFourSecondsOrTheServersCappedDelay) {
  hub.aggiungi(kRepo, "a.bin", byteDi(10));
  hub.guasto(percorsoHub("a.bin"), 1, Guasto::conStato(503));
  hub.guasto(percorsoHub("a.bin"), 2, Guasto::conStato(429, "5"));
  hub.guasto(percorsoHub("a.bin"), 3, Guasto::conStato(503, "120"));
  hub.guasto(percorsoHub("a.bin"), 4, Guasto::conStato(503, "1"));
  auto e = errore(conRiprove(richiesta("a.bin", 10)));
  EXPECT_EQ(casoDi(e), DownloadError::Case::rateLimited);  // the bare error, not the hint
  EXPECT_EQ(fondamenta::descrizioneDi(e), "Hugging Face rate limit encountered: Rate limited while downloading a.bin (HTTP 503)");
  EXPECT_EQ(*attese, (std::vector<double>{1.0, 5.0, 30.0}));
  EXPECT_TRUE(registro->contiene("Retrying in 5.0s (server Retry-After)."));
  EXPECT_TRUE(registro->contiene("Download attempt 1 for a.bin failed: Hugging Face rate limit encountered: Rate limited "
                                 "while downloading a.bin (HTTP 503). Retrying in 1.0s."));
  EXPECT_EQ(hub.richieste(percorsoHub("a.bin")).size(), 4u);
}

TEST_F(FileDownloads, FinalAnswersAreNotRetried) {
  struct Caso {
    const char* nome;
    Guasto guasto;
    DownloadError::Case atteso;
    std::size_t richieste;
  } casi[] = {
      {"manca", Guasto::json404(), DownloadError::Case::downloadFailed, 1},
      {"pagina-html", Guasto::html200(), DownloadError::Case::invalidArtifact, 4},  // retried: may be transient
  };
  for (auto& c : casi) {
    SCOPED_TRACE(c.nome);
    hub.aggiungi(kRepo, c.nome + std::string(".bin"), byteDi(10));
    auto percorso = c.nome + std::string(".bin");
    for (int t = 1; t <= 4; ++t) hub.guasto(percorsoHub(percorso), t, c.guasto);
    attese->clear();
    auto e = errore(conRiprove(richiesta(percorso, 10)));
    EXPECT_EQ(casoDi(e), c.atteso);
    EXPECT_EQ(hub.richieste(percorsoHub(percorso)).size(), c.richieste);
    EXPECT_FALSE(fs::exists(cartella / (percorso + ".partial")));
  }
}

TEST_F(FileDownloads, AStallIsCancelledAndTheNextAttemptResumes) {
  auto dati = byteDi(5000);
  hub.aggiungi(kRepo, "s.bin", dati);
  hub.guasto(percorsoHub("s.bin"), 1, Guasto::stalloDopo(1000));
  auto fatto = completa(conRiprove(richiesta("s.bin", 5000)));
  EXPECT_EQ(leggi(fatto), dati);
  EXPECT_TRUE(registro->contiene("Download of s.bin stalled (<64 bytes in 0s); cancelling for retry."));
  auto q = hub.richieste(percorsoHub("s.bin"));
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].range, "bytes=1000-");
}

}  // namespace
