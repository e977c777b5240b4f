/*
 * Pins, character by character, the text R::forma returns to describe the layout a summary must
 * have. Its inputs are a template, a target length in words, a flag that picks Italian over
 * English and a pointer to the meeting, which may be null. A template with instructions gets one
 * fixed text; otherwise the id picks the layout, and the length sets the number of overview
 * sentences or topics. The meeting changes the wording for the email of an imported recording. Two
 * tests split the text with righe and read it by line index, so a line added to a shape shifts
 * what they look at.
 */
#include <gtest/gtest.h>

#include "Cervello/Riunioni/Riassunto.hpp"
#include "tests/Cervello/Resoconti/Comune.hpp"

using cervello::Canale;
using cervello::LinguaDettatura;
using cervello::ModelloRiassunto;
using cervello::VoceRiunione;
namespace R = cervello::Riassunto;
using namespace resoconti_prova;

namespace {

// The id must be a built-in one: predefinito gives nothing for an unknown id, and its result is
// dereferenced unchecked. To try another id, take a known template and overwrite the field on the
// copy.
ModelloRiassunto modello(const char* id) { return *ModelloRiassunto::predefinito(id, LinguaDettatura::it); }

// Keeps empty lines, so an index in the result is the line's position in the text. The piece after
// the last newline is added as well: "a\n" gives "a" and "", and an empty text gives one empty
// entry, which is why front() and back() have something to return.
std::vector<std::string> righe(const std::string& t) {
  std::vector<std::string> r;
  std::size_t i = 0;
  for (auto p = t.find('\n'); p != std::string::npos; p = t.find('\n', i)) {
    r.push_back(t.substr(i, p - i));
    i = p + 1;
  }
  r.push_back(t.substr(i));
  return r;
}

TEST(FormeRiassunto, MeetingShapeWholeInBothLanguages) {
  // 450 / 120 gives 3 whole sentences. The Italian call below has 200 words, which would give 1,
  // and gets the minimum of 2.
  EXPECT_EQ(R::forma(modello("riunione"), 450, false, nullptr),
            "Shape:\n## Overview\n<3 sentences: what was discussed and where it landed>\n## Key points\n- <one point "
            "per topic, with the details that matter>\n## Decisions\n- <a decision that was made>\n## Action items\n- "
            "[ ] <who>: <what> (<by when, if it was said>)");
  EXPECT_EQ(R::forma(modello("riunione"), 200, true, nullptr),
            "Forma:\n## Panoramica\n<2 frasi: di cosa si \u00E8 parlato e a cosa si \u00E8 arrivati>\n## Punti chiave\n- "
            "<un punto per argomento, con i dettagli che contano>\n## Decisioni\n- <una decisione presa>\n## Cose da "
            "fare\n- [ ] <chi>: <cosa> (<entro quando, se \u00E8 stato detto>)");
}

TEST(FormeRiassunto, EachIdGetsItsShapeAndItsLineCount) {
  struct Caso {
    const char* id;
    // Holds for both languages, so a translation has to keep the same line structure.
    std::size_t righe;
    const char* primaEn;
    const char* ultimaIt;
  };
  for (auto c : std::vector<Caso>{
           {"consulenza", 11, "Shape (a consultation: someone asks, someone advises):",
            "- [ ] <chi>: <cosa> (<entro quando, se \u00E8 stato detto>)"},
           {"commerciale", 13, "Shape (a sales call):", "- [ ] <chi>: <cosa> (<entro quando, se \u00E8 stato detto>)"},
           {"requisito", 15, "Shape (gathering a software's requirements):",
            "- [ ] <chi>: <cosa> (<entro quando, se \u00E8 stato detto>)"},
           {"colloquio", 12, "Shape (a job interview or an interview):",
            "- [ ] <chi>: <cosa> (<entro quando, se \u00E8 stato detto>)"},
           {"lezione", 10, "Shape (a lecture or a training session):", "- <la domanda e la risposta>"},
           {"verbale", 10, "Shape (detailed minutes):", "- [ ] <chi>: <cosa> (<entro quando, se \u00E8 stato detto>)"},
           {"cosedafare", 3, "Shape: after the title, only \"## Action items\", with every action decided or promised "
                             "in the meeting:",
            "Se non ce ne sono, scrivi solo \u00ABNessuna cosa da fare.\u00BB"},
           {"email", 2, "Shape: the follow-up email that the person who recorded sends to the others after the call, "
                        "ready to copy.",
            nullptr},
           {"automatico", 30, "Shape: notes by topic, quick to read. Exactly as in this example, which is made up: only "
                              "the shape matters, take nothing else from it.",
            nullptr},
           {"sconosciuto", 30, "Shape: notes by topic, quick to read. Exactly as in this example, which is made up: only "
                               "the shape matters, take nothing else from it.",
            nullptr}}) {
    SCOPED_TRACE(c.id);
    auto m = modello("riunione");
    // Name, factor and limits stay those of riunione, so the differences between rows come from
    // the id alone. The made-up id sconosciuto expects the same first line and count as
    // automatico, the fallback for ids without a shape of their own.
    m.id = c.id;
    const auto en = righe(R::forma(m, 1250, false, nullptr));
    const auto it = righe(R::forma(m, 1250, true, nullptr));
    EXPECT_EQ(en.size(), c.righe);
    EXPECT_EQ(it.size(), c.righe);
    EXPECT_EQ(en.front(), c.primaEn);
    if (c.ultimaIt) {
      EXPECT_EQ(it.back(), c.ultimaIt);
    }
    // The overview placeholder sits on the third line of each shape except the action list, the
    // email and the 30-line topic notes. The 8 in it is the cap: 1250 / 120 would give 10.
    const bool panoramica = std::string(c.id) != "cosedafare" && std::string(c.id) != "email" && c.righe < 30;
    // The size is tested first because the email shape has only two lines, and en[2] would read
    // past its end.
    EXPECT_EQ(en.size() > 2 && en[2] == "<8 sentences: what was discussed and where it landed>", panoramica);
  }
}

// Instructions are given here as an empty string, which still counts as having them. The id
// riunione is in the list to show that a built-in id does not bring back its own shape.
TEST(FormeRiassunto, InstructionsDecideWhateverTheId) {
  for (const char* id : {"personale:a", "riunione", "team:b"}) {
    auto m = ModelloRiassunto::daIstruzioni(id, "x", "");
    EXPECT_EQ(R::forma(m, 200, false, nullptr),
              "Shape: follow the instructions of whoever wrote this template, in <instructions> at the end: they decide "
              "the sections and what goes in them. The rules below still apply.");
    EXPECT_EQ(R::forma(m, 200, true, nullptr),
              "Forma: segui le istruzioni di chi ha scritto questo modello, fra <istruzioni> in fondo: decidono le "
              "sezioni e cosa metterci. Valgono comunque le regole qui sotto.");
  }
}

// The count is the length divided by 250 and rounded, from 1 to 15. 300 gives 1 and 500 gives 2,
// and both read "one or two"; 625 gives 2.5, rounded up to 3; 4000 gives 16, held at 15.
TEST(FormeRiassunto, TopicCountText) {
  for (auto [p, en, it] : std::vector<std::tuple<int, std::string, std::string>>{
           {300, "one or two", "una o due"}, {500, "one or two", "una o due"}, {625, "about 3", "circa 3"},
           {4000, "about 15", "circa 15"}}) {
    SCOPED_TRACE(p);
    const auto e = righe(R::forma(modello("automatico"), p, false, nullptr));
    EXPECT_EQ(e[27], "- One \"## <Topic> \u2014 <where it landed, at most six words>\" section per topic, in the order "
                     "they came up: " + en +
                         " in all. When the conversation moves on to something else, start a new topic.");
    const auto i = righe(R::forma(modello("automatico"), p, true, nullptr));
    EXPECT_EQ(i[27], "- Una sezione \u00AB## <Argomento> \u2014 <dove si \u00E8 arrivati, al pi\u00F9 sei parole>\u00BB per "
                     "argomento, nell'ordine in cui se n'\u00E8 parlato: " + it +
                         " in tutto. Quando il discorso passa a un'altra cosa, comincia un argomento nuovo.");
  }
  // The made-up example lies between the blank lines at index 1 and 24, and the rules follow it,
  // with the topic count at index 27.
  const auto e = righe(R::forma(modello("automatico"), 300, false, nullptr));
  EXPECT_EQ(e[1], "");
  EXPECT_EQ(e[2], "# Consultation: new ERP for quotes and stock");
  EXPECT_EQ(e[24], "");
}

TEST(FormeRiassunto, ImportedEmailIsSignedOnlyByAHeardNamedUser) {
  auto r = inglese({segmento(Canale::io, 0, "hi", 0)});
  r.origine = "importata";
  const std::string prima =
      "Shape: the follow-up email that the person who imported the recording sends to the others after the meeting, "
      "ready to copy.\nThe first line is \"# Subject: <short subject>\". Then the email body, with no \"##\" sections: "
      "the greeting, a sentence of thanks and of what was discussed, what was agreed as a \"- \" list, the next steps "
      "with who does them and by when (only if it was said; otherwise \"to be defined\"), a polite closing and ";
  const std::string dopo =
      ". Professional and warm tone, short sentences. No notes for the sender, nothing that was not said.";
  EXPECT_EQ(R::forma(modello("email"), 120, false, &r), prima + "the signature \"[Name]\" (the sender is unknown)" + dopo);
  // A voice entry alone does not change the signature: the placeholder stays until nomeIo is set
  // two lines further on.
  r.voci = std::vector<VoceRiunione>{{Canale::io, true, std::nullopt, std::nullopt}};
  EXPECT_EQ(R::formaEmailImportata(r, false), prima + "the signature \"[Name]\" (the sender is unknown)" + dopo);
  r.nomeIo = "Anna";
  EXPECT_EQ(R::formaEmailImportata(r, false), prima + "the signature \"Anna\"" + dopo);
  EXPECT_NE(R::formaEmailImportata(r, true).find("una chiusura cortese e la firma \u00ABAnna\u00BB. Tono professionale"),
            std::string::npos);
  // Removing the name brings the placeholder back, so the signature is worked out from the meeting
  // at each call.
  r.nomeIo.reset();
  EXPECT_NE(R::formaEmailImportata(r, true).find("la firma \u00AB[Nome]\u00BB (non si sa chi la manda). Tono"),
            std::string::npos);
  // A recorded meeting's email does not depend on the meeting.
  auto registrata = inglese();
  EXPECT_EQ(R::forma(modello("email"), 120, false, &registrata), R::forma(modello("email"), 120, false, nullptr));
}

}  // namespace
