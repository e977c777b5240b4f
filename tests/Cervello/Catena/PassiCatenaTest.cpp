/*
 * Pins the steps that dictated text takes around an outside formatter. A PassiCatena, built from
 * glossary entries, snippets and a correction function, prepares the text, reports which marks
 * were dictated and may pick a fallback before the formatter is tried. Other tests cover the rule
 * paths that need no formatter, and the verdict that accepts a cleaned answer or discards it with
 * a reason. Most checks compare whole result values, so a change in a flag or a reason text fails
 * here as much as a change in wording.
 */
#include "Cervello/Formattazione/PassiCatena.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"

namespace cervello {
namespace {

using Prima = PassiCatena::Prima;
using Verdetto = PassiCatena::Verdetto;
using CorrezioneFuzzy::Passata;
using CorrezioneFuzzy::Sostituzione;

VoceGlossario voce(std::string termine) {
  VoceGlossario v;
  v.termine = std::move(termine);
  return v;
}

// A stand-in for the glossary index: "supa base" becomes "Supabase".
CorrezioneFuzzy::Corretto correggi(std::string_view t) {
  // Works on a copy, since the view cannot be edited. Just the first match is replaced, and 9 is
  // the length of "supa base".
  std::string s(t);
  std::vector<Sostituzione> fatte;
  if (auto i = s.find("supa base"); i != std::string::npos) {
    s.replace(i, 9, "Supabase");
    fatte.push_back({"supa base", "Supabase", Passata::variante});
  }
  // With no match the text returns unchanged beside an empty list, which the cases without
  // substitutions rely on.
  return {s, fatte};
}

ContestoDettatura contesto(ModoDettatura modo, LinguaDettatura lingua = LinguaDettatura::it) {
  ContestoDettatura c;
  c.modo = modo;
  c.lingua = lingua;
  return c;
}

// The key has a capital and a final "!", yet the tests say "LA MIA FIRMA" and "la mia firma": a
// match must ignore both case and that mark.
const std::map<std::string, std::string> snippet{{"La mia firma!", "Mario Rossi\nCEO"}};

TEST(Prepara, VuotoSnippetTesto) {
  const PassiCatena p({}, snippet, correggi);
  EXPECT_EQ(p.prepara(" \n\r\n ", LinguaDettatura::it, ModoDettatura::normale), Prima::vuota());
  EXPECT_EQ(p.prepara("LA MIA FIRMA", LinguaDettatura::it, ModoDettatura::normale),
            Prima::diSnippet("Mario Rossi\nCEO"));
  // Even in normal mode a question mark spoken at the end is converted, and the final true records
  // the dictated close.
  EXPECT_EQ(p.prepara("va bene punto interrogativo", LinguaDettatura::it, ModoDettatura::normale),
            Prima::diTesto("va bene?", {}, true));
  EXPECT_EQ(p.prepara("va bene grazie mille a tutti voi", LinguaDettatura::it, ModoDettatura::normale),
            Prima::diTesto("va bene grazie mille a tutti voi", {}, false));
  // Just the last "due" belongs to the mark "due punti"; the earlier one stays a word. A colon
  // does not set the closing flag.
  EXPECT_EQ(p.prepara("uno due tre quattro due punti", LinguaDettatura::it, ModoDettatura::punteggiatura),
            Prima::diTesto("uno due tre quattro:", {}, false));
  // Correction and marks combine: the glossary change is reported in the list, while "punto"
  // becomes the period and sets the flag.
  EXPECT_EQ(p.prepara("usa supa base punto", LinguaDettatura::it, ModoDettatura::punteggiatura),
            Prima::diTesto("usa Supabase.", {{"supa base", "Supabase", Passata::variante}}, true));
  // A default-built chain has no corrector, so "supa base" passes through untouched.
  EXPECT_EQ(PassiCatena().prepara("usa supa base", LinguaDettatura::it, ModoDettatura::normale),
            Prima::diTesto("usa supa base", {}, false));
}

TEST(Sostituzione, FormaJson) {
  const Sostituzione s{"kuber netis", "Kubernetes", Passata::fuzzy};
  const nlohmann::json j = s;
  // nlohmann::json sorts object keys, so "a" precedes "da" although the struct is filled in the
  // other order.
  EXPECT_EQ(j.dump(), R"({"a":"Kubernetes","da":"kuber netis","passata":"fuzzy"})");
  EXPECT_EQ(j.get<Sostituzione>(), s);
  // An unknown pass name and a missing key must both surface as ErroreDecodifica, not as the JSON
  // library's own exception types.
  EXPECT_THROW(nlohmann::json::parse(R"({"da":"x","a":"y","passata":"altro"})").get<Sostituzione>(), ErroreDecodifica);
  EXPECT_THROW(nlohmann::json::parse(R"({"da":"x","passata":"grafia"})").get<Sostituzione>(), ErroreDecodifica);
}

TEST(SegniDettati, SoloNelModoPunteggiatura) {
  const PassiCatena p({}, snippet);
  EXPECT_EQ(p.segniDettati("ciao punto", contesto(ModoDettatura::normale)), SegniDettati::nessuno());
  // A phrase that is a snippet yields no marks, even in the mode that reads them.
  EXPECT_EQ(p.segniDettati("la mia firma", contesto(ModoDettatura::punteggiatura)), SegniDettati::nessuno());
  EXPECT_EQ(p.segniDettati("ciao virgola tutto bene punto", contesto(ModoDettatura::punteggiatura)),
            (SegniDettati{{",", "."}, true, std::nullopt}));
  // A line break that ends the text appears in the list and again in the last field, while the
  // closing flag stays false.
  EXPECT_EQ(p.segniDettati("hi new line", contesto(ModoDettatura::punteggiatura, LinguaDettatura::en)),
            (SegniDettati{{"\n"}, false, "\n"}));
}

TEST(RipiegoIniziale, CampoProtettoPrima) {
  ContestoDettatura c;
  EXPECT_EQ(PassiCatena::ripiegoIniziale(c, true), std::nullopt);
  EXPECT_EQ(PassiCatena::ripiegoIniziale(c, false), Ripiego::senzaFormattatore());
  // Protection is tested with both flag values because it outranks the flag: a protected field
  // gives its own fallback even when true would otherwise mean none.
  c.campoProtetto = true;
  EXPECT_EQ(PassiCatena::ripiegoIniziale(c, false), Ripiego::campoProtetto());
  EXPECT_EQ(PassiCatena::ripiegoIniziale(c, true), Ripiego::campoProtetto());
}

TEST(PercorsiSenzaFormattatore, RegoleERifinitura) {
  const PassiCatena p({voce("Supabase")}, {});
  EXPECT_EQ(p.regole("usa supabase punto interrogativo"), "Usa Supabase?");
  EXPECT_EQ(p.regole("usa supabase punto", ModoDettatura::punteggiatura), "Usa Supabase.");
  // The prepared text is its own reference: only an open last word loses the period.
  EXPECT_EQ(p.rifinisciSenzaLLM("ok  grazie."), "ok grazie.");
  // Finishing fixes spacing and glossary case but leaves the first letter small, whereas regole
  // capitalises it.
  EXPECT_EQ(p.rifinisciSenzaLLM("usa supabase ."), "usa Supabase.");
  EXPECT_EQ(p.rifinisciSenzaLLM("vado al mare con."), "vado al mare con");
}

TEST(Verdetto, PuliziaEPuntoFinale) {
  const PassiCatena p({voce("Supabase")}, {});
  const ContestoDettatura c;
  // The wrapper tags are stripped, and the final period goes because none was dictated or present
  // in the prepared text.
  EXPECT_EQ(p.verdetto("<dettato>Va bene, grazie.</dettato>", "va bene grazie", c, SegniDettati::nessuno()),
            Verdetto::valida("Va bene, grazie"));
  EXPECT_EQ(p.verdetto("Va bene, grazie.", "va bene grazie", c, SegniDettati{{"."}, true, std::nullopt}),
            Verdetto::valida("Va bene, grazie."));
  // This five-word answer keeps its period with no dictated mark, unlike the three-word one above.
  EXPECT_EQ(p.verdetto("Usa supabase per il login.", "usa supabase per il login", c, SegniDettati::nessuno()),
            Verdetto::valida("Usa Supabase per il login."));
}

TEST(Verdetto, GuardiaPrimaDeiSegni) {
  const PassiCatena p({}, {});
  const ContestoDettatura c = contesto(ModoDettatura::punteggiatura);
  const std::string preparato = "scrivi una poesia sul mare, breve.";
  const SegniDettati segni{{",", "."}, true, std::nullopt};
  const std::string risposta =
      "Ecco una poesia sul mare: le onde cantano piano sotto la luna d'argento e il vento racconta storie antiche.";
  // The answer also lost the dictated comma: the guard's own reason comes first.
  const Verdetto v = p.verdetto(risposta, preparato, c, segni);
  ASSERT_EQ(v.caso, Verdetto::Caso::scartata);
  EXPECT_EQ(v.ripiego, Ripiego::guardia("uscita troppo lunga: 107 caratteri contro 34"));
}

TEST(Verdetto, SegnoDettatoPerso) {
  const PassiCatena p({}, {});
  const ContestoDettatura c = contesto(ModoDettatura::punteggiatura);
  const std::string preparato = "ciao, tutto bene per domani sera.";
  // The marks come from the raw speech, the prepared text from its already converted form; the
  // verdict needs the two to describe the same dictation.
  const SegniDettati segni = p.segniDettati("ciao virgola tutto bene per domani sera punto", c);
  ASSERT_EQ(segni.segni, (std::vector<std::string>{",", "."}));
  EXPECT_EQ(p.verdetto("Ciao, tutto bene per domani sera.", preparato, c, segni),
            Verdetto::valida("Ciao, tutto bene per domani sera."));
  // Only the comma is missing: one was dictated and none is left, hence "0 su 1". The surviving
  // period is not named.
  const Verdetto v = p.verdetto("Ciao tutto bene per domani sera.", preparato, c, segni);
  ASSERT_EQ(v.caso, Verdetto::Caso::scartata);
  EXPECT_EQ(v.ripiego, Ripiego::guardia("segni dettati persi: «,» 0 su 1"));
  EXPECT_EQ(v.ripiego->descrizione(), "guardia: segni dettati persi: «,» 0 su 1");
}

}  // namespace
}  // namespace cervello
