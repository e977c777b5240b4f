// Quota records of the prompt writer: waits, daily resets and notices.
#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include "Cervello/Prompt/QuotePrompt.hpp"
#include "Fondamenta/Testo/Date.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello {
namespace {

using namespace std::chrono;
using S = ScritturaPrompt::Servizio;
using Q = ScritturaPrompt::Qualita;

QuotePrompt::Istante utc(int a, unsigned m, unsigned g, int ora, int min = 0, int sec = 0) {
  return sys_days(year(a) / month(m) / day(g)) + hours(ora) + minutes(min) + seconds(sec);
}

const auto kAdesso = utc(2027, 1, 15, 9);

TEST(QuotePrompt, AttesaDalTestoDelRifiuto) {
  struct Caso {
    std::string_view rifiuto;
    S servizio;
    double secondi;
  };
  const Caso casi[] = {
      {"HTTP 429, riprova fra 30 s: {\"retryDelay\": \"99s\"}", S::anthropic, 30},
      {"HTTP 429, riprova fra  7.5 s:", S::openai, 7.5},
      {"HTTP 429, riprova fra Wed, 21 Oct 2027 07:28:00 GMT s: {}", S::openai, 3600},
      {"HTTP 429: {\"error\": {\"details\": [{\"retryDelay\" :  \"13.5s\"}]}}", S::gemini, 13.5},
      {"HTTP 429: {\"RetryDelay\": \"13.5s\"}", S::gemini, 3600},
      {"HTTP 429: troppe richieste", S::groq, 3600},
  };
  for (const auto& c : casi) EXPECT_DOUBLE_EQ(QuotePrompt::attesa(c.rifiuto, c.servizio, kAdesso), c.secondi) << c.rifiuto;
}

TEST(QuotePrompt, AzzeramentoGiornalieroDiGemini) {
  const std::string giorno = "HTTP 429: {\"quotaId\": \"GenerateRequestsPerDayPerProject\"}";
  // 15:00 in Los Angeles (UTC-8 in January): nine hours to midnight there.
  const auto pomeriggio = utc(2027, 1, 15, 23);
  EXPECT_DOUBLE_EQ(QuotePrompt::attesa(giorno, S::gemini, pomeriggio), 9 * 3600);
  EXPECT_DOUBLE_EQ(QuotePrompt::attesa("HTTP 429, riprova fra 40000 s: PerDay", S::gemini, pomeriggio), 40000);
  // 00:30 there: within the first hour, no reset.
  const auto notte = utc(2027, 1, 16, 8, 30);
  EXPECT_DOUBLE_EQ(QuotePrompt::attesa(giorno, S::gemini, notte), 3600);
  EXPECT_DOUBLE_EQ(QuotePrompt::attesa("HTTP 429, riprova fra 5000 s: daily", S::gemini, notte), 5000);
  // Groq reads the same body the ordinary way and only marks the day.
  QuotePrompt q;
  auto f = q.registra(Ripiego::limite(giorno), S::groq, "k", "openai/gpt-oss-120b", "openai/gpt-oss-20b", pomeriggio);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->fino, pomeriggio + seconds(3600));
  EXPECT_TRUE(f->delGiorno);
}

TEST(QuotePrompt, RegistraSoloIlLimiteConModelliDiversi) {
  QuotePrompt q;
  auto vecchia = q.registra(Ripiego::limite("HTTP 429, riprova fra 10 s:"), S::openai, "k", "gpt-5.2", "gpt-5-mini",
                            kAdesso - hours(1));
  ASSERT_TRUE(vecchia);
  const auto prima = q;
  EXPECT_EQ(q.registra(Ripiego::errore("HTTP 500"), S::openai, "k", "gpt-5.2", "gpt-5-mini", kAdesso), std::nullopt);
  EXPECT_EQ(q.registra(Ripiego::limite("HTTP 429"), S::anthropic, "", "claude-haiku-5-5", "claude-haiku-5-5", kAdesso),
            std::nullopt);
  EXPECT_EQ(q, prima);  // the expired record is still there
  // A real record removes expired ones; a header of 0 still waits one second.
  auto f = q.registra(Ripiego::limite("HTTP 429, riprova fra 0 s: {}"), S::gemini, "g", "gemini-3.8-flash",
                      "gemini-3.5-flash-lite", kAdesso);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->fino, kAdesso + seconds(1));
  EXPECT_FALSE(f->delGiorno);
  EXPECT_EQ(q.finite.size(), 1u);
}

TEST(QuotePrompt, RecordVivoFinoAllaSuaFine) {
  QuotePrompt q;
  q.registra(Ripiego::limite("HTTP 429, riprova fra 60 s:"), S::openai, "k1", "gpt-5.2", "gpt-5-mini", kAdesso);
  EXPECT_EQ(q.esaurita(Q::curato, S::openai, "k1", kAdesso + seconds(59)), Q::veloce);
  EXPECT_EQ(q.esaurita(Q::curato, S::openai, "k1", kAdesso + seconds(60)), Q::curato);
  EXPECT_EQ(q.finitaPer(S::openai, "k1", kAdesso + seconds(60)), std::nullopt);
  EXPECT_EQ(q.esaurita(Q::curato, S::openai, "k2", kAdesso), Q::curato);  // a new key
  EXPECT_EQ(q.esaurita(Q::curato, S::groq, "k1", kAdesso), Q::curato);
  EXPECT_EQ(q.esaurita(Q::veloce, S::gemini, "x", kAdesso), Q::veloce);
}

TEST(QuotePrompt, Avvisi) {
  // Rome is UTC+1 in January; "now" is 10:00 there on 15 January.
  auto avviso = [](QuotePrompt::Istante fino, bool giorno = false) {
    return QuotePrompt::Finita{fino, giorno, "gemini-3.8-flash", "gemini-3.5-flash-lite"}.descrizione(kAdesso,
                                                                                                       "Europe/Rome");
  };
  EXPECT_EQ(avviso(utc(2027, 1, 15, 12)), "gemini-3.8-flash: quota finita, uso gemini-3.5-flash-lite fino alle 13:00");
  EXPECT_EQ(avviso(utc(2027, 1, 16, 7, 59, 1), true),
            "gemini-3.8-flash: quota del giorno finita, uso gemini-3.5-flash-lite fino a domani alle 09:00");
  EXPECT_TRUE(avviso(utc(2027, 1, 16, 8)).ends_with("fino a domani alle 09:00"));
  EXPECT_TRUE(avviso(utc(2027, 1, 15, 23, 0, 30)).ends_with("fino a domani alle 00:01"));
  EXPECT_TRUE(avviso(utc(2027, 1, 17, 9)).ends_with("fino al 17/01 alle 10:00"));
  EXPECT_TRUE(avviso(utc(2027, 2, 3, 9)).ends_with("fino al 03/02 alle 10:00"));
  // Without a zone the user's own words it.
  std::unique_ptr<icu::TimeZone> propria(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  propria->getID(id);
  const QuotePrompt::Finita f{utc(2027, 1, 15, 15), false, "a", "b"};
  EXPECT_EQ(f.descrizione(kAdesso, ""), f.descrizione(kAdesso, fondamenta::testo::daUnicodeString(id)));
}

TEST(QuotePrompt, IlLimiteDellaPrimaOraDopoLAzzeramentoAiSuoiBordi) {
  // Midnight in Los Angeles on 16 January 2027 is 08:00 UTC. In the first hour
  // after it the reset is not believed (the default hour is waited); from 01:00
  // there the wait runs to the next midnight.
  const std::string giorno = "HTTP 429: {\"quotaId\": \"GenerateRequestsPerDayPerProject\"}";
  struct Caso {
    QuotePrompt::Istante adesso;
    double secondi;
  };
  const Caso casi[] = {
      {utc(2027, 1, 16, 7, 59, 59), 1},          // one second before the reset
      {utc(2027, 1, 16, 8, 0, 0), 3600},         // at the reset: inside the first hour
      {utc(2027, 1, 16, 8, 59, 59), 3600},       // the last second of the first hour
      {utc(2027, 1, 16, 9, 0, 0), 23 * 3600},    // the hour is over: to the next midnight
      {utc(2027, 1, 16, 9, 0, 1), 23 * 3600 - 1},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(fondamenta::testo::formattaISO8601(c.adesso));
    EXPECT_DOUBLE_EQ(QuotePrompt::attesa(giorno, S::gemini, c.adesso), c.secondi);
  }
}

TEST(QuotePrompt, UnaQuotaRestaFinoAllAttesaOAllAzzeramentoEPoiBasta) {
  const std::string giorno = "HTTP 429: {\"quotaId\": \"GenerateRequestsPerDayPerProject\"}";
  struct Caso {
    std::string rifiuto;
    S servizio;
    QuotePrompt::Istante adesso, fine;
  };
  const auto pomeriggio = utc(2027, 1, 15, 23);  // 15:00 in Los Angeles
  const Caso casi[] = {
      // The daily quota of Gemini: until midnight in Los Angeles.
      {giorno, S::gemini, pomeriggio, utc(2027, 1, 16, 8)},
      // No wait given: the default hour.
      {"HTTP 429: troppe richieste", S::openai, pomeriggio, pomeriggio + hours(1)},
      // Inside the first hour after the reset the default hour too.
      {giorno, S::gemini, utc(2027, 1, 16, 8, 30), utc(2027, 1, 16, 9, 30)},
      // The server's own wait.
      {"HTTP 429, riprova fra 90 s: {}", S::anthropic, pomeriggio, pomeriggio + seconds(90)},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.rifiuto);
    QuotePrompt q;
    auto f = q.registra(Ripiego::limite(c.rifiuto), c.servizio, "k", "curato", "veloce", c.adesso);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->fino, c.fine);
    EXPECT_EQ(q.esaurita(Q::curato, c.servizio, "k", c.fine - seconds(1)), Q::veloce);
    EXPECT_EQ(q.esaurita(Q::curato, c.servizio, "k", c.fine), Q::curato);
    EXPECT_EQ(q.esaurita(Q::curato, c.servizio, "k", c.fine + seconds(1)), Q::curato);
  }
}

}  // namespace
}  // namespace cervello
