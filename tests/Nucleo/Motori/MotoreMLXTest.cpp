// The service's speech engine on the virtual clock: whole clips, the streaming
// session's requests (when, what, in which order), cancelling, failures, the
// statistics note and the engine's name.
#include "tests/Nucleo/Motori/HelperProva.hpp"

#include <nlohmann/json.hpp>

#include "Fondamenta/Json.hpp"
#include "Nucleo/Motori/ErroreHelper.hpp"
#include "Nucleo/Motori/MotoreMLX.hpp"
#include "Nucleo/Motori/PCM16.hpp"

using namespace prova_voce;
using fondamenta::Json;
using nucleo::ErroreHelper;
using nucleo::MotoreMLX;
using nucleo::Trascrizione;
using piattaforma::RispostaRete;

namespace {

// Runs the real speech engine against a scripted service: the fake network answers by path from
// the reply table and records the requests. Tests change replies and delays, move the virtual
// clock, then compare the recorded requests with what the engine returned.
struct Motore : Banco {
  std::shared_ptr<MotoreMLX> motore;
  // Scripted replies by path, each after an optional virtual delay.
  std::map<std::string, std::pair<Durata, RispostaRete>> risposte{
      {"/trascrivi", {0s, {200, {}, R"({"testo":"ciao","secondi":0.4,"note":["n1"]})"}}},
      {"/sessione/inizia", {0s, {200, {}, R"({"sessione":"ab-12"})"}}},
      {"/sessione/pezzo", {0s, {200, {}, "{}"}}},
      {"/sessione/fine", {0s, {200, {}, R"({"testo":"fatto","note":["n1"]})"}}},
      {"/sessione/annulla", {0s, {200, {}, "{}"}}},
  };

  Motore() {
    motore = std::make_shared<MotoreMLX>(servizio);
    // The table is consulted when a request arrives, so a test can change a reply between two
    // requests of the same session.
    mondo.gestore = [this](Ricevuta q) -> Compito<RispostaRete> {
      // Cuts the query, so "/sessione/pezzo?id=ab-12" finds "/sessione/pezzo". Without a '?', find
      // gives npos and substr keeps the whole path.
      auto percorso = q.percorso.substr(0, q.percorso.find('?'));
      // Copies the entry: changing the table during the delay does not alter a reply already under
      // way. An unscripted path makes at() throw.
      auto [ritardo, r] = risposte.at(percorso);
      if (ritardo > Durata{0}) {
        auto pausa = fondamenta::dormi(ritardo);
        // A sleep that was cut short gives false, which is reported as a cancelled request, as a
        // real network call would be.
        if (!co_await std::move(pausa)) throw piattaforma::ErroreRete(piattaforma::ErroreRete::Tipo::annullata, 0);
      }
      co_return r;
    };
  }
  // Tests that skip this find the service off. ASSERT_EQ leaves this helper alone, not the test
  // that called it.
  void pronto() { ASSERT_EQ(avvia(), ""); }

  // Requests other than health, as "METHOD path".
  std::vector<std::string> percorsi() const {
    // Health checks are left out because they belong to starting the service, and would blur the
    // order of the engine's own requests.
    std::vector<std::string> v;
    for (auto& r : mondo.ricevute)
      if (r.percorso != "/salute") v.push_back(r.metodo + " " + r.percorso);
    return v;
  }
  // Searches from the newest request backwards and matches by prefix, so the session id in the
  // query need not be given. A missing request throws with its name instead of returning something
  // empty.
  const Ricevuta& ultima(const std::string& prefisso) const {
    for (auto it = mondo.ricevute.rbegin(); it != mondo.ricevute.rend(); ++it)
      if (it->percorso.starts_with(prefisso)) return *it;
    throw std::runtime_error("nessuna richiesta " + prefisso);
  }

  // Drives a task to its end on the virtual clock. Index 0 holds the value, index 1 the
  // description of a fondamenta::Errore; other exceptions, such as a cancellation, pass through to
  // the test.
  template <class T>
  std::variant<T, std::string> esegui(std::function<Compito<T>()> f) {
    auto m = fondamenta::avvia(amb.principale(), [f]() -> Compito<T> {
      auto c = f();
      co_return co_await std::move(c);
    });
    try {
      return amb.completa(m);
    } catch (const fondamenta::Errore& e) {
      return e.descrizione();
    }
  }
  // Returns without waiting for the reply to "/sessione/inizia", so tests can feed, conclude or
  // cancel before the session has an id. A refused opening would make std::get<0> throw; tests
  // that expect one call esegui themselves.
  std::shared_ptr<nucleo::SessioneTrascrizione> apri(std::optional<cervello::ContestoDettatura> c = std::nullopt,
                                                     std::vector<cervello::VoceGlossario> g = {}) {
    auto m = motore;
    auto r = esegui<std::shared_ptr<nucleo::SessioneTrascrizione>>([m, c, g] { return m->apriSessione(g, c); });
    return std::get<0>(r);
  }
  // Hands back the running task instead of its result, so the test can move the clock in the
  // meantime. The lambda's copy of the pointer keeps the session alive.
  fondamenta::Maniglia<Trascrizione> concludi(std::shared_ptr<nucleo::SessioneTrascrizione> s) {
    return fondamenta::avvia(amb.principale(), [s]() -> Compito<Trascrizione> {
      auto c = s->concludi();
      co_return co_await std::move(c);
    });
  }
  // Turns the three endings into one comparable string. Cancellation is kept apart from errors
  // because it has a type of its own.
  std::string esitoDi(const fondamenta::Maniglia<Trascrizione>& m) {
    try {
      return amb.completa(m).testo;
    } catch (const fondamenta::Errore& e) {
      return "errore: " + e.descrizione();
    } catch (const fondamenta::Annullato&) {
      return "annullata";
    }
  }
};

// Each sample becomes two bytes in a request body, so n samples are expected as 2n bytes.
std::vector<float> campioni(std::size_t n, float v = 0.25f) { return std::vector<float>(n, v); }

cervello::VoceGlossario voce(std::string t) {
  cervello::VoceGlossario v;
  v.termine = std::move(t);
  v.nelPrompt = true;
  return v;
}

}  // namespace

TEST_F(Motore, WholeClipIsOneRequestWithLanguageAndPrompt) {
  pronto();
  risposte["/trascrivi"].first = 1500ms;
  auto m = motore;
  auto r = esegui<Trascrizione>([m] { return m->trascrivi({0.25f, -1.0f}, {}); });
  ASSERT_EQ(r.index(), 0u) << std::get<1>(r);
  // The 1.5 s are measured by the engine on the virtual clock; the 0.4 in the reply's "secondi" is
  // not used.
  EXPECT_EQ(std::get<0>(r), (Trascrizione{"ciao", 1.5, {"n1"}}));
  auto& q = ultima("/trascrivi");
  EXPECT_EQ(q.metodo, "POST");
  // Little-endian 16-bit samples: 0.25 × 32768 = 8192 = 0x2000, sent as 00 20, and -1.0 becomes
  // -32768 = 0x8000, sent as 00 80. The length is given because the literal contains zero bytes.
  EXPECT_EQ(q.corpo, std::string("\x00\x20\x00\x80", 4));
  // The whole header list is compared, so this also shows that no prompt header is sent without a
  // context, and that the language then is Italian.
  EXPECT_EQ(q.intestazioni,
            (piattaforma::Intestazioni{
                {"X-Velanto", mondo.ultimoToken()}, {"Content-Type", "application/octet-stream"}, {"X-Lingua", "it"}}));

  cervello::ContestoDettatura inglese;
  inglese.lingua = cervello::LinguaDettatura::en;
  r = esegui<Trascrizione>([m, inglese] { return m->trascriviConPrompt({}, {voce("Zoë's")}, inglese); });
  ASSERT_EQ(r.index(), 0u);
  auto& e = ultima("/trascrivi");
  // A clip with no samples is still sent, with a body that is present but empty.
  EXPECT_EQ(e.corpo, std::string());
  EXPECT_EQ(piattaforma::cercaIntestazione(e.intestazioni, "X-Lingua"), "en");
  // Spaces and ASCII punctuation are percent-encoded, while the two UTF-8 bytes of ë go through as
  // they are.
  EXPECT_EQ(piattaforma::cercaIntestazione(e.intestazioni, "X-Prompt"),
            "We%27re%20talking%20about%20Zo\xc3\xab%27s%2E");
  cervello::ContestoDettatura italiano;
  r = esegui<Trascrizione>([m, italiano] { return m->trascriviConPrompt({}, {}, italiano); });
  EXPECT_EQ(piattaforma::cercaIntestazione(ultima("/trascrivi").intestazioni, "X-Lingua"), "it");
  // With no glossary terms the header is left out entirely rather than sent empty.
  EXPECT_EQ(piattaforma::cercaIntestazione(ultima("/trascrivi").intestazioni, "X-Prompt"), std::nullopt);
}

TEST_F(Motore, WholeClipFailures) {
  auto m = motore;
  auto clip = [&] { return esegui<Trascrizione>([m] { return m->trascrivi(campioni(10), {}); }); };
  // The service is off: nothing is sent, and it starts in the background.
  EXPECT_EQ(std::get<1>(clip()), ErroreHelper::nonPronto().descrizione());
  // The call fails at once instead of waiting for the service. The attempt itself triggers the
  // start, seen below as one launch once the pending work has run.
  EXPECT_TRUE(percorsi().empty());
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(mondo.lanci.size(), 1u);
  struct Caso {
    RispostaRete r;
    // When empty, the case asks for a failure but does not fix its wording.
    std::string errore;
  };
  // Any status but 200 counts as failure here, even 201 with a usable body. The service's "errore"
  // text is added when the body has one. With 200, a body that is not JSON, lacks "testo" or has
  // the wrong type for it fails too.
  for (const auto& k : std::vector<Caso>{
           {{500, {}, R"({"errore":"modello non caricato"})"},
            "La trascrizione su questo computer ha risposto 500: modello non caricato."},
           {{201, {}, R"({"testo":"ciao"})"}, "La trascrizione su questo computer ha risposto 201."},
           {{200, {}, "<html>ok</html>"}, ""},
           {{200, {}, R"({"note":[]})"}, ""},
           {{200, {}, R"({"testo":3})"}, ""},
       }) {
    risposte["/trascrivi"] = {0s, k.r};
    auto r = clip();
    ASSERT_EQ(r.index(), 1u) << k.r.corpo;
    if (!k.errore.empty()) {
      EXPECT_EQ(std::get<1>(r), k.errore);
    }
  }
}

TEST_F(Motore, SessionStreamsPendingAudioOneChunkAtATime) {
  pronto();
  auto s = apri();
  amb.eseguiFinoAQuiete();
  auto& inizio = ultima("/sessione/inizia");
  // Comparing the whole object also proves that "prompt" is absent when the session is opened
  // without context or glossary.
  EXPECT_EQ(
      Json::analizza(*inizio.corpo),
      nlohmann::json::parse(
          R"({"lingua":"it","pezzi":{"pausa_s":1.0,"minimo_tratto_s":15.0,"massimo_tratto_s":25.0,"parole_precedenti":40,"calore":true}})"));
  EXPECT_EQ(piattaforma::cercaIntestazione(inizio.intestazioni, "Content-Type"), "application/json");

  // One sample short of the 1600 that make a chunk, so nothing leaves; the single sample added
  // next completes it.
  s->aggiungi(campioni(1599));
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(percorsi(), std::vector<std::string>{"POST /sessione/inizia"});
  s->aggiungi(campioni(1));
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(percorsi().size(), 2u);
  auto& primo = ultima("/sessione/pezzo");
  EXPECT_EQ(primo.percorso, "/sessione/pezzo?id=ab-12");
  EXPECT_EQ(primo.corpo->size(), 3200u);
  EXPECT_EQ(piattaforma::cercaIntestazione(primo.intestazioni, "Content-Type"), "application/octet-stream");

  // A slow chunk request: what arrives meanwhile goes together in the next one.
  risposte["/sessione/pezzo"].first = 1s;
  // This request stays open for 1 s, and the two additions that follow at 100 ms must wait for its
  // reply.
  s->aggiungi(campioni(1600));
  amb.avanza(100ms);
  s->aggiungi(campioni(1700));
  s->aggiungi(campioni(1800));
  // 100 + 900 ms brings the clock to the reply. The waiting 1700 + 1800 = 3500 samples then leave
  // as one request of 7000 bytes.
  amb.avanza(900ms);
  amb.eseguiFinoAQuiete();
  auto v = percorsi();
  // One start and three chunks: 1600, 1600 and 3500 samples.
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(ultima("/sessione/pezzo").corpo->size(), 2u * 3500);
  // Lets the last slow chunk finish, so that nothing is in flight when the end is sent.
  amb.avanza(1s);

  risposte["/sessione/fine"] = {
      0s, {200, {}, R"({"testo":"fatto","note":["n1"],"tratti":2,"attesa_s":0.25,"coda_s":1.25})"}};
  // Under 1600 samples, so they stay behind during the 3 s and travel with the end request as its
  // 200 bytes.
  s->aggiungi(campioni(100));
  amb.avanza(3s);
  auto m = concludi(s);
  auto t = amb.completa(m);
  // The processing time is 0 because the 3 s passed before concluding. The statistics line goes
  // ahead of the service's notes; the count of ready pieces is missing in the reply and reads 0.
  EXPECT_EQ(t,
            (Trascrizione{"fatto", 0, {"a pezzi: 2 tratti, 0 pronti al rilascio, attesa 250 ms, coda 1.2 s", "n1"}}));
  auto& fine = ultima("/sessione/fine");
  EXPECT_EQ(fine.percorso, "/sessione/fine?id=ab-12");
  EXPECT_EQ(fine.corpo->size(), 200u);
  // Nothing after the end.
  s->aggiungi(campioni(5000));
  // The session is already over, so neither the audio nor a cancel request may go out.
  s->annulla();
  amb.avanza(5s);
  // The four requests from before plus the end.
  EXPECT_EQ(percorsi().size(), 5u);
}

TEST_F(Motore, ShortSessionSendsEverythingWithTheEndAndTimesFromConcludi) {
  pronto();
  risposte["/sessione/fine"].first = 700ms;
  cervello::ContestoDettatura inglese;
  inglese.lingua = cervello::LinguaDettatura::en;
  auto s = apri(inglese, {voce("Velanto")});
  // Inside JSON the prompt is plain text; percent-encoding is for the header of whole clips.
  EXPECT_EQ(Json::analizza(*ultima("/sessione/inizia").corpo)["prompt"], "We're talking about Velanto.");
  EXPECT_EQ(Json::analizza(*ultima("/sessione/inizia").corpo)["lingua"], "en");
  s->aggiungi(campioni(800));
  // 800 + 799 = 1599, one short of a chunk, so all the audio waits for the end request and no
  // "/sessione/pezzo" is sent.
  s->aggiungi(campioni(799));
  amb.avanza(10s);
  auto m = concludi(s);
  auto t = amb.completa(m);
  // The 10 s spent before concluding do not count, just the 0.7 s of the end request.
  EXPECT_EQ(t.secondiElaborazione, 0.7);
  EXPECT_EQ(percorsi(), (std::vector<std::string>{"POST /sessione/inizia", "POST /sessione/fine?id=ab-12"}));
  EXPECT_EQ(ultima("/sessione/fine").corpo->size(), 2u * 1599);
}

TEST_F(Motore, ConcludingBeforeTheStartReplySendsTheWaitingChunkThenAnEmptyEnd) {
  pronto();
  risposte["/sessione/inizia"].first = 1s;
  auto s = apri();
  // More than a chunk's worth, but it cannot leave before the start reply brings the session id.
  s->aggiungi(campioni(2000));
  auto m = concludi(s);
  amb.avanza(2s);
  EXPECT_EQ(esitoDi(m), "fatto");
  EXPECT_EQ(percorsi(), (std::vector<std::string>{"POST /sessione/inizia", "POST /sessione/pezzo?id=ab-12",
                                                  "POST /sessione/fine?id=ab-12"}));
  // The waiting 2000 samples go as a chunk of their own, before the end and not inside it. The end
  // must still be sent, with an empty body, because it is what asks for the text.
  EXPECT_EQ(ultima("/sessione/pezzo").corpo->size(), 4000u);
  EXPECT_EQ(ultima("/sessione/fine").corpo, std::string());
  EXPECT_EQ(piattaforma::cercaIntestazione(ultima("/sessione/fine").intestazioni, "Content-Type"),
            "application/octet-stream");
}

TEST_F(Motore, CancellingDropsTheAudioAndTellsTheServiceOnlyWhenItKnowsTheSession) {
  pronto();
  risposte["/sessione/inizia"].first = 1s;
  auto prima = apri();
  prima->aggiungi(campioni(3000));
  // No id has arrived yet, so there is no session the service could be told to cancel. The 5 s
  // below let the late start reply come in and show that it sets nothing off.
  prima->annulla();
  amb.avanza(5s);
  EXPECT_EQ(percorsi(), std::vector<std::string>{"POST /sessione/inizia"});

  risposte["/sessione/inizia"].first = 0s;
  // Keeps the chunk unanswered, so that cancelling at 1 s happens in the middle of a request.
  risposte["/sessione/pezzo"].first = 3s;
  auto s = apri();
  s->aggiungi(campioni(1600));
  amb.avanza(1s);
  s->annulla();
  s->aggiungi(campioni(1600));
  amb.avanza(5s);
  auto v = percorsi();
  // Two starts, one from each session, then the chunk and the cancel. The 1600 samples added after
  // cancelling do not appear.
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[3], "POST /sessione/annulla?id=ab-12");
  // No body at all, unlike the end request, whose body is present even when empty.
  EXPECT_EQ(ultima("/sessione/annulla").corpo, std::nullopt);
  // Concluding a cancelled session ends as cancelled, sending nothing.
  EXPECT_EQ(esitoDi(concludi(s)), "annullata");
  EXPECT_EQ(percorsi().size(), 4u);
}

TEST_F(Motore, FailedStartOrChunkIsThrownByConcludiAndNoEndIsSent) {
  pronto();
  risposte["/sessione/inizia"] = {0s, {500, {}, R"({"errore":"pieno"})"}};
  // Opening succeeds because it does not wait for the reply; the 500 surfaces when the session is
  // concluded.
  auto s = apri();
  s->aggiungi(campioni(2000));
  EXPECT_EQ(esitoDi(concludi(s)), "errore: La trascrizione su questo computer ha risposto 500: pieno.");
  EXPECT_EQ(percorsi(), std::vector<std::string>{"POST /sessione/inizia"});

  risposte["/sessione/inizia"] = {0s, {200, {}, R"({"sessione":"ab-12"})"}};
  // The body is not JSON, so the message below carries the status alone.
  risposte["/sessione/pezzo"] = {0s, {503, {}, "<html>occupato</html>"}};
  auto t = apri();
  t->aggiungi(campioni(2000));
  amb.eseguiFinoAQuiete();
  t->aggiungi(campioni(2000));  // still collected after the failure, never sent
  EXPECT_EQ(esitoDi(concludi(t)), "errore: La trascrizione su questo computer ha risposto 503.");
  // The failed chunk is the last request: an end would ask for a text with audio missing.
  EXPECT_EQ(percorsi().back(), "POST /sessione/pezzo?id=ab-12");

  // A 200 reply without "sessione" gives no id to work with, so concluding must not yield a text.
  risposte["/sessione/inizia"] = {0s, {200, {}, R"({"id":"x"})"}};
  auto u = apri();
  EXPECT_NE(esitoDi(concludi(u)), "fatto");

  // No connection: no session.
  EXPECT_EQ(esito([](auto s) { return s->spegni(); }), "");
  auto m = motore;
  // With the service off the opening itself fails, unlike a refused start. It goes through esegui
  // because apri expects a session.
  auto r = esegui<std::shared_ptr<nucleo::SessioneTrascrizione>>([m] { return m->apriSessione({}, std::nullopt); });
  EXPECT_EQ(std::get<1>(r), ErroreHelper::nonPronto().descrizione());
}

TEST_F(Motore, StatisticsLine) {
  using R = MotoreMLX::RispostaTesto;
  auto riga = [](std::optional<std::int64_t> tratti, std::optional<std::int64_t> prima,
                 std::optional<std::int64_t> pronti, std::optional<double> attesa, std::optional<double> coda) {
    R r;
    r.tratti = tratti;
    r.tratti_prima_del_rilascio = prima;
    r.gia_pronti_al_rilascio = pronti;
    r.attesa_s = attesa;
    r.coda_s = coda;
    return MotoreMLX::rigaPezzi(r);
  };
  // No line without a piece count, nor for a single piece when none was finished before the
  // release, whether that count is missing or 0.
  EXPECT_EQ(riga(std::nullopt, 3, 3, 1, 1), std::nullopt);
  EXPECT_EQ(riga(1, std::nullopt, 1, 1, 1), std::nullopt);
  EXPECT_EQ(riga(1, 0, 1, 1, 1), std::nullopt);
  // One piece is enough when it was finished before the release. Missing figures read as zero
  // instead of hiding the line.
  EXPECT_EQ(riga(1, 1, std::nullopt, std::nullopt, std::nullopt),
            "a pezzi: 1 tratti, 0 pronti al rilascio, attesa 0 ms, coda 0.0 s");
  // With two pieces the line appears even though the count before the release is missing.
  EXPECT_EQ(riga(2, std::nullopt, 1, 0.25, 2.0), "a pezzi: 2 tratti, 1 pronti al rilascio, attesa 250 ms, coda 2.0 s");
  // Rounding: 0.0014 s is 1.4 ms and prints as 1 ms, and 0.05 s prints as 0.1 s.
  EXPECT_EQ(riga(3, 2, 2, 0.0014, 0.05), "a pezzi: 3 tratti, 2 pronti al rilascio, attesa 1 ms, coda 0.1 s");
}

// The decoder's score is read where the service gives it; older services leave it out.
TEST_F(Motore, TheDecoderScoreIsReadWhenGiven) {
  using R = MotoreMLX::RispostaTesto;
  EXPECT_EQ(nlohmann::json::parse(R"({"testo":"ciao","log_prob_media":-0.92})").get<R>().log_prob_media, -0.92);
  // A missing score must stay empty and not become a number: MotoreFiltrato keeps unscored text
  // but drops text scored too low.
  EXPECT_EQ(nlohmann::json::parse(R"({"testo":"ciao"})").get<R>().log_prob_media, std::nullopt);
}

TEST_F(Motore, NameFollowsTheChoiceOrTheInstalledEngine) {
  // The name before any health reply has been read.
  EXPECT_EQ(motore->nome(), "mlx-whisper");
  // A name given at construction is used as it stands.
  EXPECT_EQ(MotoreMLX(servizio, nucleo::ParametriPezzi::predefiniti, "fisso").nome(), "fisso");
  Comportamento parakeet;
  parakeet.salute = R"({"pronto":true,"motore":"parakeet","modello":"x"})";
  // Queued before the service is started, so that the health reply read during prepara names the
  // other engine.
  mondo.copione.push_back(parakeet);
  auto m = motore;
  // prepara gives no value and esegui stores its result in a variant, which cannot hold void, so
  // the task returns true as a sign that it finished.
  EXPECT_EQ(std::get<0>(esegui<bool>([m]() -> Compito<bool> {
              auto p = m->prepara();
              co_await std::move(p);
              co_return true;
            })),
            true);
  EXPECT_EQ(motore->nome(), "parakeet");
}

TEST(ParametriPezzi, JsonKeys) {
  nucleo::ParametriPezzi p;
  EXPECT_EQ(p, nucleo::ParametriPezzi::predefiniti);
  // "silenzio_finale_s" is missing here: an unset value is left out, not written as null.
  EXPECT_EQ(
      nlohmann::json(p),
      nlohmann::json::parse(
          R"({"pausa_s":1.0,"minimo_tratto_s":15.0,"massimo_tratto_s":25.0,"parole_precedenti":40,"calore":true})"));
  p.silenzioFinale = 0.5;
  EXPECT_EQ(nlohmann::json(p)["silenzio_finale_s"], 0.5);
  // A full round trip, including the optional value set above.
  EXPECT_EQ(Json::decodifica<nucleo::ParametriPezzi>(nlohmann::json(p)), p);
  // "calore" is missing. Unlike the optional final silence it is required, so decoding throws
  // instead of filling in the default.
  EXPECT_THROW(Json::decodifica<nucleo::ParametriPezzi>(nlohmann::json::parse(
                   R"({"pausa_s":1,"minimo_tratto_s":15,"massimo_tratto_s":25,"parole_precedenti":40})")),
               fondamenta::ErroreJson);
}
