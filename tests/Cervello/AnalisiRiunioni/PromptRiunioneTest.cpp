/*
 * Covers what a meeting hands to transcription and display: the prompt built from title, app,
 * participants, transcript and glossary, the glossary correction of transcribed pieces, the order
 * of the rows and the numeric key of a phrase. Each test builds its own meeting or segments, and
 * nothing is shared between them.
 */
#include <gtest/gtest.h>

#include "AiutoRiunioni.hpp"
#include "Cervello/Glossario/CorrezioneFuzzy.hpp"
#include "Cervello/Glossario/Glossario.hpp"
#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"

using aiuto::altri;
using aiuto::io;
using aiuto::riunione;
using cervello::Appunto;
using cervello::Canale;
using cervello::ContestoDettatura;
using cervello::Pausa;
using cervello::SegmentoRiunione;
using cervello::VoceGlossario;

namespace {

// The last flag puts a term in the prompt even when the meeting does not mention it; the other
// terms have to appear in its context.
VoceGlossario termine(std::string t, std::vector<std::string> varianti = {}, bool nelPrompt = false) {
  return VoceGlossario{std::move(t), std::move(varianti), "personale", "manuale", nelPrompt, std::nullopt};
}

}  // namespace

TEST(PromptRiunioneTest, EmptyMeetingGivesNoPrompt) {
  auto r = riunione();
  // The helper gives each meeting a title, which would be context enough for a prompt, so it has
  // to be emptied here.
  r.titolo = "";
  EXPECT_FALSE(r.promptTrascrizione({}));
  EXPECT_EQ(cervello::Riunione::limitePrompt, 420);
}

TEST(PromptRiunioneTest, PromptFromTheMeeting) {
  auto r = riunione({io(0, 1, "abbiamo parlato di Quarzo")});
  r.titolo = "Revisione Orbita";
  r.app = "Zoom";
  r.partecipanti = {{"Anna Neri", std::nullopt}, {"Bruno", std::nullopt}};
  // Each term has its own way in: "Orbita" through the title, "Quarzo" through the transcript,
  // "Zoom" through the app and "Sempre" through its flag. "Assente" has none and must stay out.
  // The participants enter without being in the glossary.
  const std::vector<VoceGlossario> g{termine("Orbita"), termine("Quarzo"), termine("Zoom"), termine("Assente"),
                                     termine("Sempre", {}, true)};
  const auto p = r.promptTrascrizione(g);
  ASSERT_TRUE(p);
  for (const char* t : {"Orbita", "Quarzo", "Zoom", "Anna Neri", "Bruno", "Sempre"})
    EXPECT_NE(p->find(t), std::string::npos) << t << " in " << *p;
  EXPECT_EQ(p->find("Assente"), std::string::npos);
}

TEST(PromptRiunioneTest, OnlyTheLast4000CharactersOfTheTranscript) {
  auto r = riunione({io(0, 1, std::string(5000, 'x')), altri(2, 3, "coda finale")});
  ContestoDettatura atteso;
  atteso.titoloFinestra = r.titolo;
  // Both channels are joined with one space before the cut. "coda finale" and the space take 12
  // characters, so 3988 of the long run remain. The expected prompt comes from the same glossary
  // function, so the test concerns the context passed to it.
  const std::string tutto = std::string(5000, 'x') + " coda finale";
  atteso.testoPrima = std::string(fondamenta::testo::suffissoCaratteri(tutto, 4000));
  atteso.lingua = r.lingua;
  const std::vector<VoceGlossario> g{termine("Riunione", {}, true)};
  EXPECT_EQ(r.promptTrascrizione(g), cervello::Glossario::promptPerTrascrizione(g, atteso, 420));
}

TEST(PromptRiunioneTest, GlossaryCorrectionOfPieces) {
  const cervello::CorrezioneFuzzy::Indice indice({termine("Velanto", {"vellanto"})});
  const auto pezzo = [](std::string t) { return io(0, 1, std::move(t)); };
  struct Caso {
    const char* nome;
    std::string testo;
    std::optional<std::string> lingua;
    bool corretto;
  };
  // Correction applies to Italian and English only. Without a reported language the text itself
  // decides: the English sentence is recognised and corrected, while the bare word names no
  // language and stays as it is.
  const Caso casi[] = {
      {"French is left alone", "vellanto", "fr", false},
      {"Italian", "vellanto", "it", true},
      {"English", "vellanto", "en", true},
      {"detected as English", "we use vellanto and the app is good", std::nullopt, true},
      {"no language at all", "vellanto", std::nullopt, false},
  };
  for (const auto& c : casi) {
    const auto uscita = cervello::correggiPezziConGlossario({pezzo(c.testo), altri(1, 2, "ok")}, c.lingua, indice);
    ASSERT_EQ(uscita.size(), 2u);
    EXPECT_EQ(uscita[0].testo.find("Velanto") != std::string::npos, c.corretto) << c.nome << ": " << uscita[0].testo;
    // Correction changes the text alone: the number of pieces, their times and their channels come
    // out as they went in.
    EXPECT_EQ(uscita[0].da, 0) << c.nome;
    EXPECT_EQ(uscita[1].canale, Canale::altri) << c.nome;
  }
  EXPECT_TRUE(cervello::correggiPezziConGlossario({}, "it", indice).empty());
}

TEST(PromptRiunioneTest, RowsAtTheSameInstant) {
  auto r = riunione({io(10, 12, "una riga")});
  r.appunti = std::vector<Appunto>{{fondamenta::Uuid{}, 10, "nota"}};
  r.pause = std::vector<Pausa>{{10, 5}};
  const auto righe = r.righe();
  ASSERT_EQ(righe.size(), 3u);
  // At equal times the kind of row decides: the pause first, then the speech, then the note. The
  // order in which the lists were filled plays no part.
  EXPECT_TRUE(std::holds_alternative<Pausa>(righe[0].valore));
  EXPECT_TRUE(std::holds_alternative<cervello::RigaTrascrizione>(righe[1].valore));
  EXPECT_TRUE(std::holds_alternative<Appunto>(righe[2].valore));
}

TEST(PromptRiunioneTest, PhraseKeys) {
  struct Caso {
    Canale c;
    double da;
    long long chiave;
  };
  // The key is the start in whole tenths of a second, doubled, plus 1 for the others. So 12.34
  // gives 123 and then 246 or 247, and the two channels cannot collide. Tenths are cut, not
  // rounded (0.09 gives 0), and negative times count as 0.
  const Caso casi[] = {{Canale::altri, 12.34, 247}, {Canale::io, 12.34, 246}, {Canale::io, -3, 0},
                       {Canale::altri, -0.5, 1},    {Canale::io, 0.1, 2},       {Canale::altri, 0.09, 1}};
  for (const auto& k : casi) {
    SegmentoRiunione s;
    s.canale = k.c;
    s.da = k.da;
    EXPECT_EQ(s.chiaveFrase(), k.chiave) << k.da;
  }
}
