/*
 * Checks the behaviour of a single meeting in memory: how it starts, how its speakers are named,
 * how far transcription has got, which stretches of screen were recorded, and how voices and
 * translations are attached to segments. A meeting starts either from a live recording or from an
 * imported file, and that origin changes later answers, above all the names. Many cases feed
 * values at or past a limit, because these methods are expected to fall back to a sensible value,
 * not to fail.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Cervello/Riunioni/Riunione.hpp"

using namespace std::chrono;
using cervello::Canale;
using cervello::LinguaDettatura;
using cervello::Riunione;
using cervello::VoceRiunione;
using fondamenta::Uuid;

namespace {

const Uuid kIdRiunione = *Uuid::da("0A1B2C3D-0000-4000-8000-00000000000A");
const auto kInizioRiunione = sys_days{year{2026} / 3 / 14} + 9h;

Riunione registrata(LinguaDettatura l = LinguaDettatura::it) {
  return Riunione::registrata(kIdRiunione, "R", kInizioRiunione, l, std::nullopt, {}, false, Riunione::Condivisione::privata, true,
                              false);
}
// Passes a full path, of which only the file name should be kept, and the user's name, which must
// not become the speaker's name in an imported file.
Riunione importata(LinguaDettatura l = LinguaDettatura::it) {
  return Riunione::importataDa(kIdRiunione, "R", kInizioRiunione, "/Users/x/Registrazioni/riunione.m4a", 90, l, true, "Luca",
                               std::nullopt);
}

}  // namespace

TEST(Riunione, TheTwoStarts) {
  auto r = Riunione::registrata(kIdRiunione, "Sync", kInizioRiunione, LinguaDettatura::en, "Meet", {{"Ann", std::nullopt}}, true,
                                Riunione::Condivisione::team, false, true);
  EXPECT_EQ(r.stato, Riunione::Stato::registrazione);
  EXPECT_EQ(r.durata, 0);
  // The last argument of registrata decides this: true gives an empty map, false leaves the value
  // absent. The two are different states and must not be merged.
  EXPECT_EQ(r.rifinitoFino, (std::map<std::string, std::int64_t>{}));
  EXPECT_TRUE(r.titoloFisso);
  EXPECT_FALSE(r.importata());
  EXPECT_FALSE(registrata().rifinitoFino);

  auto i = importata();
  EXPECT_EQ(i.stato, Riunione::Stato::trascrizione);
  EXPECT_EQ(i.origine, "importata");
  EXPECT_EQ(i.fileOrigine, "riunione.m4a");
  EXPECT_EQ(i.durata, 90);
  EXPECT_TRUE(i.importata());
  EXPECT_FALSE(i.rifinitoFino);
  // A duration that is negative, not a number or infinite is replaced with 0, so the meeting is
  // still created.
  for (double d : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(
        Riunione::importataDa(kIdRiunione, "R", kInizioRiunione, std::nullopt, d, LinguaDettatura::it, true, std::nullopt, std::nullopt)
            .durata,
        0);
}

TEST(Riunione, ImportedFileName) {
  struct Caso {
    const char* testo;
    std::optional<std::string> atteso;
  };
  // Spaces around the text are trimmed, both slashes and backslashes separate folders, and the
  // last part is the name. When nothing but space is left after the last separator there is no
  // name, rather than an empty one.
  const Caso casi[] = {
      {"  /Users/x/Registrazioni/riunione.m4a  ", "riunione.m4a"},
      {"C:\\Documenti\\Call del lunedì.mp3", "Call del lunedì.mp3"},
      {"///", std::nullopt},
      {"a/  \n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(Riunione::nomeFileOrigine(c.testo), c.atteso) << c.testo;
  const std::string lungo(300, 'x');
  EXPECT_EQ(Riunione::nomeFileOrigine(lungo)->size(), 255u);
  std::string accenti;
  // Each round adds one visible character made of two code points, the letter and a combining
  // accent, 3 bytes in UTF-8. The limit of 255 counts visible characters, so 765 bytes remain and
  // no accent is cut from its letter.
  for (int i = 0; i < 300; ++i) accenti += "e\u0301";
  EXPECT_EQ(Riunione::nomeFileOrigine(accenti)->size(), 255u * 3) << "characters as the user sees them";
}

TEST(Riunione, SpeakersNamed) {
  auto it = registrata();
  EXPECT_EQ(it.nomeCanale(Canale::io), "Io");
  EXPECT_EQ(it.nomeCanale(Canale::altri), "Altri");
  EXPECT_EQ(registrata(LinguaDettatura::en).nomeCanale(Canale::altri), "Others");
  EXPECT_EQ(registrata(LinguaDettatura::en).nomeMio(), "Me");
  // Only an absent name falls back to "Io"; empty text is a value of its own.
  it.nomeIo = "";
  EXPECT_EQ(it.nomeCanale(Canale::io), "") << "a name set to empty text stays empty";

  auto imp = importata();
  // In an imported file channel io carries the recording, not the user's microphone, so its
  // speaker gets a generic name. The user's own name is still given by nomeMio.
  EXPECT_EQ(imp.nomeCanale(Canale::io), "Persona 1") << "even with nomeIo set";
  EXPECT_EQ(imp.nomeMio(), "Luca");
  EXPECT_EQ(importata(LinguaDettatura::en).nomeVoce(3), "Speaker 1");

  auto v = registrata();
  v.nomeIo = "Luca";
  v.nomeAltri = "Cliente";
  // Four ways to a name, by position in this list: the user's own voice takes nomeIo, a voice with
  // neither number nor name takes its channel's, a numbered one becomes "Persona 2", and a name of
  // its own wins over the number.
  v.voci = std::vector<VoceRiunione>{{Canale::io, true, std::nullopt, std::nullopt},
                                     {Canale::altri, false, std::nullopt, std::nullopt},
                                     {Canale::altri, false, 2, std::nullopt},
                                     {Canale::altri, false, 3, "Anna"}};
  EXPECT_EQ(v.nomeVoce(0), "Luca");
  EXPECT_EQ(v.nomeVoce(1), "Cliente");
  EXPECT_EQ(v.nomeVoce(2), "Persona 2");
  EXPECT_EQ(v.nomeVoce(3), "Anna");
  EXPECT_EQ(v.nomeVoce(4), "Luca") << "beyond the list: the name of channel io";
  EXPECT_EQ(v.nomeVoce(-1), "Luca");
  cervello::SegmentoRiunione s;
  s.canale = Canale::altri;
  s.voce = 3;
  EXPECT_EQ(v.nomeParlante(s), "Anna");
  // A segment knows its channel, so an unknown voice falls back to altri here, while nomeVoce,
  // given only a number, falls back to io.
  s.voce = 9;
  EXPECT_EQ(v.nomeParlante(s), "Cliente") << "a voice outside the list: the channel's name";
}

TEST(Riunione, TranscriptionProgress) {
  auto r = importata();
  r.durata = 10;
  EXPECT_EQ(r.avanzamentoTrascrizione(), 0);
  // 80000 samples at 16000 a second are 5 s, half of the 10 s duration.
  r.trascrittoFino["io"] = 80000;
  EXPECT_EQ(r.avanzamentoTrascrizione(), 0.5);
  // More samples than the duration holds, about 62 s out of 10, must not take progress above 1.
  r.trascrittoFino["io"] = 999999;
  EXPECT_EQ(r.avanzamentoTrascrizione(), 1);
  // With no duration there is nothing to divide by, and progress is 0.
  r.durata = 0;
  EXPECT_EQ(r.avanzamentoTrascrizione(), 0);
}

TEST(Riunione, ScreenSpans) {
  auto r = registrata();
  r.apriTrattoSchermo(10);
  r.chiudiTrattoSchermo(25);
  EXPECT_EQ(r.schermo, (std::vector<cervello::TrattoSchermo>{{10, 25.0}}));
  // Both ends belong to the span: 10 and 25 are recorded, 25.5 is not.
  EXPECT_TRUE(r.schermoRegistratoA(10));
  EXPECT_TRUE(r.schermoRegistratoA(25));
  EXPECT_FALSE(r.schermoRegistratoA(25.5));
  r.apriTrattoSchermo(40);
  EXPECT_TRUE(r.schermoRegistratoA(1e6)) << "an open span";
  // Opening a span while another is open closes the first at the new start, so 40 ends at 50 and
  // at most the last span stays open.
  r.apriTrattoSchermo(50);
  EXPECT_EQ(r.schermo, (std::vector<cervello::TrattoSchermo>{{10, 25.0}, {40, 50.0}, {50, std::nullopt}}));

  for (double fine : {10.0, 5.0}) {
    auto s = registrata();
    s.apriTrattoSchermo(10);
    s.chiudiTrattoSchermo(fine);
    EXPECT_FALSE(s.schermo) << "a span of no length goes, and the list with it";
    EXPECT_FALSE(s.schermoRegistratoA(10));
  }
  auto vuota = registrata();
  // Closing with no span open does nothing and creates no list.
  vuota.chiudiTrattoSchermo(3);
  EXPECT_FALSE(vuota.schermo);
}

// Each movie of the recording comes once, in the order of its first span, with
// that span's start: the moment its first frame shows.
TEST(Riunione, ScreenMoviesComeInTheOrderOfTheirFirstSpans) {
  auto r = registrata();
  EXPECT_TRUE(r.filmatiSchermo().empty());
  r.apriTrattoSchermo(10);
  r.chiudiTrattoSchermo(20);
  // A second span of a movie already listed adds no entry: "schermo.mov" keeps its first start,
  // 10.
  r.apriTrattoSchermo(30);  // the same recorder on again
  r.chiudiTrattoSchermo(35);
  r.apriTrattoSchermo(50, "schermo-2.mov");
  r.chiudiTrattoSchermo(60);
  r.apriTrattoSchermo(70, "schermo-3.mov");
  using F = cervello::Riunione::FilmatoSchermo;
  EXPECT_EQ(r.filmatiSchermo(), (std::vector<F>{{"schermo.mov", 10}, {"schermo-2.mov", 50}, {"schermo-3.mov", 70}}));
  EXPECT_EQ(r.schermo->back(), (cervello::TrattoSchermo{70, std::nullopt, "schermo-3.mov"}));
}

TEST(Riunione, TimeLabels) {
  struct Caso {
    double s;
    const char* atteso;
  };
  // Seconds are cut, not rounded: 59.9 gives 0:59 and 3599.99 stays below the hour. Hours appear
  // from 3600 on, and minutes then take two digits: 3725 is 1:02:05. Negative times and NaN show
  // as 0:00.
  const Caso casi[] = {
      {59.9, "0:59"},    {600, "10:00"}, {3599.99, "59:59"},  {3600, "1:00:00"},
      {3725, "1:02:05"}, {-5, "0:00"},   {36000, "10:00:00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00"}};
  for (const auto& c : casi) EXPECT_EQ(cervello::etichettaTempo(c.s), c.atteso) << c.s;
}

TEST(Riunione, VoicesAndTranslations) {
  auto r = importata();
  r.segmenti = {{Canale::io, 0, 1, "a", {}, {}, {}, {}, {}, {}, {}},
                {Canale::altri, 1, 2, "b", {}, {}, {}, {}, {}, {}, {}}};
  // Gives an imported meeting its one generic voice, number 1 on channel io, and points the io
  // segments at position 0 of the list. The segment on the other channel stays without a voice.
  r.vociDiBase();
  EXPECT_EQ(r.voci, (std::vector<VoceRiunione>{{Canale::io, false, 1, std::nullopt}}));
  EXPECT_EQ(r.segmenti[0].voce, 0);
  EXPECT_FALSE(r.segmenti[1].voce);

  auto t = registrata();
  t.segmenti = r.segmenti;
  t.segmenti[0].lingua = "it";
  // A translation is applied only where its position exists and the segment still has the text
  // that was translated: "diverso" does not match "b", and position 7 is not there. The language
  // sent along fills in a missing one, as "fr" does for the second segment, but does not replace a
  // known one: the first stays "it", which is why its "it" text is dropped and "en" kept.
  t.applicaTraduzioni({{0, "a", "en", {{"it", "x"}, {"en", "A"}}},
                       {1, "diverso", "en", {{"en", "B"}}},
                       {7, "a", std::nullopt, {{"de", "D"}}},
                       {1, "b", "fr", {}}});
  EXPECT_EQ(t.segmenti[0].traduzioni, (std::map<std::string, std::string>{{"en", "A"}}))
      << "the segment's own language is not a translation";
  EXPECT_EQ(t.segmenti[1].lingua, "fr");
  EXPECT_FALSE(t.segmenti[1].traduzioni) << "an empty map is stored as none";
}
