// Downloads streamed into a file, against loopback fakes on real threads.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Piattaforma/Rete/Sessione.hpp"
#include "tests/Piattaforma/Rete/ProvaSessioni.hpp"

using namespace fondamenta;
using namespace piattaforma;
using namespace std::chrono_literals;
using prova_rete::CicloReale;
using prova_rete::ServerProva;
namespace fs = std::filesystem;

namespace {

// Streams downloads from local test servers into f.partial, inside a folder made for each test,
// and then reads the file back. A test builds a request with richiesta(), adjusts it, starts it
// with scarica() and lets the loop in ciclo run it to its end; fallimento() does the same for
// transfers that must fail. Handlers run on server threads, so values they fill are read once the
// transfer is over. Resuming, redirects, stalls, write errors, size caps, cancelling and proxies
// are covered.
std::string leggi(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}
void scrivi(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Serves `corpo` with a strong ETag and answers "bytes=N-" itself (the library's
// own slicing is switched off), honouring If-Range.
void servi(ServerProva& f, const std::string& percorso, const std::string& corpo, const std::string& etag = "\"e1\"") {
  // The handler outlives this call, so it keeps its own copies of the body and the validator.
  f.srv().Get(percorso, [corpo, etag](const httplib::Request& q, httplib::Response& r) {
    // Left in place, the parsed ranges could have the library slice a body that is already cut
    // below.
    const_cast<httplib::Request&>(q).ranges.clear();
    r.set_header("ETag", etag);
    auto range = q.get_header_value("Range");
    // A stale If-Range skips this branch and gets the whole body with a 200, as if no range had
    // been asked for.
    if (!range.empty() && (!q.has_header("If-Range") || q.get_header_value("If-Range") == etag)) {
      // Skips the six characters of "bytes=" and stops at the dash: "bytes=8-" gives 8. With a
      // body of 20 bytes the answer then says "bytes 8-19/20" and carries the last 12.
      auto da = std::stoul(range.substr(6));
      r.status = 206;
      r.set_header("Content-Range", "bytes " + std::to_string(da) + "-" + std::to_string(corpo.size() - 1) + "/" +
                                        std::to_string(corpo.size()));
      r.set_content(corpo.substr(da), "application/octet-stream");
      return;
    }
    r.set_content(corpo, "application/octet-stream");
  });
}

// Adds to the session fixture a scratch folder and helpers that start a download as a task on the
// main loop.
struct Scaricamenti : prova_rete::ConSessione {
  void SetUp() override {
    ConSessione::SetUp();
    // Process id and test name together keep test processes running side by side out of each
    // other's folder.
    cartella = fs::temp_directory_path() / ("velanto-scarica-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(cartella);
    fs::create_directories(cartella);
  }
  void TearDown() override { fs::remove_all(cartella); }

  // Takes the request by value and copies it into the task, so a test can change its own and send
  // it again. Without a session of its own, a call uses the fixture's.
  Maniglia<RispostaRete> scarica(RichiestaScaricamento r, std::shared_ptr<Sessione> s = {}) {
    if (!s) s = sessione;
    return avvia(principale(), [s, r]() -> Compito<RispostaRete> { co_return co_await s->scarica(r); });
  }
  // A transfer that succeeds is recorded as a test failure and yields Tipo::altro.
  ErroreRete::Tipo fallimento(RichiestaScaricamento r, std::shared_ptr<Sessione> s = {}) {
    return tipoFallimento(scarica(std::move(r), std::move(s)));
  }
  RichiestaScaricamento richiesta(const std::string& url) {
    RichiestaScaricamento r;
    r.richiesta.url = url;
    r.destinazione = cartella / "f.partial";
    return r;
  }

  fs::path cartella;
};

TEST_F(Scaricamenti, A206AppendsAtTheOffsetAndAnyOther2xxStartsTheFileOver) {
  ServerProva f;
  const std::string corpo = "0123456789abcdefghij";
  servi(f, "/f", corpo);
  f.avvia();
  struct Caso {
    const char* nome;
    std::optional<std::string> ifRange;
    int stato;
  };
  // The file already holds "01234567". With the matching validator the server sends the other 12
  // bytes as a 206; with the old one it sends all 20 as a 200, and appending those would leave 28
  // bytes instead of 20.
  for (auto c : {Caso{"same validator", "\"e1\"", 206}, Caso{"changed validator", "\"e0\"", 200}}) {
    SCOPED_TRACE(c.nome);
    scrivi(cartella / "f.partial", corpo.substr(0, 8));
    auto r = richiesta(f.base() + "/f");
    // The offset in the file and the Range header are set separately and must name the same byte.
    r.ripresaDa = 8;
    r.richiesta.impostaIntestazione("Range", "bytes=8-");
    r.richiesta.impostaIntestazione("If-Range", *c.ifRange);
    std::vector<std::pair<std::int64_t, std::int64_t>> progressi;
    std::optional<RispostaRete> vista;
    r.progresso = [&](std::int64_t s, std::int64_t t) { progressi.emplace_back(s, t); };
    r.allaRisposta = [&](const RispostaRete& x) { vista = x; };
    auto risposta = ciclo.completa(scarica(r));
    EXPECT_EQ(risposta.stato, c.stato);
    EXPECT_EQ(risposta.intestazione("ETag"), "\"e1\"");
    // The body of a successful download goes to the file alone, so the answer comes back without
    // it.
    EXPECT_TRUE(risposta.corpo.empty());
    EXPECT_EQ(leggi(cartella / "f.partial"), corpo);
    ASSERT_TRUE(vista);
    EXPECT_EQ(vista->stato, c.stato);
    ASSERT_FALSE(progressi.empty());
    // Progress counts the whole file, not just this transfer: the resumed case ends at 8 + 12 = 20
    // of 20, the same pair as the full download.
    EXPECT_EQ(progressi.back(), std::make_pair(std::int64_t{20}, std::int64_t{20}));
  }
}

TEST_F(Scaricamenti, AnErrorAnswerWritesNothingAndBringsItsBodyBack) {
  ServerProva f;
  f.srv().Get("/manca", [](const httplib::Request&, httplib::Response& r) {
    r.status = 404;
    r.set_content("{\"error\":\"Entry not found\"}", "application/json");
  });
  f.avvia();
  // Earlier content makes a wrongly truncated file visible: an error answer must neither empty it
  // nor add to it.
  scrivi(cartella / "f.partial", "già qui");
  auto risposta = ciclo.completa(scarica(richiesta(f.base() + "/manca")));
  EXPECT_EQ(risposta.stato, 404);
  EXPECT_EQ(risposta.corpo, "{\"error\":\"Entry not found\"}");
  EXPECT_EQ(leggi(cartella / "f.partial"), "già qui");
}

TEST_F(Scaricamenti, RedirectsAreFollowedAndTheTokenStaysWithTheFirstHost) {
  ServerProva contenuti;
  std::string token;
  bool conToken = false;
  contenuti.srv().Get("/blob", [&](const httplib::Request& q, httplib::Response& r) {
    // Assigned on every request, so the later check after esegui() speaks of that request and not
    // of the download before it.
    conToken = q.has_header("Authorization");
    r.set_header("ETag", "\"finale\"");
    r.set_content("contenuto", "application/octet-stream");
  });
  contenuti.avvia();
  ServerProva hub;
  hub.srv().Get("/stesso", [&](const httplib::Request& q, httplib::Response& r) {
    token = q.get_header_value("Authorization");
    r.set_header("ETag", "\"e1\"");
    r.set_content("qui", "application/octet-stream");
  });
  hub.srv().Get("/altrove", [&](const httplib::Request&, httplib::Response& r) {
    r.status = 302;
    // Differs from the validator of the final answer, so the check below can tell whose headers
    // were returned.
    r.set_header("ETag", "\"salto\"");
    r.set_header("Location", contenuti.base() + "/blob");
  });
  hub.srv().Get("/qui", [&](const httplib::Request&, httplib::Response& r) {
    r.status = 307;
    // A path without a host has to be resolved against the address that sent it.
    r.set_header("Location", "/stesso");
  });
  hub.srv().Get("/fuori", [&](const httplib::Request&, httplib::Response& r) {
    r.status = 302;
    r.set_header("Location", "http://example.com/blob");
  });
  hub.avvia();

  auto r = richiesta(hub.base() + "/altrove");
  r.richiesta.impostaIntestazione("Authorization", "Bearer segreto");
  auto risposta = ciclo.completa(scarica(r));
  EXPECT_EQ(risposta.stato, 200);
  EXPECT_EQ(risposta.intestazione("ETag"), "\"finale\"");  // the validator of the final answer
  EXPECT_EQ(leggi(cartella / "f.partial"), "contenuto");
  EXPECT_FALSE(conToken);

  // The request still carries the token, which must survive a redirect within the same server.
  // Reading back just "qui" also shows that the nine bytes of "contenuto" were dropped first.
  r.richiesta.url = hub.base() + "/qui";
  ciclo.completa(scarica(r));
  EXPECT_EQ(token, "Bearer segreto");
  EXPECT_EQ(leggi(cartella / "f.partial"), "qui");

  r.richiesta.url = hub.base() + "/fuori";
  EXPECT_EQ(fallimento(r), ErroreRete::Tipo::reindirizzata);

  // Whole answers follow them too when the session says so, by the same rules.
  ConfigurazioneSessione segue;
  segue.seguiReindirizzamenti = true;
  auto s = creaSessione(segue);
  // Copies the headers too, so the token is again at stake when this request is sent to the other
  // server.
  RichiestaRete q = r.richiesta;
  q.url = hub.base() + "/altrove";
  auto intera =
      ciclo.completa(avvia(principale(), [s, q]() -> Compito<RispostaRete> { co_return co_await s->esegui(q); }));
  EXPECT_EQ(intera.stato, 200);
  EXPECT_EQ(intera.corpo, "contenuto");
  EXPECT_FALSE(conToken);
  q.url = hub.base() + "/fuori";
  EXPECT_EQ(tipoFallimento(avvia(principale(), [s, q]() -> Compito<RispostaRete> { co_return co_await s->esegui(q); })),
            ErroreRete::Tipo::reindirizzata);
}

TEST_F(Scaricamenti, TheWatchdogEndsATransferWithTooFewBytesPerWindow) {
  ServerProva f;
  f.srv().Get("/lento", [&](const httplib::Request&, httplib::Response& r) {
    // Announces 1000 bytes but delivers three, so the client keeps waiting for the rest.
    r.set_content_provider(1000, "application/octet-stream", [&](size_t, size_t, httplib::DataSink& s) {
      s.write("abc", 3);
      f.stallo();
      return false;
    });
  });
  // Sends not even a status line: the watchdog must also cover the wait for the answer.
  f.srv().Get("/muto", [&](const httplib::Request&, httplib::Response&) { f.stallo(); });
  f.avvia();
  for (const char* percorso : {"/lento", "/muto"}) {
    SCOPED_TRACE(percorso);
    auto r = richiesta(f.base() + percorso);
    // At least 100 bytes are wanted every 200 ms; the two handlers give 3 and 0.
    r.minimoPerFinestra = 100;
    r.finestra = 200ms;
    auto inizio = std::chrono::steady_clock::now();
    EXPECT_EQ(fallimento(r), ErroreRete::Tipo::stallo);
    EXPECT_LT(std::chrono::steady_clock::now() - inizio, 10s);
  }
  // The bytes come from the first round; the second never got an answer, so it must leave the file
  // alone.
  EXPECT_EQ(leggi(cartella / "f.partial"), "abc");  // what arrived stays for a resume
}

TEST_F(Scaricamenti, AFileThatCannotBeWrittenFailsAsAWriteError) {
  ServerProva f;
  servi(f, "/f", "dati");
  f.avvia();
  auto r = richiesta(f.base() + "/f");
  // The parent folder does not exist, and the download is not expected to create it.
  r.destinazione = cartella / "manca" / "f.partial";
  EXPECT_EQ(fallimento(r), ErroreRete::Tipo::scrittura);
  r.destinazione = cartella;  // a folder where the file should be
  EXPECT_EQ(fallimento(r), ErroreRete::Tipo::scrittura);
  r.destinazione = "/dev/full";  // opens, then every write fails: a full disk
  // Caught by hand because fallimento() returns only the type, and here the system's error number
  // matters as well.
  try {
    ciclo.completa(scarica(r));
    ADD_FAILURE() << "doveva fallire";
  } catch (const ErroreRete& e) {
    EXPECT_EQ(e.tipo(), ErroreRete::Tipo::scrittura);
    EXPECT_EQ(e.codice(), ENOSPC);
  }
}

// A download keeps the room it is told to leave on its file's disk: a body that
// would take it ends as a full disk's write does, with nothing of it written;
// with room to spare the file comes.
TEST_F(Scaricamenti, TheRoomToKeepFreeEndsATransferAsAFullDiskWould) {
  ServerProva f;
  servi(f, "/f", "0123456789");
  f.avvia();
  struct statvfs s {};
  ASSERT_EQ(::statvfs(cartella.c_str(), &s), 0);
  // Bytes open to ordinary users: available blocks times the fragment size, widened before
  // multiplying so that large disks do not overflow.
  const auto libero = static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
  auto r = richiesta(f.base() + "/f");
  // Asks for 1 GiB more than is free, a margin that holds even if other programs release some
  // space in the meantime.
  r.liberoMinimo = libero + (std::int64_t{1} << 30);
  try {
    ciclo.completa(scarica(r));
    ADD_FAILURE() << "doveva fallire";
  } catch (const ErroreRete& e) {
    EXPECT_EQ(e.tipo(), ErroreRete::Tipo::scrittura);
    EXPECT_EQ(e.codice(), ENOSPC);
  }
  // leggi() gives an empty string for a missing file too, so this accepts either no file or an
  // empty one.
  EXPECT_EQ(leggi(cartella / "f.partial"), "");
  r.liberoMinimo = 0;
  EXPECT_EQ(ciclo.completa(scarica(r)).stato, 200);
  EXPECT_EQ(leggi(cartella / "f.partial"), "0123456789");
}

// A link planted where the file goes fails the transfer; what it points to stays
// as it was, whether the answer starts the file or appends to it.
TEST_F(Scaricamenti, ALinkWhereTheFileGoesIsNeverWrittenThrough) {
  ServerProva f;
  servi(f, "/f", "0123456789");
  f.avvia();
  for (std::int64_t ripresa : {0, 4}) {
    SCOPED_TRACE(ripresa);
    scrivi(cartella / "altro", "intatto");
    // Removes the link left by the previous round, not its target; in the first round there is
    // nothing to remove, which is no error.
    fs::remove(cartella / "f.partial");
    fs::create_symlink(cartella / "altro", cartella / "f.partial");
    auto r = richiesta(f.base() + "/f");
    if (ripresa) {
      // Without If-Range the server always honours the range, so this round gets a 206 and takes
      // the appending path.
      r.richiesta.impostaIntestazione("Range", "bytes=4-");
      r.ripresaDa = ripresa;
    }
    try {
      ciclo.completa(scarica(r));
      ADD_FAILURE() << "doveva fallire";
    } catch (const ErroreRete& e) {
      EXPECT_EQ(e.tipo(), ErroreRete::Tipo::scrittura);
      // The error number that open gives when told not to follow a link and the last part of the
      // path is one.
      EXPECT_EQ(e.codice(), ELOOP);
    }
    EXPECT_EQ(leggi(cartella / "altro"), "intatto");
    // The link must not have been replaced by a regular file either.
    EXPECT_TRUE(fs::is_symlink(cartella / "f.partial"));
  }
}

// The file never holds more than its cap: an answer announcing more is refused
// before the file is touched, a body without a length is cut at the cap, and a
// file of exactly the cap (resumed or not) comes whole.
TEST_F(Scaricamenti, AFileNeverGrowsPastItsCap) {
  ServerProva f;
  const std::string corpo = "0123456789abcdefghij";
  servi(f, "/f", corpo);
  f.srv().Get("/senza-lunghezza", [&](const httplib::Request&, httplib::Response& r) {
    r.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& s) {
      // Four pieces of five bytes, 20 in all, with no length announced: the cap can only be
      // noticed while the body arrives.
      for (int i = 0; i < 4; ++i) s.write(corpo.data() + 5 * i, 5);
      s.done();
      return true;
    });
  });
  f.avvia();
  auto r = richiesta(f.base() + "/f");
  scrivi(cartella / "f.partial", "precedente");
  // One byte less than the announced 20, so the headers alone are enough to refuse.
  r.massimo = 19;
  try {
    ciclo.completa(scarica(r));
    ADD_FAILURE() << "doveva fallire";
  } catch (const ErroreRete& e) {
    EXPECT_EQ(e.tipo(), ErroreRete::Tipo::troppoGrande);
  }
  EXPECT_EQ(leggi(cartella / "f.partial"), "precedente");

  auto s = richiesta(f.base() + "/senza-lunghezza");
  s.massimo = 12;
  EXPECT_EQ(fallimento(s), ErroreRete::Tipo::troppoGrande);
  // Cut before the chunk that would pass the cap, wherever the transport split the body.
  auto scritto = leggi(cartella / "f.partial");
  // If the pieces arrive one by one, two fit (10 bytes) and the third would make 15, past 12; if
  // they arrive joined, possibly nothing is written. The prefix check below also fails if
  // "precedente" is still there.
  EXPECT_LE(scritto.size(), 12u);
  EXPECT_EQ(corpo.substr(0, scritto.size()), scritto);

  r.massimo = 20;
  EXPECT_EQ(ciclo.completa(scarica(r)).stato, 200);
  EXPECT_EQ(leggi(cartella / "f.partial"), corpo);
  scrivi(cartella / "f.partial", corpo.substr(0, 15));
  r.richiesta.impostaIntestazione("Range", "bytes=15-");
  // The cap of 20 still applies and covers the whole file: 15 bytes present plus 5 new reach it
  // exactly.
  r.ripresaDa = 15;
  EXPECT_EQ(ciclo.completa(scarica(r)).stato, 206);
  EXPECT_EQ(leggi(cartella / "f.partial"), corpo);
}

TEST_F(Scaricamenti, CancellingKeepsWhatArrived) {
  ServerProva f;
  std::atomic<bool> mandati{false};
  f.srv().Get("/f", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(1000, "application/octet-stream", [&](size_t, size_t, httplib::DataSink& s) {
      s.write("abcd", 4);
      mandati = true;
      f.stallo();
      return false;
    });
  });
  f.avvia();
  auto m = scarica(richiesta(f.base() + "/f"));
  auto dest = cartella / "f.partial";
  // Only schedules the polling; it runs once tipoFallimento() below drives the loop. Waiting for
  // four bytes on disk makes sure the cancel lands in mid-transfer. The file may not exist at
  // first, hence the error code instead of an exception. After about ten seconds it cancels
  // anyway.
  annullaQuando(m, [dest] {
    std::error_code e;
    auto n = fs::file_size(dest, e);
    return !e && n >= 4;
  });
  EXPECT_EQ(tipoFallimento(m), ErroreRete::Tipo::annullata);
  EXPECT_EQ(leggi(dest), "abcd");
}

TEST_F(Scaricamenti, FixedProxiesReplaceTheEnvironment) {
  ServerProva proxy;
  // A client sends a proxy the full target address rather than a bare path, so the pattern accepts
  // anything.
  proxy.srv().Get(R"(.*)",
                  [](const httplib::Request&, httplib::Response& r) { r.set_content("dal proxy", "text/plain"); });
  proxy.avvia();
  ServerProva diretto;
  servi(diretto, "/f", "diretto");
  diretto.avvia();
  // Set before the session is created, so a session that consulted the environment would find this
  // proxy and the file would read "dal proxy".
  setenv("http_proxy", proxy.base().c_str(), 1);
  ConfigurazioneSessione senza;
  // Present but empty is a setting of its own: no proxy at all, whatever the environment says.
  senza.proxyFissi = ConfigurazioneSessione::Proxy{"", ""};
  ciclo.completa(scarica(richiesta(diretto.base() + "/f"), creaSessione(senza)));
  EXPECT_EQ(leggi(cartella / "f.partial"), "diretto");
  // From here the configuration alone can lead to the proxy. The variable belongs to the whole
  // process, so it must not linger.
  unsetenv("http_proxy");
  ConfigurazioneSessione con;
  con.proxyFissi = ConfigurazioneSessione::Proxy{"", proxy.base()};
  ciclo.completa(scarica(richiesta(diretto.base() + "/f"), creaSessione(con)));
  // The address asked for is still the direct server's; the content shows that the proxy answered
  // in its place.
  EXPECT_EQ(leggi(cartella / "f.partial"), "dal proxy");
}

}  // namespace
