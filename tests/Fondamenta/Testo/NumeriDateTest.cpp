#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <string>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Testo/Date.hpp"
#include "Fondamenta/Testo/Numeri.hpp"

using namespace fondamenta::testo;
using namespace std::chrono;

namespace {

void controllaNumeri() {
  EXPECT_EQ(formattaFisso(2.25, 2), "2.25");
  EXPECT_EQ(formattaFisso(1234.5, 1), "1234.5");
  EXPECT_EQ(formattaFisso(-0.5, 0), "-0");
  EXPECT_EQ(formattaFisso(3, 3), "3.000");
  EXPECT_EQ(formattaBreve(0.1), "0.1");
  const struct {
    const char* testo;
    std::optional<double> atteso;
  } casi[] = {
      {"2.25", 2.25},
      {"+1.5", 1.5},
      {"-3", -3.0},
      {".5", 0.5},
      {"1e3", 1000.0},
      {"2,25", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
      {"\u0661", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(leggiDecimale(c.testo), c.atteso) << c.testo;
  EXPECT_TRUE(leggiDecimale("inf", true));
  // Single precision by the C library's rules: hex, infinities and NaN, one
  // rounding straight to float (not through double), nothing left over.
  const struct {
    const char* testo;
    std::optional<float> atteso;
  } virgolaMobile[] = {
      {"1.5", 1.5f},
      {"-0.5", -0.5f},
      {"1e0", 1.0f},
      {"0x1.8p1", 3.0f},
      {"-inf", -std::numeric_limits<float>::infinity()},
      {"Infinity", std::numeric_limits<float>::infinity()},
      {"1e39", std::numeric_limits<float>::infinity()},
      // Halfway between two floats after a double rounding, below it when read once.
      {"1.00000017881393432617187499", std::nextafter(1.0f, 2.0f)},
      {"2,5", std::nullopt},
      {" 1.5", std::nullopt},
      {"1.5 ", std::nullopt},
      {"1.5x", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
  };
  for (const auto& c : virgolaMobile) EXPECT_EQ(leggiFloatC(c.testo), c.atteso) << c.testo;
  ASSERT_TRUE(leggiFloatC("nan"));
  EXPECT_TRUE(std::isnan(*leggiFloatC("nan")));
  EXPECT_EQ(leggiFloatC(std::string_view("1\0", 2)), std::nullopt);
  EXPECT_EQ(leggiIntero<int>("+42"), 42);
  EXPECT_EQ(leggiIntero<int>("-7"), -7);
  EXPECT_EQ(leggiIntero<unsigned>("-7"), std::nullopt);
  EXPECT_EQ(leggiIntero<int>("99999999999"), std::nullopt);
  EXPECT_EQ(leggiIntero<int>("4 2"), std::nullopt);
  EXPECT_EQ(leggiIntero<int>("+-4"), std::nullopt);
}

// Sets an environment variable for one test and restores it.
class VariabileTemporanea {
 public:
  VariabileTemporanea(const char* nome, const char* valore) : nome_(nome) {
    if (const char* v = std::getenv(nome)) prima_ = v;
    setenv(nome, valore, 1);
  }
  ~VariabileTemporanea() {
    if (prima_) setenv(nome_, prima_->c_str(), 1);
    else unsetenv(nome_);
  }

 private:
  const char* nome_;
  std::optional<std::string> prima_;
};

Istante istante(int a, unsigned m, unsigned g, int h, int mi, int s) {
  return Istante(sys_days(year(a) / month(m) / day(g)) + hours(h) + minutes(mi) + seconds(s));
}

}  // namespace

TEST(Numeri, LocaleC) { controllaNumeri(); }

TEST(Numeri, IndifferentiAllaVirgolaDecimale) {
  ASSERT_TRUE(std::setlocale(LC_NUMERIC, "it_IT.UTF-8"))
      << "locale it_IT.UTF-8 non installata: la genera scripts/prepara.sh";
  controllaNumeri();
  std::setlocale(LC_NUMERIC, "C");
}

TEST(Date, ISO8601) {
  EXPECT_EQ(formattaISO8601(Istante{}), "1970-01-01T00:00:00Z");
  EXPECT_EQ(formattaISO8601(istante(2024, 2, 29, 23, 59, 59) + milliseconds(999)), "2024-02-29T23:59:59Z");
  EXPECT_EQ(formattaISO8601(Istante{} - milliseconds(1)), "1969-12-31T23:59:59Z");
  const struct {
    const char* testo;
    std::optional<Istante> atteso;
  } casi[] = {
      {"2024-02-29T12:00:00Z", istante(2024, 2, 29, 12, 0, 0)},
      {"2024-03-01T01:30:00+02:00", istante(2024, 2, 29, 23, 30, 0)},
      {"2024-03-01T01:30:00-0130", istante(2024, 3, 1, 3, 0, 0)},
      {"2024-01-01T00:00:00.5Z", std::nullopt},
      {"2024-01-01T00:00:00.000Z", std::nullopt},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-01-01T24:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00", std::nullopt},
      {"2024-01-01 00:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00+2", std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(leggiISO8601(c.testo), c.atteso) << c.testo;
  const Istante t = istante(2031, 7, 4, 5, 6, 7);
  EXPECT_EQ(leggiISO8601(formattaISO8601(t)), t);
}

TEST(Date, ChiaviDelGiornoNelFusoDellUtente) {
  const Istante t = istante(2024, 1, 1, 23, 30, 0);
  {
    VariabileTemporanea tz("TZ", "Europe/Rome");
    EXPECT_EQ(chiaveGiornoLocale(t), "2024-01-02");
  }
  {
    VariabileTemporanea tz("TZ", "America/Los_Angeles");
    EXPECT_EQ(chiaveGiornoLocale(istante(2024, 1, 2, 7, 59, 0)), "2024-01-01");
  }
  EXPECT_EQ(chiaveGiorno(giornoUTC(t)), "2024-01-01");
}

TEST(Date, AritmeticaDeiGiorni) {
  EXPECT_EQ(chiaveGiorno(aggiungiGiorni({2024, 2, 28}, 1)), "2024-02-29");
  EXPECT_EQ(chiaveGiorno(aggiungiGiorni({2023, 2, 28}, 1)), "2023-03-01");
  EXPECT_EQ(chiaveGiorno(aggiungiGiorni({2024, 1, 1}, -1)), "2023-12-31");
  EXPECT_EQ(giorniTra({2024, 3, 30}, {2024, 4, 1}), 2);  // across a DST change: calendar days
  EXPECT_EQ(leggiChiaveGiorno("2024-02-29"), (Giorno{2024, 2, 29}));
  EXPECT_FALSE(leggiChiaveGiorno("2023-02-29"));
  EXPECT_FALSE(leggiChiaveGiorno("2024-2-29"));
}

TEST(Date, FusiConNome) {
  EXPECT_TRUE(zonaValida("America/Los_Angeles"));
  EXPECT_FALSE(zonaValida("Marte/Olimpo"));
  EXPECT_THROW(giornoInZona(Istante{}, "Marte/Olimpo"), fondamenta::Errore);
  const Istante t = istante(2024, 3, 30, 23, 30, 0);  // 00:30 on 31 March in Rome
  EXPECT_EQ(giornoInZona(t, "Europe/Rome"), (Giorno{2024, 3, 31}));
  EXPECT_EQ(giornoInZona(t, "America/Los_Angeles"), (Giorno{2024, 3, 30}));
  // Midnight of 1 April in Rome is already summer time (UTC+2).
  EXPECT_EQ(prossimaMezzanotte(t, "Europe/Rome"), istante(2024, 3, 31, 22, 0, 0));
  EXPECT_EQ(prossimaMezzanotte(istante(2024, 3, 31, 22, 0, 0), "Europe/Rome"), istante(2024, 4, 1, 22, 0, 0));
  EXPECT_EQ(prossimaMezzanotte(t, "UTC"), istante(2024, 3, 31, 0, 0, 0));
}
