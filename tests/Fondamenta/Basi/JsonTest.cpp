/*
 * Checks how instants, optional fields and whole texts pass to and from JSON, and which input is
 * refused. Failures must arrive as ErroreJson, in several cases with the exact message the user
 * reads. The later tests set the limits on nesting and size from both sides: the largest input
 * accepted, then one step more.
 */
#include "Fondamenta/Json.hpp"

#include <gtest/gtest.h>

using namespace fondamenta;
using namespace std::chrono;
using nlohmann::json;

namespace {
// Whole seconds, because the written form holds no fraction and an instant with one would not come
// back equal.
const system_clock::time_point kIstante = sys_days{year{2024} / 5 / 1} + hours{9} + minutes{30} + seconds{15};
}

TEST(JsonDate, ScriveUTCSecondiInteri) {
  EXPECT_EQ(json(kIstante), "2024-05-01T09:30:15Z");
  EXPECT_EQ(json(kIstante + milliseconds{999}), "2024-05-01T09:30:15Z");
  // One millisecond before 1970 belongs to second -1. Rounding toward zero would write
  // 1970-01-01T00:00:00Z instead.
  EXPECT_EQ(json(system_clock::time_point{} - milliseconds{1}), "1969-12-31T23:59:59Z");  // toward the past
}

TEST(JsonDate, LeggeZOScostamentoERifiutaFrazioni) {
  struct Caso {
    const char* testo;
    std::optional<system_clock::time_point> atteso;
  };
  // An empty atteso means the text must be refused. An offset is subtracted: 11:30:15+02:00 and
  // 04:00:15-05:30 are both 09:30:15 UTC. Range is judged after that, so 01:47:16+02:00 on 12
  // April 2262 still fits, being 23:47:16 UTC the day before. A fraction is refused even when it
  // is zero.
  const Caso casi[] = {
      {"2024-05-01T09:30:15Z", kIstante},
      {"2024-05-01T11:30:15+02:00", kIstante},
      {"2024-05-01T04:00:15-05:30", kIstante},
      {"2024-05-01T09:30:15.000Z", std::nullopt},
      {"2024-05-01T09:30:15.5+02:00", std::nullopt},
      {"2024-05-01 09:30:15Z", std::nullopt},
      {"2024-05-01T09:30:15", std::nullopt},
      {"2024-13-01T09:30:15Z", std::nullopt},
      // The ends of what an instant can hold (nanoseconds either side of 1970).
      {"2262-04-11T23:47:16Z", sys_days{year{2262} / 4 / 11} + hours{23} + minutes{47} + seconds{16}},
      {"2262-04-11T23:47:17Z", std::nullopt},
      {"2262-04-12T01:47:16+02:00", sys_days{year{2262} / 4 / 11} + hours{23} + minutes{47} + seconds{16}},
      {"9999-12-31T23:59:59Z", std::nullopt},
      {"1677-09-21T00:12:44Z", sys_days{year{1677} / 9 / 21} + minutes{12} + seconds{44}},
      {"1677-09-21T00:12:43Z", std::nullopt},
      {"0000-01-01T00:00:00Z", std::nullopt},
      {"domani", std::nullopt},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.testo);
    if (c.atteso) {
      EXPECT_EQ(json(c.testo).get<system_clock::time_point>(), *c.atteso);
    } else {
      EXPECT_THROW(json(c.testo).get<system_clock::time_point>(), ErroreJson);
    }
  }
  // The same instant as a count of seconds since 1970: a number is refused even when its value
  // would make sense.
  EXPECT_THROW(json(1714555815).get<system_clock::time_point>(), ErroreJson);
}

TEST(Json, OpzionaliOmessiMaiNull) {
  json j = json::object();
  Json::scriviOpzionale(j, "assente", std::optional<int>{});
  Json::scriviOpzionale(j, "data", std::optional<system_clock::time_point>{kIstante});
  EXPECT_EQ(Json::scrivi(j), R"({"data":"2024-05-01T09:30:15Z"})");

  // Null is never written, but when found in the input an optional field reads it as absent.
  j["nullo"] = nullptr;
  j["numero"] = 3;
  EXPECT_EQ(Json::opzionale<int>(j, "assente"), std::nullopt);
  EXPECT_EQ(Json::opzionale<int>(j, "nullo"), std::nullopt);
  EXPECT_EQ(Json::opzionale<system_clock::time_point>(j, "data"), kIstante);
  EXPECT_EQ(Json::campo<int>(j, "numero"), 3);
  try {
    // A value of the wrong type is an error, not an absent field, and the message names the field.
    Json::opzionale<std::string>(j, "numero");
    ADD_FAILURE();
  } catch (const ErroreJson& e) {
    EXPECT_EQ(e.descrizione(), "Il campo «numero» ha un valore non valido.");
  }
  try {
    Json::campo<int>(j, "assente");
    ADD_FAILURE();
  } catch (const ErroreJson& e) {
    EXPECT_EQ(e.descrizione(), "Manca il campo «assente».");
  }
}

TEST(Json, AnalisiConErroreChiaroEScritturaSenzaEccezioni) {
  for (const char* cattivo : {"", "{", "{\"a\":}", "[1,2", "{\"a\":\"\xff\"}", "nul"}) {
    try {
      Json::analizza(cattivo);
      ADD_FAILURE() << cattivo;
    } catch (const ErroreJson& e) {
      // Searching backwards from position 0 can match only at the start, so this checks the prefix
      // and leaves the rest of the message free.
      EXPECT_EQ(e.descrizione().rfind("Il testo JSON non è valido", 0), 0u) << e.descrizione();
    }
  }
  EXPECT_EQ(Json::analizza(R"({"b":1,"a":"città/è"})"), (json{{"a", "città/è"}, {"b", 1}}));
  EXPECT_EQ(Json::scrivi(json{{"b", 1}, {"a", "città/è"}}), R"({"a":"città/è","b":1})");
  // A byte that is not UTF-8 becomes U+FFFD, the bytes EF BF BD, so writing does not throw.
  EXPECT_EQ(Json::scrivi(json("ok\xff")), "\"ok\xEF\xBF\xBD\"");
  EXPECT_THROW(Json::decodifica<std::vector<int>>(json("x")), ErroreJson);
}

namespace {
// annidato(2) gives [[1]], and with braces {"a":{"a":1}}. The caller has to pass a closing
// character that matches the opening one.
std::string annidato(std::size_t livelli, char apre = '[', char chiude = ']') {
  std::string s;
  // An object level takes six characters, five to open and one to close; arrays need two.
  s.reserve(livelli * 6);
  for (std::size_t i = 0; i < livelli; ++i) s += apre == '{' ? "{\"a\":" : "[";
  s += "1";
  s.append(livelli, chiude);
  return s;
}
}  // namespace

TEST(Json, LaProfonditaSiFermaASessantaquattroLivelli) {
  struct Caso {
    std::string testo;
    bool letto;
  };
  // The innermost 1 does not count as a level. Arrays and objects share one count: an array around
  // 63 objects makes 64 and passes, around 64 makes 65 and fails.
  const Caso casi[] = {
      {annidato(64), true},
      {annidato(65), false},
      {annidato(64, '{', '}'), true},
      {annidato(65, '{', '}'), false},
      {"[" + annidato(63, '{', '}') + "]", true},
      {"[" + annidato(64, '{', '}') + "]", false},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.testo.substr(0, 12) + "…" + std::to_string(c.testo.size()));
    for (int ordinato = 0; ordinato < 2; ++ordinato) {
      try {
        if (ordinato) {
          // The compact dump adds no spaces, so it must equal the generated text character for
          // character.
          EXPECT_EQ(Json::analizzaOrdinato(c.testo).dump(), c.testo);
        } else {
          EXPECT_EQ(Json::analizza(c.testo).dump(), c.testo);
        }
        EXPECT_TRUE(c.letto);
      } catch (const ErroreJson& e) {
        EXPECT_FALSE(c.letto);
        EXPECT_EQ(e.descrizione(), "Il testo JSON ha più di 64 livelli annidati.");
      }
    }
  }
  // A bound of its own is honoured on both sides too.
  EXPECT_NO_THROW(Json::analizza(annidato(3), {.profondita = 3}));
  EXPECT_THROW(Json::analizza(annidato(4), {.profondita = 3}), ErroreJson);
  // Or what lies deeper is left out, and the rest is read.
  EXPECT_EQ(Json::analizza(R"([[[1]], 2, "tre"])", {.profondita = 2, .scartaOltre = true}), json::parse(R"([[], 2, "tre"])"));
  // The third array is kept but emptied, since its content would be the fourth level.
  EXPECT_EQ(Json::analizzaOrdinato(annidato(1'000'000), {.profondita = 3, .scartaOltre = true}).dump(), "[[[]]]");
}

TEST(Json, UnMilioneDiLivelliERifiutatoSenzaCadere) {
  for (char apre : {'[', '{'}) {
    // With objects this is 6,000,001 bytes, well below the size cap, so it is the depth limit that
    // answers. A parser that recursed once per level could run out of stack here.
    const auto testo = annidato(1'000'000, apre, apre == '[' ? ']' : '}');
    try {
      Json::analizza(testo);
      ADD_FAILURE() << apre;
    } catch (const ErroreJson& e) {
      EXPECT_EQ(e.descrizione(), "Il testo JSON ha più di 64 livelli annidati.");
    }
    EXPECT_THROW(Json::analizzaOrdinato(testo), ErroreJson);
  }
}

TEST(Json, IlTestoOltreIlTettoERifiutatoPrimaDiLeggerlo) {
  // The default cap: 32 MiB of text, the last byte a value.
  constexpr std::size_t kTetto = std::size_t{32} << 20;
  // Spaces up to the last byte and then a 7 make exactly 33554432 bytes. Reading 7 proves that the
  // text is taken to its end; one more space in front puts it over.
  std::string giusto(kTetto - 1, ' ');
  giusto += '7';
  EXPECT_EQ(Json::analizza(giusto), 7);
  giusto.insert(0, " ");
  try {
    Json::analizza(giusto);
    ADD_FAILURE();
  } catch (const ErroreJson& e) {
    EXPECT_EQ(e.descrizione(), "Il testo JSON è troppo grande (33554433 byte, al massimo 33554432).");
  }
  // A file the application wrote itself reads back whatever its length.
  EXPECT_EQ(Json::analizza(giusto, LimitiJson::fileProprio()), 7);
  EXPECT_EQ(Json::analizza("[1, 2]", {.byte = 6}), json({1, 2}));
  // The trailing space is the seventh byte: the cap counts the text as given, whitespace included.
  EXPECT_THROW(Json::analizza("[1, 2] ", {.byte = 6}), ErroreJson);
}
