/*
 * Checks what is learnt when a user edits a pasted text. confronta compares the paste with the
 * field as it is now and lists the changed stretches as differences: one without a Scarto was
 * accepted as a correction, one with a Scarto was refused for that reason. A change away from a
 * glossary term is also reported as a return. The outcome depends on the glossary, on the limits
 * in Soglie and on the word checker in Lessico, which is shared state that the fixture sets around
 * each test. The smaller predicates and the JSON forms are tested on their own.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/Apprendimento.hpp"
#include "Cervello/Glossario/Lessico.hpp"
#include "Cervello/Glossario/Testo.hpp"

using namespace cervello;
using namespace cervello::Apprendimento;

namespace {

// The real words of these tests; every other word is unknown to the checker.
const std::set<std::string> kNote{
    "ho",     "parlato", "ieri",    "visto",  "gatto",     "nero",   "cane",    "casa",    "vado",    "domani", "mele",
    "compra", "apri",    "nome",    "file",   "documento", "adesso", "vedo",    "oggi",    "mando",   "email",  "mail",
    "avvia",  "vediamo", "porta",   "libro",  "bella",     "nuova",  "mela",    "pera",    "uva",     "fico",   "rosa",
    "viola",  "giglio",  "menta",   "finito", "tutto",     "bene",   "davvero", "cubo",    "ascolto", "alfa",   "beta",
    "gamma",  "delta",   "epsilon", "zeta",   "eta",       "due",    "tre",     "quattro", "cinque",  "sei",    "sette",
    "otto",   "nove",    "dieci",   "apri",   "roma",      "perche", "colore"};

class Giudizio : public ::testing::Test {
 protected:
  void SetUp() override {
    Lessico::usa(Lessico::Verifica([](const std::string& p) {
      std::string minuscola = p;
      // tolower needs a value in the unsigned char range: where char is signed, the bytes of an
      // accented letter are negative and the call would be undefined behaviour.
      for (auto& c : minuscola) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // An ASCII capital makes the word unknown, because the lowered copy then differs. Code that
      // wants to know whether "Casa" is a real word has to ask for "casa".
      return kNote.count(minuscola) > 0 && minuscola == p;  // names (capitalised forms) are unknown
    }));
  }
  // Without this the checker of these tests could go on answering in others run later by the same
  // program.
  void TearDown() override { Lessico::usa(std::nullopt); }
};

VoceGlossario termine(std::string t, std::vector<std::string> varianti = {}) {
  return VoceGlossario{std::move(t), std::move(varianti), "personale", "manuale", false, std::nullopt};
}

Pezzo parola(std::string testo) {
  auto p = pezzi(testo);
  return p.at(0);
}

}  // namespace

TEST_F(Giudizio, OneRowPerKindOfDifference) {
  const std::vector<VoceGlossario> kube{termine("Kubernetes")};
  const std::vector<VoceGlossario> github{termine("GitHub", {"git hub"})};
  struct Caso {
    const char* nome;
    const char *incollato, *ora;
    std::vector<VoceGlossario> glossario;
    // An entry holds the old text, the new text and the reason; an empty side means that words
    // were only added or only removed.
    std::vector<Differenza> differenze;
    const char* prima = "";
    const char* dopo = "";
  };
  // All 13 reasons appear. Where several fit, one must win: the rewritten row keeps 3 of 10 words,
  // a coverage of 0.3 under the 0.5 needed, and gives testoDiverso although its seven words are
  // also too many. "Casa" to "Kasa" is refused at the start of a sentence, where the capital is
  // due anyway; the same change inside a sentence is accepted in Corrections. The last four rows
  // expect no difference, since only capitals and accents changed or the edit lies outside the
  // paste.
  const Caso casi[] = {
      {"only a word removed",
       "Ho visto il gatto nero ieri",
       "Ho visto il gatto ieri",
       {},
       {{"nero", "", Scarto::aggiuntaOTaglio}}},
      {"only a word inserted",
       "Ho visto il gatto ieri",
       "Ho visto il gatto nero ieri",
       {},
       {{"", "nero", Scarto::aggiuntaOTaglio}}},
      {"at the end, still being typed",
       "Ho parlato con Marco Rossini",
       "Ho parlato con Marco Ross",
       {},
       {{"Rossini", "Ross", Scarto::inCoda}}},
      {"at the end, too short",
       "Ho parlato con Marco Rossini",
       "Ho parlato con Marco Ro",
       {},
       {{"Rossini", "Ro", Scarto::inCoda}}},
      {"no unchanged text before it",
       "... Rossini ieri",
       "Rossetti ieri",
       {},
       {{"Rossini", "Rossetti", Scarto::senzaAppiglio}}},
      {"four words",
       "Oggi mela pera uva fico finito tutto bene davvero",
       "Oggi rosa viola giglio menta finito tutto bene davvero",
       {},
       {{"mela pera uva fico", "rosa viola giglio menta", Scarto::lunga}}},
      {"a number", "Compra 3 mele oggi", "Compra 4 mele oggi", {}, {{"3", "4", Scarto::numeri}}},
      {"only a digit differs", "Ascolto mp3 oggi", "Ascolto mp4 oggi", {}, {{"mp3", "mp4", Scarto::numeri}}},
      {"glued to a file name",
       "Apri nome_file adesso",
       "Apri nome_documento adesso",
       {},
       {{"file", "documento", Scarto::separatori}}},
      {"a comma between the old words",
       "Vedo Marco,Luca oggi",
       "Vedo Mario Lucia oggi",
       {},
       {{"Marco,Luca", "Mario Lucia", Scarto::separatori}}},
      {"real words in camel case",
       "Apri xqzw adesso",
       "Apri NomeFile adesso",
       {},
       {{"xqzw", "NomeFile", Scarto::separatori}}},
      {"the same letters joined",
       "Mando una e-mail oggi",
       "Mando una email oggi",
       {},
       {{"e-mail", "email", Scarto::soloGrafia}}},
      {"already a variant",
       "Apri git hub adesso",
       "Apri gitlab adesso",
       github,
       {{"git hub", "gitlab", Scarto::giaNota}}},
      {"a real word in lower case",
       "Ho visto casa ieri",
       "Ho visto Kasa ieri",
       {},
       {{"casa", "Kasa", Scarto::parolaVera}}},
      {"a real word at the start of a sentence",
       "Ieri. Casa nuova",
       "Ieri. Kasa nuova",
       {},
       {{"Casa", "Kasa", Scarto::parolaVera}}},
      {"a capitalised real word, no name written",
       "Ho visto Casa ieri",
       "Ho visto kasa ieri",
       {},
       {{"Casa", "kasa", Scarto::parolaVera}}},
      {"only a function word", "Vado a casa", "Vado da casa", {}, {{"a", "da", Scarto::parolaVera}}},
      {"common words written",
       "Ho visto il gattp ieri",
       "Ho visto il cane ieri",
       {},
       {{"gattp", "cane", Scarto::paroleComuni}}},
      {"near a glossary word",
       "Avvia cubernetis adesso",
       "Avvia Kubernets adesso",
       kube,
       {{"cubernetis", "Kubernets", Scarto::refuso}}},
      {"a short old word", "Ho visto xy ieri", "Ho visto Kappa ieri", {}, {{"xy", "Kappa", Scarto::refuso}}},
      {"too far apart",
       "Ho parlato con Marco Rossini ieri",
       "Ho parlato con Marco Bianchetti ieri",
       {},
       {{"Rossini", "Bianchetti", Scarto::diversa}}},
      {"most of the text rewritten",
       "uno due tre quattro cinque sei sette otto nove dieci",
       "uno due tre alfa beta gamma delta epsilon zeta eta",
       {},
       {{"quattro cinque sei sette otto nove dieci", "alfa beta gamma delta epsilon zeta eta", Scarto::testoDiverso}}},
      {"only capitals and accents", "vado a roma perche", "vado a Roma perch\u00e9", {}, {}},
      {"a sentence added after the paste", "Ci vediamo domani.", "Ci vediamo domani. Porta il libro.", {}, {}},
      {"words typed between the paste and the text after it",
       "Ci vediamo domani",
       "Ci vediamo domani sera alle cinque.",
       {},
       {},
       "",
       " alle cinque."},
      {"an edit of the text before the paste",
       "Rossini ieri",
       "Ho scritto a Rossetti. Rossini ieri",
       {},
       {},
       "Ho scritto a Rossini. ",
       ""},
  };
  for (const auto& c : casi) {
    // The texts before and after show where the paste begins and ends. Given " alle cinque." as
    // the text after, "sera" is an addition next to the paste; "Rossini" to "Rossetti" in the text
    // before is likewise no change of the paste.
    auto r = confronta(c.incollato, c.ora, c.glossario, c.prima, c.dopo);
    EXPECT_EQ(r.differenze, c.differenze) << c.nome;
    EXPECT_TRUE(r.correzioni.empty()) << c.nome;
    EXPECT_TRUE(r.ritorni.empty()) << c.nome;
  }
}

TEST_F(Giudizio, Corrections) {
  const std::vector<VoceGlossario> kube{termine("Kubernetes")};
  struct Caso {
    const char* nome;
    const char *incollato, *ora;
    std::vector<VoceGlossario> glossario;
    Correzione correzione;
    const char* dopo;
  };
  // The third field is the glossary term that was matched. The last flag marks an old word like
  // "Casa", which only its capital sets apart from a real word. The article is dropped from the
  // correction and from the difference alike. In a text all in capitals nomeProprio stays false,
  // although the same "Rossetti" counts as a name in the first row.
  const Caso casi[] = {
      {"a proper name",
       "Ho parlato con Marco Rossini ieri",
       "Ho parlato con Marco Rossetti ieri",
       {},
       {"Rossini", "Rossetti", std::nullopt, true, false},
       "Rossetti"},
      {"a glossary term",
       "Avvia cubernetis adesso",
       "Avvia Kubernetes adesso",
       kube,
       {"cubernetis", "Kubernetes", "Kubernetes", true, false},
       "Kubernetes"},
      {"a capitalised real word replaced by a name",
       "Ho visto Casa ieri",
       "Ho visto Kasa ieri",
       {},
       {"Casa", "Kasa", std::nullopt, true, true},
       "Kasa"},
      {"an article written in front is left out",
       "Ho parlato con Rossini ieri",
       "Ho parlato con il Rossetti ieri",
       {},
       {"Rossini", "Rossetti", std::nullopt, true, false},
       "Rossetti"},
      {"capitals say nothing in a text in capitals",
       "HO PARLATO CON ROSSINI IERI",
       "HO PARLATO CON Rossetti IERI",
       {},
       {"ROSSINI", "Rossetti", std::nullopt, false, false},
       "Rossetti"},
  };
  for (const auto& c : casi) {
    auto r = confronta(c.incollato, c.ora, c.glossario, "", "");
    EXPECT_EQ(r.correzioni, std::vector<Correzione>{c.correzione}) << c.nome;
    // A difference without a reason is an accepted one.
    EXPECT_EQ(r.differenze, (std::vector<Differenza>{{c.correzione.da, c.dopo, std::nullopt}})) << c.nome;
    EXPECT_TRUE(r.ritorni.empty()) << c.nome;
  }
}

TEST_F(Giudizio, ReturnsAndRepeats) {
  // The old text is itself a glossary term, so the change goes against the glossary: it is a
  // return, refused as giaNota, and not a correction.
  auto r = confronta("Avvia Kubernetes adesso", "Avvia cubo adesso", {termine("Kubernetes")}, "", "");
  EXPECT_TRUE(r.correzioni.empty());
  EXPECT_EQ(r.ritorni, (std::vector<Correzione>{{"Kubernetes", "cubo", std::nullopt, false, false}}));
  EXPECT_EQ(r.differenze, (std::vector<Differenza>{{"Kubernetes", "cubo", Scarto::giaNota}}));

  // "Rossini" and "rossini" count as the same correction, so two differences give one correction.
  // Five of the seven words are unchanged.
  r = confronta("Ho visto Rossini e poi rossini ieri", "Ho visto Rossetti e poi Rossetti ieri", {}, "", "");
  EXPECT_EQ(r.correzioni, (std::vector<Correzione>{{"Rossini", "Rossetti", std::nullopt, true, false}}));
  EXPECT_EQ(r.differenze.size(), 2u);
  EXPECT_DOUBLE_EQ(r.copertura, 5.0 / 7.0);

  // An emptied field is no evidence against the paste: not even a removed word is reported.
  EXPECT_EQ(confronta("ciao", "", {}, "", ""), Confronto{});
}

TEST_F(Giudizio, ThresholdsDecide) {
  // A field with 3 of 6 pasted words is learnt from at the least coverage, not below it.
  const char* incollato = "Ho parlato con Marco Rossini ieri";
  const char* ora = "Ho detto a Marco Rossetti ieri";
  Soglie s;
  EXPECT_EQ(s, Soglie::predefinite());
  // In order: the most words a side, the least coverage, the greatest distance.
  EXPECT_EQ(s, (Soglie{3, 0.5, 0.5}));
  // "Ho", "Marco" and "ieri" survive out of six words, exactly 0.5. "parlato con" to "detto a" is
  // a change too, but it does not become a correction.
  auto r = confronta(incollato, ora, {}, "", "", s);
  EXPECT_DOUBLE_EQ(r.copertura, 0.5);
  EXPECT_EQ(r.correzioni.size(), 1u);
  s.coperturaMinima = 0.51;
  r = confronta(incollato, ora, {}, "", "", s);
  EXPECT_TRUE(r.correzioni.empty());
  // Low coverage refuses the whole comparison, including the name that was accepted just above.
  EXPECT_EQ(r.differenze, (std::vector<Differenza>{{"parlato con", "detto a", Scarto::testoDiverso},
                                                   {"Rossini", "Rossetti", Scarto::testoDiverso}}));
  // Three words a side pass the default limit and fail a limit of two.
  const char* tre = "Oggi mela pera uva finito tutto bene davvero";
  const char* altre = "Oggi rosa viola giglio finito tutto bene davvero";
  EXPECT_NE(confronta(tre, altre, {}, "", "").differenze.front().scarto, Scarto::lunga);
  s = Soglie{2, 0.5, 0.5};
  EXPECT_EQ(confronta(tre, altre, {}, "", "", s).differenze.front().scarto, Scarto::lunga);
  // Rossini -> Rossetti is 1/3 apart.
  s = Soglie{3, 0.5, 0.34};
  // Plain letters would give 3 edits in 8, or 0.375, and fail here: the distance also takes
  // account of how words sound.
  EXPECT_EQ(confronta("Ho visto Rossini ieri", "Ho visto Rossetti ieri", {}, "", "", s).correzioni.size(), 1u);
  s.distanzaMassima = 0.33;
  EXPECT_EQ(confronta("Ho visto Rossini ieri", "Ho visto Rossetti ieri", {}, "", "", s).differenze.front().scarto,
            Scarto::diversa);
}

TEST_F(Giudizio, GlossaryLookups) {
  // Keys are in lower case with single spaces, so the second entry falls on the first, whose
  // spelling is kept. Variants are folded in the same way. paroleTermini does not take every word
  // of a term: "code" is missing.
  auto i = indiceGlossario({termine("Visual Studio Code", {"visual studio", "Vi Es Code"}),
                            termine("visual  studio code"), termine("Kubernetes")});
  EXPECT_EQ(i.termini, (std::unordered_map<std::string, std::string>{{"visual studio code", "Visual Studio Code"},
                                                                     {"kubernetes", "Kubernetes"}}));
  EXPECT_EQ(i.varianti, (std::unordered_set<std::string>{"visual studio", "vi es code"}));
  EXPECT_EQ(i.paroleTermini, (std::unordered_set<std::string>{"visual", "studio", "kubernetes"}));
  EXPECT_TRUE(indiceGlossario({}).termini.empty());
}

TEST_F(Giudizio, SmallTests) {
  // A single letter is not enough, digits are allowed next to capitals but not alone, and accented
  // capitals count.
  for (auto [t, atteso] : std::vector<std::pair<const char*, bool>>{
           {"API", true}, {"NASA2", true}, {"Api", false}, {"A", false}, {"42", false}, {"\u00c8RA", true}})
    EXPECT_EQ(tuttoMaiuscolo(parola(t)), atteso) << t;

  auto ps = [](const char* t) { return pezzi(t); };
  // True when the last word can be taken as finished. If one side begins the other, the user may
  // still be typing or deleting, so nothing can be concluded yet. There must be exactly one word
  // on each side, and three letters are enough.
  EXPECT_TRUE(codaChiusa(ps("Rossini"), ps("Rossetti")));
  EXPECT_FALSE(codaChiusa(ps("Rossini"), ps("Ross")));  // a prefix being typed
  EXPECT_FALSE(codaChiusa(ps("Ro"), ps("Rossetti")));   // the other way round
  EXPECT_FALSE(codaChiusa(ps("Rossini"), ps("Ro")));    // too short
  EXPECT_TRUE(codaChiusa(ps("abc"), ps("xyz")));
  EXPECT_FALSE(codaChiusa(ps("Marco Rossini"), ps("Rossetti")));
  EXPECT_FALSE(codaChiusa({}, {}));

  // Between words there may be spaces, also no-break ones, or a single apostrophe, hyphen or dot.
  // Two marks in a row, a hyphen with spaces around it, a comma, a slash or a line break are
  // refused.
  for (auto [t, atteso] : std::vector<std::pair<const char*, bool>>{{"Marco Rossi", true},
                                                                    {"Marco\u00a0 Rossi", true},
                                                                    {"Dell'Acqua", true},
                                                                    {"Dell\u2019Acqua", true},
                                                                    {"e-mail", true},
                                                                    {"e.mail", true},
                                                                    {"Marco,Luca", false},
                                                                    {"e--mail", false},
                                                                    {"e - mail", false},
                                                                    {"a/b", false},
                                                                    {"a\nb", false},
                                                                    {"uno", true}})
    EXPECT_EQ(separatoriSemplici(t), atteso) << t;

  // inizioFrase takes a position in characters, not bytes: an opening guillemet is two bytes in
  // UTF-8 but one position, so index 4 in the second row is the C.
  auto car = [](const char* t) {
    Caratteri c;
    for (auto v : Testo::caratteri(t)) c.emplace_back(v);
    return c;
  };
  struct Inizio {
    const char* testo;
    std::size_t indice;
    bool atteso;
  };
  // Spaces, opening quotes or brackets and a bullet do not hide the start of a sentence. It
  // follows a full stop, an ellipsis, a line break or the start of the text, but not a comma or a
  // colon, even with a quote in between.
  for (const auto& c :
       {Inizio{"Casa", 0, true}, Inizio{"  \u00ab(Casa", 4, true}, Inizio{"Ciao. Casa", 6, true},
        Inizio{"Ciao\u2026 \u2022 Casa", 7, true}, Inizio{"Ciao\r\nCasa", 5, true}, Inizio{"ciao Casa", 5, false},
        Inizio{"ciao, Casa", 6, false}, Inizio{"ciao: \"Casa", 7, false}})
    EXPECT_EQ(inizioFrase(car(c.testo), c.indice), c.atteso) << c.testo;

  struct Nome {
    const char* testo;
    bool ignoraPrimo, atteso;
  };
  // ignoraPrimo discounts the first word's capital, which may come only from its place in the
  // sentence, so "Rossetti" alone is then no name. "iPhone" and "IBM" still count, for their
  // capitals after the first letter. "Casa" and "COLORE" are real words in lower case, so their
  // capitals prove nothing, while "ROSSETTI" and "Gmail" are unknown words.
  for (const auto& c : {Nome{"Rossetti", false, true}, Nome{"Rossetti", true, false}, Nome{"casa Rossetti", true, true},
                        Nome{"Casa", false, false}, Nome{"iPhone", true, true}, Nome{"IBM", true, true},
                        Nome{"COLORE", false, false}, Nome{"ROSSETTI", false, true}, Nome{"Gmail", false, true},
                        Nome{"rossetti", false, false}, Nome{"42", false, false}})
    EXPECT_EQ(contieneNomeProprio(c.testo, pezzi(c.testo), c.ignoraPrimo), c.atteso) << c.testo;

  struct Una {
    const char *x, *y;
    bool atteso;
  };
  // The extra letter may be on either side but must lie inside the word, not at its start or end.
  // The shorter word needs four letters: "abcd" passes and "abc" does not. Equal words are not one
  // letter apart.
  for (const auto& c : {Una{"gattto", "gatto", true}, Una{"gatto", "gattto", true}, Una{"xgatto", "gatto", false},
                        Una{"gattox", "gatto", false}, Una{"abcd", "abxcd", true}, Una{"abc", "abxc", false},
                        Una{"gatto", "gatto", false}, Una{"gattoo", "gatti", false}})
    EXPECT_EQ(unaInPiu(Testo::lettere(c.x), Testo::lettere(c.y)), c.atteso) << c.x << " " << c.y;

  // The inner capital splits the word, and the parts have to be real words: "Nome" and "File" are,
  // "Xqzw" is not. "NOMEFILE" shows no border between words, and a lone "A" is too short a part.
  for (auto [t, atteso] : std::vector<std::pair<const char*, bool>>{{"NomeFile", true},
                                                                    {"nomeFile", true},
                                                                    {"NomeXqzw", false},
                                                                    {"NOMEFILE", false},
                                                                    {"Nome", false},
                                                                    {"ApriA", false},
                                                                    {"Nf", false}})
    EXPECT_EQ(paroleUnite(parola(t)), atteso) << t;

  EXPECT_NEAR(distanzaRelativa(Testo::lettere("rossini"), Testo::lettere("rossetti")), 1.0 / 3.0, 1e-12);
  // Two empty words are equal, so the distance is 0 and not a division by zero; against an empty
  // word it is the full 1.
  EXPECT_DOUBLE_EQ(distanzaRelativa({}, {}), 0.0);
  EXPECT_DOUBLE_EQ(distanzaRelativa(Testo::lettere("abc"), {}), 1.0);
  EXPECT_DOUBLE_EQ(distanzaRelativa(Testo::lettere("foto"), Testo::lettere("photo")), 0.0);  // same sound
}

TEST_F(Giudizio, JsonForms) {
  Correzione c{"Rossini", "Rossetti", std::nullopt, true, false};
  // An unset termine is left out of the JSON, while a false flag is written.
  EXPECT_EQ(codificaJson(c), R"({"da":"Rossini","a":"Rossetti","nomeProprio":true,"soloMaiuscola":false})");
  c.termine = "Rossetti";
  EXPECT_EQ(codificaJson(c),
            R"({"da":"Rossini","a":"Rossetti","termine":"Rossetti","nomeProprio":true,"soloMaiuscola":false})");
  // On reading, null and a missing key both give the default here, but a missing "a" is an error.
  EXPECT_EQ(decodificaJson<Correzione>(R"({"da":"x","a":"y","termine":null,"nomeProprio":null})"),
            (Correzione{"x", "y", std::nullopt, false, false}));
  EXPECT_THROW(decodificaJson<Correzione>(R"({"da":"x"})"), ErroreDecodifica);
  EXPECT_TRUE(c.subito());
  EXPECT_FALSE((Correzione{"x", "y", std::nullopt, false, true}).subito());

  ASSERT_EQ(tuttiScarti.size(), 13u);
  EXPECT_EQ(nlohmann::json(Scarto::aggiuntaOTaglio).dump(), R"("aggiuntaOTaglio")");
  EXPECT_EQ(nlohmann::json(Scarto::testoDiverso).dump(), R"("testoDiverso")");
  // A reason is stored as its name, so each one must survive the round trip; an unknown name
  // throws instead of turning into some default.
  for (auto s : tuttiScarti) EXPECT_EQ(nlohmann::json(s).get<Scarto>(), s);
  EXPECT_THROW(nlohmann::json("altro").get<Scarto>(), ErroreDecodifica);
}
