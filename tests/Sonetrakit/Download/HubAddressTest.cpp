// The hub's addresses, the token, the checks of an answer and the listing.
#include <gtest/gtest.h>

#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Sonetrakit/Download/RepositoryListing.hpp"
#include "tests/Sonetrakit/Download/ProvaHub.hpp"

using namespace sonetrakit;
using namespace prova_download;
using finto_hub::FintoHub;
using finto_hub::Guasto;

namespace {

// Two segments, so the redirection tests can match the owner alone or the whole id.
constexpr const char* kRepoHubAddress = "SonetraLabs/speaker-diarization-coreml";

// The registry's state is process-wide: each test starts from empty tables and
// leaves the base address on the fake hub (ConHub) or the given override.
struct Indirizzi : ConHub {
  void SetUp() override {
    ConHub::SetUp();
    ModelRegistry::repoIdOverrides().clear();
    ModelRegistry::revisionOverrides().clear();
  }
  void TearDown() override {
    ModelRegistry::repoIdOverrides().clear();
    ModelRegistry::revisionOverrides().clear();
    ConHub::TearDown();
  }
};

// Gives a text even for a null pointer, so a call that should have failed but did not shows up as
// a plain mismatch of texts.
std::string descrizione(const std::exception_ptr& e) { return e ? fondamenta::descrizioneDi(e) : "(nessun errore)"; }

// A base address set in code goes before the environment. The variable is set after `SetUp`, so
// the answer also shows that the order of setting does not matter.
TEST_F(Indirizzi, TheBaseAddressFollowsItsPrecedenceReadAnewEachTime) {
  // The override set by ConHub wins over both variables.
  setenv("REGISTRY_URL", "https://uno.example", 1);
  EXPECT_EQ(ModelRegistry::baseURL(), hub.base());
  unsetenv("REGISTRY_URL");
}

TEST(RegistroHub, TheEnvironmentGivesTheBaseUnlessOverriddenEmptyIncluded) {
  // A fresh process: the override, once set, cannot be removed in this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, and the exit code carries the result: 0 only if each
  // step held. In order: the default, then MODEL_REGISTRY_URL, then REGISTRY_URL above it. An
  // empty REGISTRY_URL still counts as set and gives addresses with no host. A base ending in a
  // slash is not tidied, hence the double slash. Last, `setBaseURL` beats both variables.
  EXPECT_EXIT(
      {
        unsetenv("REGISTRY_URL");
        unsetenv("MODEL_REGISTRY_URL");
        bool ok = ModelRegistry::baseURL() == "https://huggingface.co";
        setenv("MODEL_REGISTRY_URL", "https://due.example", 1);
        ok = ok && ModelRegistry::baseURL() == "https://due.example";
        setenv("REGISTRY_URL", "https://uno.example", 1);
        ok = ok && ModelRegistry::baseURL() == "https://uno.example";
        setenv("REGISTRY_URL", "", 1);
        ok = ok && ModelRegistry::apiModelsURL("a/b", "tree/main") == "/api/models/a/b/tree/main";
        setenv("REGISTRY_URL", "https://tre.example/", 1);
        ok = ok && ModelRegistry::resolveURL("a/b", "x.bin", "main") == "https://tre.example//a/b/resolve/main/x.bin";
        ModelRegistry::setBaseURL("https://codice.example");
        ok = ok && ModelRegistry::baseURL() == "https://codice.example";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Addresses are put together as text, so a mistake in a base or a path passes straight into the
// result. Dataset addresses carry a "datasets" segment that model addresses do not have.
TEST_F(Indirizzi, AddressesAreBuiltByConcatenationFromTheResolvedId) {
  ModelRegistry::setBaseURL("https://hub.example");
  EXPECT_EQ(ModelRegistry::apiModelsURL(kRepoHubAddress, "tree/main"),
            "https://hub.example/api/models/SonetraLabs/speaker-diarization-coreml/tree/main");
  EXPECT_EQ(ModelRegistry::resolveURL(kRepoHubAddress, "Segmentation.mlmodelc/coremldata.bin",
                                      "df2625ac79a7ac6b65ad868fee6d80f320da4232"),
            "https://hub.example/SonetraLabs/speaker-diarization-coreml/resolve/"
            "df2625ac79a7ac6b65ad868fee6d80f320da4232/Segmentation.mlmodelc/coremldata.bin");
  EXPECT_EQ(ModelRegistry::apiDatasetsURL("d/s", "tree/main"), "https://hub.example/api/datasets/d/s/tree/main");
  EXPECT_EQ(ModelRegistry::datasetResolveURL("d/s", "a.wav", "v1"),
            "https://hub.example/datasets/d/s/resolve/v1/a.wav");
  EXPECT_EQ(ModelRegistry::datasetResolveBase("d/s", "v1"), "https://hub.example/datasets/d/s/resolve/v1");
  // The space is not encoded for the caller; the address is refused, and the message shows it as
  // it was put together.
  try {
    ModelRegistry::resolveURL(kRepoHubAddress, "un file.bin", "main");
    FAIL();
  } catch (const ModelRegistry::Error& e) {
    EXPECT_EQ(e.descrizione(),
              "Invalid URL construction: https://hub.example/SonetraLabs/speaker-diarization-coreml/resolve/main/un "
              "file.bin");
  }
  // The override cannot be taken away again, only replaced, so the fake hub's address is put back.
  ModelRegistry::setBaseURL(hub.base());
}

TEST_F(Indirizzi, RedirectionTablesTryTheLongestKeyFirstAndMatchWholeSegments) {
  auto& ids = ModelRegistry::repoIdOverrides();
  // A key can be the owner alone: that segment is replaced and the rest of the id is kept.
  ids["SonetraLabs"] = "Specchio";
  EXPECT_EQ(ModelRegistry::resolveRepoId(kRepoHubAddress), "Specchio/speaker-diarization-coreml");
  // Both keys now match. The longer one wins, and since it covers the whole id nothing of the old
  // id remains.
  ids[kRepoHubAddress] = "Altro/diarizer";
  EXPECT_EQ(ModelRegistry::resolveRepoId(kRepoHubAddress), "Altro/diarizer");
  // Begins with the letters of the key "SonetraLabs", but the segment does not end there, so the
  // id stays as it was.
  EXPECT_EQ(ModelRegistry::resolveRepoId("SonetraLabsX/y"), "SonetraLabsX/y");
  auto& revisioni = ModelRegistry::revisionOverrides();
  // Longer than the owner key but ending inside a segment, so it does not match and "main" is
  // kept.
  revisioni["SonetraLabs/spe"] = "no";
  EXPECT_EQ(ModelRegistry::resolveRevision(kRepoHubAddress, "main"), "main");
  // For revisions the table gives the whole new value; nothing of the requested revision is kept.
  revisioni["SonetraLabs"] = "abc";
  EXPECT_EQ(ModelRegistry::resolveRevision(kRepoHubAddress, "main"), "abc");
  // With no matching key the requested revision is used unchanged.
  EXPECT_EQ(ModelRegistry::resolveRevision("Altri/x", "pin"), "pin");
}

TEST_F(Indirizzi, ProxiesComeFromTheLowerCaseVariablesWithAnExplicitPort) {
  struct Caso {
    const char* https;
    const char* http;
    // An address without a port or without a scheme gives no proxy at all, not one with a default
    // port. User, password and a slash at the end are left out of the endpoint.
    std::optional<ModelRegistry::ProxySettings> attese;
    // The log line expected for the row; a refused address is quoted in it as it was written.
    const char* riga;
  } casi[] = {
      {"http://proxy.example:3128", nullptr,
       ModelRegistry::ProxySettings{ModelRegistry::ProxyEndpoint{"proxy.example", 3128}, std::nullopt},
       "Configured HTTPS proxy: proxy.example:3128"},
      {"http://proxy.example", nullptr, std::nullopt, "Invalid HTTPS proxy URL: http://proxy.example"},
      {nullptr, "proxy.example:8080", std::nullopt, "Invalid HTTP proxy URL: proxy.example:8080"},
      {nullptr, "https://u:p@p2.example:8080/",
       ModelRegistry::ProxySettings{std::nullopt, ModelRegistry::ProxyEndpoint{"p2.example", 8080}},
       "Configured HTTP proxy: p2.example:8080"},
  };
  for (auto& c : casi) {
    SCOPED_TRACE(c.riga);
    // Both are removed first, so a null in the table really means an absent variable and not the
    // value of the row before.
    unsetenv("https_proxy");
    unsetenv("http_proxy");
    // Set in each round with an address no row expects: if the upper-case name were read, the
    // comparison would fail.
    setenv("HTTPS_PROXY", "http://maiuscole.example:1", 1);
    if (c.https) setenv("https_proxy", c.https, 1);
    if (c.http) setenv("http_proxy", c.http, 1);
    // Emptied so that a line from an earlier row cannot satisfy the check.
    registro->svuota();
    EXPECT_EQ(ModelRegistry::proxySettings(), c.attese);
    EXPECT_TRUE(registro->contiene(c.riga));
  }
  unsetenv("https_proxy");
  unsetenv("http_proxy");
  unsetenv("HTTPS_PROXY");
  EXPECT_EQ(ModelRegistry::proxySettings(), std::nullopt);
}

TEST(SessioneHub, TheSharedSessionFixesItsProxiesWhenFirstMade) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the session is made there
  // Two calls with the environment changed between them: the second must still give the first
  // proxy, so a later change to https_proxy has no effect on this process. HTTP_PROXY is set in
  // upper case and leaves the HTTP proxy empty. The child ends with 0 only if all of that holds.
  EXPECT_EXIT(
      {
        setenv("https_proxy", "http://p.example:3128", 1);
        unsetenv("http_proxy");
        setenv("HTTP_PROXY", "http://maiuscole.example:8080", 1);
        auto prima = ModelHub::hubSessionConfiguration();
        setenv("https_proxy", "http://altro.example:1", 1);
        auto dopo = ModelHub::hubSessionConfiguration();
        bool ok = prima.proxyFissi && prima.proxyFissi->https == "p.example:3128" && prima.proxyFissi->http.empty() &&
                  dopo.proxyFissi && dopo.proxyFissi->https == "p.example:3128";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The three variables are tried in the order of the lists below. One that is present but empty
// ends the search and gives "Bearer " with nothing after it, and a value is sent with its blanks.
// Only when none is present is the header left out.
TEST_F(Indirizzi, TheTokenComesFromTheFirstVariablePresentEvenWhenEmpty) {
  hub.aggiungi("a/b", "x.json", "{}");
  struct Caso {
    std::vector<std::pair<const char*, const char*>> variabili;
    std::optional<std::string> intestazione;
  } casi[] = {
      {{}, std::nullopt},
      {{{"HF_TOKEN", ""}, {"HUGGING_FACE_HUB_TOKEN", "vero"}}, "Bearer "},
      {{{"HUGGING_FACE_HUB_TOKEN", "due"}, {"HUGGINGFACEHUB_API_TOKEN", "tre"}}, "Bearer due"},
      {{{"HUGGINGFACEHUB_API_TOKEN", " tre "}}, "Bearer  tre "},
  };
  for (auto& c : casi) {
    // A token in the environment of whoever runs the tests would otherwise decide the result.
    for (const char* v : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) unsetenv(v);
    for (auto& [n, v] : c.variabili) setenv(n, v, 1);
    // Leaves just this row's request to count.
    hub.svuotaRegistro();
    auto r = completa(ModelHub::fetchWithAuth(hub.base() + FintoHub::percorsoFile("a/b", "main", "x.json")));
    EXPECT_EQ(r.stato, 200);
    auto q = hub.richieste();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].haAutorizzazione, c.intestazione.has_value());
    // The value exactly as sent (the server trims trailing blanks when it reads it).
    EXPECT_EQ(ModelHub::authorizedRequest("https://h/x", 1).intestazione("Authorization"), c.intestazione);
  }
  for (const char* v : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) unsetenv(v);
}

TEST_F(Indirizzi, OfflineModeRefusesBeforeSending) {
  ModelHub::setOfflineMode(true);
  auto url = hub.base() + "/a/b/resolve/main/x";
  // Here the blocked call is named with its full address, in the listing below with the path only.
  EXPECT_EQ(descrizione(errore(ModelHub::fetchWithAuth(url))),
            "Sonetrakit offline mode: fetchWithAuth(" + url + ") blocked");
  EXPECT_EQ(descrizione(errore(listTree(kRepoHubAddress, "main", "", [](auto&, bool) { return true; }))),
            "Sonetrakit offline mode: listTree(/api/models/SonetraLabs/speaker-diarization-coreml/tree/main) blocked");
  EXPECT_TRUE(hub.richieste().empty());
}

// Two checks with different reach. `looksLikeHTML` wants the start of an HTML or XML document,
// after any blanks. `rejectMarkupBody` refuses whatever begins with "<" after the blanks, because
// no JSON does, so an `<Error>` body is refused although it is not called HTML.
TEST(ControlliRisposta, MarkupIsRecognisedByItsFirstBytes) {
  std::string lungo(600, 'x');
  struct Caso {
    std::string corpo;
    bool html;
    // Empty optional: the body passes. Otherwise the start of the body without its leading blanks,
    // at most 100 characters: of the 151 in the "<aaa" row, 100 are kept. When the cut at 512
    // bytes falls inside a character (6 + 505 = 511 bytes, then a two-byte letter) the text cannot
    // be decoded and the snippet is empty, but the body is refused all the same.
    std::optional<std::string> snippet;  // rejectMarkupBody
  } casi[] = {
      {"\n\n  <!DOCTYPE HTML><html></html>", true, "<!DOCTYPE HTML><html></html>"},
      {"<?xml version=\"1.0\"?><Error/>", true, "<?xml version=\"1.0\"?><Error/>"},
      {"  <Error><Code>NoSuchKey</Code></Error>", false, "<Error><Code>NoSuchKey</Code></Error>"},
      {"[{\"type\":\"file\"}]", false, std::nullopt},
      {"{\"a\":1}", false, std::nullopt},
      {"<" + std::string(150, 'a'), false, "<" + std::string(99, 'a')},
      {"<html>" + std::string(505, 'a') + "\xc3\xa8", true, ""},  // 512th byte inside a character
      {std::string(511, ' ') + "\xc3\xa8", false, std::nullopt},
  };
  for (auto& c : casi) {
    SCOPED_TRACE(c.corpo.substr(0, 40));
    EXPECT_EQ(looksLikeHTML(c.corpo), c.html);
    try {
      rejectMarkupBody(c.corpo, "cartella");
      // Reached only when nothing was thrown, so the row must not expect a snippet.
      EXPECT_FALSE(c.snippet);
    } catch (const DownloadError& e) {
      // Has to be fatal: the lines below read the optional's value.
      ASSERT_TRUE(c.snippet);
      EXPECT_EQ(e.kind(), DownloadError::Case::htmlErrorResponse);
      EXPECT_EQ(e.detail(), *c.snippet);
      EXPECT_EQ(e.descrizione(),
                "HuggingFace returned HTML instead of JSON for cartella (rate limit or server issue): " + *c.snippet);
    }
  }
}

TEST(ControlliRisposta, RetryAfterReadsSecondsOrAnHttpDate) {
  // Writes a moment relative to now in the HTTP date form, always in GMT; a negative offset gives
  // a moment in the past. The form has whole seconds only.
  auto data = [](std::chrono::seconds tra) {
    auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + tra);
    char testo[64];
    std::strftime(testo, sizeof testo, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&t));
    return std::string(testo);
  };
  struct Caso {
    std::optional<std::string> valore;
    // A negative number and a past date both give 0, that is, try at once. None means the header
    // was missing or unreadable, and the caller falls back on its own wait; a leading blank is
    // enough to make a number unreadable.
    std::optional<double> atteso;
  } casi[] = {{"120", 120.0},
              {"1.5", 1.5},
              {"-3", 0.0},
              {" 30", std::nullopt},
              {"soon", std::nullopt},
              {std::nullopt, std::nullopt},
              {data(-std::chrono::seconds(60)), 0.0}};
  for (auto& c : casi) {
    piattaforma::RispostaRete r;
    // Lower case here and mixed case further down: the header is found whatever the case of its
    // name.
    if (c.valore) r.intestazioni.emplace_back("retry-after", *c.valore);
    EXPECT_EQ(retryAfterSeconds(r), c.atteso) << c.valore.value_or("(assente)");
  }
  piattaforma::RispostaRete r;
  r.intestazioni.emplace_back("Retry-After", data(std::chrono::seconds(10)));
  auto s = retryAfterSeconds(r);
  ASSERT_TRUE(s);
  // The date drops fractions of a second and some time passes before it is read, so the result
  // lies a little under 10; the lower bound leaves room for a slow machine.
  EXPECT_GT(*s, 7.0);
  EXPECT_LE(*s, 10.0);
}

// Each link of the header is looked at, not just the first, and `rel` may be in any case, with or
// without quotes, and hold several words. The address must stand in angle brackets and be valid;
// with a space in it there is no next page.
TEST(ControlliRisposta, TheNextPageIsTheLinkWhoseRelHoldsNext) {
  struct Caso {
    const char* link;
    std::optional<std::string> atteso;
  } casi[] = {
      {"<https://h/p2>; rel=\"next\"", "https://h/p2"},
      {"<https://h/last>; rel=\"last\"", std::nullopt},
      {"<https://h/p2>; REL=NEXT", "https://h/p2"},
      {"<https://h/p9>; rel=\"next last\"", "https://h/p9"},
      {"<https://h/a>; title=x, <https://h/b>; rel=next", "https://h/b"},
      {"<https://h/a b>; rel=next", std::nullopt},
      {"https://h/p2; rel=next", std::nullopt},
  };
  for (auto& c : casi) {
    piattaforma::RispostaRete r;
    r.intestazioni.emplace_back("Link", c.link);
    EXPECT_EQ(nextPageURL(r), c.atteso) << c.link;
  }
  // An answer with no Link header is the last page.
  EXPECT_EQ(nextPageURL({}), std::nullopt);
}

TEST(ControlliRisposta, DigestBytesAreTwoLowerCaseDigitsAndContentIdsCompareExactly) {
  // A zero, a value below 16 and the highest one: the first two show that the leading zero is
  // kept.
  const unsigned char b[] = {0x00, 0x0f, 0xff};
  EXPECT_EQ(hexByteStrings(b, 3), (std::vector<std::string>{"00", "0f", "ff"}));
  using K = RemoteFile::ContentID::Kind;
  // Content ids compare by kind and exact text: case, kind, size and path all count.
  const RemoteFile a{"x", 1, RemoteFile::ContentID{K::lfsSHA256, "ABC"}};
  // Rows to compare with `a`. The third id is in the same kind but ends in another letter, the
  // second differs only in case; neither is taken for equal.
  struct Caso {
    RemoteFile altro;
    bool uguale;
  };
  const Caso casi[] = {
      {{"x", 1, RemoteFile::ContentID{K::lfsSHA256, "ABC"}}, true},
      {{"x", 1, RemoteFile::ContentID{K::lfsSHA256, "abc"}}, false},
      {{"x", 1, RemoteFile::ContentID{K::lfsSHA256, "ABD"}}, false},
      {{"x", 2, RemoteFile::ContentID{K::lfsSHA256, "ABC"}}, false},
      {{"y", 1, RemoteFile::ContentID{K::gitBlobSHA1, "ABC"}}, false},
      {{"x", 1, RemoteFile::ContentID{K::gitBlobSHA1, "ABC"}}, false},
      {{"x", 1, std::nullopt}, false},
  };
  for (const auto& c : casi) EXPECT_EQ(a == c.altro, c.uguale) << c.altro.path << " " << c.altro.size;
}

// `elenca` is the short way for listings of o/r that should succeed; tests that expect a failure
// call `listTree` themselves and read its error.
struct Elenchi : Indirizzi {
  std::vector<RemoteFile> elenca(
      const std::string& cartella = "", ListingPredicate p = [](auto&, bool) { return true; }) {
    return completa(listTree("o/r", "main", cartella, p));
  }
  // Log lines that hold `frammento`.
  int righeCon(const std::string& frammento) const {
    int n = 0;
    for (const auto& r : registro->righe()) n += r.messaggio.find(frammento) != std::string::npos;
    return n;
  }
  // The refusal of a listing is said once, at a level the info log shows, with its reason.
  void rifiutoDettoUnaVolta(const std::string& repo, const std::string& motivo) {
    int n = 0;
    // The prefix must name the repository and the reason may stand anywhere after it. Exactly one
    // such line is wanted, so a refusal logged again by each folder on the way up would fail here.
    for (const auto& r : registro->righe())
      if (r.messaggio.starts_with("Listing of " + repo + " refused: ") &&
          r.messaggio.find(motivo) != std::string::npos) {
        ++n;
        EXPECT_GE(static_cast<int>(r.livello), static_cast<int>(fondamenta::Livello::info));
      }
    EXPECT_EQ(n, 1) << motivo;
  }
};

TEST_F(Elenchi, FoldersTakeTheirPlaceDepthFirstAcrossPages) {
  hub.aggiungi("o/r", "a.json", "{}");
  // The last argument makes the hub store the file as LFS, so it is listed with a SHA-256; the
  // others are listed with their git blob SHA-1.
  hub.aggiungi("o/r", "b.mlmodelc/c.bin", byteDi(5), true);
  hub.aggiungi("o/r", "b.mlmodelc/d/e.bin", byteDi(3));
  hub.aggiungi("o/r", "z.bin", byteDi(7));
  // One entry per page: the root holds a.json, b.mlmodelc and z.bin, which makes the three
  // requests counted at the end.
  hub.perPagina(1);
  auto l = elenca();
  std::vector<std::string> percorsi;
  for (auto& f : l) percorsi.push_back(f.path);
  // z.bin comes last although it stands in the root: the content of b.mlmodelc is put in where the
  // folder was named.
  EXPECT_EQ(percorsi, (std::vector<std::string>{"a.json", "b.mlmodelc/c.bin", "b.mlmodelc/d/e.bin", "z.bin"}));
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[1].size, 5);
  EXPECT_EQ(l[1].contentID,
            (RemoteFile::ContentID{RemoteFile::ContentID::Kind::lfsSHA256, FintoHub::sha256(byteDi(5))}));
  EXPECT_EQ(l[3].contentID,
            (RemoteFile::ContentID{RemoteFile::ContentID::Kind::gitBlobSHA1, FintoHub::blobSha1(byteDi(7))}));
  // Page 2 of the root is asked through the Link address, with its cursor.
  EXPECT_EQ(hub.richieste(FintoHub::percorsoLista("o/r", "main")).size(), 3u);
}

TEST_F(Elenchi, ARejectedFolderIsNeverRequested) {
  hub.aggiungi("o/r", "a.json", "{}");
  hub.aggiungi("o/r", "m.mlmodelc/c.bin", byteDi(5));
  // Says no to each folder. The predicate is asked before a folder is entered, so a refusal saves
  // the request and not just the entries.
  auto l = elenca("", [](const std::string& p, bool cartella) { return !cartella && p != "x"; });
  ASSERT_EQ(l.size(), 1u);
  EXPECT_TRUE(hub.richieste(FintoHub::percorsoLista("o/r", "main", "m.mlmodelc")).empty());
}

TEST_F(Elenchi, ARepeatedPageStopsWithAWarning) {
  hub.aggiungi("o/r", "a.json", "{}");
  // The page's "next" link points back to the page itself; followed blindly, it would be fetched
  // forever.
  hub.guasto(FintoHub::percorsoLista("o/r", "main"), 1, Guasto::di(Guasto::Tipo::linkRipetuto));
  // The entries already read are kept: the listing ends with a warning, not with an error.
  EXPECT_EQ(elenca().size(), 1u);
  EXPECT_TRUE(registro->contiene("Pagination cursor for repo root repeats " + hub.base() +
                                 "/api/models/o/r/tree/main; stopping after 1 page(s)."));
}

// A missing size, or one given as text, becomes -1. If the `lfs` key is there, the id comes from
// it alone: null or an empty object gives no id, even with an `oid` beside it. Entries of an
// unknown type or with no type are passed over.
TEST_F(Elenchi, EntriesAreReadLeniently) {
  Guasto pagina;
  pagina.stato = 200;
  pagina.tipoContenuto = "application/json";
  pagina.corpo = R"([
    {"type":"file","path":"solo-size","size":123},
    {"type":"file","path":"senza-size","oid":"abc"},
    {"type":"file","path":"lfs-null","oid":"abc","lfs":null,"size":1},
    {"type":"file","path":"lfs-vuoto","oid":"abc","lfs":{},"size":1},
    {"type":"file","path":"lfs","oid":"abc","lfs":{"oid":"def"},"size":1},
    {"type":"link","path":"strano"},
    {"path":"senza-tipo"},
    {"type":"file","path":"size-testo","size":"12"}
  ])";
  hub.guasto(FintoHub::percorsoLista("o/r", "main"), 1, pagina);
  std::vector<std::string> chiesti;
  auto l = elenca("", [&](const std::string& p, bool) {
    // Records what the predicate is asked, which shows that the two skipped entries are dropped
    // earlier.
    chiesti.push_back(p);
    return true;
  });
  using K = RemoteFile::ContentID::Kind;
  std::vector<RemoteFile> attesi = {
      {"solo-size", 123, std::nullopt},
      {"senza-size", -1, RemoteFile::ContentID{K::gitBlobSHA1, "abc"}},
      {"lfs-null", 1, std::nullopt},
      {"lfs-vuoto", 1, std::nullopt},
      {"lfs", 1, RemoteFile::ContentID{K::lfsSHA256, "def"}},
      {"size-testo", -1, std::nullopt},
  };
  EXPECT_EQ(l, attesi);
  EXPECT_EQ(chiesti.size(), 6u);  // the odd entries never reach the predicate
}

// One bad page makes the call fail, also when the page belongs to a subfolder and the root was
// read well; no partial list is returned. Messages about a subfolder name it.
TEST_F(Elenchi, FailedPagesFailTheWholeListing) {
  struct Caso {
    std::string cartella;  // "" for the root page
    Guasto guasto;
    std::string testo;
  } casi[] = {
      {"", Guasto::conStato(503), "Hugging Face rate limit encountered: Rate limited while listing files (HTTP 503)"},
      {"m", Guasto::conStato(429, "3"),
       "Hugging Face rate limit encountered: Rate limited while listing files in m (HTTP 429)"},
      {"", Guasto::json404(), "Received an invalid response from Hugging Face."},
      {"m", Guasto::html200(),
       "HuggingFace returned HTML instead of JSON for m (rate limit or server issue): <!DOCTYPE HTML><html><body>Too "
       "many requests, slow down</body></html>"},
  };
  int n = 0;
  for (auto& c : casi) {
    SCOPED_TRACE(c.testo);
    // A repository per row, because faults are set for the n-th request of a path and a shared one
    // would already have been asked.
    auto repo = "o/r" + std::to_string(++n);
    hub.aggiungi(repo, "a.json", "{}");
    // Makes the root name a folder m, so that rows with a fault on m get to ask for it.
    hub.aggiungi(repo, "m/a.bin", byteDi(3));
    hub.guasto(FintoHub::percorsoLista(repo, "main", c.cartella), 1, c.guasto);
    EXPECT_EQ(descrizione(errore(listTree(repo, "main", "", [](auto&, bool) { return true; }))), c.testo);
  }
}

TEST_F(Elenchi, AnEmptyArrayIsAnEmptyList) {
  hub.aggiungi("o/r", "x/a.bin", "a");
  // The root page does name the folder x, but the predicate refuses it: an empty list is a valid
  // result and not a failure.
  EXPECT_TRUE(elenca("", [](auto&, bool) { return false; }).empty());
}

// A hub that names the folder above, another folder or a path with odd segments:
// the listing ends at that page with the entry named, whatever the predicate, and
// never asks for the folder such an entry names (once "m.mlmodelc/.." was the root
// again, listed without end).
TEST_F(Elenchi, EntriesThatAreNotPlainPathsInsideTheirFolderFailTheListing) {
  struct Caso {
    // The comma at the end of "m names m," matters: without it the text would also be found in a
    // message about mx/a.bin or m//n.
    std::string cartella, voce, testo;
  } casi[] = {
      {"", R"({"type":"directory","path":"m.mlmodelc/.."})", "repo root names m.mlmodelc/.."},
      {"", R"({"type":"directory","path":"./m.mlmodelc"})", "repo root names ./m.mlmodelc"},
      {"", R"({"type":"file","path":"../fuori.bin","size":1})", "repo root names ../fuori.bin"},
      {"", R"({"type":"directory","path":"/etc"})", "repo root names /etc"},
      {"m", R"({"type":"directory","path":"m"})", "m names m,"},
      {"m", R"({"type":"directory","path":"altra"})", "m names altra,"},
      {"m", R"({"type":"file","path":"mx/a.bin","size":1})", "m names mx/a.bin"},
      {"m", R"({"type":"directory","path":"m//n"})", "m names m//n"},
  };
  hub.limiteRichieste(200);
  int n = 0;
  for (auto& c : casi) {
    SCOPED_TRACE(c.voce);
    auto repo = "o/p" + std::to_string(++n);
    hub.aggiungi(repo, "a.json", "{}");
    hub.aggiungi(repo, "m/b.bin", byteDi(3));
    // Puts the entry into the page as it stands, since a normal `aggiungi` goes by real files and
    // could not name such paths.
    hub.voceGrezza(repo, c.cartella, c.voce);
    hub.svuotaRegistro();
    auto e = errore(listTree(repo, "main", "", [](auto&, bool) { return true; }));
    EXPECT_EQ(descrizione(e).rfind("Received an invalid response from Hugging Face: the listing of ", 0), 0u)
        << descrizione(e);
    EXPECT_NE(descrizione(e).find(c.testo), std::string::npos) << descrizione(e);
    // Two also where the bad entry is in the root: the walk goes into m before it gets to that
    // entry and stops.
    EXPECT_EQ(hub.richieste().size(), 2u);  // the root and m, nothing the entry names
    rifiutoDettoUnaVolta(repo, c.testo);
  }
}

// Depth and request count have caps; reaching either fails the call clearly,
// and a repository just under them is listed whole.
TEST_F(Elenchi, DepthAndRequestCountAreCapped) {
  std::string profondo;
  // Builds d0/d1/d2/d3/, one file at the bottom of four nested folders.
  for (int i = 0; i < 4; ++i) profondo += "d" + std::to_string(i) + "/";
  hub.aggiungi("o/r", profondo + "f.bin", byteDi(2));
  for (int i = 0; i < 3; ++i) hub.aggiungi("o/r", "larga/c" + std::to_string(i) + "/g.bin", byteDi(2));
  auto tutto = [](auto&, bool) { return true; };
  // 4 folders deep; 1 + 4 + 1 + 3 = 9 requests.
  EXPECT_EQ(completa(listTree("o/r", "main", "", tutto, nullptr, {4, 9})).size(), 4u);
  // The request cap is well out of reach here, so the failure can only come from the depth; the
  // message names the first folder beyond it.
  EXPECT_EQ(descrizione(errore(listTree("o/r", "main", "", tutto, nullptr, {3, 100}))),
            "Received an invalid response from Hugging Face: the listing of o/r goes deeper than 3 folders, at "
            "d0/d1/d2/d3.");
  rifiutoDettoUnaVolta("o/r", "goes deeper than 3 folders, at d0/d1/d2/d3");
  hub.svuotaRegistro();
  EXPECT_EQ(descrizione(errore(listTree("o/r", "main", "", tutto, nullptr, {32, 8}))),
            "Received an invalid response from Hugging Face: listing o/r took more than 8 requests.");
  // The cap counts requests sent: eight go out and the ninth is refused before it leaves.
  EXPECT_EQ(hub.richieste().size(), 8u);
  rifiutoDettoUnaVolta("o/r", "took more than 8 requests");
  // The defaults are generous.
  EXPECT_EQ((ListingLimits{}.maxDepth), 32);
  EXPECT_EQ((ListingLimits{}.maxRequests), 4096);
  EXPECT_EQ((ListingLimits{}.maxEntries), 5000);
}

// The entries the pages of one listing name are counted as they are read: a
// listing past the cap across pages, or one page far past it, is refused
// before any entry reaches the predicate, and a page is not read to its end
// (its broken tail is never seen), so that it is never held whole.
TEST_F(Elenchi, EntriesPastTheCapAreRefusedWhileThePagesAreRead) {
  auto tutto = [](auto&, bool) { return true; };
  // Across pages: 8 files on pages of 3, with a cap of 5.
  for (int i = 0; i < 8; ++i) hub.aggiungi("o/r", "f" + std::to_string(i) + ".bin", byteDi(2));
  // Eight files make three pages. With a cap of 8 all are read. With a cap of 5 the first page
  // gives 3 entries and the second passes the cap at its last one, so page three is not asked for.
  hub.perPagina(3);
  EXPECT_EQ(completa(listTree("o/r", "main", "", tutto, nullptr, {32, 100, 8})).size(), 8u);
  EXPECT_EQ(descrizione(errore(listTree("o/r", "main", "", tutto, nullptr, {32, 100, 5}))),
            "Received an invalid response from Hugging Face: the listing of o/r names more than 5 entries.");
  EXPECT_EQ(hub.richieste(FintoHub::percorsoLista("o/r", "main")).size(), 3u + 2u);  // whole, then up to page 2
  rifiutoDettoUnaVolta("o/r", "names more than 5 entries");
  // One page far past the cap, cut short of its end. The cap is small here: the
  // JSON library's filtering parser scans the page's array at each entry's end,
  // which a sanitized build makes slow at the default's size.
  std::string pagina = "[";
  for (int i = 0; i < 600; ++i) pagina += "{},";
  // Leaves the JSON broken after 600 entries. A parser that read to the end would report bad JSON;
  // the error about the cap shows that reading stopped at entry 501.
  pagina += "{";
  Guasto g;
  g.stato = 200;
  g.tipoContenuto = "application/json";
  g.corpo = std::move(pagina);
  hub.aggiungi("o/grande", "a.json", "{}");
  hub.guasto(FintoHub::percorsoLista("o/grande", "main"), 1, g);
  int viste = 0;
  // Counts its calls and says yes to everything; the count must stay 0.
  EXPECT_EQ(descrizione(errore(listTree("o/grande", "main", "", [&](auto&, bool) { return ++viste, true; }, nullptr,
                                        {32, 100, 500}))),
            "Received an invalid response from Hugging Face: the listing of o/grande names more than 500 entries.");
  EXPECT_EQ(viste, 0);
  rifiutoDettoUnaVolta("o/grande", "names more than 500 entries");
}

// The token goes only to the listed address's own origin: a "next" page on
// another port of this machine is asked without it; pages of the hub itself
// keep it.
TEST_F(Elenchi, TheTokenGoesOnlyToTheListedOrigin) {
  setenv("HF_TOKEN", "segreto", 1);
  // Same machine, other port: that is enough to be another origin. It holds the second page, while
  // the first comes from the usual hub.
  FintoHub altro;
  altro.avvia();
  altro.aggiungi("o/r", "b.json", "{}");
  Guasto g;
  g.stato = 200;
  g.tipoContenuto = "application/json";
  g.corpo = R"([{"type":"file","path":"a.json","size":2}])";
  // The link goes to the listing path of the other hub, so the page itself is accepted and only
  // the token is at stake.
  g.link = "<" + altro.base() + FintoHub::percorsoLista("o/r", "main") + "?cursor=0>; rel=\"next\"";
  hub.aggiungi("o/r", "a.json", "{}");
  hub.guasto(FintoHub::percorsoLista("o/r", "main"), 1, g);
  std::vector<std::string> percorsi;
  for (auto& f : elenca()) percorsi.push_back(f.path);
  // The foreign page is followed and its entries join the list; it is not ignored.
  EXPECT_EQ(percorsi, (std::vector<std::string>{"a.json", "b.json"}));
  ASSERT_EQ(hub.richieste().size(), 1u);
  EXPECT_EQ(hub.richieste()[0].autorizzazione, "Bearer segreto");
  ASSERT_EQ(altro.richieste().size(), 1u);
  EXPECT_FALSE(altro.richieste()[0].haAutorizzazione);
  // The hub's own next pages carry it.
  hub.svuotaRegistro();
  hub.aggiungi("o/s", "a.json", "{}");
  hub.aggiungi("o/s", "b.json", "{}");
  hub.perPagina(1);
  EXPECT_EQ(completa(listTree("o/s", "main", "", [](auto&, bool) { return true; })).size(), 2u);
  ASSERT_EQ(hub.richieste().size(), 2u);
  // Both pages, the first and the one reached through the hub's own link.
  for (const auto& q : hub.richieste()) EXPECT_EQ(q.autorizzazione, "Bearer segreto") << q.query;
  unsetenv("HF_TOKEN");
}

// Folder names with characters an address gives a meaning to (space, "?",
// "#", "%") are encoded in each segment of the listing's address.
TEST_F(Elenchi, FolderNamesAreEncodedInTheListingAddress) {
  // Each name goes wrong in its own way if sent as it is: "?" starts a query, "#" cuts the address
  // short, and "g%20h" would arrive as "g h". In the last one the slash has to stay a separator
  // while the rest of both segments is encoded.
  for (const std::string cartella : {"a b", "c?d", "e#f", "g%20h", "uno due/tre?#"}) {
    SCOPED_TRACE(cartella);
    hub.aggiungi("o/r", cartella + "/x.bin", byteDi(3));
    hub.svuotaRegistro();
    auto l = elenca(cartella);
    ASSERT_EQ(l.size(), 1u);
    // The encoding is for the address only; paths in the result keep their plain names.
    EXPECT_EQ(l[0].path, cartella + "/x.bin");
    EXPECT_EQ(hub.richieste(FintoHub::percorsoLista("o/r", "main", cartella)).size(), 1u);
  }
  // Entered from the root too.
  hub.svuotaRegistro();
  // The five folders were added to the same repository round after round, so the root now leads to
  // all five files.
  EXPECT_EQ(elenca().size(), 5u);
  EXPECT_EQ(hub.richieste(FintoHub::percorsoLista("o/r", "main", "uno due/tre?#")).size(), 1u);
}

// "Below" is strict and goes by whole segments: "a" is not below itself, and "ab/c" is not below
// "a". Empty, "." and ".." segments are refused wherever they stand, also at the end, while "..."
// and "a..b" are ordinary names. An empty folder means the root.
TEST(PercorsiElenco, PlainPathsBelowAFolder) {
  struct Caso {
    const char* voce;
    const char* cartella;
    bool dentro;
  } casi[] = {
      {"a", "", true},      {"a/b", "", true},    {"a/b", "a", true}, {"a/b/c", "a", true},  {"a", "a", false},
      {"ab/c", "a", false}, {"a/", "a", false},   {"", "", false},    {"a/../b", "", false}, {"a/./b", "", false},
      {"..", "", false},    {"a/..", "a", false}, {"/a", "", false},  {"a//b", "", false},   {"a/b/", "a", false},
      {"...", "", true},    {"a..b/c", "", true},
  };
  for (auto& c : casi) EXPECT_EQ(isPlainPathBelow(c.voce, c.cartella), c.dentro) << c.voce << " in " << c.cartella;
  // The length is given because a plain literal would end at the zero byte and become "a", which
  // is a good path.
  EXPECT_FALSE(isPlainPathBelow(std::string("a\0b", 3), ""));
}

}  // namespace
