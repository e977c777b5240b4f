/*
 * Checks the guard that compares an input text with a formatter's output and either accepts the
 * output or gives a reason for refusing it. The helper functions for words, numbers, signs and
 * sentences are tested directly, and Guardia::controlla mostly through esito, which folds verdict
 * and reason into one string. Known words come from the input, the glossary and the context,
 * gathered by Guardia::paroleNote and handed to the word checks. Many later tests sit on both
 * sides of a threshold, so their word counts and text lengths are exact and must not be edited
 * casually.
 */
#include <gtest/gtest.h>

#include "Cervello/Formattazione/Guardia.hpp"

using namespace cervello;
using V = std::vector<std::string>;

namespace {
const std::vector<VoceGlossario> nessunGlossario;
const ContestoDettatura nessunContesto;

// Returning one string lets a table row check both that an output is refused and which check
// refused it, since the first reason found hides the others.
std::string esito(std::string_view testo, std::string_view uscita,
                  const std::vector<VoceGlossario>& g = nessunGlossario, const ContestoDettatura& c = nessunContesto) {
  auto e = Guardia::controlla(testo, uscita, g, c);
  return e.accettato() ? "accetta" : e.motivo;
}
}  // namespace

TEST(GuardiaParole, NuoveETolte) {
  auto note = Guardia::paroleNote("manda il report al cliente", {}, {});
  auto n = Guardia::paroleNuove("Manda il rapporto al cliente.", note, "manda il report al cliente");
  EXPECT_EQ(n.nuove, V{"rapporto"});
  // The three are "manda", "rapporto" and "cliente"; "il" and "al" are too short to count.
  EXPECT_EQ(n.contenuto, 3u);

  note = Guardia::paroleNote("Giovanni arriva domani", {}, {});
  // A word close to one in the input is neither new nor lost: "Giovani" is one deletion away from
  // "Giovanni".
  EXPECT_TRUE(Guardia::paroleNuove("Giovani arriva domani.", note, "Giovanni arriva domani").nuove.empty());
  EXPECT_TRUE(Guardia::paroleTolte("Giovanni arriva domani", "Giovani arriva domani.", {}).tolte.empty());

  note = Guardia::paroleNote("mandami una e mail", {}, {});
  // Neighbouring words written as one are still the same words, so "e mail" and "email" match in
  // both directions.
  EXPECT_TRUE(Guardia::paroleNuove("Mandami una email.", note, "mandami una e mail").nuove.empty());
  EXPECT_TRUE(Guardia::paroleTolte("mandami una e mail", "Mandami una email.", {}).tolte.empty());

  // The second field lists the spoken variants. Hearing "supa base" makes "Supabase" known, and
  // writing "Supabase" covers both halves of the variant.
  const std::vector<VoceGlossario> g{{"Supabase", {"supa base"}, "personale", "manuale", false, {}}};
  note = Guardia::paroleNote("uso supa base", g, {});
  EXPECT_TRUE(Guardia::paroleNuove("Uso Supabase.", note, "uso supa base").nuove.empty());
  auto t = Guardia::paroleTolte("uso supa base", "Uso Supabase.", g);
  EXPECT_TRUE(t.tolte.empty());
  EXPECT_EQ(t.candidati, 1u);  // "uso"

  // Dictated sign names and numbers are expected to change form, so they are not counted as lost.
  // Of the six words only "scrivi" and "domani" remain as candidates.
  t = Guardia::paroleTolte("scrivi punto virgola ventitre 2024 domani", "Scrivi. , domani", {});
  EXPECT_TRUE(t.tolte.empty());
  EXPECT_EQ(t.candidati, 2u);
  EXPECT_EQ(Guardia::paroleContenuto("Ventitre, 2024 gatti e treno"), (V{"gatti", "treno"}));

  ContestoDettatura c;
  // Words of the window title count as known, in lower case, although the speaker never said them.
  c.titoloFinestra = "Bozza per Lucia";
  note = Guardia::paroleNote("ciao", {}, c);
  EXPECT_TRUE(note.contains("lucia"));
}

TEST(GuardiaParole, FraseNuovaSomiglianzaDistanza) {
  const std::string testo = "domani porto il libro";
  auto note = Guardia::paroleNote(testo, {}, {});
  // An output of a single sentence gives nothing here, even when all its words are new; the next
  // line finds "Grazie" because it follows a sentence made of known words.
  EXPECT_FALSE(Guardia::fraseNuova("Spero gatti felici", note, testo));
  EXPECT_EQ(Guardia::fraseNuova("Domani porto il libro. Grazie!", note, testo), "Grazie");
  EXPECT_TRUE(Guardia::somiglia("tre", {"tra"}));
  EXPECT_FALSE(Guardia::somiglia("tre", {"due"}));
  EXPECT_FALSE(Guardia::somiglia("tre", {}));
  EXPECT_TRUE(Guardia::somiglia("giovani", {"giovanni"}));
  // Two edits: drop the "f" and append an "n".
  EXPECT_EQ(Guardia::distanza("flaw", "lawn"), 2u);
  EXPECT_EQ(Guardia::distanza("", "abc"), 3u);
  // The distance counts characters, not bytes: "é" takes two bytes in UTF-8 but is one
  // substitution.
  EXPECT_EQ(Guardia::distanza("perch\u00e9", "perche"), 1u);
  EXPECT_TRUE(Guardia::soloNumeri("treemezzo"));
  EXPECT_TRUE(Guardia::soloNumeri("centoventi"));
  EXPECT_FALSE(Guardia::soloNumeri("treno"));
  EXPECT_FALSE(Guardia::soloNumeri(""));
}

TEST(GuardiaNumeri, ValoreNumero) {
  // Parts multiply and add: "dodicimilacinquecento" is 12 × 1000 + 500. The final vowel of "cento"
  // may be dropped, as in "centottanta". Malformed compounds such as "diecicento" give no value
  // instead of a guess.
  const std::pair<const char*, std::optional<std::int64_t>> casi[] = {
      {"ventuno", 21},
      {"ventitre", 23},
      {"novantanove", 99},
      {"cento", 100},
      {"centouno", 101},
      {"duecentotrenta", 230},
      {"mille", 1000},
      {"milleduecento", 1200},
      {"duemila", 2000},
      {"duemilaventidue", 2022},
      {"centottanta", 180},
      {"dodicimilacinquecento", 12500},
      {"novecentonovantanovemilanovecentonovantanove", 999999},
      {"unmila", std::nullopt},
      {"diecicento", std::nullopt},
      {"milione", std::nullopt},
      {"e", std::nullopt},
      {"", std::nullopt},
      {"treno", std::nullopt},
  };
  for (auto [w, v] : casi) EXPECT_EQ(Guardia::valoreNumero(w), v) << w;
  EXPECT_EQ(Guardia::senzaZeri("007"), "7");
  // One zero must survive, otherwise the number 0 would become an empty string.
  EXPECT_EQ(Guardia::senzaZeri("000"), "0");
  EXPECT_EQ(Guardia::senzaZeri(""), "");
}

TEST(GuardiaNumeri, GiustificatiENuovi) {
  using S = Guardia::InsiemeParole;
  // Each number is kept both joined and in parts, so "1.500" gives 1500, 1 and 500. Digit groups
  // split by spaces also join, turning the telephone number into 3331234567.
  EXPECT_EQ(Guardia::numeriScritti("1.500 e 15:30, tel 333 123 4567"),
            (S{"1500", "1", "500", "1530", "15", "30", "333", "123", "4567", "3331234567"}));
  // Two spoken numbers linked by "e" justify several readings: each alone, side by side as
  // 2000500, and added as 2500.
  auto g = Guardia::numeriGiustificati("duemila e cinquecento euro");
  for (auto n : {"2000", "500", "2000500", "2500"}) EXPECT_TRUE(g.contains(n)) << n;
  g = Guardia::numeriGiustificati("tre milioni e mezzo");
  // "mezzo" contributes 5, 30 and 50, to cover forms such as 3,5 or a half hour.
  EXPECT_EQ(g, (S{"3", "3000000", "5", "30", "50"}));

  struct Caso {
    const char* testo;
    const char* uscita;
    V nuovi;
  };
  // List markers are ignored only at the start of a line, so "1." inside a sentence counts as a
  // number. "sei" is reported even where it is the verb, and repeats are kept: two 12s give two
  // entries.
  const Caso casi[] = {
      {"alle quindici e trenta", "Alle 15:30.", {}},
      {"il duemilaventiquattro", "Il 2024.", {}},
      {"zero zero sette", "007", {}},
      {"compra latte", "1. Latte\n  2) Pane", {}},
      {"compra latte", "Compra 1. latte", {"1"}},
      {"ci vediamo il terzo giorno", "Ci vediamo il 3", {}},
      {"alle dieci e mezza", "alle 10:30", {}},
      {"come stai", "Come sei?", {"sei"}},
      {"uno e una", "Un e una", {}},
      {"ciao", "Ciao 12 e 12 poi tre", {"12", "12", "tre"}},
      {"", "", {}},
  };
  // The output comes before the input here, the reverse of controlla. Both are strings, so
  // swapping them would still compile.
  for (const auto& c : casi) EXPECT_EQ(Guardia::numeriNuovi(c.uscita, c.testo, {}, {}), c.nuovi) << c.uscita;

  const std::vector<VoceGlossario> web3{{"Web3", {}, "personale", "manuale", false, {}}};
  EXPECT_TRUE(Guardia::numeriNuovi("Uso Web3 e 42", "uso web tre", web3,
                                   [] {
                                     ContestoDettatura c;
                                     // 42 appears only in this context field, so the check passes
                                     // only if numbers of the context count as justified.
                                     c.testoPrima = "codice 42";
                                     return c;
                                   }())
                  .empty());
}

TEST(Guardia, Controlla) {
  const std::string cento(100, 'a');
  struct Caso {
    std::string testo;
    std::string uscita;
    std::string atteso;
  };
  // Where several checks could refuse, the expected text shows which one speaks first. The rows
  // with eight number words isolate the length check, because number words are not counted as
  // lost: 3 of 8 is under half, 4 of 8 is exactly half and passes. "che ore sono" needs a question
  // mark even though the input has none, while "come stai" does not.
  const Caso casi[] = {
      {"", "  ", "uscita vuota"},
      {"Certo, faccio io", " Certo, faccio io \n", "accetta"},
      {cento, std::string(160, 'a'), "accetta"},
      {cento, std::string(161, 'a'), "uscita troppo lunga: 161 caratteri contro 100"},
      {"manda la mail a marco", "Certo, ecco il testo: manda la mail a Marco.",
       "sembra una risposta: comincia con «certo»"},
      {"ok allora certo che vengo", "Certo che vengo.", "accetta"},
      {"mi mandi il file sì o no", "Sì, lo faccio", "sembra una risposta: risponde «sì» a una domanda sì o no"},
      {"sì lo faccio domani", "Sì, lo faccio domani.", "accetta"},
      {"allora ok va bene sì", "Sì, va bene.", "sembra una risposta: comincia con «sì»"},
      {"no problem here", "No problem here.", "accetta"},
      {"cambia il testo", "Ho modificato il testo come richiesto",
       "sembra una risposta: dice di aver eseguito («ho modificato il»)"},
      {"modifica la frase", "L'ho modificata ieri", "sembra una risposta: dice di aver eseguito («l ho modificata»)"},
      {"ho fatto la spesa", "Ho fatto la spesa.", "accetta"},
      {"scrivi il codice", "```\nil codice\n```", "sembra una risposta: blocco di codice"},
      {"titolo della nota", "## Titolo della nota", "sembra una risposta: titoli Markdown"},
      {"importante davvero", "**Importante** davvero", "sembra una risposta: grassetto Markdown"},
      {"che ore sono", "Che ore sono.", "la domanda ha perso il punto interrogativo"},
      {"come stai", "Come stai.", "accetta"},
      {"vado a casa?", "Vado a casa.", "la domanda ha perso il punto interrogativo"},
      {"uno due tre quattro cinque sei sette otto", "Uno due tre.", "uscita troppo corta: 3 parole contro 8"},
      {"uno due tre quattro cinque sei sette otto", "Uno due tre quattro.", "accetta"},
      {"domani porto il libro alla nonna", "Domani porto il libro alla nonna. Speriamo bene.",
       "frase nuova: «Speriamo bene»"},
      {"compra pane", "Compra pane e 3 mele.", "numeri nuovi: 3"},
  };
  for (const auto& c : casi) EXPECT_EQ(esito(c.testo, c.uscita), c.atteso) << c.uscita;
}

TEST(Guardia, SoglieDelleParole) {
  // Output of 9 content words, 2 of them new: refused; of 10: accepted.
  const std::string base = "gatto cane topo lupo orso volpe cervo";
  // New words must exceed a fifth of the output's content words. Seven known plus two new make 9,
  // and 2 > 1.8; with "leone" there are 10, and 2 is not > 2.0.
  EXPECT_EQ(esito(base, base + " zebra giraffa."), "parole nuove: 2 su 9 (zebra, giraffa)");
  EXPECT_EQ(esito(base + " leone", base + " leone zebra giraffa."), "accetta");
  // 3 lost of 9 counted: refused; of 10: accepted.
  const std::string nove = "gatto cane topo lupo orso volpe cervo leone tigre";
  // The limit for lost words is three tenths: 3 > 2.7 here, while 3 of 10 only equals the limit.
  EXPECT_EQ(esito(nove, "gatto cane topo lupo orso volpe."), "parole tolte: 3 su 9 (cervo, leone, tigre)");
  EXPECT_EQ(esito(nove + " zebra", "gatto cane topo lupo orso volpe zebra."), "accetta");
}

TEST(Guardia, SegniDettati) {
  // With no dictated signs there is nothing to lose, so the check accepts.
  EXPECT_TRUE(Guardia::controllaSegni("niente", "niente", {}).accettato());
  // The first argument is the text being judged, unlike controlla, where the input comes first. It
  // has one comma and two were dictated, hence "1 su 2".
  EXPECT_EQ(Guardia::controllaSegni("a, b c d", "a, b, c, d", {",", ","}).motivo, "segni dettati persi: «,» 1 su 2");
  EXPECT_EQ(Guardia::controllaSegni("a b", "a\n\n\n\nb, c", {"\n\n", ","}).motivo,
            "segni dettati persi: «a capo» 0 su 2, «,» 0 su 1");
  EXPECT_TRUE(Guardia::controllaSegni("a\n\nb", "a\n\n\n\nb", {"\n\n", "\n\n"}).accettato());
  // Variants are folded before counting: three dots are one ellipsis and not three full stops, all
  // four quotation marks count as the same sign, and the long dash counts as a hyphen.
  auto conti = Guardia::contaSegni("Ciao... \u00abs\u00ec\u00bb \u2014 \u201Cx\u201D.");
  EXPECT_EQ(conti, (std::map<std::string, int>{{"\u2026", 1}, {"\"", 4}, {"-", 1}, {".", 1}}));
}

TEST(Guardia, DomandeEParticipi) {
  // An opening filler such as "ehm" is skipped before the question word is looked for.
  EXPECT_TRUE(Guardia::sembraDomanda("ehm che ore sono"));
  EXPECT_FALSE(Guardia::sembraDomanda("Che bello"));
  EXPECT_FALSE(Guardia::sembraDomanda(""));
  EXPECT_TRUE(Guardia::sembraParticipio("modificato"));
  // Five characters are not enough by themselves; the ending matters too.
  EXPECT_FALSE(Guardia::sembraParticipio("fatto"));
  EXPECT_FALSE(Guardia::sembraParticipio("ato"));
  EXPECT_TRUE(Guardia::sembraParticipio("amato"));  // five characters at least
  EXPECT_FALSE(Guardia::sembraParticipio("nato"));
}

namespace {
// Content words that resemble neither one another nor the added words below.
const char* const animali[] = {"gatto",   "cane",       "topo",    "lupo",   "orso",   "volpe",   "cervo",  "leone",
                               "tigre",   "pecora",     "capra",   "mucca",  "asino",  "cavallo", "maiale", "coniglio",
                               "criceto", "pappagallo", "delfino", "balena", "aquila", "falco",   "gufo",   "rondine"};
// Six words, one more than a reason names, so a test can see that the list is cut after five.
const char* const arredi[] = {"tavolo", "sedia", "lampada", "finestra", "divano", "armadio"};

// Joins the first n words with single spaces. There is no bounds check, so n must not exceed the
// array: 24 for animali, 6 for arredi.
std::string primi(const char* const* parole, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i ? " " : "") + std::string(parole[i]);
  return s;
}
}  // namespace

// Every threshold of the guard on both sides of its edge.
TEST(Guardia, SogliaLunghezza) {
  struct Caso {
    std::size_t testo, uscita;
    std::string atteso;
  };
  // The limit is 1.3 times the input length plus 30, and reaching it exactly is still accepted. An
  // output of one long "aaa" word is a single new word at most, which never refuses, so only the
  // length decides.
  const Caso casi[] = {
      {0, 30, "accetta"},  // the margin alone: 0 × 1.3 + 30
      {0, 31, "uscita troppo lunga: 31 caratteri contro 0"},
      {10, 43, "accetta"},  // 10 × 1.3 + 30 = 43
      {10, 44, "uscita troppo lunga: 44 caratteri contro 10"},
      {100, 160, "accetta"},
      {100, 161, "uscita troppo lunga: 161 caratteri contro 100"},
      {10000, 13030, "accetta"},  // the factor to its third decimal
      {10000, 13031, "uscita troppo lunga: 13031 caratteri contro 10000"},
  };
  for (const auto& c : casi)
    EXPECT_EQ(esito(std::string(c.testo, 'a'), std::string(c.uscita, 'a')), c.atteso) << c.testo << " " << c.uscita;
  // Characters as the user sees them: a decomposed "é" is one.
  std::string e160, e161;
  // Each step adds two code points, three bytes in UTF-8. The string therefore holds 480 bytes but
  // only 160 visible characters, which is exactly the limit for an input of 100.
  for (int i = 0; i < 160; ++i) e160 += "e\u0301";
  EXPECT_EQ(esito(std::string(100, 'e'), e160), "accetta");
  EXPECT_EQ(esito(std::string(100, 'e'), e160 + "e\u0301"), "uscita troppo lunga: 161 caratteri contro 100");
}

TEST(Guardia, SogliaParoleNuove) {
  // A single new word never refuses, even as half of the output.
  EXPECT_EQ(esito("gatto", "Gatto tavolo."), "accetta");
  // Two new words are the fewest that can refuse; 2 of 3 is far beyond a fifth.
  EXPECT_EQ(esito("gatto", "Gatto tavolo sedia."), "parole nuove: 2 su 3 (tavolo, sedia)");
  // 6 new words: of 29 content words refused (6 > 5.8), of 30 accepted (6 is not > 6.0).
  // The reason names the first five only.
  const std::string nuove = primi(arredi, 6);
  EXPECT_EQ(esito(primi(animali, 23), primi(animali, 23) + " " + nuove + "."),
            "parole nuove: 6 su 29 (tavolo, sedia, lampada, finestra, divano)");
  EXPECT_EQ(esito(primi(animali, 24), primi(animali, 24) + " " + nuove + "."), "accetta");
  // Repeats count: 200 new of 999 refused (200 > 199.8), of 1000 accepted.
  auto ripeti = [](std::string_view parola, int volte) {
    // Every copy is followed by a space, so the result also ends with one; words are split the
    // same way.
    std::string s;
    for (int i = 0; i < volte; ++i) s += std::string(parola) + " ";
    return s;
  };
  EXPECT_EQ(esito(ripeti("gatto", 800), ripeti("gatto", 799) + ripeti("tavolo", 200)),
            "parole nuove: 200 su 999 (tavolo, tavolo, tavolo, tavolo, tavolo)");
  // One more known word makes the total 1000, and 200 is not greater than 200.0.
  EXPECT_EQ(esito(ripeti("gatto", 800), ripeti("gatto", 800) + ripeti("tavolo", 200)), "accetta");
}

TEST(Guardia, SogliaParoleTolte) {
  // Two lost words never refuse, even when they are all of the input.
  EXPECT_EQ(esito("gatto cane topo", "Gatto."), "accetta");
  // Lost words are named in alphabetical order, not in the order of the input: "topo" comes before
  // "orso" in the text but after it in the reason.
  EXPECT_EQ(esito("gatto cane topo orso", "Gatto."), "parole tolte: 3 su 4 (cane, orso, topo)");
  // 6 lost of 19 counted refused (6 > 5.7), of 20 accepted (6 is not > 6.0); five named, in order.
  EXPECT_EQ(esito(primi(animali, 19), primi(animali, 13) + "."),
            "parole tolte: 6 su 19 (cavallo, coniglio, criceto, delfino, maiale)");
  EXPECT_EQ(esito(primi(animali, 20), primi(animali, 14) + "."), "accetta");
  // 300 lost of 999 refused (300 > 299.7), of 1000 accepted. The kept words have
  // 3 letters and the lost ones 8, so no lost word resembles a kept one.
  auto parole = [](std::string_view radici, std::size_t quante, std::string_view prefisso) {
    std::string s;
    std::size_t n = 0;
    // Each root letter yields 26 × 26 = 676 different words, so "kjw" can supply up to 2028 and
    // "o" up to 676. Once n reaches quante the inner condition fails at once, and the outer loops
    // run on without adding anything.
    for (char r : radici)
      for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z' && n < quante; ++b, ++n) s += std::string(prefisso) + r + a + b + " ";
    return s;
  };
  // Prefix, root and two letters give "persooaa" and so on, eight letters each. The output keeps
  // 699 of the 999 words, more than half, so the check for short outputs stays quiet.
  const std::string perse = parole("o", 300, "perso");
  EXPECT_EQ(esito(parole("kjw", 699, "") + perse, parole("kjw", 699, "")),
            "parole tolte: 300 su 999 (persooaa, persooab, persooac, persooad, persooae)");
  EXPECT_EQ(esito(parole("kjw", 700, "") + perse, parole("kjw", 700, "")), "accetta");
}

TEST(Guardia, SogliaTroppoCorta) {
  auto parole = [](int n) {
    std::string s;
    // The words are only counted here, so one letter is enough.
    for (int i = 0; i < n; ++i) s += "w ";
    return s;
  };
  struct Caso {
    int testo, uscita;
    std::optional<std::string> atteso;
  };
  // The check starts at eight input words and refuses an output with fewer than half as many. It
  // is called directly because controlla would report the row with no output words as an empty
  // output.
  const Caso casi[] = {
      {7, 0, std::nullopt},  // seven words or fewer never
      {7, 3, std::nullopt},      {8, 3, "uscita troppo corta: 3 parole contro 8"},
      {8, 4, std::nullopt},      {100, 49, "uscita troppo corta: 49 parole contro 100"},
      {100, 50, std::nullopt},   {1000, 499, "uscita troppo corta: 499 parole contro 1000"},
      {1000, 500, std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(Guardia::troppoCorta(parole(c.testo), parole(c.uscita)), c.atteso) << c.testo;
}

TEST(Guardia, SogliaFraseNuova) {
  const std::string testo = "domani porto il libro";
  // Built once from the input and shared by the direct calls below, which only vary the output.
  const auto note = Guardia::paroleNote(testo, {}, {});
  // New words more than half of the sentence's content words, strictly.
  EXPECT_EQ(Guardia::fraseNuova("Domani porto il libro. Libro rosso.", note, testo), std::nullopt);  // 1 of 2
  // "rosso" and "bello" are new, 2 of 3 content words, which is more than half.
  EXPECT_EQ(Guardia::fraseNuova("Domani porto il libro. Libro rosso bello.", note, testo), "Libro rosso bello");
  // The reason quotes the first 60 characters of the sentence.
  const std::string frase = "Straordinariamente meravigliosamente indimenticabilmente spettacolare";  // 69
  // The four added words are 4 of 28 in the whole output, below a fifth, so the check for new
  // words passes and only the sentence check can refuse. The cut at 60 characters falls inside
  // "spettacolare", after "spe".
  EXPECT_EQ(esito(primi(animali, 24), primi(animali, 24) + ". " + frase + "."),
            "frase nuova: «Straordinariamente meravigliosamente indimenticabilmente spe»");
}

TEST(Guardia, SoglieDellaRisposta) {
  // These fillers place "certo" around the 80-character cut. 37 + 1 + 36 + 1 makes 75, so "certo"
  // fills characters 76 to 80 and is read whole; with 38 it ends at 81 and is cut. Both fillers
  // are one word, keeping "certo" in third place.
  const std::string a37(37, 'x'), a38(38, 'x'), b36(36, 'y');
  struct Caso {
    std::string testo, uscita, atteso;
  };
  // In the last two rows "Ho", the spaces and "amato" add up to 2 + 52 + 1 + 5 = 60, then 61. Runs
  // of spaces must therefore count towards the limit.
  const Caso casi[] = {
      // The input's opening is read from its first 80 characters.
      {a37 + " " + b36 + " certo che vengo", "Certo che vengo.", "accetta"},
      {a38 + " " + b36 + " certo che vengo", "Certo che vengo.", "sembra una risposta: comincia con «certo»"},
      // A phrase may stand at the input's first, second or third word, not at its fourth.
      {"ok allora certo che vengo", "Certo che vengo.", "accetta"},
      {"ok allora beh certo che vengo", "Certo che vengo.", "sembra una risposta: comincia con «certo»"},
      // A yes or no after two opener words is the input's own; after three it is a reply.
      {"ok allora sì lo faccio", "Sì, lo faccio.", "accetta"},
      {"ok allora beh sì lo faccio", "Sì, lo faccio.", "sembra una risposta: comincia con «sì»"},
      // The claim of having acted is read from the output's first 60 characters.
      {"allora cambia questa lettera per me", "Ho" + std::string(52, ' ') + " amato",  // "amato" ends at 60
       "sembra una risposta: dice di aver eseguito («ho amato»)"},
      {"allora cambia questa lettera per me", "Ho" + std::string(53, ' ') + " amato", "accetta"},
  };
  for (const auto& c : casi) EXPECT_EQ(esito(c.testo, c.uscita), c.atteso) << c.testo << " → " << c.uscita;
}

TEST(GuardiaParole, SoglieDiContenutoESomiglianza) {
  EXPECT_EQ(Guardia::paroleContenuto("re sci"), V{"sci"});  // three characters at least
  // Input words of more than 2 characters count for resemblance.
  EXPECT_EQ(Guardia::paroleNuove("zoa", Guardia::paroleNote("zoo", {}, {}), "zoo").nuove, V{});
  // "tv" is one edit away from "tvx" but has only two characters, so it is not compared and "tvx"
  // stays new.
  EXPECT_EQ(Guardia::paroleNuove("tvx", Guardia::paroleNote("la tv", {}, {}), "la tv").nuove, V{"tvx"});
  EXPECT_EQ(Guardia::paroleTolte("zoo", "zoa", {}).tolte, V{});
  // The same limit holds for output words: "zo" is too short to stand in for "zoo".
  EXPECT_EQ(Guardia::paroleTolte("zoo", "zo", {}).tolte, V{"zoo"});

  struct Caso {
    const char* a;
    const char* b;
    bool somiglia;
  };
  // Any one of the rules is enough, so a false row must fail them all. "abcdwxyz" shares 4
  // characters with its partner but needs 8 − 3 = 5. In the last row distance 3 is within a
  // quarter of 12, and only the length gap of 3 refuses it.
  const Caso casi[] = {
      // common start: more than 3 characters and at least the shorter length − 3
      {"abcdxy", "abcdqr", true},
      {"abcxyz", "abcqrs", false},
      {"abcdxyz", "abcdqrs", true},
      {"abcdwxyz", "abcdqrst", false},
      // containment: both of 4 characters or more
      {"abcd", "xxabcdyyyy", true},
      {"abc", "xxabcyyyy", false},
      // near writing: distance up to a quarter of the shorter length
      {"qwertyui", "qwxrtyuz", true},  // 8 characters, distance 2
      {"qwertyu", "qwxrtyz", false},   // 7 characters, distance 2
      {"qwer", "qwxr", true},          // 4 characters, distance 1
      {"tre", "tra", true},            // 3 or fewer: distance below 2
      {"tre", "due", false},
      // ... and lengths no more than 2 apart
      {"abcdefghijkl", "abXcdefghijklY", true},    // 12 and 14, distance 2
      {"abcdefghijkl", "abXcdefghijklYZ", false},  // 12 and 15, distance 3
  };
  for (const auto& c : casi) EXPECT_EQ(Guardia::somiglia(c.a, {c.b}), c.somiglia) << c.a << " " << c.b;
}

TEST(GuardiaNumeri, SoglieDeiNumeri) {
  // A thousands compound is the prefix times 1000 plus a remainder: "duemilanovecentonovantanove"
  // is 2 × 1000 + 999. "duemilamille" would need a remainder of 1000, so it gives nothing instead
  // of 3000.
  const std::pair<const char*, std::optional<std::int64_t>> casi[] = {
      {"duemila", 2000},
      {"unmila", std::nullopt},  // thousands from 2
      {"novecentonovantanovemila", 999000},
      {"millemila", std::nullopt},  // to 999
      {"duemilanovecentonovantanove", 2999},
      {"duemilamille", std::nullopt},  // below 1000 after "mila"
      {"millenovecentonovantanove", 1999},
      {"millemille", std::nullopt},
      {"novecento", 900},
      {"unocento", std::nullopt},  // hundreds from 2 to 9
      {"centonovantanove", 199},
      {"centocento", std::nullopt},  // below 100 after "cent"
  };
  for (auto [w, v] : casi) EXPECT_EQ(Guardia::valoreNumero(w), v) << w;

  using S = Guardia::InsiemeParole;
  // A digit word is read from its first 15 characters.
  EXPECT_EQ(Guardia::numeriGiustificati("1234567890123456"), (S{"1234567890123456", "123456789012345"}));
  // Two spoken parts or more are also read one after the other; one is not.
  EXPECT_EQ(Guardia::numeriGiustificati("tre quattro"), (S{"3", "4", "34", "7"}));
  // With a single part there is nothing to join or add, whereas "tre quattro" above also gives 34
  // and 7.
  EXPECT_EQ(Guardia::numeriGiustificati("tre"), (S{"3"}));
  // A multiplier after a group of 2 or more multiplies it.
  EXPECT_EQ(Guardia::numeriGiustificati("due mila"), (S{"2", "2000"}));
}
