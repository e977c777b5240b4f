// The system recogniser over PocketSphinx: installed languages, real decoding of
// recorded and synthetic speech, damaged and missing models, cancellation.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Piattaforma/Riconoscitore/ProvaParlato.hpp"
#include "Piattaforma/Riconoscitore/RiconoscitorePocketSphinx.hpp"

using namespace piattaforma;
using namespace prova_parlato;
using Caso = ErroreRiconoscitore::Caso;

namespace {

// Most cases take a recogniser, ask it for an analyser and feed that 16 kHz mono samples, then
// judge either the joined final text or the kind of error thrown. Refusals that come when the
// analyser is created pass through casoDi, decoded speech through testoDi. The cases about models
// point cartellaModelli at a temporary folder, where files can be removed, cut or rewritten. Those
// that need an exact sentence give the decoder a small grammar, since free recognition is only
// held to a loose bound. The last cases exercise the buffer conversion alone, with no recogniser.
const ModuloRiconoscimento kInglese{ModuloRiconoscimento::Tipo::trascrittore, "en-US", false};
// buffer16 stamps this format on its samples without converting them, so what is handed to it must
// already be 16 kHz mono.
const FormatoAudio kVoluto{16000, 1, FormatoAudio::Campione::int16, false};

BufferAudio buffer16(std::vector<std::int16_t> x) {
  BufferAudio b;
  b.formato = kVoluto;
  b.int16 = std::move(x);
  return b;
}

// Only results marked definitivo count; the others are dropped. Finals "open" and "the door" give
// "open the door", and no finals give an empty string.
std::string testoDi(const std::vector<RisultatoRiconoscimento>& r) {
  std::string t;
  for (auto& x : r)
    if (x.definitivo) t += (t.empty() ? "" : " ") + x.testo;
  return t;
}

// The error is expected from creaAnalizzatore itself, so the analyser is never fed. When nothing
// is thrown the failure is recorded and analisi comes back, a case no caller here expects, so the
// caller's comparison fails too. An exception of another type passes through and ends the test.
Caso casoDi(Riconoscitore& r, const ModuloRiconoscimento& m, std::string* testo = nullptr) {
  try {
    r.creaAnalizzatore(m);
  } catch (const ErroreRiconoscitore& e) {
    if (testo) *testo = e.descrizione();
    return e.caso();
  }
  ADD_FAILURE() << "nessun errore";
  return Caso::analisi;
}

}  // namespace

TEST(IdentificativoBCP47, LocaleUnderscoreBecomesHyphen) {
  EXPECT_EQ(identificativoBCP47("it_IT"), "it-IT");
  EXPECT_EQ(identificativoBCP47("en-US"), "en-US");
  // The keywords after the @ are dropped as well as the underscore being replaced.
  EXPECT_EQ(identificativoBCP47("en_US@calendar=gregorian"), "en-US");
}

TEST(RiconoscitorePocketSphinx, LanguagesAreTheModelFoldersNamedAsLocales) {
  CartellaTemporanea t;
  // The folders are empty, so the listing can go only by their names: "modelli-vecchi" and "x" are
  // real folders too and must be left out for the shape of their names.
  for (auto d : {"it-it", "en-us", "fr-fr", "modelli-vecchi", "x"}) fs::create_directories(t.p / d);
  std::ofstream(t.p / "de-de");  // a file, not a folder
  auto r = creaRiconoscitorePocketSphinx({.cartellaModelli = t.p});
  EXPECT_EQ(r->lingueInstallate(ModuloRiconoscimento::Tipo::trascrittore),
            (std::vector<std::string>{"en-US", "fr-FR", "it-IT"}));
  // A models folder that does not exist means no languages, not an exception.
  EXPECT_TRUE(creaRiconoscitorePocketSphinx({.cartellaModelli = t.p / "assente"})
                  ->lingueInstallate(ModuloRiconoscimento::Tipo::dettatura)
                  .empty());
}

// In the loop of bad names, the explicit length 7 keeps the zero byte and the x after it; a plain
// C string would stop at "en-us" and test nothing new.
TEST(RiconoscitorePocketSphinx, TheSystemServesEnglishOnly) {
  auto r = riconoscitoreDiSistema();
  EXPECT_EQ(r->lingueInstallate(ModuloRiconoscimento::Tipo::trascrittore), std::vector<std::string>{"en-US"});
  EXPECT_EQ(r->formatoMigliore(kInglese), kVoluto);
  std::string testo;
  EXPECT_EQ(casoDi(*r, {ModuloRiconoscimento::Tipo::trascrittore, "it-IT", false}, &testo), Caso::linguaNonInstallata);
  EXPECT_EQ(testo, "Nessun modello di riconoscimento vocale installato per it-IT.");
  // A language name is never a way out of the models folder.
  for (std::string fuori :
       {std::string("../model"), std::string("en-us/../en-us"), std::string("en-us\0x", 7), std::string("")})
    EXPECT_EQ(casoDi(*r, {ModuloRiconoscimento::Tipo::trascrittore, fuori, false}), Caso::linguaNonInstallata) << fuori;
}

TEST(RiconoscitorePocketSphinx, RecordedSpeechWithinALooseWordErrorBound) {
  const std::string id = "sense_and_sensibility_01_austen_64kb-0870";
  auto x = leggiWav16(kLibriVox / (id + ".wav"));
  // 113600 samples are 7.1 s at 16 kHz. Checking the fixture first keeps a wrong or unread
  // recording from passing for poor recognition.
  ASSERT_EQ(x.size(), 113600u);
  auto riferimento = trascrizioneLibriVox(id);
  // The 11 errors allowed below are half of these 22 words; at the usual 30 % about 7 would be
  // expected.
  ASSERT_EQ(parole(riferimento).size(), 22u);
  auto a = riconoscitoreDiSistema()->creaAnalizzatore(kInglese);
  auto testo = testoDi(a->analizza(buffer16(x)));
  // About 30 % word errors is this recogniser's level on these recordings.
  EXPECT_LE(erroriParole(riferimento, testo), 11u) << testo;
}

TEST(RiconoscitorePocketSphinx, SyntheticSpeechExactWithAGrammar) {
  CartellaTemporanea t;
  const std::string frase = "please send the report to the team tomorrow";
  // The two other sentences give the decoder something wrong to choose, so an exact match says
  // more than it would with a single sentence.
  auto g = grammatica(t.p, {frase, "open the door", "the quick brown fox jumps over the lazy dog"});
  auto x = parlato16(t.p, "Please send the report to the team tomorrow.");
  // More than one second of sound; an empty or cut synthesis stops here and is not blamed on the
  // decoder.
  ASSERT_GT(x.size(), 16000u);
  auto r = creaRiconoscitorePocketSphinx({.grammatica = g});
  auto a = r->creaAnalizzatore(kInglese);
  EXPECT_EQ(testoDi(a->analizza(buffer16(x))), frase);
  // The decoder goes back for the next analysis and gives the same again.
  a.reset();
  EXPECT_EQ(testoDi(r->creaAnalizzatore(kInglese)->analizza(buffer16(x))), frase);
}

TEST(RiconoscitorePocketSphinx, EmptyInputGivesNoResult) {
  auto a = riconoscitoreDiSistema()->creaAnalizzatore(kInglese);
  // No buffer and a buffer with no samples are different inputs. Both go to the same analyser, so
  // the first must leave it usable for the second.
  EXPECT_TRUE(a->analizza(std::nullopt).empty());
  EXPECT_TRUE(a->analizza(buffer16({})).empty());
}

TEST(RiconoscitorePocketSphinx, AudioInAnotherFormatIsRefused) {
  auto a = riconoscitoreDiSistema()->creaAnalizzatore(kInglese);
  // The format stays at its default and the samples go in float32. The refusal is expected from
  // analizza, since the analyser has already been created.
  BufferAudio b;
  b.float32 = {0.f, 0.1f};
  try {
    a->analizza(b);
    FAIL();
  } catch (const ErroreRiconoscitore& e) {
    EXPECT_EQ(e.caso(), Caso::formato);
  }
}

// Files the decoder would crash on, or end the process over, are found before it
// sees them; a missing one is named with the package to reinstall.
TEST(RiconoscitorePocketSphinx, DamagedOrIncompleteModelIsAClearError) {
  struct Caso_ {
    const char* file;
    bool rimuovi;
    Caso caso;
    const char* testo;
  } casi[] = {
      {"en-us/mdef", true, Caso::modelloIncompleto,
       "Il modello di riconoscimento vocale en-US è incompleto (manca en-us/mdef): reinstalla il pacchetto "
       "pocketsphinx-en-us."},
      {"en-us/mdef", false, Caso::modelloDanneggiato,
       "Il modello di riconoscimento vocale en-US è danneggiato (en-us/mdef): reinstalla il pacchetto "
       "pocketsphinx-en-us."},
      {"en-us/sendump", false, Caso::modelloDanneggiato, nullptr},
      {"en-us.lm.bin", false, Caso::modelloDanneggiato, nullptr},
      {"cmudict-en-us.dict", true, Caso::modelloIncompleto, nullptr},
  };
  for (auto& c : casi) {
    SCOPED_TRACE(c.file);
    // Each row gets a fresh copy, so the damage of one does not carry over to the next.
    CartellaTemporanea t;
    auto radice = copiaModello(t.p);
    // The outer en-us is the language folder. The row "en-us/mdef" therefore means
    // radice/en-us/en-us/mdef, while the message shows only the part inside the language folder.
    auto f = radice / "en-us" / c.file;
    if (c.rimuovi) fs::remove(f);
    else tronca(f, 3000);
    auto r = creaRiconoscitorePocketSphinx({.cartellaModelli = radice});
    // A damaged model is still listed: the listing does not look into the files, and the error
    // appears when an analyser is asked for.
    EXPECT_EQ(r->lingueInstallate(ModuloRiconoscimento::Tipo::trascrittore), std::vector<std::string>{"en-US"});
    std::string testo;
    EXPECT_EQ(casoDi(*r, kInglese, &testo), c.caso);
    if (c.testo) {
      EXPECT_EQ(testo, c.testo);
    }
  }
}

// The control for the damage cases: if copying alone upset the checks, those cases could pass for
// the wrong reason.
TEST(RiconoscitorePocketSphinx, AnIntactCopyOfTheModelLoads) {
  CartellaTemporanea t;
  auto r = creaRiconoscitorePocketSphinx({.cartellaModelli = copiaModello(t.p)});
  EXPECT_TRUE(r->creaAnalizzatore(kInglese)->analizza(std::nullopt).empty());
}

// A model with no package behind it is only checked for its files; one the decoder
// refuses is an error, not a crash.
TEST(RiconoscitorePocketSphinx, ModelTheDecoderRefusesIsAnError) {
  CartellaTemporanea t;
  auto radice = copiaModello(t.p);
  // Removing the file first makes the stream create a new one. Opening a link for writing would
  // change the file it points to.
  fs::remove(radice / "en-us/en-us/feat.params");
  std::ofstream(radice / "en-us/en-us/feat.params") << "-garbage\n";
  // infoPacchetti names a path that is not there, so the altered feat.params is not held against
  // any package data and gets as far as the decoder.
  auto r = creaRiconoscitorePocketSphinx({.cartellaModelli = radice, .infoPacchetti = t.p / "nessuno"});
  std::string testo;
  EXPECT_EQ(casoDi(*r, kInglese, &testo), Caso::modelloNonCaricabile);
  EXPECT_EQ(testo,
            "Il riconoscimento vocale non riesce a caricare il modello en-US (" + (radice / "en-us").string() + ").");
}

// A loaded decoder stays for the life of the recogniser, however long it waits
// between analyses: the model is never loaded again (here the decoder would now
// refuse it).
TEST(RiconoscitorePocketSphinx, ALoadedDecoderStaysHoweverLongItIsIdle) {
  using namespace std::chrono_literals;
  // Time moves by amb.avanza and not by sleeping, so the eight hours below cost nothing.
  fondamenta::prova::Ambiente amb;
  CartellaTemporanea t;
  auto radice = copiaModello(t.p);
  auto r = creaRiconoscitorePocketSphinx({.cartellaModelli = radice, .infoPacchetti = t.p / "nessuno"});
  // This first analysis loads the model while feat.params is still good. It has to come before the
  // file is spoiled, or the decoder would never be there to keep.
  EXPECT_TRUE(r->creaAnalizzatore(kInglese)->analizza(std::nullopt).empty());
  fs::remove(radice / "en-us/en-us/feat.params");
  std::ofstream(radice / "en-us/en-us/feat.params") << "-garbage\n";
  // Each wait starts after the analysis before it, so 59 s and 61 s fall on either side of a full
  // minute of idleness. The hours are turned into seconds because the list needs one type.
  for (auto attesa : {59s, 61s, std::chrono::seconds(std::chrono::hours(8))}) {
    amb.avanza(attesa);
    EXPECT_TRUE(r->creaAnalizzatore(kInglese)->analizza(std::nullopt).empty()) << attesa.count() << " s";
  }
}

TEST(RiconoscitorePocketSphinx, CancellationStopsBetweenBlocksAndLeavesTheDecoderUsable) {
  CartellaTemporanea t;
  const std::string frase = "open the door";
  auto r = creaRiconoscitorePocketSphinx({.grammatica = grammatica(t.p, {frase, "close the window"})});
  auto x = parlato16(t.p, "Open the door.");
  fondamenta::prova::Ambiente amb;
  // The task reads r and x by reference, so both must outlive it; completa below sees it to its
  // end while they are still in scope.
  auto m = fondamenta::avvia(amb.sfondo(), [&]() -> fondamenta::Compito<std::string> {
    co_return testoDi(r->creaAnalizzatore(kInglese)->analizza(buffer16(x)));
  });
  m.annulla();
  EXPECT_THROW(amb.completa(m), fondamenta::Annullato);
  // The same recogniser must work again: an analysis broken off may leave neither the decoder
  // taken nor a half-heard sentence in it.
  EXPECT_EQ(testoDi(r->creaAnalizzatore(kInglese)->analizza(buffer16(x))), frase);
}

TEST(ConvertiBuffer, FloatToSixteenBitRoundsAndClips) {
  BufferAudio b;
  // Samples are scaled by 32768 and then limited: 0.5 gives 16384, 1.0 would give 32768 and stops
  // at 32767, while -1.0 fits exactly. The last value scales to 0.5 and must round up to 1, which
  // truncation would turn into 0.
  b.float32 = {0.f, 0.5f, -0.5f, 1.f, -1.f, 2.f, -3.f, 1.f / 65536.f};
  auto y = convertiBuffer(b, kVoluto);
  ASSERT_TRUE(y);
  EXPECT_EQ(y->int16, (std::vector<std::int16_t>{0, 16384, -16384, 32767, -32768, 32767, -32768, 1}));
  EXPECT_EQ(y->fotogrammi(), 8u);
}

TEST(ConvertiBuffer, RateChangeKeepsTheDuration) {
  BufferAudio b;
  b.formato.frequenza = 8000;
  // 8000 samples at 8 kHz last one second, so about 16000 are expected at 16 kHz.
  b.float32.assign(8000, 0.25f);
  auto y = convertiBuffer(b, kVoluto);
  ASSERT_TRUE(y);
  EXPECT_NEAR(static_cast<double>(y->int16.size()), 16000, 2);
  // A sample from the middle, away from the edges where a resampler may ring; 0.25 of 32768 is
  // 8192.
  EXPECT_NEAR(y->int16[8000], 8192, 20);
}

// Several channels are refused on either side: first as the source, then as the target.
TEST(ConvertiBuffer, NoConverterForSeveralChannels) {
  BufferAudio b;
  b.formato.canali = 2;
  b.float32 = {0.f, 0.f};
  EXPECT_FALSE(convertiBuffer(b, kVoluto));
  EXPECT_FALSE(convertiBuffer(BufferAudio{}, FormatoAudio{16000, 2}));
}
