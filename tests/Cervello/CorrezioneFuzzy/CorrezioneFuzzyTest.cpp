// The glossary correction of recogniser output, with a fixed real-word checker
// so that the answers do not depend on the dictionaries installed.
#include "Cervello/Glossario/CorrezioneFuzzy.hpp"

#include <gtest/gtest.h>

#include <set>

#include "Cervello/Glossario/Lessico.hpp"

namespace cervello {
namespace {

using CorrezioneFuzzy::Corretto;
using CorrezioneFuzzy::Indice;
using CorrezioneFuzzy::Passata;
using CorrezioneFuzzy::Soglie;
using CorrezioneFuzzy::Sostituzione;

// The default category and source leave an entry open to the fuzzy pass; tests that need it closed
// pass "sigla" or "appreso".
VoceGlossario voce(std::string termine, std::vector<std::string> varianti = {}, std::string categoria = "personale",
                   std::string fonte = "manuale") {
  return VoceGlossario{std::move(termine), std::move(varianti), std::move(categoria), std::move(fonte), false,
                       std::nullopt};
}

// Words the fixed checker knows; "dettatura" keeps the fuzzy pass usable.
const std::set<std::string> kReali{"dettatura", "casa", "kubernetis", "avvia"};

// Lessico::usa sets a checker shared by the whole process. It is installed before each test and
// removed after it, so a test may swap in its own without changing the next one's answers.
struct CorrezioneT : ::testing::Test {
  void SetUp() override {
    Lessico::usa([](const std::string& p) { return kReali.count(p) > 0; });
  }
  void TearDown() override { Lessico::usa(std::nullopt); }
};

// An empty sostituzioni states that the text must come back unchanged, with nothing reported.
struct Caso {
  const char* nome;
  std::vector<VoceGlossario> glossario;
  std::string testo;
  std::string atteso;
  std::vector<Sostituzione> sostituzioni;
};

// Both the text and the list of substitutions are compared: a right text reached through the wrong
// pass still fails.
void verifica(const std::vector<Caso>& casi, const Soglie& soglie = Soglie::predefinite()) {
  for (const auto& c : casi) {
    const Corretto r = CorrezioneFuzzy::applicaConGlossario(c.testo, c.glossario, soglie);
    EXPECT_EQ(r.testo, c.atteso) << c.nome;
    EXPECT_EQ(r.sostituzioni, c.sostituzioni) << c.nome;
  }
}

// The variant is what joins the split form: a plain voce("GitHub") leaves "git hub" as it is, as a
// later row shows.
const VoceGlossario kGitHub = voce("GitHub", {"git hub"});
const VoceGlossario kKubernetes = voce("Kubernetes");

TEST_F(CorrezioneT, WorkedExampleSplitNameBecomesTheTerm) {
  // "kubernetis" is a real word for the fixed checker and would be left alone if dictated whole.
  // Split in two it is not protected, and joined it is one letter away from the term. The
  // substitution reports the dictated span with its space.
  const Corretto r = CorrezioneFuzzy::applicaConGlossario("avvia kuber netis", {kKubernetes});
  EXPECT_EQ(r.testo, "avvia Kubernetes");
  EXPECT_EQ(r.sostituzioni, (std::vector<Sostituzione>{{"kuber netis", "Kubernetes", Passata::fuzzy}}));
}

TEST_F(CorrezioneT, VariantAndSpelling) {
  // Passata::variante marks a match on a variant, Passata::grafia a match on the term itself in
  // another spelling. A word already written like the term is not reported. When two entries claim
  // the same words, the first term wins, and a term wins over another entry's variant, so "figma"
  // becomes "Figma" and not "Sketch". "buona giornata" stays because common words are not given
  // capitals just because an entry has them.
  verifica({
      {"variante", {kGitHub}, "apri git hub ora", "apri GitHub ora", {{"git hub", "GitHub", Passata::variante}}},
      {"variante con trattino", {kGitHub}, "apri git-hub", "apri GitHub", {{"git-hub", "GitHub", Passata::variante}}},
      {"grafia", {kGitHub}, "apri github, poi", "apri GitHub, poi", {{"github", "GitHub", Passata::grafia}}},
      {"gia scritto bene", {kGitHub}, "apri GitHub", "apri GitHub", {}},
      {"due",
       {kGitHub, kKubernetes},
       "github e kubernetes\nok",
       "GitHub e Kubernetes\nok",
       {{"github", "GitHub", Passata::grafia}, {"kubernetes", "Kubernetes", Passata::grafia}}},
      {"separatori", {voce("Wi-Fi")}, "il wi fi va", "il Wi-Fi va", {{"wi fi", "Wi-Fi", Passata::grafia}}},
      {"segno assente nel termine", {voce("Wi-Fi")}, "il wi/fi va", "il wi/fi va", {}},
      {"trattino in un nome di parole", {voce("Mario Rossi")}, "da mario-rossi", "da mario-rossi", {}},
      {"nome di due parole",
       {voce("Mario Rossi")},
       "da mario rossi",
       "da Mario Rossi",
       {{"mario rossi", "Mario Rossi", Passata::grafia}}},
      {"prima voce vince",
       {voce("Figma"), voce("FIGMA")},
       "apri figma",
       "apri Figma",
       {{"figma", "Figma", Passata::grafia}}},
      {"variante uguale a un termine",
       {voce("Figma"), voce("Sketch", {"figma"})},
       "apri figma",
       "apri Figma",
       {{"figma", "Figma", Passata::grafia}}},
      {"parole comuni con maiuscole", {voce("Buona Giornata")}, "buona giornata a te", "buona giornata a te", {}},
      {"niente parole", {kGitHub}, " ,.; ", " ,.; ", {}},
      {"glossario vuoto", {}, "apri github", "apri github", {}},
  });
}

TEST_F(CorrezioneT, CapitalsAccentsApostrophes) {
  VoceGlossario mela = voce("Apple", {"mela"});
  // This list narrows varianti: "mela" now counts only when dictated with its capital, so "Mela
  // nuova" changes and "una mela" does not.
  mela.variantiConMaiuscola = std::vector<std::string>{"Mela"};
  // A lower-case term takes the capital of the dictated words, so "Kube control" gives "Kubectl",
  // while a term with capitals of its own is written as it is. "API" in the text is not lowered to
  // "Api". Accents are ignored on both sides, but a curved apostrophe does not match the straight
  // one in the term.
  verifica({
      {"termine minuscolo, inizio maiuscolo",
       {voce("kubectl", {"kube control"})},
       "Kube control va",
       "Kubectl va",
       {{"Kube control", "Kubectl", Passata::variante}}},
      {"termine con maiuscole scritto com'e", {kGitHub}, "Github", "GitHub", {{"Github", "GitHub", Passata::grafia}}},
      {"sigla nel testo, termine no", {voce("Api")}, "le API di", "le API di", {}},
      {"termine sigla", {voce("API")}, "le api di", "le API di", {{"api", "API", Passata::grafia}}},
      {"maiuscola richiesta: c'e", {mela}, "Mela nuova", "Apple nuova", {{"Mela", "Apple", Passata::variante}}},
      {"maiuscola richiesta: manca", {mela}, "una mela", "una mela", {}},
      {"accenti", {voce("Müller")}, "da muller", "da Müller", {{"muller", "Müller", Passata::grafia}}},
      {"accenti nel testo", {voce("Perugia")}, "a perùgia", "a Perugia", {{"perùgia", "Perugia", Passata::grafia}}},
      {"apostrofo",
       {voce("D'Annunzio")},
       "via d'annunzio",
       "via D'Annunzio",
       {{"d'annunzio", "D'Annunzio", Passata::grafia}}},
      {"apostrofo curvo assente nel termine", {voce("D'Annunzio")}, "via d’annunzio", "via d’annunzio", {}},
  });
}

TEST_F(CorrezioneT, GluedSpansAreLeftAlone) {
  // A match that touches a slash, an underscore or a dot followed by letters belongs to a path, an
  // address or an identifier, and changing it would break it. The full stop closing a sentence is
  // no such link. The fuzzy pass obeys the same rule.
  verifica({
      {"percorso", {kGitHub}, "in docs/github c'e", "in docs/github c'e", {}},
      {"indirizzo", {kGitHub}, "vai su github.com ora", "vai su github.com ora", {}},
      {"identificatore", {kGitHub}, "usa github_token", "usa github_token", {}},
      {"punto finale", {kGitHub}, "vai su github.", "vai su GitHub.", {{"github", "GitHub", Passata::grafia}}},
      {"fuzzy incollato", {kKubernetes}, "file kubernetis.yaml", "file kubernetis.yaml", {}},
  });
}

// At equal distance the later entry wins, the reverse of the exact pass: "kubernetys" is one
// letter from both "Kubernetes" and "Kubernetas", and swapping the entries swaps the answer.
TEST_F(CorrezioneT, FuzzyMatchesAndWhatStopsThem) {
  // Several things stop a fuzzy match: a word the checker knows, a digit, a comma or a small word
  // such as "di" inside the span, and a word that is itself a term, so "Netis" is not swallowed by
  // "kuber netis". The term needs six letters: "Vitest" is matched, "Jotai" is not. Entries marked
  // "sigla" or "appreso" are skipped here, though a learned one is still corrected on an exact
  // match.
  verifica({
      {"una parola", {kKubernetes}, "usa kubernetys", "usa Kubernetes", {{"kubernetys", "Kubernetes", Passata::fuzzy}}},
      {"maiuscola", {voce("kubectl")}, "Kubectel va", "Kubectl va", {{"Kubectel", "Kubectl", Passata::fuzzy}}},
      {"a pari distanza la voce dopo",
       {kKubernetes, voce("Kubernetas")},
       "usa kubernetys",
       "usa Kubernetas",
       {{"kubernetys", "Kubernetas", Passata::fuzzy}}},
      {"a pari distanza, ordine inverso",
       {voce("Kubernetas"), kKubernetes},
       "usa kubernetys",
       "usa Kubernetes",
       {{"kubernetys", "Kubernetes", Passata::fuzzy}}},
      {"troppo lontano", {kKubernetes}, "un cabernet", "un cabernet", {}},
      {"parola reale", {kKubernetes}, "usa kubernetis", "usa kubernetis", {}},
      {"parola comune nella divisione", {voce("GitHub")}, "apri git hub", "apri git hub", {}},
      {"cifra", {kKubernetes}, "avvia kuber2 netis", "avvia kuber2 netis", {}},
      {"parola vuota", {kKubernetes}, "kuber di netis", "kuber di netis", {}},
      {"virgola", {kKubernetes}, "kuber, netis", "kuber, netis", {}},
      {"parola che e un termine",
       {kKubernetes, voce("Netis")},
       "kuber netis",
       "kuber Netis",
       {{"netis", "Netis", Passata::grafia}}},
      {"sei lettere", {voce("Vitest")}, "con vitast", "con Vitest", {{"vitast", "Vitest", Passata::fuzzy}}},
      {"cinque lettere", {voce("Jotai")}, "con jotay", "con jotay", {}},
      {"sigla mai fuzzy", {voce("Kubernetes", {}, "sigla", "appreso")}, "usa kubernetys", "usa kubernetys", {}},
      {"appreso mai fuzzy", {voce("Kubernetes", {}, "appreso", "appreso")}, "usa kubernetys", "usa kubernetys", {}},
      {"appreso esatto",
       {voce("Kubernetes", {}, "appreso", "appreso")},
       "usa kubernetes",
       "usa Kubernetes",
       {{"kubernetes", "Kubernetes", Passata::grafia}}},
  });
  Soglie senza = Soglie::predefinite();
  // Switching the fuzzy pass off leaves the exact one working: "kubernetes" still gets its
  // capital, "kubernetys" stays.
  senza.fuzzy = false;
  verifica({{"fuzzy spento",
             {kKubernetes},
             "kubernetys e kubernetes",
             "kubernetys e Kubernetes",
             {{"kubernetes", "Kubernetes", Passata::grafia}}}},
           senza);
}

// Candidates are scored by group (first sound, number of letters), not in
// glossary order: the groups must keep out exactly what the rules keep out, and
// a tie between groups must still go to the later entry. Every term here sounds
// exactly like the dictation (sound distance 0) and is near in letters.
TEST_F(CorrezioneT, TheGroupsAreTheRulesAndKeepTheGlossaryOrder) {
  // The dictation has 10 letters and the tied terms 11 and 12. They lie one and two letters away,
  // yet the later one wins in both orders, so equal sound decides and not the letters. The length
  // limit is two: "kubbernnetes" has 12 letters against the 10 of the term and is corrected,
  // "kubbernnettes" has 13 and is not. "c" opens with the same sound as "k"; "g" does not.
  verifica({
      {"pari fra gruppi, la voce dopo (piu corta)",
       {voce("Khubernnetys"), voce("Kubernnetys")},
       "usa kubernetys",
       "usa Kubernnetys",
       {{"kubernetys", "Kubernnetys", Passata::fuzzy}}},
      {"pari fra gruppi, la voce dopo (piu lunga)",
       {voce("Kubernnetys"), voce("Khubernnetys")},
       "usa kubernetys",
       "usa Khubernnetys",
       {{"kubernetys", "Khubernnetys", Passata::fuzzy}}},
      {"due lettere in piu", {kKubernetes}, "usa kubbernnetes", "usa Kubernetes",
       {{"kubbernnetes", "Kubernetes", Passata::fuzzy}}},
      {"tre lettere in piu", {kKubernetes}, "usa kubbernnettes", "usa kubbernnettes", {}},
      {"stesso primo suono", {kKubernetes}, "usa cubernetes", "usa Kubernetes",
       {{"cubernetes", "Kubernetes", Passata::fuzzy}}},
      {"altro primo suono", {kKubernetes}, "usa gubernetes", "usa gubernetes", {}},
  });
}

TEST_F(CorrezioneT, FuzzyNeedsAReliableChecker) {
  // A checker that misses such a plain word cannot tell real words from errors, and the fuzzy pass
  // would then rewrite good text. The pass stays off, although the same input is corrected under
  // the checker from SetUp.
  Lessico::usa([](const std::string&) { return false; });  // does not know "dettatura"
  EXPECT_EQ(CorrezioneFuzzy::applicaConGlossario("usa kubernetys", {kKubernetes}).testo, "usa kubernetys");
}

TEST_F(CorrezioneT, IndexOfTermsAndVariants) {
  const Indice vuoto({}, Soglie::predefinite());
  EXPECT_TRUE(vuoto.esatte.empty());
  // The longest exact key counts as one word, not zero, even without entries.
  EXPECT_EQ(vuoto.paroleMassimeEsatte, 1u);
  EXPECT_TRUE(vuoto.fuzzy.empty());

  // The five keys are the terms "kuber studio pro", "buona giornata" and "kubo" and the variants
  // "kuber studio" and "cuber". "--" has no letters and gives no key, and the last entry repeats a
  // term and a variant already taken.
  const Indice i({voce("Kuber Studio Pro", {"kuber studio", "cuber"}), voce("Buona Giornata"), voce("Kubo"), voce("--"),
                  voce("kuber studio pro", {"kubo"})},
                 Soglie::predefinite());
  EXPECT_EQ(i.paroleMassimeEsatte, 3u);
  ASSERT_EQ(i.esatte.size(), 5u) << "keys of terms and variants, the first entry winning";
  EXPECT_TRUE(i.esatte.at("kuber studio pro").eTermine);
  EXPECT_EQ(i.esatte.at("kuber studio pro").voce, 0u);
  EXPECT_FALSE(i.esatte.at("kuber studio").eTermine);
  EXPECT_EQ(i.esatte.at("kubo").voce, 2u) << "a term key wins over a variant key";
  // Single-word keys alone, from terms and variants alike; longer keys such as "kuber studio" do
  // not enter.
  EXPECT_EQ(i.paroleNote, (std::unordered_set<std::string>{"kubo", "cuber"}));
  // Position 1 is "Buona Giornata", the entry whose capitals must not be imposed on ordinary
  // words.
  EXPECT_EQ(i.senzaMaiuscole, (std::unordered_set<std::size_t>{1}));
  ASSERT_EQ(i.fuzzy.size(), 2u) << "common words and short terms have no fuzzy candidate";
  EXPECT_EQ(i.fuzzy[0].voce, 0u);
  EXPECT_EQ(i.fuzzy[0].parole, (std::vector<std::string>{"kuber", "studio", "pro"}));
  // The spaces are left out: 5 + 6 + 3 letters.
  EXPECT_EQ(i.fuzzy[0].lettere.size(), 14u);
  EXPECT_EQ(i.fuzzy[0].fonetica, (Testo::Chiave{"k", "u", "b", "e", "r", "s", "t", "u", "d", "i", "o", "p", "r", "o"}));
  // The last entry lost its exact key to the first, but it keeps a fuzzy candidate of its own.
  EXPECT_EQ(i.fuzzy[1].voce, 4u);
}

TEST_F(CorrezioneT, ThePassesAtOnePosition) {
  const Indice i({kGitHub, kKubernetes}, Soglie::predefinite());
  const CorrezioneFuzzy::Parole p("apri git hub e kuber netis");
  // The number in Trovata is the position of the first word after the match, not a count: "git
  // hub" takes words 1 and 2, so it is 3. In the same way "kuber netis" takes words 4 and 5 and
  // gives 6.
  EXPECT_EQ(CorrezioneFuzzy::esatta(1, p, i), (CorrezioneFuzzy::Trovata{3, "GitHub", Passata::variante}));
  EXPECT_FALSE(CorrezioneFuzzy::esatta(0, p, i));
  EXPECT_EQ(CorrezioneFuzzy::vicina(4, p, i), (CorrezioneFuzzy::Trovata{6, "Kubernetes", Passata::fuzzy}));
  EXPECT_FALSE(CorrezioneFuzzy::vicina(0, p, i));
}

TEST_F(CorrezioneT, TheChainsCorrectionSharesOneIndex) {
  // The glossary passed here is a temporary that ends with this statement, so the returned
  // function has to hold what it needs; its copy must work the same way.
  const auto correggi = CorrezioneFuzzy::correzioneDi({kGitHub});
  const auto copia = correggi;
  EXPECT_EQ(copia("su git hub").testo, "su GitHub");
  // A text without matches reports an empty list.
  EXPECT_EQ(correggi("niente").sostituzioni, std::vector<Sostituzione>{});
}

}  // namespace
}  // namespace cervello
