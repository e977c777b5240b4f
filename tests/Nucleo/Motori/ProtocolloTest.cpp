// The service's error texts, header encoding, PCM16 conversion and the JSON of the
// health and meeting-span replies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Fondamenta/Json.hpp"
#include "Nucleo/Motori/Collegamento.hpp"
#include "Nucleo/Motori/ErroreHelper.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Motori/Tratto.hpp"

using fondamenta::Json;
using nucleo::Collegamento;
using nucleo::ErroreHelper;

// Pins the full wording. An empty detail drops its separator too: risposta(500, "") ends in "500."
// and installazione(1, "") in "(codice 1)". A reply text ends with a full stop that the
// installation text does not have, and a line break in the detail is kept.
TEST(ErroreHelper, UserTexts) {
  struct Caso {
    ErroreHelper e;
    std::string testo;
  };
  for (const auto& k : std::vector<Caso>{
           {ErroreHelper::porta(98), "Non riesco a scegliere una porta (errno 98)."},
           {ErroreHelper::uscito(3), "La trascrizione su questo computer si è fermata all'avvio (codice 3)."},
           {ErroreHelper::risposta(500, "modello assente"),
            "La trascrizione su questo computer ha risposto 500: modello assente."},
           {ErroreHelper::risposta(500, ""), "La trascrizione su questo computer ha risposto 500."},
           {ErroreHelper::risposta(0, "indirizzo"), "La trascrizione su questo computer ha risposto 0: indirizzo."},
           {ErroreHelper::installazione(1, ""), "Installazione non riuscita (codice 1)"},
           {ErroreHelper::installazione(2, "a\nb"), "Installazione non riuscita (codice 2): a\nb"},
           {ErroreHelper::nonInstallato(), "La trascrizione su questo computer non è installata (installa.sh)."},
           {ErroreHelper::nonPronto(), "La trascrizione su questo computer si sta ancora accendendo."},
           {ErroreHelper::portaOccupata(), "Non trovo una porta libera per la trascrizione su questo computer."},
           {ErroreHelper::tempoScaduto(), "La trascrizione su questo computer non si è accesa in tempo."},
           {ErroreHelper::daReinstallare(),
            "Il modello della voce su questo computer è rovinato: rifai l'installazione della voce da «Prepara la voce…» nel menu "
            "di "
            "Velanto."},
       }) {
    EXPECT_EQ(k.e.descrizione(), k.testo);
  }
  // A message that itself holds a placeholder stays as it is.
  EXPECT_EQ(ErroreHelper::risposta(404, "%lld %@").descrizione(), "La trascrizione su questo computer ha risposto 404: %lld %@.");
  // Equality covers the kind of error as well as its values: uscito(3) and porta(3) carry the same
  // number and still differ.
  EXPECT_EQ(ErroreHelper::risposta(201, "x"), ErroreHelper::risposta(201, "x"));
  EXPECT_FALSE(ErroreHelper::risposta(201, "x") == ErroreHelper::risposta(201, "y"));
  EXPECT_FALSE(ErroreHelper::uscito(3) == ErroreHelper::porta(3));
}

// Letters, marks and numbers of any script pass through as raw UTF-8, and everything else is
// escaped byte by byte, even "-", "_", "." and "~", which ordinary URL encoding leaves alone. The
// euro sign is three bytes, so it becomes %E2%82%AC. One invalid byte empties the whole result, so
// "ok\xff" gives "" and not "ok".
TEST(Collegamento, HeaderEncodingKeepsOnlyLettersMarksAndNumbers) {
  struct Caso {
    std::string in, out;
  };
  for (const auto& k : std::vector<Caso>{
           {"Perché 3 caffè", "Perch\xc3\xa9%203%20caff\xc3\xa8"},
           {"a-b_c.d~e", "a%2Db%5Fc%2Ed%7Ee"},
           {"e\xcc\x81", "e\xcc\x81"},                // e + combining acute (a mark)
           {"\xd9\xa3\xc2\xbd", "\xd9\xa3\xc2\xbd"},  // Arabic-Indic three, one half (numbers)
           {"\xe2\x82\xac\n", "%E2%82%AC%0A"},
           {"\xf0\x9f\x98\x80", "%F0%9F%98%80"},
           {"", ""},
           {"ok\xff", ""},
       }) {
    EXPECT_EQ(Collegamento::codificaIntestazione(k.in), k.out) << k.in;
  }
}

// A sample is multiplied by 32768, rounded to the nearest integer with halves going away from
// zero, and clamped to the 16-bit range. So 0.25 gives 8192, and 1.0 would give 32768 but is held
// at 32767. NaN and both infinities become 0 and are not clamped.
TEST(PCM16, SamplesToBytes) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Caso {
    float s;
    std::int16_t v;
  };
  for (const auto& k : std::vector<Caso>{{1.0f, 32767},
                                         {-1.0f, -32768},
                                         {2.0f, 32767},
                                         {-2.0f, -32768},
                                         {nan, 0},
                                         {inf, 0},
                                         {-inf, 0},
                                         {0.5f / 32768, 1},
                                         {-0.5f / 32768, -1},
                                         {0.49f / 32768, 0},
                                         {32766.0f / 32768, 32766},
                                         {0.25f, 8192}}) {
    auto b = nucleo::campioniInPCM16({k.s});
    ASSERT_EQ(b.size(), 2u);
    // Rebuilds the value with the low byte first. The casts to unsigned char matter where char is
    // signed: a low byte of 0x80 or more would otherwise extend its sign over the high byte.
    EXPECT_EQ(static_cast<std::int16_t>(static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8)),
              k.v)
        << k.s;
  }
  // 8192 is 0x2000 and -8192 is 0xE000, each stored low byte first. The explicit length is needed
  // because the expected string begins with a zero byte.
  EXPECT_EQ(nucleo::campioniInPCM16({0.25f, -0.25f}), std::string("\x00\x20\x00\xe0", 4));
}

// The divisor is 32768 for both signs, so -32768 gives exactly -1.0 while the largest value,
// 32767, stays just under 1.0.
TEST(PCM16, BytesToSamples) {
  EXPECT_EQ(nucleo::pcm16InCampioni(std::string("\x00\x80", 2)), std::vector<float>{-1.0f});
  EXPECT_EQ(nucleo::pcm16InCampioni(std::string("\xff\x7f", 2)), std::vector<float>{32767.0f / 32768.0f});
  // An odd byte at the end is dropped: three bytes give one sample, and a single byte gives none.
  EXPECT_EQ(nucleo::pcm16InCampioni(std::string("\x00\x20\x07", 3)), std::vector<float>{0.25f});
  EXPECT_TRUE(nucleo::pcm16InCampioni(std::string("\x07", 1)).empty());
  EXPECT_TRUE(nucleo::pcm16InCampioni("").empty());
}

// "pronto" and "modello" are required, the engine and the memory figure may be absent, and unknown
// keys are ignored. A service that is not ready still decodes, with pronto false.
TEST(Collegamento, HealthReplyNeedsReadinessAndModel) {
  EXPECT_EQ(Json::decodifica<Collegamento::Salute>(
                Json::analizza(R"({"pronto":false,"modello":"whisper-tiny.en","motore":"mlx","rss_mb":285.5,"x":1})")),
            (Collegamento::Salute{false, "mlx", "whisper-tiny.en", 285.5}));
  EXPECT_EQ(Json::decodifica<Collegamento::Salute>(Json::analizza(R"({"pronto":true,"modello":"m"})")),
            (Collegamento::Salute{true, std::nullopt, "m", std::nullopt}));
  // In turn: no readiness, no model, readiness given as text, and an array in place of an object.
  for (const char* cattivo : {R"({"modello":"m"})", R"({"pronto":true})", R"({"pronto":"si","modello":"m"})", "[1]"})
    EXPECT_THROW(Json::decodifica<Collegamento::Salute>(Json::analizza(cattivo)), fondamenta::ErroreJson) << cattivo;
}

TEST(Tratto, HeadersInOrder) {
  using H = std::vector<std::pair<std::string, std::string>>;
  // One request is filled in step by step, so each later check also covers the fields set before
  // it.
  nucleo::RichiestaTratto r;
  r.lingua = "it";
  EXPECT_EQ(nucleo::intestazioniTratto(r), (H{{"X-Lingua", "it"}}));
  // A prompt that is set but empty still sends its header, whereas an unset one, as in the check
  // above, sends none.
  r.prompt = "";
  // The context goes through the header encoding, so the colon becomes %3A and the space %20. The
  // channel's languages below are sent as they are, with a plain comma.
  r.contesto = "Riunione: bilancio";
  r.canale = "it,en";
  r.provvisoria = true;
  // The phrase is left out while the request is only provisional, and it appears once definitiva
  // is set below.
  r.frase = "non inviata";
  EXPECT_EQ(nucleo::intestazioniTratto(r), (H{{"X-Lingua", "it"},
                                              {"X-Prompt", ""},
                                              {"X-Contesto", "Riunione%3A%20bilancio"},
                                              {"X-Lingua-Canale", "it,en"},
                                              {"X-Priorita", "provvisoria"}}));
  // provvisoria is still true here. The final priority wins and replaces the provisional one, so
  // X-Priorita appears once and not twice.
  r.definitiva = true;
  auto h = nucleo::intestazioniTratto(r);
  EXPECT_EQ(h.back(), (std::pair<std::string, std::string>{"X-Frase", "non%20inviata"}));
  EXPECT_EQ(h[h.size() - 2], (std::pair<std::string, std::string>{"X-Priorita", "definitiva"}));
  EXPECT_EQ(std::count_if(h.begin(), h.end(), [](auto& p) { return p.first == "X-Priorita"; }), 1);
}

TEST(Tratto, ReplyDecoding) {
  // The first segment has word times but no silence or log probability, and the second the
  // reverse, so the optional fields are seen both present and absent. Whole numbers such as 0 and
  // 2 are accepted for times.
  auto r = Json::decodifica<nucleo::RisultatoTratto>(Json::analizza(
      R"({"segmenti":[{"da":0,"a":1.5,"testo":"ciao","parole":[0.1,0.9]},{"da":1.5,"a":2,"testo":"","silenzio":0.8,"logprob":-0.2}],"lingua":"it","rilevate":{"it":0.9,"en":0.1}})"));
  ASSERT_EQ(r.segmenti.size(), 2u);
  EXPECT_EQ(r.segmenti[0],
            (nucleo::SegmentoTrascritto{0, 1.5, "ciao", std::nullopt, std::nullopt, std::vector<double>{0.1, 0.9}}));
  EXPECT_EQ(r.segmenti[1].silenzio, 0.8);
  EXPECT_EQ(r.lingua, "it");
  EXPECT_EQ(r.rilevate, (std::map<std::string, double>{{"en", 0.1}, {"it", 0.9}}));
  // Missing detected languages decode as an empty map, while a missing segment list is an error,
  // as the first text below shows.
  EXPECT_TRUE(Json::decodifica<nucleo::RisultatoTratto>(Json::analizza(R"({"segmenti":[]})")).rilevate.empty());
  // A segment without its end "a" or a language score that is not a number fails the whole reply;
  // the faulty entry is not skipped.
  for (const char* cattivo :
       {R"({})", R"({"segmenti":[{"da":0,"testo":"x"}]})", R"({"segmenti":[],"rilevate":{"it":"alto"}})"})
    EXPECT_THROW(Json::decodifica<nucleo::RisultatoTratto>(Json::analizza(cattivo)), fondamenta::ErroreJson) << cattivo;
}
