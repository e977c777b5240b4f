#include <gtest/gtest.h>

#include "Fondamenta/Testo/Schema.hpp"

using namespace fondamenta::testo;

namespace {

FONDAMENTA_SCHEMA_FISSO(schemaDiProva, R"(\bprova-fissa-\d+\b)", Opzioni::senzaMaiuscole);

std::vector<std::string> testi(const Schema& s, std::string_view t) {
  std::vector<std::string> uscita;
  for (const auto& c : s.tutte(t)) uscita.emplace_back(c.testo());
  return uscita;
}

}  // namespace

TEST(Schema, IntervalliInByte) {
  const std::string testo = "perch\u00e9 \U0001F600 no, s\u00ec";
  auto c = Schema(R"((\p{L}+)(x)?$)").cerca(testo);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->intervallo(), (Intervallo{testo.size() - 3, testo.size()}));
  EXPECT_EQ(c->testo(1), "s\u00ec");
  EXPECT_FALSE(c->partecipa(2));
  EXPECT_EQ(c->testo(2), "");
  EXPECT_EQ(testi(Schema(R"(\S+)"), testo), (std::vector<std::string>{"perch\u00e9", "\U0001F600", "no,", "s\u00ec"}));
  // From a byte offset.
  auto d = Schema("no").cerca(testo, 8);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->intervallo().inizio, 13u);
  EXPECT_FALSE(Schema("perch").cerca(testo, 1));
}

TEST(Schema, ComportamentiDelMotore) {
  const struct {
    const char* modello;
    Opzioni opzioni;
    const char* testo;
    bool trova;
  } casi[] = {
      {"^b", Opzioni::multiriga, "a\u2028b", true},  // any line terminator
      {"^b", Opzioni::multiriga, "a\rb", true},
      {"^b", Opzioni::nessuna, "a\nb", false},
      {"c$", Opzioni::nessuna, "abc\n", true},  // before one final terminator
      {"c$", Opzioni::nessuna, "abc\n\n", false},
      {"a.b", Opzioni::nessuna, "a\nb", false},
      {"a.b", Opzioni::nessuna, "a\rb", false},
      {"a.b", Opzioni::nessuna, "a\u000bb", false},
      {"a.b", Opzioni::nessuna, "a\u0085b", false},
      {"a.b", Opzioni::nessuna, "a\u2028b", false},
      {"a.b", Opzioni::puntoTutto, "a\nb", true},
      {"a.b", Opzioni::righeUnix, "a\rb", true},
      {R"(^\s$)", Opzioni::nessuna, "\u00a0", true},      // White_Space
      {R"(^\d$)", Opzioni::nessuna, "\u0663", true},      // any Nd
      {R"(\bamico)", Opzioni::nessuna, "l'amico", true},  // ' is a boundary
      {R"(\bamico)", Opzioni::confiniUnicode, "l'amico", false},
      {R"(^.{2}$)", Opzioni::nessuna, "e\u0301", true},  // counts code points
      {R"(^.$)", Opzioni::nessuna, "\U0001F600", true},
      {"CIAO", Opzioni::senzaMaiuscole, "ciao", true},
      {"a.c", Opzioni::letterale, "abc", false},
      {"a b # commento", Opzioni::commenti, "ab", true},
      {"[\u00e0\u00e8]", Opzioni::nessuna, "e\u0300", false},  // not canonically equivalent
  };
  for (const auto& c : casi)
    EXPECT_EQ(Schema(c.modello, c.opzioni).trova(c.testo), c.trova) << c.modello << " / " << c.testo;
  // A match may cut a character: not snapped.
  auto m = Schema("e").cerca("e\u0301");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->intervallo(), (Intervallo{0, 1}));
}

TEST(Schema, EspansioneDelTemplate) {
  const Schema s("(a)(b)?(c)?");
  const struct {
    const char* modello;
    const char* attesa;
  } casi[] = {
      {"[$1]", "[a]"},
      {"$12", "a2"},  // group 1 then "2"
      {"$31", "1"},   // group 3 did not take part
      {"$9", ""},     // no such group
      {"$0$0", "aa"},
      {"\\$1", "$1"},
      {"\\x\\\\", "x\\"},
      {"$", "$"},
      {"$x", "$x"},
      {"$$1", "$a"},
      {"\u00e8$1\u00e8", "\u00e8a\u00e8"},
  };
  for (const auto& c : casi) EXPECT_EQ(s.sostituisci("-a-", c.modello), std::string("-") + c.attesa + "-") << c.modello;
  EXPECT_EQ(Schema("(x)(y)").sostituisci("xy", "$12"), "x2");
  EXPECT_EQ(Schema("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)").sostituisci("abcdefghijkl", "$12$1"), "la");
}

TEST(Schema, SostituzioniEDivisione) {
  const Schema spazi(R"(\s+)");
  EXPECT_EQ(spazi.sostituisci("un  po'\t di\u00a0testo", " "), "un po' di testo");
  EXPECT_EQ(spazi.sostituisciPrima("a  b  c", "_"), "a_b  c");
  EXPECT_EQ(Schema(R"(\d+)").sostituisciCon("3 gatti e 12 cani",
                                            [](const Corrispondenza& c) { return "<" + std::string(c.testo()) + ">"; }),
            "<3> gatti e <12> cani");
  EXPECT_EQ(Schema("x").sostituisci("abc", "$1"), "abc");
  EXPECT_EQ(Schema("").sostituisci("ab", "-"), "-a-b-");
  EXPECT_EQ(Schema(",\\s*").dividi(",a, b,"), (std::vector<std::string_view>{"", "a", "b", ""}));
  EXPECT_EQ(Schema(";").dividi(""), (std::vector<std::string_view>{""}));
  EXPECT_EQ(Schema(R"(\b)").sostituisci("\u00e8 qui", "|"), "|\u00e8| |qui|");
  // One conversion shared across a pass's patterns.
  const std::string frase = "Caff\u00e8 e t\u00e8";
  TestoUtf16 t(frase);
  EXPECT_EQ(Schema("\u00e8").tutte(t).size(), 2u);
  EXPECT_EQ(Schema("t(.)").sostituisci(t, "T$1"), "Caff\u00e8 e T\u00e8");
}

TEST(Schema, EscapeETemplateLetterali) {
  const std::string dato = "a.b (c)/d $1 [x]*";
  EXPECT_EQ(escapeSchema("a.b (c)/d"), "a\\.b \\(c\\)\\/d");
  EXPECT_TRUE(Schema("^" + escapeSchema(dato) + "$").trova(dato));
  EXPECT_EQ(Schema("x").sostituisci("x", escapeTemplate("$1 \\n")), "$1 \\n");
}

TEST(Schema, RicercaLetteraleAiConfini) {
  EXPECT_EQ(cercaLetterale("Un CAFF\u00c8 caldo", "caff\u00e8", true), (Intervallo{3, 9}));
  EXPECT_FALSE(cercaLetterale("Caffe\u0301", "caffe", true));
  EXPECT_FALSE(cercaLetterale("Caffe\u0301", "Caffe", false));
  EXPECT_EQ(cercaLetterale("Caffe\u0301 caffe", "caffe", true), (Intervallo{8, 13}));
  EXPECT_EQ(cercaLetterale("a.b", ".", false), (Intervallo{1, 2}));
}

TEST(Schema, CacheErroriERiscaldamento) {
  svuotaCacheSchemi();
  const Schema a("[a-z]+\\d", Opzioni::senzaMaiuscole);
  const Schema b("[a-z]+\\d", Opzioni::senzaMaiuscole);
  const Schema c("[a-z]+\\d");
  EXPECT_EQ(vociCacheSchemi(), 2u);
  EXPECT_EQ(a.numeroGruppi(), 0u);
  EXPECT_EQ(Schema::senzaCache("(a)(?:b)(c)").numeroGruppi(), 2u);
  EXPECT_EQ(vociCacheSchemi(), 2u);
  try {
    Schema rotto("(abc");
    FAIL();
  } catch (const ErroreSchema& e) {
    EXPECT_NE(e.descrizione().find("Espressione regolare non valida"), std::string::npos);
  }
  riscaldaSchemi();
  EXPECT_EQ(vociCacheSchemi(), 3u);
  EXPECT_TRUE(schemaDiProva().trova("una PROVA-FISSA-12."));
  EXPECT_EQ(&schemaDiProva(), &schemaDiProva());
}
