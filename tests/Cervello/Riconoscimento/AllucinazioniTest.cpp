#include "Cervello/Riconoscimento/Allucinazioni.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace cervello::Allucinazioni {
namespace {

using Note = std::vector<std::string>;

TEST(Allucinazioni, Pulisci) {
  struct Caso {
    const char* testo;
    const char* atteso;
    Note note;
  };
  const Caso casi[] = {
      {"Sottotitoli a cura di Mario Verdi", "", {"allucinazione: 1 frase/i da sottotitoli tolta/e"}},
      {"Ecco il piano. Grazie per la visione!", "Ecco il piano.", {"allucinazione: 1 frase/i da sottotitoli tolta/e"}},
      // 13 words stay, 12 go.
      {"Grazie per la visione di questo documento che abbiamo scritto ieri sera tardi.",
       "Grazie per la visione di questo documento che abbiamo scritto ieri sera tardi.",
       {}},
      {"Grazie per la visione di questo documento che abbiamo scritto ieri sera.",
       "",
       {"allucinazione: 1 frase/i da sottotitoli tolta/e"}},
      {"Bene. Here is a long sentence and thanks for watching it all the way through to the end of it.",
       "Bene.",
       {"allucinazione: 1 frase/i da sottotitoli tolta/e"}},
      {"Sottotitoli creati dalla comunità Amara.org. Ci vediamo. Iscriviti al canale!",
       "Ci vediamo.",
       {"allucinazione: 2 frase/i da sottotitoli tolta/e"}},
      {"sì sì sì sì sì sì sì sì", "sì", {"loop: «sì» ×8"}},
      {"sì sì sì sì sì sì sì", "sì sì sì sì sì sì sì", {}},
      {"va bene va bene va bene va bene va bene", "va bene", {"loop: «va bene» ×5"}},
      {"va bene va bene va bene va bene", "va bene va bene va bene va bene", {}},
      {"Ti richiamo domani. ti richiamo domani, TI RICHIAMO DOMANI",
       "Ti richiamo domani.",
       {"loop: «Ti richiamo domani.» ×3"}},
      {". . . . . . . .", ". . . . . . . .", {}},
      {"Prima riga.\nSeconda riga.", "Prima riga. Seconda riga.", {}},
      {"  ciao  ", "ciao", {}},
  };
  for (const auto& c : casi) {
    auto r = pulisci(c.testo);
    EXPECT_EQ(r.testo, c.atteso) << c.testo;
    EXPECT_EQ(r.note, c.note) << c.testo;
  }
}

// What the recogniser writes for sound it does not transcribe goes; other text in
// brackets stays.
TEST(Allucinazioni, TheRecognisersOwnNotesGo) {
  struct Caso {
    const char* testo;
    const char* atteso;
    Note note;
  };
  const auto nota = [](const char* n) { return Note{std::string("nota del modello tolta: ") + n}; };
  const Caso casi[] = {
      {"(Speaking in foreign language)", "", nota("(Speaking in foreign language)")},
      {"(speaking in foreign language)", "", nota("(speaking in foreign language)")},
      {"(speaking foreign language)", "", nota("(speaking foreign language)")},
      {" (SPEAKING ITALIAN) ", "", nota("(SPEAKING ITALIAN)")},
      {"[BLANK_AUDIO]", "", nota("[BLANK_AUDIO]")},
      {"[Music]", "", nota("[Music]")},
      {"[MUSIC PLAYING]", "", nota("[MUSIC PLAYING]")},
      {"(upbeat music)", "", nota("(upbeat music)")},
      {"(applause)", "", nota("(applause)")},
      {"(audience laughing)", "", nota("(audience laughing)")},
      {"[inaudible]", "", nota("[inaudible]")},
      {"(coughs)", "", nota("(coughs)")},
      {"[silence].", "", nota("[silence]")},
      {"(speaking in foreign language) (speaking in foreign language)", "",
       nota("(speaking in foreign language), (speaking in foreign language)")},
      // Inside other text the note goes and the text stays, spaces tidied.
      {"Send it today (applause) please.", "Send it today please.", nota("(applause)")},
      {"Hello there [Music].", "Hello there.", nota("[Music]")},
      {"[BLANK_AUDIO] Call me back.", "Call me back.", nota("[BLANK_AUDIO]")},
      // Text in brackets that is not a note stays as it is.
      {"Send the report (the final one) today.", "Send the report (the final one) today.", {}},
      {"See chapter (3) and [note 2].", "See chapter (3) and [note 2].", {}},
      {"Play the music (loud).", "Play the music (loud).", {}},
      {"We spoke about languages (Italian and French).", "We spoke about languages (Italian and French).", {}},
      {"The (music) team", "The team", nota("(music)")},
      {"An unclosed (applause", "An unclosed (applause", {}},
      {"(a (music) b)", "(a b)", nota("(music)")},
  };
  for (const auto& c : casi) {
    auto r = pulisci(c.testo);
    EXPECT_EQ(r.testo, c.atteso) << c.testo;
    EXPECT_EQ(r.note, c.note) << c.testo;
  }
}

TEST(Allucinazioni, ALowScoreIsALanguageTheRecogniserDoesNotKnow) {
  EXPECT_FALSE(linguaNonRiconosciuta(std::nullopt));
  EXPECT_FALSE(linguaNonRiconosciuta(-0.2));
  EXPECT_FALSE(linguaNonRiconosciuta(sogliaLogProbabilita));
  EXPECT_TRUE(linguaNonRiconosciuta(sogliaLogProbabilita - 0.01));
  EXPECT_TRUE(linguaNonRiconosciuta(-2.5));
  // The scores measured on the shipped model, each side of the line: the
  // lowest English recording of the benchmarks stays, the two Italian
  // sentences the score alone catches go.
  EXPECT_FALSE(linguaNonRiconosciuta(-0.750)) << "an English recording refused";
  EXPECT_TRUE(linguaNonRiconosciuta(-0.795)) << "«Oggi piove.» written as English";
  EXPECT_TRUE(linguaNonRiconosciuta(-0.82)) << "«Grazie mille.» written as English";
}

TEST(Allucinazioni, TheLongestLoopGoesFirstAndASixthStays) {
  // "a b c" x3 covers 9 words, "sì" x8 covers 8: the first is collapsed first.
  auto r = pulisci("sì sì sì sì sì sì sì sì poi a b c a b c a b c");
  EXPECT_EQ(r.testo, "sì poi a b c");
  EXPECT_EQ(r.note, (Note{"loop: «a b c» ×3", "loop: «sì» ×8"}));

  std::string sei;
  for (const char* p : {"uno", "due", "tre", "quattro", "cinque", "sei"}) {
    for (int i = 0; i < 8; ++i) sei += std::string(p) + " ";
  }
  auto s = pulisci(sei);
  EXPECT_EQ(s.note.size(), 5u);
  EXPECT_EQ(s.testo, "uno due tre quattro cinque sei sei sei sei sei sei sei sei");
}

TEST(Allucinazioni, TrovaLoop) {
  EXPECT_EQ(trovaLoop("ok poi Ciao, ciao ciao ciao ciao ciao ciao ciao fine"), (Loop{"Ciao,", 8, 2, 10}));
  EXPECT_EQ(trovaLoop("una frase normale"), std::nullopt);
  // Phrases longer than three words need a text three times as long.
  EXPECT_EQ(trovaLoop("a b c d a b c d a b c d"), (Loop{"a b c d", 3, 0, 12}));
}

// A unit written again and again with no space between ("1.0.0.0.…", the
// recogniser's runaway at a wide beam) is one word to the loop of words: it keeps
// one occurrence all the same, from 32 characters and 4 repetitions of a unit
// with a letter or a digit. Version numbers, short laughter, long numbers and
// punctuation stay.
TEST(Allucinazioni, ARunawayWithoutSpacesKeepsOneUnitAsALoopOfWordsDoes) {
  std::string fuga = "1";
  for (int i = 0; i < 224; ++i) fuga += ".0";
  fuga += ".";
  ASSERT_EQ(fuga.size(), 450u);
  auto volte = [](const std::string& unita, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += unita;
    return r;
  };
  struct Caso {
    std::string testo;
    std::string atteso;
    Note note;
  };
  const Caso casi[] = {
      {fuga, "1.0.", {"loop: «.0» ×224"}},
      {"Quanto costa? " + fuga + " Grazie.", "Quanto costa? 1.0. Grazie.", {"loop: «.0» ×224"}},
      {volte("ah", 16), "ah", {"loop: «ah» ×16"}},
      {"Che ridere " + volte("ah", 15) + "!", "Che ridere " + volte("ah", 15) + "!", {}},  // 30 characters
      {volte("ありがとう", 8), "ありがとう", {"loop: «ありがとう» ×8"}},
      {volte("è", 40), "è", {"loop: «è» ×40"}},
      {volte("ciao,", 7), "ciao,", {"loop: «ciao,» ×7"}},
      {volte("arrivederci", 3), volte("arrivederci", 3), {}},  // 33 characters, 3 times
      {"La versione 1.0.0 e poi la 1.0.0.0.0 sono uscite, ahahah.",
       "La versione 1.0.0 e poi la 1.0.0.0.0 sono uscite, ahahah.",
       {}},
      {"Il totale è 1000000000000000000 euro.", "Il totale è 1000000000000000000 euro.", {}},
      {volte(".", 40), volte(".", 40), {}},
      {"Aspetta" + volte("!?", 20), "Aspetta" + volte("!?", 20), {}},
      // Two runs: the longer goes first.
      {volte("no", 16) + " e " + volte("sì", 20), "no e sì", {"loop: «sì» ×20", "loop: «no» ×16"}},
  };
  for (const auto& c : casi) {
    auto r = pulisci(c.testo);
    EXPECT_EQ(r.testo, c.atteso) << c.testo;
    EXPECT_EQ(r.note, c.note) << c.testo;
  }
  // Bytes of the text, characters of more than one byte whole.
  const std::string accenti = "Sì " + volte("à", 32) + " no";
  EXPECT_EQ(trovaLoopAttaccato(accenti), (LoopAttaccato{"à", 32, 4, 4 + 64}));
  EXPECT_EQ(trovaLoopAttaccato("una frase normale"), std::nullopt);
}

// The loop of words as a plain reading finds it: every phrase length in turn, from
// the first word on, jumping past each loop found. Words here are lower-case
// letters with punctuation after them, or punctuation alone.
std::optional<Loop> loopCercato(const std::vector<std::string>& w) {
  const std::size_t n = w.size();
  std::vector<std::string> norm;
  for (const auto& p : w) {
    std::string x;
    for (char c : p)
      if (c >= 'a' && c <= 'z') x += c;
    norm.push_back(x);
  }
  std::optional<Loop> migliore;
  auto prova = [&](std::size_t l, std::size_t k) {
    if (n < l * k) return;
    for (std::size_t g = 0; g + l * k <= n;) {
      std::size_t r = 1;
      while (g + (r + 1) * l <= n &&
             std::equal(norm.begin() + long(g), norm.begin() + long(g + l), norm.begin() + long(g + r * l)))
        ++r;
      const bool parlato =
          std::any_of(norm.begin() + long(g), norm.begin() + long(g + l), [](const auto& p) { return !p.empty(); });
      if (r >= k && parlato) {
        const std::size_t fine = g + r * l;
        if (!migliore || fine - g > migliore->fine - migliore->inizio) {
          std::string frase;
          for (std::size_t i = g; i < g + l; ++i) frase += (i > g ? " " : "") + w[i];
          migliore = Loop{frase, r, g, fine};
        }
        g = fine;
      } else {
        ++g;
      }
    }
  };
  prova(1, 8);
  prova(2, 5);
  for (std::size_t l = 3; l <= std::max<std::size_t>(3, n / 3); ++l) prova(l, 3);
  return migliore;
}

TEST(Allucinazioni, TheLoopOfWordsIsThePlainReadingsTiesAndJumpsIncluded) {
  std::mt19937 caso(1231);
  const std::vector<std::string> parole{"sì", "no", "ok", "no,", "ok.", ",", "...", "e"};
  for (int i = 0; i < 4000; ++i) {
    const std::size_t n = caso() % 90, voci = 1 + caso() % parole.size();
    std::vector<std::string> w;
    while (w.size() < n) {
      if (caso() % 3 == 0) {
        std::vector<std::string> frase(1 + caso() % 5);
        for (auto& p : frase) p = parole[caso() % voci];
        for (std::size_t v = 0, volte = 2 + caso() % 8; v < volte; ++v) w.insert(w.end(), frase.begin(), frase.end());
      } else {
        w.push_back(parole[caso() % voci]);
      }
    }
    w.resize(n);
    std::string testo;
    for (const auto& p : w) testo += (testo.empty() ? "" : " ") + p;
    // "sì" is one character of two bytes: the plain reading keeps only ASCII letters.
    auto norm = w;
    for (auto& p : norm)
      if (p == "sì") p = "si";
    auto atteso = loopCercato(norm);
    if (atteso) {
      atteso->frase.clear();
      for (std::size_t k = atteso->inizio; k < atteso->inizio + (atteso->fine - atteso->inizio) / atteso->ripetizioni;
           ++k)
        atteso->frase += (atteso->frase.empty() ? "" : " ") + w[k];
    }
    ASSERT_EQ(trovaLoop(testo), atteso) << testo;
  }
}

// A runaway answer as large as the speech client takes as one word, and one of
// many words: the loop goes, and what was said before it stays.
TEST(Allucinazioni, AFourMebibyteRunawayIsCollapsedWhole) {
  constexpr std::size_t kMassimo = std::size_t{4} << 20;
  std::string attaccata = "Good morning. ";
  while (attaccata.size() + 4 <= kMassimo) attaccata += "1.0.";
  const auto volte = (attaccata.size() - 14) / 4;
  auto r = pulisci(attaccata);
  EXPECT_EQ(r.testo, "Good morning. 1.0.");
  EXPECT_EQ(r.note, (Note{"loop: «1.0.» ×" + std::to_string(volte)}));

  // A mebibyte of words: a quarter of a million.
  std::string staccata = "Good morning.";
  while (staccata.size() + 4 <= kMassimo / 4) staccata += " 1.0";
  r = pulisci(staccata);
  EXPECT_EQ(r.testo, "Good morning. 1.0");
  EXPECT_EQ(r.note, (Note{"loop: «1.0» ×" + std::to_string((staccata.size() - 13) / 4)}));
}

TEST(Allucinazioni, Saluti) {
  for (const char* s : {"Ciao.", "Ok, grazie mille!", "Grazie a tutti. Arrivederci.", "Thank you very much."}) {
    EXPECT_TRUE(soloSaluti(s)) << s;
  }
  for (const char* s : {"Grazie, ci vediamo domani alle tre", "", "..."}) EXPECT_FALSE(soloSaluti(s)) << s;

  EXPECT_TRUE(salutoFasullo("Grazie.", 0.6, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_FALSE(salutoFasullo("Grazie.", 1.0, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_FALSE(salutoFasullo("Grazie.", 2.0, 0.1, -0.3, std::nullopt));
  EXPECT_TRUE(salutoFasullo("Grazie.", 2.0, 0.2, -0.3, std::nullopt));
  EXPECT_TRUE(salutoFasullo("Grazie.", 2.0, 0.1, -0.81, std::nullopt));
  EXPECT_FALSE(salutoFasullo("Grazie.", 2.0, 0.1, -0.8, std::nullopt));
  EXPECT_TRUE(salutoFasullo("Grazie. Grazie.", std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_TRUE(salutoFasullo("Ciao.", 2.0, 0.0, 0.0, std::string_view("Bene. Ciao!")));
  EXPECT_FALSE(salutoFasullo("Ciao.", 2.0, 0.0, 0.0, std::string_view("Ciao. Bene.")));
  EXPECT_FALSE(salutoFasullo("Grazie, ci vediamo domani", 0.1, 0.9, -5.0, std::nullopt));
}

TEST(Allucinazioni, FrasiENormalizzazione) {
  EXPECT_EQ(frasi("Uno... due? Tre!Quattro\nCinque…"),
            (std::vector<std::string>{"Uno...", "due?", "Tre!Quattro", "Cinque…"}));
  EXPECT_EQ(frasi(" \n "), std::vector<std::string>{});
  EXPECT_EQ(normalizzaFrase("  L’Ok, va — BENE!! "), "l'ok va bene");
  EXPECT_EQ(frasiNormalizzate("Ciao. ... Bene"), (std::vector<std::string>{"ciao", "bene"}));
  EXPECT_TRUE(haTesto("… 3"));
  EXPECT_TRUE(haTesto("è"));
  EXPECT_FALSE(haTesto(" ?! €"));
  EXPECT_FALSE(haTesto(""));
  EXPECT_EQ(togliCrediti("Uno.\nDue."), (std::pair<std::string, std::size_t>{"Uno. Due.", 0}));
}

}  // namespace
}  // namespace cervello::Allucinazioni
