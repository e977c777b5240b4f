// The engines' languages and what the user is told of them: the token table's
// header, which language is served by whom, the picker's rows, the notices and
// the names the user knows the engines by.
#include <cmath>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Nucleo/Motori/LingueMotori.hpp"

namespace {

using cervello::LinguaDettatura;
using nucleo::LingueMotori;
using nucleo::TabellaToken;

// A table needs the first line in form 1 and at least one language. Header lines may come in
// another order, as with "primo-speciale" before "lingue", but reading stops at the first token
// row: a "lingue" line after "6869" does not count.
TEST(TabellaToken, ReadsTheHeaderOnlyOfAWellFormedTable) {
  // The process id in the folder's name keeps test programs running side by side from overwriting
  // each other's table.
  auto dir = std::filesystem::path(::testing::TempDir()) / ("tabella-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Caso {
    const char* testo;
    std::optional<TabellaToken> atteso;
  } casi[] = {
      {"velanto-vocabolario 1\nnome whisper-tiny.en-int8\nlingue en\nprimo-speciale 2\n6869\n",
       TabellaToken{"whisper-tiny.en-int8", {"en"}}},
      {"velanto-vocabolario 1\nnome m\nlingue en it de\n", TabellaToken{"m", {"en", "it", "de"}}},
      {"velanto-vocabolario 1\nnome m\nprimo-speciale 2\nlingue it\n", TabellaToken{"m", {"it"}}},
      {"velanto-vocabolario 1\nnome m\nlingue \n", std::nullopt},            // no language
      {"velanto-vocabolario 2\nnome m\nlingue en\n", std::nullopt},          // another form
      {"<html>lingue en</html>\n", std::nullopt},                            // not a table
      {"velanto-vocabolario 1\nnome m\nprimo-speciale 2\n6869\nlingue it\n", std::nullopt},  // past the header
  };
  for (const auto& c : casi) {
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before leggi opens it. Each case replaces the previous content.
    std::ofstream(dir / "vocabolario.txt") << c.testo;
    EXPECT_EQ(TabellaToken::leggi(dir / "vocabolario.txt"), c.atteso) << c.testo;
  }
  // A missing file is an absent table, not an error.
  EXPECT_EQ(TabellaToken::leggi(dir / "manca.txt"), std::nullopt);
  // The table is looked for next to the model, under a fixed name; the path is only computed, so
  // neither file has to exist.
  EXPECT_EQ(TabellaToken::di("/a/b/modello.onnx"), std::filesystem::path("/a/b/vocabolario.txt"));
  std::filesystem::remove_all(dir);
}

// The three values are the service's table if known, whether there is a service, and the languages
// of the system recogniser. With a service whose table is unknown nothing is declared unserved,
// even Italian, which PocketSphinx lacks, because the service might still take it.
TEST(LingueMotori, ALanguageIsUnservedOnlyWhenEveryEngineIsKnown) {
  const TabellaToken inglese{"whisper-tiny.en-int8", {"en"}}, multilingue{"whisper-small", {"en", "it"}};
  struct Caso {
    const char* nome;
    LingueMotori l;
    bool itNonServita, enNonServita;
    // The language to offer: Italian comes first when both are served, even if the table lists
    // English before it, and there is none while an engine is still unknown.
    std::optional<LinguaDettatura> servita;
  } casi[] = {
      {"shipped model and PocketSphinx", {inglese, true, {"en"}}, true, false, LinguaDettatura::en},
      {"service not installed yet", {std::nullopt, true, {"en"}}, false, false, std::nullopt},
      {"multilingual model", {multilingue, true, {"en"}}, false, false, LinguaDettatura::it},
      {"no service, PocketSphinx", {std::nullopt, false, {"en"}}, true, false, LinguaDettatura::en},
      {"no engine to ask", {std::nullopt, false, {}}, false, false, std::nullopt},
      {"service serving nothing of ours", {TabellaToken{"m", {"de"}}, true, {}}, true, true, std::nullopt},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(c.l.nonServita(LinguaDettatura::it), c.itNonServita) << c.nome;
    EXPECT_EQ(c.l.nonServita(LinguaDettatura::en), c.enNonServita) << c.nome;
    EXPECT_EQ(c.l.servita(), c.servita) << c.nome;
  }
}

// The sentences are compared whole, since the user reads them as they are. The row for a language
// names the engines serving it, says that none does, or puts it off until the voice is installed
// when the service's table is still unknown.
TEST(LingueMotori, TheUserIsToldInTheSystemsWords) {
  const LingueMotori spedito{TabellaToken{"whisper-tiny.en-int8", {"en"}}, true, {"en"}};
  EXPECT_EQ(nucleo::rigaLingua(spedito, LinguaDettatura::it), "Italiano · nessun motore installato");
  EXPECT_EQ(nucleo::rigaLingua(spedito, LinguaDettatura::en), "English · Whisper, PocketSphinx");
  EXPECT_EQ(nucleo::rigaLingua({std::nullopt, true, {"en"}}, LinguaDettatura::it),
            "Italiano · dopo l'installazione della voce");
  EXPECT_EQ(nucleo::avvisoLingua(spedito, LinguaDettatura::it), "Nessun motore installato trascrive l'italiano");
  EXPECT_EQ(nucleo::avvisoLingua(spedito, LinguaDettatura::en), std::nullopt);
  EXPECT_EQ(nucleo::avvisoLinguaAllAvvio(spedito, LinguaDettatura::it),
            "Nessun motore installato trascrive l'italiano: cambia lingua in Impostazioni › Generale");
  // The first argument is the language being dictated in, the second the one no engine serves.
  EXPECT_EQ(nucleo::avvisoLinguaScelta(LinguaDettatura::en, LinguaDettatura::it),
            "Detti in inglese: l'italiano non lo trascrive nessun motore installato (Impostazioni › Generale)");
  EXPECT_EQ(nucleo::avvisoLinguaScelta(LinguaDettatura::it, LinguaDettatura::en),
            "Detti in italiano: l'inglese non lo trascrive nessun motore installato (Impostazioni › Generale)");
}

// Where only one language is transcribed it is said, and an empty transcript of
// speech blames the language rather than the silence.
TEST(LingueMotori, OneLanguageOnlyIsSaidAndAnEmptyTranscriptOfSpeechNamesIt) {
  // Holds the notice about a single language, absent when none is due, and the sentence for an
  // empty transcript, which always has a text.
  struct Caso {
    const char* nome;
    LingueMotori l;
    std::optional<std::string> solo;
    std::string vuoto;
  };
  // Used when it cannot be said that exactly one language is transcribed, either because there are
  // two or because the service's table is not known yet.
  const std::string generico = "Non ho sentito parole: forse hai parlato in una lingua che qui non si trascrive";
  const Caso casi[] = {
      {"English only", {TabellaToken{"m", {"en"}}, true, {"en"}}, "Qui la dettatura trascrive solo l'inglese",
       "Non ho sentito parole: forse hai parlato in un'altra lingua (qui si trascrive solo l'inglese)"},
      {"both", {TabellaToken{"m", {"en", "it"}}, true, {}}, std::nullopt, generico},
      {"not known yet", {std::nullopt, true, {"en"}}, std::nullopt, generico},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(nucleo::avvisoSoloLingua(c.l), c.solo) << c.nome;
    EXPECT_EQ(nucleo::avvisoVuotoConVoce(c.l), c.vuoto) << c.nome;
  }
  // What takes a dictation now: while the service's model is not known, the
  // system recogniser alone, whose English is then all that is transcribed.
  const std::pair<LingueMotori, std::optional<std::string>> ora[] = {
      {{std::nullopt, true, {"en"}}, "Qui la dettatura trascrive solo l'inglese"},
      {{std::nullopt, true, {}}, std::nullopt},
      {{TabellaToken{"m", {"en", "it"}}, true, {"en"}}, std::nullopt},
      {{TabellaToken{"m", {"en"}}, true, {}}, "Qui la dettatura trascrive solo l'inglese"},
      {{std::nullopt, false, {"en"}}, "Qui la dettatura trascrive solo l'inglese"},
  };
  // The first row is where the two notices part: with the service's table unknown and English in
  // the system recogniser, avvisoSoloLingua above stays silent, while this one speaks, as it looks
  // at what can transcribe at this moment. With no recogniser either, there is no language to
  // name.
  for (const auto& [l, atteso] : ora) EXPECT_EQ(nucleo::avvisoSoloLinguaOra(l), atteso);
}

// Both loudness and duration count: 0.3 is refused for 0.2 s and accepted for 0.5 s, while 0.01 is
// refused even for 3 s.
TEST(LingueMotori, ClearSpeechIsTellingApartFromSilenceAndHum) {
  // A sine that advances 0.2 radians per sample, about 509 Hz at 16 kHz, so the tests vary only
  // its length and its amplitude.
  auto tono = [](double secondi, float ampiezza) {
    std::vector<float> v(static_cast<std::size_t>(secondi * 16000));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = ampiezza * std::sin(static_cast<float>(i) * 0.2f);
    return v;
  };
  // An empty recording holds no speech and must not be an error.
  EXPECT_FALSE(nucleo::conVoceChiara({}));
  EXPECT_FALSE(nucleo::conVoceChiara(tono(3, 0.0f)));
  EXPECT_FALSE(nucleo::conVoceChiara(tono(3, 0.01f)));  // a quiet room's hum
  EXPECT_FALSE(nucleo::conVoceChiara(tono(0.2, 0.3f)));  // a click, too short for words
  EXPECT_TRUE(nucleo::conVoceChiara(tono(0.5, 0.3f)));
  auto frase = tono(2, 0.005f);
  const auto voce = tono(0.4, 0.2f);
  // Puts 0.4 s of voice (6400 samples) at sample 8000, from 0.5 to 0.9 s of a quiet 2 s recording.
  // The quiet around it must not hide the voice.
  std::copy(voce.begin(), voce.end(), frase.begin() + 8000);
  EXPECT_TRUE(nucleo::conVoceChiara(frase));
}

// Several internal labels share one visible name. A label not in the table comes back unchanged,
// and the match is case-sensitive, so "Apple-transcriber" is not translated.
TEST(LingueMotori, EnginesAreNamedForWhatRunsAndTheFallbackSaysItWrote) {
  for (auto [etichetta, nome] : {std::pair{"apple-transcriber", "PocketSphinx"}, {"apple-dictation", "PocketSphinx"},
                                 {"mlx-whisper", "Whisper"}, {"parakeet", "Whisper"}, {"regole", "regole"},
                                 {"Apple-transcriber", "Apple-transcriber"}})
    EXPECT_EQ(nucleo::nomeMotoreVisibile(etichetta), nome) << etichetta;
  // The notice comes from the note that begins with "riserva": both engines in it are turned into
  // their visible names and the error at its end is left out. Other notes, or none, give no
  // notice.
  EXPECT_EQ(nucleo::avvisoRiserva("mlx-whisper", {"riserva apple-transcriber al posto di mlx-whisper: errore: x"}),
            "Scritto da PocketSphinx al posto di Whisper");
  EXPECT_EQ(nucleo::avvisoRiserva("mlx-whisper", {"altro"}), std::nullopt);
  EXPECT_EQ(nucleo::avvisoRiserva("mlx-whisper", {}), std::nullopt);
  // Only the part before the hyphen or underscore is kept, in lower case: "it_IT" gives "it". An
  // empty tag stays empty.
  for (auto [bcp, codice] : {std::pair{"en-US", "en"}, {"it_IT", "it"}, {"EN", "en"}, {"", ""}})
    EXPECT_EQ(nucleo::codiceLingua(bcp), codice) << bcp;
}

}  // namespace
