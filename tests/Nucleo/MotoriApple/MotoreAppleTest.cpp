// The system recogniser engines: the single-language engine against a scripted
// recogniser and against PocketSphinx, and the per-language engine's routing.
#include <gtest/gtest.h>

#include <mutex>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Motori/ApplePerLingua.hpp"
#include "Nucleo/Motori/MotoreFiltrato.hpp"
#include "Nucleo/Motori/SessioneIntera.hpp"
#include "Piattaforma/Riconoscitore/ProvaParlato.hpp"
#include "Piattaforma/Riconoscitore/RiconoscitorePocketSphinx.hpp"

namespace nucleo {
namespace {

using cervello::ContestoDettatura;
using cervello::LinguaDettatura;
using cervello::VoceGlossario;
using piattaforma::BufferAudio;
using piattaforma::ErroreRiconoscitore;
using piattaforma::FormatoAudio;
using piattaforma::ModuloRiconoscimento;
using piattaforma::RisultatoRiconoscimento;
using V = MotoreApple::Variante;

// The double's default format, and the one clips already have, so nothing is converted unless a
// test changes formato.
const FormatoAudio kFloat16k{16000, 1, FormatoAudio::Campione::float32, false};

// A recogniser whose languages, format and results the test sets; every analysis
// is recorded. Languages it does not list fail as the real one does.
struct RiconoscitoreCopione : piattaforma::Riconoscitore {
  // What one analysis received. The optionals tell "never given" from "given but empty": contesto
  // stays unset if impostaContesto is not called, and ingresso is unset when the analysis has no
  // audio.
  struct Analisi {
    ModuloRiconoscimento modulo;
    std::optional<std::vector<std::string>> contesto;
    std::optional<BufferAudio> ingresso;
  };
  std::vector<std::string> installate{"it-IT", "en-US"};
  std::optional<FormatoAudio> formato = kFloat16k;
  std::vector<RisultatoRiconoscimento> risultati{{true, "ciao"}};
  std::optional<ErroreRiconoscitore> errore;
  // Guards the writes to analisi, so analyses on different threads could not corrupt the vector.
  // The tests read it without the lock, once their call has completed.
  mutable std::mutex m;
  std::vector<Analisi> analisi;

  std::vector<std::string> lingueInstallate(ModuloRiconoscimento::Tipo) const override { return installate; }
  std::optional<FormatoAudio> formatoMigliore(const ModuloRiconoscimento&) const override { return formato; }
  std::unique_ptr<piattaforma::Analizzatore> creaAnalizzatore(const ModuloRiconoscimento& modulo) override {
    // The scripted error comes before the language check, so it also strikes a language that is
    // installed.
    if (errore) throw *errore;
    if (std::find(installate.begin(), installate.end(), modulo.lingua) == installate.end())
      throw ErroreRiconoscitore(ErroreRiconoscitore::Caso::linguaNonInstallata, "nessun modello");
    // Keeps a plain pointer to the recogniser, which must outlive it. The record is stored only
    // when analizza runs: an empty analisi means that nothing was analysed, not that no analyser
    // was created.
    struct A : piattaforma::Analizzatore {
      RiconoscitoreCopione* r;
      Analisi a;
      void impostaContesto(std::vector<std::string> s) override { a.contesto = std::move(s); }
      std::vector<RisultatoRiconoscimento> analizza(std::optional<BufferAudio> ingresso) override {
        a.ingresso = std::move(ingresso);
        std::lock_guard l(r->m);
        // Stores a copy, so analysing again with the same object would add a second record and
        // leave the first as it was.
        r->analisi.push_back(a);
        return r->risultati;
      }
    };
    auto a = std::make_unique<A>();
    a->r = this;
    a->a.modulo = modulo;
    return a;
  }
};

struct MotoreAppleTest : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<RiconoscitoreCopione> ric = std::make_shared<RiconoscitoreCopione>();

  // Runs a task to its end on the test's loop and returns its value, or lets its error out for
  // erroreDi and the catch blocks. The shared_ptr keeps the lambda copyable even if the task can
  // only be moved; the task is moved out when awaited, so it serves one run.
  template <class T>
  T esegui(fondamenta::Compito<T> c) {
    return amb.completa(fondamenta::avvia(
        amb.principale(), [c = std::make_shared<fondamenta::Compito<T>>(std::move(c))]() -> fondamenta::Compito<T> {
          co_return co_await std::move(*c);
        }));
  }
  void esegui(fondamenta::Compito<void> c) {
    amb.completa(fondamenta::avvia(amb.principale(),
                                   [c = std::make_shared<fondamenta::Compito<void>>(
                                        std::move(c))]() -> fondamenta::Compito<void> { co_await std::move(*c); }));
  }
  // Without an explicit name the engine takes its variant's default. The locale is written with an
  // underscore, while the recogniser is asked for the hyphenated form: it_IT becomes it-IT.
  std::shared_ptr<MotoreApple> motore(V v, std::string locale = "it_IT") {
    return std::make_shared<MotoreApple>(v, std::move(locale), std::nullopt, ric);
  }
  // Turns a failure into its text so that messages can be compared whole. The closing string makes
  // an unexpected success show up as a readable mismatch, and exceptions of other types pass
  // through.
  static std::string erroreDi(const std::function<void()>& f) {
    try {
      f();
    } catch (const fondamenta::Errore& e) {
      return e.descrizione();
    }
    return "(nessun errore)";
  }
};

ContestoDettatura contesto(LinguaDettatura l) {
  ContestoDettatura c;
  c.lingua = l;
  return c;
}

VoceGlossario voce(std::string termine, bool nelPrompt) {
  VoceGlossario v;
  v.termine = std::move(termine);
  v.nelPrompt = nelPrompt;
  return v;
}

TEST(VarianteApple, RawValuesAndDefaultNames) {
  EXPECT_EQ(MotoreApple::varianteDa("transcriber"), V::transcriber);
  EXPECT_EQ(MotoreApple::varianteDa("dictation"), V::dictation);
  // Matching is exact: the empty string, another case, a trailing space and the full engine name
  // are all refused.
  for (auto altro : {"", "Transcriber", "dictation ", "apple-dictation"}) EXPECT_FALSE(MotoreApple::varianteDa(altro));
  fondamenta::prova::Ambiente amb;
  auto r = std::make_shared<RiconoscitoreCopione>();
  EXPECT_EQ(MotoreApple(V::transcriber, "it_IT", std::nullopt, r).nome(), "apple-transcriber");
  EXPECT_EQ(MotoreApple(V::dictation, "it_IT", std::nullopt, r).nome(), "apple-dictation");
  // A given name replaces the default entirely, with no "apple-" prefix added.
  EXPECT_EQ(MotoreApple(V::dictation, "it_IT", "riserva", r).nome(), "riserva");
}

// The message repeats the recogniser's list in its own order. An empty list leaves nothing after
// "installate: " and is not a case of its own.
TEST_F(MotoreAppleTest, MissingLanguageNamesTheInstalledOnesInOrder) {
  struct {
    std::vector<std::string> installate;
    std::string atteso;
  } casi[] = {
      {{"en-US", "fr-FR"},
       "L'asset di riconoscimento it-IT non è installato (installate: en-US, fr-FR). Velanto non lo scarica da solo: "
       "va installato da AssetInventory."},
      {{},
       "L'asset di riconoscimento it-IT non è installato (installate: ). Velanto non lo scarica da solo: va "
       "installato da AssetInventory."},
  };
  for (auto& c : casi) {
    ric->installate = c.installate;
    auto m = motore(V::transcriber);
    EXPECT_EQ(erroreDi([&] { esegui(m->prepara()); }), c.atteso);
    // No warm-up without the model.
    EXPECT_TRUE(ric->analisi.empty());
  }
}

TEST_F(MotoreAppleTest, PrepareComparesHyphenatedIdentifiersAndWarmsUpWithOneSecondOfSilence) {
  // The wanted language comes second, so a check that looked only at the first entry would fail
  // here.
  ric->installate = {"en-US", "it-IT"};
  auto m = motore(V::dictation);
  esegui(m->prepara());
  ASSERT_EQ(ric->analisi.size(), 1u);
  auto& a = ric->analisi[0];
  EXPECT_EQ(a.modulo.lingua, "it-IT");
  ASSERT_TRUE(a.ingresso);
  // At 16 kHz, 16000 zero samples make the one second.
  EXPECT_EQ(a.ingresso->float32, std::vector<float>(16000, 0.0f));
  // Even the dictation variant, which can take glossary terms, warms up without contextual
  // strings.
  EXPECT_FALSE(a.contesto);
}

// 150 terms compete for 100 places. The 50 prompt terms come last in the glossary but go first, at
// 0 to 49; termine0 to termine49 fill places 50 to 99, and termine50 onwards are dropped. Each
// group keeps its glossary order.
TEST_F(MotoreAppleTest, DictationPassesAtMostAHundredTermsThoseInPromptsFirst) {
  std::vector<VoceGlossario> g;
  for (int i = 0; i < 100; ++i) g.push_back(voce("termine" + std::to_string(i), false));
  for (int i = 0; i < 50; ++i) g.push_back(voce("prompt" + std::to_string(i), true));
  auto t = esegui(motore(V::dictation)->trascrivi({0.1f}, g));
  // The note counts the strings passed on, not the 150 terms in the glossary.
  EXPECT_EQ(t.note, std::vector<std::string>{"contextualStrings: 100"});
  ASSERT_TRUE(ric->analisi[0].contesto);
  auto& s = *ric->analisi[0].contesto;
  ASSERT_EQ(s.size(), 100u);
  EXPECT_EQ(s[0], "prompt0");
  EXPECT_EQ(s[49], "prompt49");
  EXPECT_EQ(s[50], "termine0");
  EXPECT_EQ(s[99], "termine49");
  EXPECT_TRUE(ric->analisi[0].modulo.punteggiatura);
  EXPECT_EQ(ric->analisi[0].modulo.tipo, ModuloRiconoscimento::Tipo::dettatura);
}

// Spellings are compared without regard to case, accented letters included. Prompt terms are
// ordered before duplicates are removed, so the lower-case spelling flagged for the prompt beats
// the capitalised one listed earlier. Between equals the first listed wins, which keeps KUBERNETES
// and ÉCOLE.
TEST_F(MotoreAppleTest, ContextualStringsKeepOneSpellingPerTerm) {
  std::vector<VoceGlossario> g{voce("Velanto", false),    voce("KUBERNETES", false), voce("velanto", true),
                               voce("Kubernetes", false), voce("ÉCOLE", false),      voce("école", false)};
  EXPECT_EQ(MotoreApple::stringheContestuali(g), (std::vector<std::string>{"velanto", "KUBERNETES", "ÉCOLE"}));
  // Exactly 100 different terms all stay: the limit itself is allowed.
  std::vector<VoceGlossario> cento;
  for (int i = 0; i < 100; ++i) cento.push_back(voce("t" + std::to_string(i), false));
  EXPECT_EQ(MotoreApple::stringheContestuali(cento).size(), 100u);
}

// With an empty glossary the context is not set at all, rather than set to an empty list, and no
// note is written. The transcriber does the same even when it is given a prompt term.
TEST_F(MotoreAppleTest, NoContextWithoutTermsAndTheTranscriberIgnoresTheGlossary) {
  auto d = esegui(motore(V::dictation)->trascrivi({0.1f}, {}));
  EXPECT_TRUE(d.note.empty());
  auto t = esegui(motore(V::transcriber)->trascrivi({0.1f}, {voce("Velanto", true)}));
  EXPECT_TRUE(t.note.empty());
  ASSERT_EQ(ric->analisi.size(), 2u);
  EXPECT_FALSE(ric->analisi[0].contesto);
  EXPECT_FALSE(ric->analisi[1].contesto);
  EXPECT_EQ(ric->analisi[1].modulo.tipo, ModuloRiconoscimento::Tipo::trascrittore);
  EXPECT_FALSE(ric->analisi[1].modulo.punteggiatura);
}

TEST_F(MotoreAppleTest, FinalTextsAreTrimmedJoinedAndTheOthersDropped) {
  // " Ciao " is trimmed to "Ciao", the provisional result is skipped, the blank ones trim to
  // nothing and add no separator, and "mondo\n" becomes "mondo". One space joins what is left.
  ric->risultati = {{true, " Ciao "}, {false, "provvisorio"}, {true, " \n\t"}, {true, "mondo\n"}, {true, ""}};
  EXPECT_EQ(esegui(motore(V::transcriber)->trascrivi({0.1f}, {})).testo, "Ciao mondo");
  // Provisional results alone give an empty text, not an error.
  ric->risultati = {{false, "solo provvisorio"}};
  EXPECT_EQ(esegui(motore(V::transcriber)->trascrivi({0.1f}, {})).testo, "");
}

TEST_F(MotoreAppleTest, ClipReachesTheRecogniserInItsFormat) {
  auto m = motore(V::transcriber);
  esegui(m->trascrivi({0.5f, -0.25f}, {}));
  // Already 16 kHz float: handed over as it is.
  EXPECT_EQ(ric->analisi.back().ingresso->formato, kFloat16k);
  EXPECT_EQ(ric->analisi.back().ingresso->float32, (std::vector<float>{0.5f, -0.25f}));
  // Changed while the same engine is in use: the format is asked for again at each transcription,
  // not kept from the first.
  ric->formato = FormatoAudio{16000, 1, FormatoAudio::Campione::int16, false};
  esegui(m->trascrivi({0.5f, -0.25f}, {}));
  // Samples are scaled by 32768: 0.5 gives 16384 and -0.25 gives -8192.
  EXPECT_EQ(ric->analisi.back().ingresso->int16, (std::vector<std::int16_t>{16384, -8192}));
  // An empty clip: a finished, empty input and no failure.
  auto vuota = esegui(m->trascrivi({}, {}));
  // The absent buffer does not skip the recogniser: this is the third analysis, and its scripted
  // "ciao" still becomes the text.
  EXPECT_FALSE(ric->analisi.back().ingresso);
  EXPECT_EQ(ric->analisi.size(), 3u);
  EXPECT_EQ(vuota.testo, "ciao");
}

// Having no format and being offered a two-channel one end in the same message. Both are found
// before any analysis starts, so analisi stays empty.
TEST_F(MotoreAppleTest, NoUsableFormatIsTheAudioFormatError) {
  const std::string testo = "Non riesco a convertire l'audio nel formato del riconoscimento di PocketSphinx.";
  auto m = motore(V::transcriber);
  ric->formato.reset();
  EXPECT_EQ(erroreDi([&] { esegui(m->trascrivi({0.1f}, {})); }), testo);
  ric->formato = FormatoAudio{16000, 2, FormatoAudio::Campione::float32, true};
  EXPECT_EQ(erroreDi([&] { esegui(m->trascrivi({0.1f}, {})); }), testo);
  EXPECT_TRUE(ric->analisi.empty());
}

// The error must keep its own type, case and text: callers can tell a damaged model from other
// failures only if the engine does not wrap it.
TEST_F(MotoreAppleTest, RecogniserFailuresPassThroughUnchanged) {
  ric->errore = ErroreRiconoscitore(ErroreRiconoscitore::Caso::modelloDanneggiato, "modello rotto");
  auto m = motore(V::transcriber);
  try {
    esegui(m->trascrivi({0.1f}, {}));
    // Without this, a call that threw nothing would pass the test unnoticed.
    FAIL();
  } catch (const ErroreRiconoscitore& e) {
    EXPECT_EQ(e.caso(), ErroreRiconoscitore::Caso::modelloDanneggiato);
    EXPECT_EQ(e.descrizione(), "modello rotto");
  }
}

TEST_F(MotoreAppleTest, PromptCallGivesTheSameAsAPlainCall) {
  auto m = motore(V::dictation);
  std::vector<VoceGlossario> g{voce("Velanto", true)};
  auto a = esegui(m->trascrivi({0.1f}, g));
  // The context asks for English, but a single-language engine keeps its own locale; the loop
  // below finds it-IT in all three analyses.
  auto b = esegui(m->trascriviConPrompt({0.1f}, g, contesto(LinguaDettatura::en)));
  auto c = esegui(m->trascriviConPrompt({0.1f}, g, std::nullopt));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  for (auto& x : ric->analisi) EXPECT_EQ(x.modulo.lingua, "it-IT");
}

TEST_F(MotoreAppleTest, PerLanguageEnginesShareTheVariantsName) {
  ApplePerLingua a(V::transcriber, ric);
  EXPECT_EQ(a.nome(), "apple-transcriber");
  ASSERT_EQ(a.motori().size(), 2u);
  EXPECT_EQ(a.motori().at(LinguaDettatura::it)->locale(), "it_IT");
  EXPECT_EQ(a.motori().at(LinguaDettatura::en)->locale(), "en_US");
  for (auto& [_, m] : a.motori()) EXPECT_EQ(m->nome(), "apple-transcriber");
  EXPECT_EQ(ApplePerLingua(V::dictation, ric).nome(), "apple-dictation");
  // Copies share the same engines.
  ApplePerLingua copia = a;
  // The pointers are compared, not the engines' contents: copying duplicates the map but not what
  // it points to.
  EXPECT_EQ(copia.motori().at(LinguaDettatura::en), a.motori().at(LinguaDettatura::en));
}

TEST_F(MotoreAppleTest, PerLanguageCallsGoToTheContextsLanguageElseItalian) {
  auto a = std::make_shared<ApplePerLingua>(V::transcriber, ric);
  // A plain call carries no context, so it takes the same Italian route as a prompt call with
  // nullopt.
  esegui(a->trascrivi({0.1f}, {}));
  esegui(a->trascriviConPrompt({0.1f}, {}, contesto(LinguaDettatura::en)));
  esegui(a->trascriviConPrompt({0.1f}, {}, std::nullopt));
  esegui(a->trascriviConPrompt({0.1f}, {}, contesto(LinguaDettatura::it)));
  std::vector<std::string> lingue;
  for (auto& x : ric->analisi) lingue.push_back(x.modulo.lingua);
  EXPECT_EQ(lingue, (std::vector<std::string>{"it-IT", "en-US", "it-IT", "it-IT"}));
}

TEST_F(MotoreAppleTest, PerLanguageSessionTranscribesAllItsAudioOnceWithTheContextsEngine) {
  auto a = std::make_shared<ApplePerLingua>(V::transcriber, ric);
  for (auto [c, lingua] : {std::pair{std::optional(contesto(LinguaDettatura::en)), "en-US"},
                           std::pair{std::optional<ContestoDettatura>{}, "it-IT"}}) {
    // Each round starts from an empty record, so the counts below concern one session alone.
    ric->analisi.clear();
    // The context is given only here: the engine is chosen when the session opens, and the chunks
    // and concludi carry no language.
    auto s = esegui(a->apriSessione({}, c));
    ASSERT_NE(std::dynamic_pointer_cast<SessioneIntera>(s), nullptr);
    s->aggiungi({0.25f});
    s->aggiungi({0.5f, 0.75f});
    EXPECT_TRUE(ric->analisi.empty());
    EXPECT_EQ(esegui(s->concludi()).testo, "ciao");
    ASSERT_EQ(ric->analisi.size(), 1u);
    EXPECT_EQ(ric->analisi[0].modulo.lingua, lingua);
    EXPECT_EQ(ric->analisi[0].ingresso->float32, (std::vector<float>{0.25f, 0.5f, 0.75f}));
  }
}

// With English alone installed the preparation fails, and with Italian alone it succeeds, so the
// English engine is never consulted. Its missing model would surface only when English is used.
TEST_F(MotoreAppleTest, PerLanguagePrepareChecksTheItalianEngineOnly) {
  ric->installate = {"en-US"};
  ApplePerLingua a(V::transcriber, ric);
  auto p = std::make_shared<ApplePerLingua>(a);
  EXPECT_EQ(erroreDi([&] { esegui(p->prepara()); }),
            "L'asset di riconoscimento it-IT non è installato (installate: en-US). Velanto non lo scarica da solo: va "
            "installato da AssetInventory.");
  // The same object is prepared again after failing: the failure is not kept, and the new list is
  // read.
  ric->installate = {"it-IT"};
  esegui(p->prepara());
  ASSERT_EQ(ric->analisi.size(), 1u);
  EXPECT_EQ(ric->analisi[0].modulo.lingua, "it-IT");
}

// On this system: English through PocketSphinx, Italian missing.

TEST_F(MotoreAppleTest, ItalianOnThisSystemIsTheMissingAsset) {
  const std::string atteso =
      "L'asset di riconoscimento it-IT non è installato (installate: en-US). Velanto non lo scarica da solo: va "
      "installato da AssetInventory.";
  // No recogniser is passed, so the engines use the platform's default one instead of the scripted
  // double.
  auto a = std::make_shared<ApplePerLingua>(V::transcriber);
  EXPECT_EQ(erroreDi([&] { esegui(a->prepara()); }), atteso);
  // A transcription meets the same missing model, with the same words.
  EXPECT_EQ(erroreDi([&] { esegui(a->trascrivi({0.1f, 0.2f}, {})); }), atteso);
  auto s = esegui(a->apriSessione({}, contesto(LinguaDettatura::it)));
  s->aggiungi(std::vector<float>(1600, 0.0f));
  // Opening the session and adding audio both succeed; the missing model is reported only by
  // concludi, where the transcription takes place.
  EXPECT_EQ(erroreDi([&] { esegui(s->concludi()); }), atteso);
}

// The recogniser's grammar holds just three phrases, so the result is one of them as written
// there: lower case and without the full stop of the spoken sentence.
TEST_F(MotoreAppleTest, EnglishDictationOnThisSystemThroughASession) {
  prova_parlato::CartellaTemporanea t;
  const std::string frase = "please send the report to the team tomorrow";
  auto r = piattaforma::creaRiconoscitorePocketSphinx(
      {.grammatica = prova_parlato::grammatica(t.p, {frase, "open the door", "close the window"})});
  auto x = prova_parlato::aFloat(prova_parlato::parlato16(t.p, "Please send the report to the team tomorrow."));
  // Stops here if the speech produced is no longer than 16000 samples, since the checks below
  // would then say little about recognition.
  ASSERT_GT(x.size(), 16000u);
  auto a = std::make_shared<ApplePerLingua>(V::transcriber, r);
  // Prepares the English engine directly, because the per-language preparation would check the
  // Italian one.
  esegui(a->motori().at(LinguaDettatura::en)->prepara());
  auto s = esegui(a->apriSessione({}, contesto(LinguaDettatura::en)));
  // Feeds the clip in chunks of 1600 samples. The min keeps the last one inside the vector: 16500
  // samples would give ten full chunks and one of 500.
  for (std::size_t i = 0; i < x.size(); i += 1600)
    s->aggiungi(std::vector<float>(x.begin() + static_cast<long>(i),
                                   x.begin() + static_cast<long>(std::min(x.size(), i + 1600))));
  auto tr = esegui(s->concludi());
  EXPECT_EQ(tr.testo, frase);
  EXPECT_TRUE(tr.note.empty());
  // Silence gives the empty text, not a failure.
  EXPECT_EQ(esegui(a->trascriviConPrompt(std::vector<float>(16000, 0.0f), {}, contesto(LinguaDettatura::en))).testo,
            "");
}

TEST_F(MotoreAppleTest, CancelledTranscriptionEndsWithTheCancellationError) {
  auto m = std::make_shared<MotoreApple>(V::transcriber, "en_US");
  std::vector<float> x(16000 * 5, 0.0f);
  auto h = fondamenta::avvia(amb.principale(), [m, x]() -> fondamenta::Compito<Trascrizione> {
    auto c = m->trascrivi(x, {});
    co_return co_await std::move(c);
  });
  // Cancelled before completa drives the loop to the end of the task. The caller must then see
  // Annullato, not a text or a recogniser error.
  h.annulla();
  EXPECT_THROW(amb.completa(h), fondamenta::Annullato);
}

}  // namespace
}  // namespace nucleo
