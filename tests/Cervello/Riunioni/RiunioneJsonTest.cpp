/*
 * Checks the stored form of a meeting: what is written, what reads back equal and what is refused.
 * Two builders supply the extremes, a meeting with only the required values and one with the
 * optional values filled in, and the tests write them, alter the JSON and read it again. Required
 * keys must be present and well formed, while optional ones may be absent or null and unknown ones
 * are ignored, so that older and newer records can both be read. Failures must surface as the
 * project's own encoding and decoding errors.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

using namespace std::chrono;
using cervello::Canale;
using cervello::Riunione;
using fondamenta::Uuid;

namespace {

const Uuid kId = *Uuid::da("0A1B2C3D-0000-4000-8000-00000000000A");
const auto kInizio = sys_days{year{2026} / 3 / 14} + 9h + 30min;

// Leaves the optional values unset, so any key beyond the required ones in its JSON is a mistake.
// Tests also use its JSON as a clean base to add single keys to.
Riunione minima() {
  return Riunione::registrata(kId, "Riunione", kInizio, cervello::LinguaDettatura::it, std::nullopt, {}, false,
                              Riunione::Condivisione::privata, true, false);
}

// Fills the optional values with something other than their defaults, so that a value dropped on
// writing or reading breaks the equality after a round trip. The refused records start from it
// too: they need a first segment, note, pause and report, and a language state for "io", to
// damage. A new stored value belongs here as well, or the round trip will not cover it.
Riunione completa() {
  auto r = Riunione::registrata(kId, "Piano/2026 «Q1»", kInizio, cervello::LinguaDettatura::en, "Zoom",
                                {{"Anna Rossi", "anna@example.com"}, {"Marco", std::nullopt}}, true,
                                Riunione::Condivisione::team, false, true);
  r.durata = 75.5;
  r.nomeIo = "Luca";
  r.nomeAltri = "Anna";
  cervello::SegmentoRiunione s{Canale::altri,
                               1.25,
                               3.5,
                               "ciao a tutti",
                               "ciao tutti",
                               false,
                               "it",
                               std::map<std::string, std::string>{{"en", "hi all"}},
                               true,
                               1,
                               std::vector<double>{1.25, 1.5, 2.0}};
  // The second segment has only its required values, so both shapes go through the round trip.
  r.segmenti = {s, {Canale::io, 4, 5, "ok", {}, {}, {}, {}, {}, {}, {}}};
  r.riassunto = "# Report";
  r.stato = Riunione::Stato::pronta;
  // Positions count samples, 16000 to a second: 1200000 is 75 s and 16000 is 1 s.
  r.trascrittoFino = {{"io", 1200000}, {"altri", 16000}};
  r.ritardo = {{"altri", 0.25}};
  r.sincronizzataIl = kInizio + 1h;
  r.idServer = "srv-1";
  r.link = "https://example.com/n/1";
  r.eventoCalendario = "ev";
  r.nota = "nessun rapporto";
  const Uuid rap = *Uuid::da("0A1B2C3D-0000-4000-8000-00000000000B");
  r.rapporti =
      std::vector<cervello::Rapporto>{{rap, "riunione", "Riunione", "Titolo", "testo", kInizio, 3, true, "it"}};
  r.rapportoPrincipale = rap;
  cervello::SchemaRiunione::Scheda scheda;
  scheda.titolo = "x";
  scheda.colore = cervello::SchemaRiunione::Colore::verde;
  scheda.larghezza = 2;
  scheda.punti = std::vector<std::string>{"uno"};
  scheda.attivita = std::vector<cervello::SchemaRiunione::Attivita>{{"Anna", {"manda"}}};
  scheda.da = 12.5;
  r.schema = cervello::SchemaRiunione{"AI",   "Schema", std::nullopt, std::vector<cervello::SchemaRiunione::Numero>{{"1", "uno"}},
                                      {scheda}, kInizio, 2,          1};
  // Three shapes of span: closed in the default movie, closed in a later one, and still open, with
  // no end.
  r.schermo = std::vector<cervello::TrattoSchermo>{{10, 25.0}, {40, 50.0, "schermo-2.mov"}, {60, std::nullopt}};
  r.appunti = std::vector<cervello::Appunto>{{rap, 12.5, "nota"}};
  r.pause = std::vector<cervello::Pausa>{{30, 12}};
  r.versioneTrascrizione = 4;
  r.traduzione = cervello::ImpostazioniTraduzione{{"en", "de"}, "it", true};
  cervello::LinguaCanale lc;
  lc.lingua = "it";
  lc.conferme = 2;
  lc.volteCandidata = 2;
  r.lingueCanali = std::map<std::string, cervello::LinguaCanale>{{"io", lc}};
  r.domande = std::vector<cervello::DomandaRiunione>{{rap, "chi?", "Anna", kInizio}};
  r.rifinitoFino = std::map<std::string, std::int64_t>{{"io", 32000}};
  r.voci = std::vector<cervello::VoceRiunione>{{Canale::io, true, std::nullopt, std::nullopt},
                                               {Canale::altri, false, 2, "Anna"}};
  r.vociDalVivo = true;
  r.luogo = "Milano";
  r.azienda = "ACME";
  r.cartella = rap;
  return r;
}

}  // namespace

TEST(RiunioneJson, OnlyTheRequiredKeysInOrder) {
  // Keys come in alphabetical order. Empty lists, maps and texts are written when their key is
  // required, whereas an unset optional value leaves no key at all, not a null.
  EXPECT_EQ(minima().datiJSON(),
            R"({"condivisione":"privata","durata":0.0,"id":"0A1B2C3D-0000-4000-8000-00000000000A",)"
            R"("inizio":"2026-03-14T09:30:00Z","lingua":"it","partecipanti":[],"riassunto":"","ritardo":{},)"
            R"("segmenti":[],"stato":"registrazione","tieniAudio":true,"titolo":"Riunione","titoloFisso":false,)"
            R"("trascrittoFino":{}})");
}

TEST(RiunioneJson, EveryFieldRoundTripsAndSlashesAreEscaped) {
  const auto r = completa();
  const auto dati = r.datiJSON();
  // Slashes are written as \/ and accented or quoted characters stay as UTF-8. A plain nlohmann
  // dump leaves slashes alone, so datiJSON has a step of its own for them.
  EXPECT_NE(dati.find(R"("titolo":"Piano\/2026 «Q1»")"), std::string::npos) << dati;
  EXPECT_NE(dati.find(R"("link":"https:\/\/example.com\/n\/1")"), std::string::npos);
  // The record must stay on a single line.
  EXPECT_EQ(dati.find('\n'), std::string::npos);
  EXPECT_EQ(Riunione::daJSON(dati), r);
}

// A span names its movie only when it is not the meeting's "schermo.mov"; spans of
// records written before they named one read as that movie's.
TEST(RiunioneJson, ScreenSpansNameTheirMovieOnlyWhenItIsALaterOne) {
  auto r = minima();
  r.apriTrattoSchermo(10, "schermo.mov");
  r.chiudiTrattoSchermo(20);
  // This span is left open, so its JSON has "da" and "file" but no "a".
  r.apriTrattoSchermo(30, "schermo-2.mov");
  const auto dati = r.datiJSON();
  EXPECT_NE(dati.find(R"("schermo":[{"a":20.0,"da":10.0},{"da":30.0,"file":"schermo-2.mov"}])"), std::string::npos)
      << dati;
  auto vecchia = nlohmann::json::parse(minima().datiJSON());
  // Whole numbers must read into fields that hold fractions: 5 and 9 become 5.0 and 9.0.
  vecchia["schermo"] = nlohmann::json::array({{{"da", 5}, {"a", 9}}});
  const auto letta = Riunione::daJSON(vecchia.dump());
  ASSERT_TRUE(letta.schermo);
  EXPECT_EQ(*letta.schermo, (std::vector<cervello::TrattoSchermo>{{5, 9.0}}));
  EXPECT_EQ(letta.filmatiSchermo(), (std::vector<Riunione::FilmatoSchermo>{{"schermo.mov", 5}}));
}

TEST(RiunioneJson, FractionalSecondsAreCutOnWriting) {
  auto r = minima();
  // 09:30:00.25 is written as 09:30:00, so a meeting equals its stored copy only when its start
  // has whole seconds.
  r.inizio += 250ms;
  const auto letta = Riunione::daJSON(r.datiJSON());
  EXPECT_NE(letta, r);
  EXPECT_EQ(letta.inizio, kInizio);
}

TEST(RiunioneJson, UnknownKeysIgnoredNullOptionalsAbsent) {
  auto j = nlohmann::json::parse(minima().datiJSON());
  j["chiaveFutura"] = {{"x", 1}};
  // Null counts as absent for an optional key; for a required one, such as tieniAudio, it is an
  // error.
  j["vociDalVivo"] = nullptr;
  // Four keys are enough for a segment, and an unknown key inside it is ignored just as at the top
  // level.
  j["segmenti"] = nlohmann::json::array({{{"canale", "io"}, {"da", 1}, {"a", 2}, {"testo", "x"}, {"nuovo", true}}});
  const auto r = Riunione::daJSON(j.dump());
  EXPECT_FALSE(r.vociDalVivo);
  ASSERT_EQ(r.segmenti.size(), 1u);
  EXPECT_FALSE(r.segmenti[0].voce);
}

TEST(RiunioneJson, OldRecordWithoutLaterFieldsReads) {
  // A record from before reports, voices and folders: only the required keys and a summary.
  const std::string vecchio =
      R"({"condivisione":"privata","durata":61,"id":"0a1b2c3d-0000-4000-8000-00000000000a","inizio":"2024-01-02T03:04:05Z",)"
      R"("lingua":"en","partecipanti":[{"nome":"Ann"}],"riassunto":"Old summary","ritardo":{"altri":0.5},)"
      R"("segmenti":[{"a":2,"canale":"altri","da":1,"testo":"hello"}],"stato":"pronta","tieniAudio":false,)"
      R"("titolo":"Old","titoloFisso":true,"trascrittoFino":{"io":976000}})";
  const auto r = Riunione::daJSON(vecchio);
  // The record has its id in lower case; ids compare by value, not by spelling.
  EXPECT_EQ(r.id, kId);
  EXPECT_EQ(r.durata, 61);
  EXPECT_EQ(r.ritardo.at("altri"), 0.5);
  EXPECT_FALSE(r.rapporti);
  // No reports are stored, but the old summary is offered as one, so callers can list reports
  // without treating old meetings apart.
  EXPECT_EQ(r.elencoRapporti().size(), 1u);
}

TEST(RiunioneJson, RecordsThatDoNotRead) {
  // Starting from a record that reads well ties each refusal to the single change made to it.
  const auto base = nlohmann::json::parse(completa().datiJSON());
  struct Caso {
    const char* nome;
    std::function<void(nlohmann::json&)> guasta;
  };
  // Being optional covers a list as a whole, not its entries: notes, pauses and reports may be
  // missing, but an entry that is there needs its own required keys. Values are not converted or
  // repaired either: a channel in capitals, a duration given as text or a date with fractions
  // makes the whole record fail.
  const Caso casi[] = {
      {"tieniAudio missing", [](auto& j) { j.erase("tieniAudio"); }},
      {"tieniAudio null", [](auto& j) { j["tieniAudio"] = nullptr; }},
      {"segment without testo", [](auto& j) { j["segmenti"][0].erase("testo"); }},
      {"channel in other case", [](auto& j) { j["segmenti"][0]["canale"] = "IO"; }},
      {"date with fractions", [](auto& j) { j["inizio"] = "2026-03-14T09:30:00.5Z"; }},
      {"date as number", [](auto& j) { j["inizio"] = 1700000000; }},
      {"bad uuid", [](auto& j) { j["id"] = "not-a-uuid"; }},
      {"unknown state", [](auto& j) { j["stato"] = "archiviata"; }},
      {"unknown language", [](auto& j) { j["lingua"] = "fr"; }},
      {"note without id", [](auto& j) { j["appunti"][0].erase("id"); }},
      {"pause without durata", [](auto& j) { j["pause"][0].erase("durata"); }},
      {"report without testo", [](auto& j) { j["rapporti"][0].erase("testo"); }},
      {"language state without conferme", [](auto& j) { j["lingueCanali"]["io"].erase("conferme"); }},
      {"durata as text", [](auto& j) { j["durata"] = "75"; }},
      {"not an object", [](auto& j) { j = nlohmann::json::array(); }},
  };
  for (const auto& c : casi) {
    // Each case damages its own copy, so the changes do not add up.
    auto j = base;
    c.guasta(j);
    EXPECT_THROW(Riunione::daJSON(j.dump()), cervello::ErroreDecodifica) << c.nome;
  }
  // Text cut short is not even JSON; the parser's own exception must not come through, only
  // ErroreDecodifica.
  EXPECT_THROW(Riunione::daJSON("{\"id\":"), cervello::ErroreDecodifica);
}

TEST(RiunioneJson, NonFiniteNumberCannotBeWritten) {
  auto r = minima();
  // JSON has no infinity and nlohmann would write null in its place, losing the duration without a
  // word. Writing must fail instead.
  r.durata = std::numeric_limits<double>::infinity();
  EXPECT_THROW(r.datiJSON(), cervello::ErroreCodifica);
}

// A chosen own language is stored as it always was; one only assumed from the
// interface says so, and a record written before that mark reads as chosen.
TEST(RiunioneJson, TranslationSettingsMarkAnAssumedOwnLanguageOnly) {
  const struct {
    bool presunta;
    const char* scritta;
  } casi[] = {{false, R"({"accesa":true,"colonne":["en","de"],"mia":"it"})"},
              {true, R"({"accesa":true,"colonne":["en","de"],"mia":"it","miaPresunta":true})"}};
  for (const auto& c : casi) {
    auto r = minima();
    r.accendiTraduzione({"en", "de"}, "it", c.presunta);
    const auto dati = r.datiJSON();
    // The mark is written only when true, so a chosen language gives the same text as before the
    // mark existed.
    EXPECT_EQ(nlohmann::json::parse(dati)["traduzione"].dump(), c.scritta);
    const auto letta = Riunione::daJSON(dati);
    EXPECT_EQ(letta, r);
    EXPECT_EQ(letta.traduzione->miaPresunta, c.presunta);
  }
  auto j = nlohmann::json::parse(minima().datiJSON());
  j["traduzione"] = {{"colonne", {"en"}}, {"mia", "de"}, {"accesa", true}};
  const auto vecchia = Riunione::daJSON(j.dump());
  // The last value is the mark: its key is missing, so it reads as false, a chosen language.
  EXPECT_EQ(vecchia.traduzione, (cervello::ImpostazioniTraduzione{{"en"}, "de", true, false}));
  EXPECT_EQ(vecchia.linguaMia(), "de");
}
