/*
 * Runs the transcriber through live passes, final runs, imports, provisional phrases, the final
 * pass and speaker recognition, and checks the stored meeting together with the requests that
 * reached the engine. Most tests write audio, run a task to its end and then count requests, since
 * an extra or absent request is the usual sign of a wrong mark or a reused answer. Tests about
 * overlap, cancellation or deletion start the task separately and move virtual time by hand to
 * stop in the middle of a call. Marks are in samples at 16000 a second, whereas segment times are
 * in seconds and include the channel's delay.
 */
#include <sched.h>

#include <thread>
#include <utility>

#include "Nucleo/TrascrittoreRiunione/TrascrittoreInterno.hpp"
#include "tests/Nucleo/TrascrittoreRiunione/Trascrittore.hpp"

using namespace prova_trascrittore;
using fondamenta::Maniglia;

namespace {

std::vector<cervello::SegmentoRiunione> delCanale(const Riunione& r, Canale c) {
  std::vector<cervello::SegmentoRiunione> v;
  for (const auto& s : r.segmenti)
    if (s.canale == c) v.push_back(s);
  return v;
}

// Overrides just the older method, so trascriviRichiesta is the base class's own, and that is what
// the test below exercises.
struct SoloTrascrivi : nucleo::TrascriviTratti {
  std::optional<cervello::LinguaDettatura> usata;
  Compito<std::vector<SegmentoTrascritto>> trascrivi(std::vector<float>, cervello::LinguaDettatura l,
                                                     std::optional<std::string>) override {
    usata = l;
    co_return std::vector<SegmentoTrascritto>{{0, 1, "ciao", {}, {}, {}}};
  }
};

}  // namespace

TEST(TrascriviTratti, AnEngineWithOnlyAFixedLanguageGetsTheRequestInItsOwnTerms) {
  fondamenta::prova::Ambiente amb;
  // Italian or English, when asked for, wins over the meeting's language. "auto" falls back to the
  // meeting's, and so does "de": asked in an Italian meeting it runs as Italian, and the answer
  // names Italian, the language used.
  const struct {
    std::string chiesta;
    cervello::LinguaDettatura riunione, usata;
    std::string risposta;
  } casi[] = {{"it", cervello::LinguaDettatura::en, cervello::LinguaDettatura::it, "it"},
              {"en", cervello::LinguaDettatura::it, cervello::LinguaDettatura::en, "en"},
              {"auto", cervello::LinguaDettatura::en, cervello::LinguaDettatura::en, "en"},
              {"de", cervello::LinguaDettatura::it, cervello::LinguaDettatura::it, "it"}};
  for (const auto& c : casi) {
    auto motore = std::make_shared<SoloTrascrivi>();
    RichiestaTratto r;
    r.lingua = c.chiesta;
    r.linguaRiunione = c.riunione;
    auto esito = attendi(amb, motore->trascriviRichiesta({0.1f}, r));
    EXPECT_EQ(motore->usata, c.usata) << c.chiesta;
    EXPECT_EQ(esito.lingua, c.risposta) << c.chiesta;
    EXPECT_TRUE(esito.rilevate.empty());
    EXPECT_EQ(esito.segmenti.size(), 1u);
  }
}

TEST_F(Trascrittore, LivePassTranscribesClosedSegmentsOnceAndMovesTheMark) {
  auto r = nuova(1);
  // Moves the times in the transcript but not the mark, which counts samples of the file.
  cambia(r, [](Riunione& m) { m.ritardo["io"] = 0.5; });
  scriviCanale(r, Canale::io, dueFrasi());
  auto dopo = attendi(amb, t->trascrivi(r.id));
  ASSERT_TRUE(dopo.has_value());
  ASSERT_EQ(orecchio->chiamate.size(), 2u);
  for (const auto& c : orecchio->chiamate) {
    EXPECT_FALSE(c.richiesta.definitiva);
    EXPECT_FALSE(c.richiesta.provvisoria);
    EXPECT_FALSE(c.richiesta.frase.has_value());
    ASSERT_TRUE(c.richiesta.prompt.has_value());
    // A search from position 0 backwards can match only at the start, so this checks that the
    // prompt begins with the text given in crea. The channel's last words come after it.
    EXPECT_EQ(c.richiesta.prompt->rfind("Velanto", 0), 0u) << *c.richiesta.prompt;
  }
  EXPECT_NE(orecchio->chiamate[1].richiesta.prompt->find("item 1"), std::string::npos)
      << "the second span is primed with the channel's last words";
  auto io = delCanale(*dopo, Canale::io);
  ASSERT_EQ(io.size(), 2u);
  EXPECT_EQ(io[0].testo, "we discuss item 1 of the plan");
  // The voice begins at 1 s, the segment 0.3 s earlier, and the delay adds 0.5 s, so a start near
  // 1.2 s is expected.
  EXPECT_GT(io[0].da, 1.0) << "channel delay added";
  EXPECT_LT(io[0].da, 1.5);
  EXPECT_GT(io[1].da, io[0].a);
  // The second voice ends at 6.5 s, sample 104000, so the mark lies past it but short of the
  // 136000 samples written. Comparing it with a segment's end takes a division by 16000 and the
  // 0.5 s delay.
  const auto segnato = dopo->trascrittoFino.at("io");
  EXPECT_GT(segnato, 6 * 16000);
  EXPECT_LT(segnato, 8 * 16000);
  EXPECT_NEAR(io[1].a, segnato / 16000.0 + 0.5, 1.0);

  attendi(amb, t->trascrivi(r.id));
  EXPECT_EQ(orecchio->chiamate.size(), 2u) << "nothing new, nothing sent";
}

TEST_F(Trascrittore, FinalRunEndsInTheReportStateAndKeepsOrDropsTheAudio) {
  for (bool tieni : {false, true}) {
    auto r = nuova(tieni ? 2 : 3);
    cambia(r, [tieni](Riunione& m) {
      // This state makes the run a final one: the remaining audio is closed off instead of being
      // left for a later pass.
      m.stato = Riunione::Stato::trascrizione;
      m.tieniAudio = tieni;
    });
    auto audio = dueFrasi();
    // Makes 9.5 s in all, with no pause after the last second. A live pass would leave that
    // stretch open, while the final run has to send it as a third segment.
    voce(audio, 1.0);  // still speaking when the recording stopped
    scriviCanale(r, Canale::io, audio);
    auto finita = attendi(amb, t->trascrivi(r.id));
    ASSERT_TRUE(finita.has_value());
    EXPECT_EQ(finita->stato, Riunione::Stato::riassunto);
    EXPECT_EQ(delCanale(*finita, Canale::io).size(), 3u) << "the open segment is closed at the end";
    // The mark reaches the very last sample, here 152000, and not just the end of the last
    // segment.
    EXPECT_EQ(finita->trascrittoFino.at("io"), static_cast<std::int64_t>(audio.size()));
    // The raw file goes in both cases; what the choice decides is whether a compressed copy
    // remains.
    EXPECT_FALSE(std::filesystem::exists(archivio->filePCM(r.id, Canale::io)));
    EXPECT_EQ(std::filesystem::exists(archivio->fileAudio(r.id)), tieni);
    EXPECT_TRUE(registro->contiene("riunione trascritta: 3 segmenti"));
    // Running a meeting again once it has reached the report state must return it unchanged and
    // send nothing.
    const auto chiamate = orecchio->chiamate.size();
    EXPECT_EQ(attendi(amb, t->trascrivi(r.id))->stato, Riunione::Stato::riassunto);
    EXPECT_EQ(orecchio->chiamate.size(), chiamate);
    orecchio->chiamate.clear();
  }
}

TEST_F(Trascrittore, ASecondRunOfTheSameMeetingReturnsAtOnce) {
  auto r = nuova(4);
  scriviCanale(r, Canale::io, dueFrasi());
  // Keeps the first run waiting inside its first request while the second is started.
  orecchio->durata = 1s;
  // The lambda holds its own copies of the transcriber and the identifier, so the task does not
  // depend on the test's locals.
  auto primo = fondamenta::avvia(amb.principale(), [t = t, id = r.id]() { return t->trascrivi(id); });
  amb.eseguiFinoAQuiete();
  auto secondo = fondamenta::avvia(amb.principale(), [t = t, id = r.id]() { return t->trascrivi(id); });
  // The second run ends within 100 ms with no meeting as its result, while the first still waits
  // for its answer. The request count stays at 1, so it sent nothing either.
  EXPECT_FALSE(amb.completa(secondo, 100ms).has_value());
  EXPECT_EQ(orecchio->chiamate.size(), 1u);
  EXPECT_TRUE(amb.completa(primo).has_value());
  EXPECT_EQ(orecchio->chiamate.size(), 2u);
}

TEST_F(Trascrittore, ImportedRecordingsAskForTheFinalFormAndWaitWhileHeld) {
  auto r = Riunione::importataDa(uuid(5), "Intervista", std::chrono::sys_days{std::chrono::year{2026} / 3 / 1},
                                 std::string("intervista.m4a"), 8.5, cervello::LinguaDettatura::en, false, std::nullopt,
                                 std::nullopt);
  attendi(amb, archivio->crea(r));
  scriviCanale(r, Canale::io, dueFrasi());
  // The hold is set before the run starts. The run then stays pending through ten virtual seconds
  // without a request, and carries on by itself when the hold is lifted.
  attendi(amb, t->fermaImportate(true));
  EXPECT_TRUE(attendi(amb, t->importateFerme()));
  auto giro = fondamenta::avvia(amb.principale(), [t = t, id = r.id]() { return t->trascrivi(id); });
  amb.avanza(10s);
  EXPECT_TRUE(orecchio->chiamate.empty());
  EXPECT_FALSE(giro.finito());
  attendi(amb, t->fermaImportate(false));
  auto finita = amb.completa(giro);
  ASSERT_FALSE(orecchio->chiamate.empty());
  for (const auto& c : orecchio->chiamate) {
    // A final request carries the glossary as a phrase and has no prompt, the reverse of the live
    // requests above.
    EXPECT_TRUE(c.richiesta.definitiva);
    EXPECT_FALSE(c.richiesta.prompt.has_value());
    ASSERT_TRUE(c.richiesta.frase.has_value());
    EXPECT_NE(c.richiesta.frase->find("Sonetrakit"), std::string::npos) << *c.richiesta.frase;
  }
  EXPECT_EQ(finita->stato, Riunione::Stato::riassunto);
}

// Eight spoken stretches of different lengths, 1.5 s apart, then silence.
std::vector<float> ottoFrasi() {
  std::vector<float> v;
  prova_trascrittore::silenzio(v, 1);
  for (int k = 0; k < 8; ++k) {
    // Lengths go from 1.5 to 3.25 s in steps of 0.25 s. As no two are alike, an answer that names
    // its sample count shows which span it belongs to, and a swap would be visible.
    prova_trascrittore::voce(v, 1.5 + 0.25 * k);
    prova_trascrittore::silenzio(v, 1.5);
  }
  prova_trascrittore::silenzio(v, 2);
  return v;
}

struct TrascrittoreImportata : Trascrittore {
  // Each answer names the span's length and whether the request carried the term
  // added to the glossary, so a stale answer shows in the transcript.
  void SetUp() override {
    // The base set-up comes first, because it installs the log and creates the transcriber.
    Trascrittore::SetUp();
    // One virtual second for each answer makes overlap measurable: eight spans take 8 s one at a
    // time and less when several run together.
    orecchio->durata = 1s;
    // The answer is in the language asked for, when one is.
    orecchio->risposta = [](const OrecchioFinto::Chiamata& c) {
      // Looks for the term that the glossary case adds while a run is under way.
      const bool nuovo = c.richiesta.frase && c.richiesta.frase->find("Ferraro") != std::string::npos;
      const std::string lingua = c.richiesta.lingua == "auto" ? "en" : c.richiesta.lingua;
      return RisultatoTratto{{{0.0, static_cast<double>(c.campioni) / 16000.0,
                               "span of " + std::to_string(c.campioni) + " in " + lingua +
                                   (nuovo ? " with the new term" : ""),
                               {},
                               -0.2,
                               {}}},
                             lingua,
                             {}};
    };
  }
  Riunione importata(int n, bool tieniAudio = false) {
    auto r = Riunione::importataDa(uuid(n), "Intervista", std::chrono::sys_days{std::chrono::year{2026} / 3 / 1},
                                   std::string("intervista.wav"), 26, cervello::LinguaDettatura::en, tieniAudio,
                                   std::nullopt, std::nullopt);
    attendi(amb, archivio->crea(r));
    scriviCanale(r, Canale::io, ottoFrasi());
    return r;
  }
  // The transcript as (start, text) lines, and the virtual time the run took.
  std::pair<std::vector<std::pair<double, std::string>>, fondamenta::Durata> trascrivi(const Riunione& r) {
    // Virtual time, so the duration reflects the scripted delays and not the speed of the machine.
    const auto inizio = amb.adesso();
    auto giro = fondamenta::avvia(amb.principale(), [t = t, id = r.id]() { return t->trascrivi(id); });
    auto finita = amb.completa(giro);
    std::vector<std::pair<double, std::string>> righe;
    for (const auto& s : finita->segmenti) righe.emplace_back(s.da, s.testo);
    return {righe, amb.adesso() - inizio};
  }
};

TEST(TrattiInVolo, AllButOneProcessorFromOneToTwelve) {
  // An unknown count, 0, gives 1, as does a single processor. From 2 on it is one less than the
  // count, so 8 gives 7, until the ceiling of 12, which 13, 15 and 64 all reach.
  const std::pair<unsigned, int> casi[] = {{0, 1},  {1, 1},   {2, 1},   {3, 2},   {4, 3},
                                           {8, 7},  {12, 11}, {13, 12}, {15, 12}, {64, 12}};
  for (const auto& [processori, tratti] : casi)
    EXPECT_EQ(nucleo::TrascrittoreRiunione::trattiInVoloPredefiniti(processori), tratti) << processori;
}

// Started on two processors of a larger machine (taskset, a cpuset), an import
// sends the spans that two processors serve, not those the whole machine would.
TEST_F(TrascrittoreImportata, SpansInFlightCountTheProcessorsThisProcessMayRunOn) {
  cpu_set_t prima;
  ASSERT_EQ(sched_getaffinity(0, sizeof prima, &prima), 0);
  cpu_set_t due;
  CPU_ZERO(&due);
  // Takes the first two processors that this thread may already use. Where there is just one, the
  // set holds one, and the expected value below is worked out from the real size.
  for (int p = 0; p < CPU_SETSIZE && CPU_COUNT(&due) < 2; ++p)
    if (CPU_ISSET(p, &prima)) CPU_SET(p, &due);
  ASSERT_EQ(sched_setaffinity(0, sizeof due, &due), 0);
  // The order matters: the transcriber must be created while the restriction holds. The mask is
  // put back right after, so the run itself is not restricted and the count must date from
  // creation.
  crea();
  ASSERT_EQ(sched_setaffinity(0, sizeof prima, &prima), 0);
  // Two processors give one span in flight, and so does one.
  const int attesi = nucleo::TrascrittoreRiunione::trattiInVoloPredefiniti(static_cast<unsigned>(CPU_COUNT(&due)));
  const auto [righe, _] = trascrivi(importata(37));
  EXPECT_EQ(righe.size(), 8u);
  EXPECT_EQ(orecchio->massimoInCorso, attesi) << "the machine has " << std::thread::hardware_concurrency();
}

TEST_F(TrascrittoreImportata, SpansGoToTheEngineSeveralAtOnceAndTheTranscriptIsTheSameAsOneAtATime) {
  t->impostaTrattiInVolo(1);
  const auto [unoAllaVolta, lento] = trascrivi(importata(30));
  ASSERT_EQ(unoAllaVolta.size(), 8u);
  EXPECT_EQ(orecchio->massimoInCorso, 1);
  // Eight answers of 1 s in a row and nothing else that takes virtual time.
  EXPECT_EQ(lento, 8s);

  orecchio->chiamate.clear();
  // The fake keeps the highest overlap it has seen, so it is cleared before the second run.
  orecchio->massimoInCorso = 0;
  t->impostaTrattiInVolo(3);
  const auto [treAllaVolta, veloce] = trascrivi(importata(31));
  // Compares start times and texts in order, so answers that overlap must still be stored in the
  // order of the audio.
  EXPECT_EQ(treAllaVolta, unoAllaVolta);
  EXPECT_EQ(orecchio->massimoInCorso, 3);
  EXPECT_EQ(orecchio->chiamate.size(), 8u) << "each span once";
  // Three at a time need at least three rounds for eight spans, about 3 s; the limit leaves one
  // round to spare.
  EXPECT_LE(veloce, 4s);
}

// An answer sent ahead is used only for the request its turn sends; each field
// the comparison reads, changed alone, makes it not match (the earlier text, which
// a span sent ahead cannot have yet, is left out).
TEST(TrattoAnticipato, EachFieldOfTheRequestButTheEarlierTextMustMatch) {
  RichiestaTratto base;
  base.contesto = "we discuss item 1 of the plan";
  base.lingua = "en";
  base.linguaRiunione = cervello::LinguaDettatura::en;
  base.definitiva = true;
  base.frase = "Sonetrakit";
  const struct {
    const char* campo;
    std::function<void(RichiestaTratto&)> cambia;
    bool stessa;
  } casi[] = {
      {"earlier text", [](RichiestaTratto& r) { r.contesto = "and item 2"; }, true},
      {"language", [](RichiestaTratto& r) { r.lingua = "it"; }, false},
      {"channel's language so far", [](RichiestaTratto& r) { r.canale = "it"; }, false},
      {"meeting's language", [](RichiestaTratto& r) { r.linguaRiunione = cervello::LinguaDettatura::it; }, false},
      {"glossary phrase", [](RichiestaTratto& r) { r.frase = "Sonetrakit, Ferraro"; }, false},
      {"no glossary phrase", [](RichiestaTratto& r) { r.frase.reset(); }, false},
      {"priority: not final", [](RichiestaTratto& r) { r.definitiva = false; }, false},
      {"priority: provisional", [](RichiestaTratto& r) { r.provvisoria = true; }, false},
      {"prompt", [](RichiestaTratto& r) { r.prompt = "Velanto"; }, false},
  };
  // Compared both ways round, because a field present on one side only, such as the channel's
  // language, has to be noticed from either side.
  for (const auto& c : casi) {
    auto altra = base;
    c.cambia(altra);
    EXPECT_EQ(nucleo::trascrittore::stessaRichiesta(base, altra), c.stessa) << c.campo;
    EXPECT_EQ(nucleo::trascrittore::stessaRichiesta(altra, base), c.stessa) << c.campo;
  }
}

// What changes an import's request while spans are with the engine: the user
// fixing the channel's language (only the language asked changes), or a term added
// to the glossary (only the phrase). At the first answer the change is made; the
// spans sent ahead with the old request go again in their turn, so the transcript
// is the one a span at a time gives.
struct CambioRichiesta {
  const char* nome;
  std::function<void(Riunione&)> prima;  // the meeting before the run
  std::function<void(Trascrittore&, const Riunione&)> cambia;
  const char* primaRiga;  // in the first line, asked before the change
  const char* poi;        // in every later line
  // Without this the test framework would print the parameter as raw bytes.
  friend void PrintTo(const CambioRichiesta& c, std::ostream* o) { *o << c.nome; }
};

struct RichiestaCambiata : TrascrittoreImportata, ::testing::WithParamInterface<CambioRichiesta> {
  // Runs one import and returns its transcript and the number of requests. n must differ between
  // calls in one test, since it identifies the meeting.
  std::pair<std::vector<std::pair<double, std::string>>, std::size_t> corsa(int n, int inVolo) {
    const auto& c = GetParam();
    // Drops the term that an earlier call may have added; otherwise the second run would start
    // with the change already made.
    glossario.resize(1);
    orecchio->chiamate.clear();
    auto r = importata(n);
    if (c.prima) cambia(r, c.prima);
    bool fatto = false;
    // The exchange yields false once, so the change is made at the first answer and not again. The
    // meeting is copied, but the flag is captured by reference.
    orecchio->prima = [&, r](const OrecchioFinto::Chiamata&) {
      if (!std::exchange(fatto, true)) c.cambia(*this, r);
    };
    t->impostaTrattiInVolo(inVolo);
    auto [righe, _] = trascrivi(r);
    // Removed before the flag it refers to goes out of scope.
    orecchio->prima = nullptr;
    return {righe, orecchio->chiamate.size()};
  }
};

TEST_P(RichiestaCambiata, SpansSentAheadWithTheOldRequestAreAskedAgainInTheirTurn) {
  const auto& c = GetParam();
  const auto [unoAllaVolta, chiamateUno] = corsa(35, 1);
  ASSERT_EQ(unoAllaVolta.size(), 8u);
  EXPECT_EQ(chiamateUno, 8u);
  EXPECT_NE(unoAllaVolta[0].second.find(c.primaRiga), std::string::npos) << unoAllaVolta[0].second;
  EXPECT_EQ(unoAllaVolta[0].second.find(c.poi), std::string::npos) << "asked before the change";
  // The first span was asked before the change, so the later ones alone must show it.
  for (std::size_t k = 1; k < unoAllaVolta.size(); ++k)
    EXPECT_NE(unoAllaVolta[k].second.find(c.poi), std::string::npos) << k << ": " << unoAllaVolta[k].second;

  const auto [quattroAllaVolta, chiamate] = corsa(36, 4);
  EXPECT_EQ(quattroAllaVolta, unoAllaVolta);
  // With four in flight, the first answer finds three others already sent. Those three no longer
  // match and are asked again, which makes 8 + 3 = 11, while the first answer remains valid.
  EXPECT_EQ(chiamate, 8u + 3u) << "the three sent ahead with the old request went again";
}

INSTANTIATE_TEST_SUITE_P(
    Campi, RichiestaCambiata,
    ::testing::Values(
        CambioRichiesta{"Language", [](Riunione& m) { m.fissaLingua(Canale::io, std::string("en")); },
                        [](Trascrittore& b, const Riunione& r) {
                          // The hook is a plain function and cannot await the archive, so the
                          // update runs as a task of its own, with its own copies of the archive
                          // pointer and the identifier.
                          fondamenta::avvia(b.amb.principale(), [a = b.archivio, id = r.id]() -> Compito<void> {
                            co_await a->aggiorna(id, [](Riunione& m) { m.fissaLingua(Canale::io, std::string("de")); });
                          });
                        },
                        " in en", " in de"},
        CambioRichiesta{"GlossaryPhrase", nullptr,
                        [](Trascrittore& b, const Riunione&) {
                          // No task is needed here: the transcriber reads the glossary through the
                          // callback given in crea, so it gets the new term the next time it asks.
                          b.glossario.push_back({"Ferraro", {}, "persona", "personale", true, std::nullopt});
                        },
                        " in en", "with the new term"}),
    [](const auto& i) { return std::string(i.param.nome); });

TEST_F(TrascrittoreImportata, KeptAudioIsCompressedWhileTheSpansAreTranscribedAndTheRawFileGoesAtTheEnd) {
  t->impostaTrattiInVolo(1);
  std::optional<std::size_t> chiesteAllaCompressione;
  // Notes how many spans had been asked when compression took place. Had it waited for the
  // transcription, the number would be 8.
  allaCompressione = [&] { chiesteAllaCompressione = orecchio->chiamate.size(); };
  const auto r = importata(34, true);
  const auto [righe, _] = trascrivi(r);
  EXPECT_EQ(righe.size(), 8u);
  ASSERT_TRUE(chiesteAllaCompressione.has_value());
  EXPECT_LT(*chiesteAllaCompressione, 8u) << "compressed beside the transcription, not after it";
  EXPECT_TRUE(std::filesystem::exists(archivio->fileAudio(r.id)));
  EXPECT_FALSE(std::filesystem::exists(archivio->filePCM(r.id, Canale::io)));
  EXPECT_EQ(letta(r).stato, Riunione::Stato::riassunto);
}

TEST_F(TrascrittoreImportata, ACancelledRunLeavesNoSpanWithTheEngine) {
  t->impostaTrattiInVolo(4);
  const auto r = importata(33);
  auto giro = fondamenta::avvia(amb.principale(), [t = t, id = r.id]() { return t->trascrivi(id); });
  // The first answers come at 1 s, so at 1.5 s later spans are with the engine and the
  // cancellation lands in the middle of their calls.
  amb.avanza(1500ms);
  ASSERT_GT(orecchio->inCorso, 1);
  giro.annulla();
  amb.attendiFine(giro);
  amb.eseguiFinoAQuiete();
  const auto chieste = orecchio->chiamate.size();
  // Far longer than the remaining spans could take, so any request still to come would show up.
  // The count of open calls reaches 0 because each destroyed call lowers it.
  amb.avanza(30s);
  EXPECT_EQ(orecchio->chiamate.size(), chieste) << "nothing is sent after the cancellation";
  EXPECT_EQ(orecchio->inCorso, 0);
}

TEST_F(Trascrittore, AFailingEngineIsRetriedTwentyTimesFifteenSecondsApartThenLeft) {
  auto r = nuova(6);
  cambia(r, [](Riunione& m) { m.stato = Riunione::Stato::trascrizione; });
  scriviCanale(r, Canale::io, dueFrasi());
  // Every run fails at its first span, so the number of requests equals the number of attempts.
  orecchio->prima = [](const auto&) { throw nucleo::ErroreHelper::nonPronto(); };
  const auto inizio = amb.adesso();
  auto giro = fondamenta::avvia(amb.principale(), [t = t, id = r.id]() { return t->trascriviConRiprova(id, 20, 15s); });
  amb.completa(giro);
  EXPECT_EQ(orecchio->chiamate.size(), 20u);
  // Attempts take no virtual time here, so the total is just the pauses: 20 times 15 s, or 300 s.
  EXPECT_EQ(amb.adesso() - inizio, 20 * 15s) << "the loop ends after the pause that follows the last failure";
  EXPECT_TRUE(registro->contiene("trascrizione della riunione rimandata (20)"));
  EXPECT_FALSE(registro->contiene("rimandata (21)"));
  // After giving up, the state, the empty transcript and the raw file are as before, so a later
  // run has all it needs to start over.
  const auto dopo = letta(r);
  EXPECT_EQ(dopo.stato, Riunione::Stato::trascrizione);
  EXPECT_TRUE(dopo.segmenti.empty());
  EXPECT_TRUE(std::filesystem::exists(archivio->filePCM(r.id, Canale::io)));
}

TEST_F(Trascrittore, AnEngineErrorKeepsTheMarkAndTheNextRunStartsAgainFromIt) {
  auto r = nuova(7);
  scriviCanale(r, Canale::io, dueFrasi());
  orecchio->prima = [](const OrecchioFinto::Chiamata&) { throw nucleo::ErroreHelper::risposta(500, "guasto"); };
  EXPECT_THROW(attendi(amb, t->trascrivi(r.id)), nucleo::ErroreHelper);
  // The mark was not stored for the failed span, so the next run reads the same audio again and
  // gets both segments without doubling one.
  EXPECT_TRUE(letta(r).trascrittoFino.empty());
  orecchio->prima = nullptr;
  attendi(amb, t->trascrivi(r.id));
  EXPECT_EQ(delCanale(letta(r), Canale::io).size(), 2u) << "each segment once";
}

TEST_F(Trascrittore, AMeetingDeletedWhileItsSegmentIsTranscribedIsNotWrittenAgain) {
  auto r = nuova(8);
  scriviCanale(r, Canale::io, dueFrasi());
  orecchio->durata = 2s;
  auto giro = fondamenta::avvia(amb.principale(), [t = t, id = r.id]() { return t->trascrivi(id); });
  // The answer is due at 2 s, so the deletion at 1 s falls while the span is with the engine. The
  // result then has no meeting to go to, and storing it must not bring the folder's note back.
  amb.avanza(1s);
  attendi(amb, archivio->elimina(r.id));
  EXPECT_NO_THROW(amb.completa(giro));
  EXPECT_FALSE(attendi(amb, archivio->riunione(r.id)).has_value());
  EXPECT_FALSE(std::filesystem::exists(archivio->cartellaRiunione(r.id) / "nota.json"));
}

TEST_F(Trascrittore, AChannelInALanguageTheEngineDoesNotServeIsNotTranscribedAndSaysWhy) {
  servite = std::set<std::string>{"en"};
  auto italiana = nuova(9, cervello::LinguaDettatura::it);
  scriviCanale(italiana, Canale::io, dueFrasi());
  attendi(amb, t->trascrivi(italiana.id));
  EXPECT_TRUE(orecchio->chiamate.empty());
  const auto dopo = letta(italiana);
  EXPECT_TRUE(dopo.segmenti.empty());
  EXPECT_GT(dopo.trascrittoFino.at("io"), 6 * 16000) << "the mark still moves over what was not transcribed";
  ASSERT_TRUE(dopo.motivoNonTrascrivibile(Canale::io).has_value());
  EXPECT_TRUE(registro->contiene(*dopo.motivoNonTrascrivibile(Canale::io)));

  // Nor asked for grey phrases, even with the language fixed by the user.
  auto fissata = nuova(24, cervello::LinguaDettatura::it);
  // Fixing the language and leaving a 1.5 s stretch open meets the usual conditions for a
  // provisional phrase, so the served languages are what prevents the request.
  cambia(fissata, [](Riunione& m) { m.fissaLingua(Canale::io, std::string("it")); });
  std::vector<float> aperta;
  silenzio(aperta, 1);
  voce(aperta, 1.5);
  scriviCanale(fissata, Canale::io, aperta);
  attendi(amb, t->trascrivi(fissata.id));
  EXPECT_TRUE(attendi(amb, t->avanza(fissata.id)).empty());
  EXPECT_TRUE(orecchio->chiamate.empty());

  auto rifinita = nuova(23, cervello::LinguaDettatura::it, true);
  scriviCanale(rifinita, Canale::io, dueFrasi());
  attendi(amb, t->trascrivi(rifinita.id));
  // The pass counts the stretch as dealt with although nothing is asked. Its own mark must catch
  // up with the live one, or the meeting would seem to have work left.
  EXPECT_GE(attendi(amb, t->passataDefinitiva(rifinita.id, 0, true, true)), 1);
  EXPECT_TRUE(orecchio->chiamate.empty()) << "nor by the final pass";
  EXPECT_EQ(letta(rifinita).rifinitoFino->at("io"), letta(rifinita).trascrittoFino.at("io"));

  // The counterpart: with the same engine an English channel is transcribed. The total of 2 also
  // confirms that the three Italian meetings sent nothing.
  auto inglese = nuova(10, cervello::LinguaDettatura::en);
  scriviCanale(inglese, Canale::io, dueFrasi());
  attendi(amb, t->trascrivi(inglese.id));
  EXPECT_EQ(orecchio->chiamate.size(), 2u);
  EXPECT_FALSE(letta(inglese).motivoNonTrascrivibile(Canale::io).has_value());
}

TEST_F(Trascrittore, GreyPhrasesCoverTheOpenSegmentAndAreAskedAgainOnlyAfterMoreAudio) {
  auto r = nuova(11);
  cambia(r, [](Riunione& m) {
    m.fissaLingua(Canale::io, std::string("en"));
    m.ritardo["io"] = 0.5;
  });
  std::vector<float> audio;
  silenzio(audio, 1);
  voce(audio, 1.5);
  scriviCanale(r, Canale::io, audio);
  EXPECT_TRUE(attendi(amb, t->avanza(r.id)).empty()) << "no cutter before the live pass";
  // This pass closes no segment, so it sends nothing, but it builds the cutter from which avanza
  // learns of the open stretch.
  attendi(amb, t->trascrivi(r.id));
  ASSERT_TRUE(orecchio->chiamate.empty());

  auto frasi = attendi(amb, t->avanza(r.id));
  ASSERT_EQ(frasi.size(), 1u);
  ASSERT_EQ(orecchio->chiamate.size(), 1u);
  const auto& chiesta = orecchio->chiamate[0].richiesta;
  EXPECT_TRUE(chiesta.provvisoria);
  EXPECT_FALSE(chiesta.definitiva);
  EXPECT_EQ(chiesta.lingua, "en");
  EXPECT_EQ(frasi[0].canale, Canale::io);
  EXPECT_EQ(frasi[0].testo, "we discuss item 1 of the plan");
  EXPECT_NEAR(frasi[0].da, 0.7 + 0.5, 1e-9) << "from the open segment's start, with the channel's delay";
  EXPECT_NEAR(*frasi[0].fino, 2.5 + 0.5, 1e-9);
  // The open stretch starts 0.3 s before the voice, at 0.7 s or sample 11200, and runs to the end
  // at 40000. The request therefore holds 28800 samples.
  EXPECT_EQ(orecchio->chiamate[0].campioni, static_cast<std::size_t>(2.5 * 16000 - 11200));

  // 12799 new samples reuse the phrase; the 12800th asks again.
  std::vector<float> piu;
  voce(piu, 12799.0 / 16000);
  scriviCanale(r, Canale::io, piu);
  attendi(amb, t->trascrivi(r.id));
  // The whole phrase is equal, its end time included, so the stored one was returned although the
  // recording has grown.
  EXPECT_EQ(attendi(amb, t->avanza(r.id)), frasi);
  EXPECT_EQ(orecchio->chiamate.size(), 1u);
  scriviCanale(r, Canale::io, std::vector<float>(1, 0.3f));
  attendi(amb, t->trascrivi(r.id));
  EXPECT_EQ(attendi(amb, t->avanza(r.id)).size(), 1u);
  EXPECT_EQ(orecchio->chiamate.size(), 2u);

  // A closing greeting is the usual transcription of silence: no phrase.
  orecchio->risposta = [](const OrecchioFinto::Chiamata&) {
    return RisultatoTratto{{{0, 1, "Thank you.", {}, {}, {}}}, "en", {}};
  };
  // Another 12800 samples, 0.8 s, are enough for a new request, so the empty result comes from
  // dropping the greeting and not from reusing an earlier phrase.
  scriviCanale(r, Canale::io, std::vector<float>(12800, 0.3f));
  attendi(amb, t->trascrivi(r.id));
  EXPECT_TRUE(attendi(amb, t->avanza(r.id)).empty());

  // A meeting waiting for its final run is no longer live, so it gets no provisional phrases even
  // with an open stretch.
  cambia(r, [](Riunione& m) { m.stato = Riunione::Stato::trascrizione; });
  EXPECT_TRUE(attendi(amb, t->avanza(r.id)).empty());
}

TEST_F(Trascrittore, GreyPhrasesNeedAConfirmedLanguageAndASecondOfSpeech) {
  auto r = nuova(12);
  std::vector<float> audio;
  silenzio(audio, 1);
  voce(audio, 1.5);
  scriviCanale(r, Canale::io, audio);
  attendi(amb, t->trascrivi(r.id));
  // The stretch is long enough here, so the language, which nobody has fixed, is what holds the
  // request back.
  EXPECT_TRUE(attendi(amb, t->avanza(r.id)).empty()) << "language detected at most once";
  EXPECT_TRUE(orecchio->chiamate.empty());

  auto corta = nuova(13);
  cambia(corta, [](Riunione& m) { m.fissaLingua(Canale::io, std::string("en")); });
  std::vector<float> poco;
  silenzio(poco, 1);
  // The 4800 samples before the voice count as part of the stretch. With them it comes to 15999
  // samples, one short of a second, and the single sample added below reaches 16000.
  voce(poco, (15999.0 - 4800) / 16000);  // the open segment starts 0.3 s before the voice
  scriviCanale(corta, Canale::io, poco);
  attendi(amb, t->trascrivi(corta.id));
  EXPECT_TRUE(attendi(amb, t->avanza(corta.id)).empty());
  EXPECT_TRUE(orecchio->chiamate.empty());
  scriviCanale(corta, Canale::io, std::vector<float>(1, 0.3f));
  attendi(amb, t->trascrivi(corta.id));
  EXPECT_EQ(attendi(amb, t->avanza(corta.id)).size(), 1u);
}

TEST_F(Trascrittore, NewCutterParametersDropTheLiveCuttersOnlyWhenTheyChange) {
  auto r = nuova(14);
  cambia(r, [](Riunione& m) { m.fissaLingua(Canale::io, std::string("en")); });
  std::vector<float> audio;
  silenzio(audio, 1);
  voce(audio, 1.5);
  scriviCanale(r, Canale::io, audio);
  attendi(amb, t->trascrivi(r.id));
  // Setting parameters equal to the current ones must not discard the open stretch that the cutter
  // is following.
  attendi(amb, t->impostaParametri(std::nullopt, r.id));
  EXPECT_EQ(attendi(amb, t->avanza(r.id)).size(), 1u) << "same (absent) parameters: the cutter stays";
  attendi(amb, t->impostaParametri(cervello::TagliaTratti::Parametri::standard(), r.id));
  EXPECT_TRUE(attendi(amb, t->avanza(r.id)).empty()) << "the cutter is rebuilt by the next live pass";
  // The new cutter finds the same open stretch again, so changing parameters in mid-speech loses
  // no audio.
  attendi(amb, t->trascrivi(r.id));
  EXPECT_EQ(attendi(amb, t->avanza(r.id)).size(), 1u);
}

TEST_F(Trascrittore, MicrophoneVoicesAreToldApartLive) {
  voci = std::make_shared<VociFinte>();
  voci->perCampioni = [](std::size_t) { return std::optional<std::vector<float>>(std::vector<float>{1, 0, 0}); };
  // The transcriber from the set-up was given no recogniser, so it is created again with this one.
  crea();
  auto r = nuova(15);
  scriviCanale(r, Canale::io, dueFrasi());
  scriviCanale(r, Canale::altri, dueFrasi());
  attendi(amb, t->trascrivi(r.id));
  // Two segments come from each channel, so 4 would mean that the other channel's were sent too.
  EXPECT_EQ(voci->impronteChieste, 2) << "only the microphone's segments";
  const auto dopo = letta(r);
  EXPECT_EQ(dopo.vociDalVivo, true);
  ASSERT_TRUE(dopo.voci.has_value());
  for (const auto& v : *dopo.voci) EXPECT_EQ(v.canale, Canale::io);
  // Holds in both directions: each microphone segment has a voice, and no segment of the other
  // channel has one.
  for (const auto& s : dopo.segmenti) EXPECT_EQ(s.voce.has_value(), s.canale == Canale::io);
}

TEST_F(Trascrittore, FinalPassReplacesTheLiveSegmentsAndReachesTheLiveMark) {
  auto r = nuova(16, cervello::LinguaDettatura::en, true);
  scriviCanale(r, Canale::io, dueFrasi());
  // The live segments must exist first, since the final pass replaces them and goes as far as the
  // live mark.
  attendi(amb, t->trascrivi(r.id));
  ASSERT_EQ(delCanale(letta(r), Canale::io).size(), 2u);
  orecchio->risposta = [](const OrecchioFinto::Chiamata& c) {
    return RisultatoTratto{{{0.0,
                             static_cast<double>(c.campioni) / 16000.0,
                             "we discuss the first item and then the second item of the plan",
                             {},
                             -0.1,
                             {}}},
                           "en",
                           {{"en", 0.95}}};
  };
  const auto fatti = attendi(amb, t->passataDefinitiva(r.id, 0, true, true));
  EXPECT_GE(fatti, 1);
  const auto dopo = letta(r);
  EXPECT_TRUE(orecchio->chiamate.back().richiesta.definitiva);
  int nascosti = 0, definitivi = 0;
  for (const auto& s : dopo.segmenti) {
    nascosti += s.nascostoDavvero();
    definitivi += s.definitivo.value_or(false);
  }
  // The replaced lines stay in the meeting, marked as hidden, next to the final one. Code that
  // reads the segments has to skip the hidden ones or it would show the same speech twice.
  EXPECT_EQ(nascosti, 2);
  EXPECT_EQ(definitivi, 1);
  EXPECT_EQ(dopo.rifinitoFino->at("io"), dopo.trascrittoFino.at("io"));

  // This meeting was created without the refinement flag, so the pass returns 0 and asks nothing,
  // even though live segments are there.
  auto senza = nuova(17);
  scriviCanale(senza, Canale::io, dueFrasi());
  attendi(amb, t->trascrivi(senza.id));
  const auto chiamate = orecchio->chiamate.size();
  EXPECT_EQ(attendi(amb, t->passataDefinitiva(senza.id, 0, true, true)), 0) << "no final-pass map";
  EXPECT_EQ(orecchio->chiamate.size(), chiamate);
}

TEST_F(Trascrittore, FinalPassDuringTheRecordingMovesOneSegmentPerTurn) {
  auto r = nuova(18, cervello::LinguaDettatura::en, true);
  // Three stretches of 14 s with 3.5 s pauses, 52.5 s in all, leave more work than one turn may
  // do.
  std::vector<float> lungo;
  for (int i = 0; i < 3; ++i) {
    voce(lungo, 14);
    silenzio(lungo, 3.5);
  }
  scriviCanale(r, Canale::io, lungo);
  attendi(amb, t->trascrivi(r.id));
  // The live requests are counted first, so that those of the final pass can be told from them.
  const auto dal_vivo = orecchio->chiamate.size();
  EXPECT_EQ(attendi(amb, t->passataDefinitiva(r.id, 1, false, false)), 1);
  EXPECT_EQ(orecchio->chiamate.size(), dal_vivo + 1);
  EXPECT_GT(letta(r).rifinitoFino->at("io"), 0);
  // With both flags false a second argument of 0 does no work. The tests that pass 0 with both
  // flags true do get work done, so the flags change what that number means.
  EXPECT_EQ(attendi(amb, t->passataDefinitiva(r.id, 0, false, false)), 0);
  EXPECT_EQ(orecchio->chiamate.size(), dal_vivo + 1);
}

TEST_F(Trascrittore, WithoutASpeakerModelTheMeetingHasNoSpeakersAndSaysWhy) {
  voci = std::make_shared<VociFinte>();
  voci->perFile = [](const std::filesystem::path&) -> cervello::VociCanale {
    throw fondamenta::Errore("riconoscimento delle voci non disponibile");
  };
  crea();
  auto r = nuova(19);
  cambia(r, [](Riunione& m) { m.stato = Riunione::Stato::trascrizione; });
  scriviCanale(r, Canale::io, dueFrasi());
  const auto finita = attendi(amb, t->trascrivi(r.id));
  // A failure of the recogniser must not hold the meeting back: it still reaches the report state,
  // without speakers and with a notice in its note.
  EXPECT_EQ(finita->stato, Riunione::Stato::riassunto);
  EXPECT_FALSE(finita->voci.has_value());
  EXPECT_EQ(finita->nota, nucleo::TrascrittoreRiunione::avvisoVoci(*finita));
  EXPECT_TRUE(registro->contiene("voci non riconosciute (io): riconoscimento delle voci non disponibile"));
  EXPECT_TRUE(registro->contiene("voci: 0 in 0 canali, 1 caduti"));
  EXPECT_FALSE(attendi(amb, t->riconosciVoci(r.id)));

  // A later run that tells the voices apart removes exactly that notice.
  voci->perFile = [](const std::filesystem::path&) {
    // Voice 0 covers 0 to 3 s and voice 1 covers 3.5 to 8 s, so each of the two spoken stretches
    // falls to a different voice.
    return cervello::VociCanale{{{0, 3, 0}, {3.5, 8, 1}}, {{0, {1, 0}}, {1, {0, 1}}}, {}};
  };
  // The final run removed the raw file, so the audio is written again before recognition is asked
  // for.
  scriviCanale(r, Canale::io, dueFrasi());
  EXPECT_TRUE(attendi(amb, t->riconosciVoci(r.id)));
  const auto dopo = letta(r);
  EXPECT_TRUE(dopo.voci.has_value());
  EXPECT_FALSE(dopo.nota.has_value());

  // A run again whose recogniser fails (its helper hung and was stopped) leaves
  // the meeting as it was: its lines, its speakers, no notice.
  voci->perFile = [](const std::filesystem::path&) -> cervello::VociCanale {
    throw fondamenta::Errore(
        "velanto-voci: il processo delle voci non ha risposto entro 128 secondi alla richiesta ed è stato fermato");
  };
  attendi(amb, t->riconosciVoci(r.id));
  // Compares the whole meeting, so that a failed run which cleared the speakers or put the notice
  // back would be noticed.
  EXPECT_EQ(letta(r), dopo);
}

TEST_F(Trascrittore, WithoutARecogniserSpeakerRecognitionAnswersFalseAndWritesNothing) {
  // The fixture's recogniser pointer is empty by default, which is the case tested here.
  auto r = nuova(20);
  scriviCanale(r, Canale::io, dueFrasi());
  attendi(amb, t->trascrivi(r.id));
  const auto prima = letta(r);
  EXPECT_FALSE(attendi(amb, t->riconosciVoci(r.id)));
  EXPECT_EQ(letta(r), prima);
}

TEST_F(Trascrittore, GreyPhrasesOfBothChannelsComeInTimeOrderAndTheMicrophoneEchoGetsNone) {
  auto r = nuova(21);
  cambia(r, [](Riunione& m) {
    m.fissaLingua(Canale::io, std::string("en"));
    m.fissaLingua(Canale::altri, std::string("en"));
  });
  // Both voices end at 3.5 s. With the 0.3 s lead the open stretches start at 0.7 s and 1.7 s,
  // which gives the expected order of the phrases.
  std::vector<float> presto, tardi;
  silenzio(presto, 1);
  voce(presto, 2.5);
  silenzio(tardi, 2);
  voce(tardi, 1.5);
  scriviCanale(r, Canale::io, presto);
  scriviCanale(r, Canale::altri, tardi);
  attendi(amb, t->trascrivi(r.id));
  auto frasi = attendi(amb, t->avanza(r.id));
  ASSERT_EQ(frasi.size(), 2u);
  EXPECT_EQ(frasi[0].canale, Canale::io) << "ordered by start, whatever the channel";
  EXPECT_EQ(frasi[1].canale, Canale::altri);
  EXPECT_EQ(orecchio->chiamate.size(), 2u);

  // The others' speech already in the transcript over the microphone's span: an echo.
  auto eco = nuova(22);
  cambia(eco, [](Riunione& m) {
    m.fissaLingua(Canale::io, std::string("en"));
    cervello::SegmentoRiunione s;
    s.canale = Canale::altri;
    // From 0.5 to 4.0 s this line covers the whole open stretch of the microphone, 0.7 to 3.5 s,
    // so the microphone is taken to be hearing the others. The request count stays at the 2 made
    // above.
    s.da = 0.5;
    s.a = 4.0;
    s.testo = "the others speaking";
    m.segmenti.push_back(s);
  });
  scriviCanale(eco, Canale::io, presto);
  attendi(amb, t->trascrivi(eco.id));
  EXPECT_TRUE(attendi(amb, t->avanza(eco.id)).empty());
  EXPECT_EQ(orecchio->chiamate.size(), 2u);
}

// An English-only engine, an English meeting, live translation on. The user's
// own language written with it was only assumed from the Italian interface: the
// microphone's speech is transcribed and never asked for in a language the
// engine refuses. A language the user chose stops the channel as before.
TEST_F(Trascrittore, AnAssumedOwnLanguageKeepsTheMicrophoneAndAChosenOneTheEngineLacksStopsIt) {
  servite = std::set<std::string>{"en"};
  std::vector<float> audio = dueFrasi();
  // Follows the 2 s pause of the two sentences, so it runs from 8.5 to 9.5 s and forms a third
  // segment.
  voce(audio, 1);  // a short span: asked in the user's own language
  silenzio(audio, 2);
  const struct {
    const char* nome;
    std::string mia;
    bool presunta, trascritta;
  } casi[] = {{"assumed Italian", "it", true, true}, {"chosen Italian", "it", false, false},
              {"chosen German", "de", false, false}, {"chosen English", "en", false, true}};
  // Each case gets a meeting of its own, so no mark or language carries over to the next.
  int n = 30;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    orecchio->chiamate.clear();
    auto r = nuova(n++, cervello::LinguaDettatura::en);
    // Translation into German is turned on with c.mia as the user's own language. The last
    // argument says whether that language was assumed, and for Italian it decides the outcome:
    // assumed it is transcribed, chosen it is not.
    cambia(r, [&c](Riunione& m) { m.accendiTraduzione({"de"}, c.mia, c.presunta); });
    scriviCanale(r, Canale::io, audio);
    attendi(amb, t->trascrivi(r.id));
    const auto dopo = letta(r);
    // An assumed language stays stored as it was given; it is set aside for the requests and not
    // rewritten in the meeting.
    EXPECT_EQ(dopo.traduzione->mia, c.mia);
    if (c.trascritta) {
      EXPECT_EQ(orecchio->chiamate.size(), 3u);
      EXPECT_EQ(delCanale(dopo, Canale::io).size(), 3u) << "the user's speech is in the transcript";
      EXPECT_FALSE(dopo.motivoNonTrascrivibile(Canale::io));
      for (const auto& chiamata : orecchio->chiamate) {
        // Neither the language asked for nor the channel's language so far may be Italian, since
        // the engine serves English alone.
        EXPECT_NE(chiamata.richiesta.lingua, "it");
        if (chiamata.richiesta.canale) EXPECT_EQ(*chiamata.richiesta.canale, "en");
      }
    } else {
      EXPECT_TRUE(orecchio->chiamate.empty());
      EXPECT_TRUE(dopo.segmenti.empty());
      ASSERT_TRUE(dopo.motivoNonTrascrivibile(Canale::io));
      EXPECT_TRUE(registro->contiene(*dopo.motivoNonTrascrivibile(Canale::io)));
    }
    // Past 128000 samples in every case: a channel that is not transcribed still moves its mark,
    // so the same audio is not taken up again at each pass.
    EXPECT_GT(dopo.trascrittoFino.at("io"), 8 * 16000);
  }
}
