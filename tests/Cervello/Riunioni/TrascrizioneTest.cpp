/*
 * Checks the path from transcribed fragments to the text a user reads. Fragments are screened and
 * placed in time as segments; segments are merged into lines, leaving out what the microphone
 * picked up from the other side; lines are then shown together with notes and pauses or written
 * out as text. A line keeps the positions of its segments in the meeting's list, and corrections
 * act through those positions, so segments are hidden rather than removed. The edits also keep a
 * version number of the transcript, which tells when a report was made from older text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

using namespace std::chrono;
using cervello::Appunto;
using cervello::Canale;
using cervello::LinguaDettatura;
using cervello::Pausa;
using cervello::PezzoTrascritto;
using cervello::Rapporto;
using cervello::RigaTrascrizione;
using cervello::Riunione;
using cervello::SegmentoRiunione;
namespace I = cervello::Interlocutori;
using fondamenta::Uuid;

namespace {

const Uuid kIdTrascrizione = *Uuid::da("0A1B2C3D-0000-4000-8000-00000000000A");
const auto kInizioTrascrizione = sys_days{year{2026} / 3 / 14} + 9h;

// Sets only the four basic values; the tests add language, voice, original text or translations
// where those matter.
SegmentoRiunione seg(Canale c, double da, double a, std::string testo) {
  SegmentoRiunione s;
  s.canale = c;
  s.da = da;
  s.a = a;
  s.testo = std::move(testo);
  return s;
}
SegmentoRiunione io(double da, double a, std::string t) { return seg(Canale::io, da, a, std::move(t)); }
SegmentoRiunione altri(double da, double a, std::string t) { return seg(Canale::altri, da, a, std::move(t)); }

Riunione riunione(std::vector<SegmentoRiunione> s, LinguaDettatura l = LinguaDettatura::it) {
  auto r =
      Riunione::registrata(kIdTrascrizione, "R", kInizioTrascrizione, l, std::nullopt, {}, false, Riunione::Condivisione::privata, true, false);
  r.segmenti = std::move(s);
  return r;
}

// Reduces lines to the positions of the segments they are made of, which shows at once what was
// merged, left out or reordered.
std::vector<std::vector<int>> indici(const std::vector<RigaTrascrizione>& righe) {
  std::vector<std::vector<int>> v;
  for (const auto& r : righe) v.push_back(r.indici);
  return v;
}

// Takes a single digit, 0 to 9: two digits would make the id one character too long.
Uuid uuid(int n) { return *Uuid::da("00000000-0000-4000-8000-00000000000" + std::to_string(n)); }

// The minutes set the creation time, which tells which report is newest; the version is that of
// the transcript it was made from.
Rapporto rapporto(int n, std::optional<std::string> titolo, int minuti, std::int64_t versione = 0) {
  return Rapporto{
      uuid(n),  "riunione",   "Riunione",  std::move(titolo), "testo " + std::to_string(n), kInizioTrascrizione + minutes(minuti),
      versione, std::nullopt, std::nullopt};
}

}  // namespace

// ---- transcript lines ----

TEST(Interlocutori, ComparisonWords) {
  // Case, accents and punctuation are dropped, and the apostrophe separates words, so that two
  // transcripts of the same speech can match.
  EXPECT_EQ(I::parole("Perché, l'Università È qui!"),
            (std::vector<std::string>{"perche", "l", "universita", "e", "qui"}));
  // This script has no spaces between words, so each character counts as a word and the sentence
  // can still be compared piece by piece.
  EXPECT_EQ(I::parole("会議を始めます ok"), (std::vector<std::string>{"会", "議", "を", "始", "め", "ま", "す", "ok"}));
  EXPECT_TRUE(I::parole(" ... ").empty());
}

TEST(Interlocutori, TheMicrophonesEchoIsLeftOut) {
  const std::vector<SegmentoRiunione> s = {
      altri(10, 12, "grazie a tutti ciao"),
      io(10.5, 12, "ok grazie a tutti"),  // 3 of 4 words heard on the other side: echo
      io(20, 21, "ciao"),                 // one word, nothing within 0.5 s
      altri(21.6, 22, "ciao"),
      io(30, 31, "bene"),  // one word heard 0.4 s after it ends: echo
      altri(31.4, 32, "molto bene"),
      io(40, 42, "ho una domanda diversa"),  // overlapping, different words
      altri(40, 42, "allora andiamo avanti"),
  };
  auto r = I::righe(s, {});
  // Positions 1 and 4 are gone as echo. The lone "ciao" at 2 stays because the other side says it
  // 0.6 s after it ends, just past the margin.
  EXPECT_EQ(indici(r), (std::vector<std::vector<int>>{{0}, {2}, {3}, {5}, {6}, {7}}));
  EXPECT_TRUE(I::ripete(s[1], {s[0]}));
  EXPECT_FALSE(I::ripete(s[2], {s[3]}));

  auto corretto = s;
  // Having an original text marks a segment as corrected by hand; dropping it as echo would lose
  // the user's work.
  corretto[1].originale = "ok grazie";
  EXPECT_EQ(indici(I::righe(corretto, {}))[1], std::vector<int>{1}) << "a corrected segment is never echo";
}

// The lines look for echo only among the other side's segments that start near
// enough, by a bound on their start; the plain road is `ripete` over all of them.
// A segment that ends exactly `margineEco` before the line starts is echo, and
// the bound, computed with rounding, must not rule it out: these starts and ends
// are ones where it would by the last bits.
TEST(Interlocutori, TheEchoBoundRulesOutNoSegmentTheCheckTakes) {
  const struct {
    double da, a;  // the other side's segment; the line starts at a + margineEco
  } casi[] = {{4.1, 24.32}, {0.8, 15.517}, {236.727, 255.73}, {1.4, 13.274}, {10, 12}, {0, 3600}};
  for (const auto& c : casi) {
    // An unrelated segment comes first, so the search has to go past one that does not match.
    const auto lontano = altri(0, 0.5, "niente di simile");
    const auto suo = altri(c.da, c.a, "grazie a tutti ciao");
    const auto mio = io(c.a + I::margineEco, c.a + I::margineEco + 1, "ok grazie a tutti");
    // Makes sure the full check really sees an echo here; otherwise the test of the faster path
    // below would prove nothing.
    ASSERT_TRUE(I::ripete(mio, {lontano, suo})) << c.da << " " << c.a;
    // Position 2 is the microphone's segment, and no line may contain it.
    for (const auto& riga : indici(I::righe({lontano, suo, mio}, {})))
      EXPECT_EQ(std::count(riga.begin(), riga.end(), 2), 0) << c.da << " " << c.a << ": the line is echo";
  }
}

TEST(Interlocutori, AccentsAndCharactersCompare) {
  EXPECT_TRUE(I::ripete(io(0, 2, "perché città"), {altri(0, 2, "perche citta")}));
  // Three of the four characters on the microphone's side are found on the other side, enough for
  // an echo without equal text.
  EXPECT_TRUE(I::ripete(io(0, 2, "会議です"), {altri(0, 2, "会議でした")}));
}

TEST(Interlocutori, LinesMergeOneSpeakerInTimeOrder) {
  const std::vector<SegmentoRiunione> s = {
      io(3.5, 4, "seconda"),                       // 1.5 s after the first: joins
      io(0, 2, " prima "),   io(5.6, 6, "terza"),  // 1.6 s after: new line
      io(6.1, 6.5, "..."),                         // no letters: no line, the next still joins
      io(6.5, 7, "quarta"),  altri(20, 21, "risposta"),
      io(20, 21, "domanda"),  // same start: the microphone's line first
  };
  auto r = I::righe(s, {});
  // Positions inside a line follow time, not the order of the list: segment 1 starts at 0 and
  // segment 0 at 3.5, hence {1, 0}. Whoever uses them must not expect them sorted.
  ASSERT_EQ(indici(r), (std::vector<std::vector<int>>{{1, 0}, {2, 4}, {6}, {5}}));
  // Texts are trimmed before being joined with one space, and the line runs from the first start
  // to the last end, 0 to 4.
  EXPECT_EQ(r[0].segmento.testo, "prima seconda");
  EXPECT_EQ(r[0].segmento.da, 0);
  EXPECT_EQ(r[0].segmento.a, 4);
  EXPECT_EQ(r[1].segmento.testo, "terza quarta");
  EXPECT_FALSE(r[0].corretta);
}

TEST(Interlocutori, WhatSplitsALine) {
  // Pause instants: between the two, exactly at the second's start, exactly at the first's start.
  for (auto [pausa, due] : {std::pair{2.5, true}, std::pair{3.0, true}, std::pair{0.0, false}}) {
    // The two segments are 1 s apart and would join without a pause. A pause at the very start of
    // the first one comes before the line, so it does not split it.
    auto r = I::righe({io(0, 2, "a"), io(3, 4, "b")}, {pausa});
    EXPECT_EQ(r.size(), due ? 2u : 1u) << pausa;
  }
  auto lingua = io(3, 4, "b");
  lingua.lingua = "en";
  auto voce = io(3, 4, "b");
  voce.voce = 1;
  auto corretto = io(3, 4, "b");
  corretto.originale = "bb";
  // Each variant differs from a segment that would join in one thing only: language, voice or
  // having been corrected. Any one of them is enough for a new line.
  for (const auto& secondo : {lingua, voce, corretto}) EXPECT_EQ(I::righe({io(0, 2, "a"), secondo}, {}).size(), 2u);
  auto fissato = io(0, 2, "a");
  fissato.originale = "x";
  auto r = I::righe({fissato, io(2.5, 3, "b")}, {});
  ASSERT_EQ(r.size(), 2u) << "a corrected line accepts nothing";
  EXPECT_TRUE(r[0].corretta);

  const std::string lungo(590, 'x');
  EXPECT_EQ(I::righe({io(0, 2, lungo), io(2, 3, "1234567890")}, {}).size(), 2u) << "590 + 10 reaches 600";
  // 590 + 9 is 599, under the limit, so they join; the space between the two texts is not counted.
  EXPECT_EQ(I::righe({io(0, 2, lungo), io(2, 3, "123456789")}, {}).size(), 1u);
}

TEST(Interlocutori, TranslationsJoin) {
  auto a = io(0, 1, "uno");
  a.traduzioni = std::map<std::string, std::string>{{"en", "one"}, {"de", ""}};
  auto b = io(1, 2, "due");
  b.traduzioni = std::map<std::string, std::string>{{"en", "two"}, {"de", "zwei"}, {"fr", "deux"}};
  auto r = I::righe({a, b}, {});
  ASSERT_EQ(r.size(), 1u);
  // Each language is joined on its own: "en" has both parts, the empty "de" adds no stray space,
  // and "fr", present only in the second segment, is kept.
  EXPECT_EQ(r[0].segmento.traduzioni,
            (std::map<std::string, std::string>{{"de", "zwei"}, {"en", "one two"}, {"fr", "deux"}}));
}

// ---- rows and corrections ----

TEST(RigheRiunione, InTimeOrderPauseLineNote) {
  auto r = riunione({io(10, 11, "parla"), altri(2, 3, "prima")});
  r.appunti = std::vector<Appunto>{{uuid(1), 10, "nota A"}, {uuid(2), 10, "nota B"}, {uuid(3), 1, "inizio"}};
  r.pause = std::vector<Pausa>{{10, 5}};
  std::vector<double> da;
  std::vector<std::size_t> tipo;
  for (const auto& x : r.righe()) {
    da.push_back(x.da());
    tipo.push_back(x.valore.index());
  }
  EXPECT_EQ(da, (std::vector<double>{1, 2, 10, 10, 10, 10}));
  // The numbers are the kinds of row: 0 a line, 1 a note, 2 a pause. At second 10 the pause comes
  // first, then the line, then the two notes in the order they were added.
  EXPECT_EQ(tipo, (std::vector<std::size_t>{1, 0, 2, 0, 1, 1}));
  EXPECT_EQ(std::get<Appunto>(r.righe()[4].valore).testo, "nota A");
  // Runs of spaces and tabs count as one separator: four words, none of them empty.
  EXPECT_EQ(riunione({io(0, 1, "a b  c\td")}).paroleTrascrizione(), 4u);
}

TEST(RigheRiunione, CorrectingALine) {
  auto r = riunione({io(0, 1, "uno"), io(1, 2, "due"), io(2, 5, "tre")});
  // Blank text deletes the line: its segments are hidden, with the original text kept, so the
  // positions of the others do not shift.
  r.correggiRiga({0, 1, 2}, "  ");
  EXPECT_TRUE(r.segmenti[0].nascostoDavvero() && r.segmenti[1].nascostoDavvero() && r.segmenti[2].nascostoDavvero());
  EXPECT_EQ(r.segmenti[0].originale, "uno");
  EXPECT_EQ(r.versioneTrascrizione, 1);

  auto s = riunione({io(0, 1, "uno"), io(1, 2, "due"), io(2, 5, "tre")});
  s.segmenti[1].traduzioni = std::map<std::string, std::string>{{"en", "two"}};
  // Position 9 does not exist and is skipped. Segment 1 takes the trimmed text and stretches to 5,
  // where segment 2 ended; segment 2 is hidden. The translation goes, since it belonged to the old
  // words.
  s.correggiRiga({9, 1, 2}, " Due e tre \n");
  EXPECT_EQ(s.segmenti[1].testo, "Due e tre") << "the first valid position carries the text";
  EXPECT_EQ(s.segmenti[1].a, 5);
  EXPECT_EQ(s.segmenti[1].originale, "due");
  EXPECT_FALSE(s.segmenti[1].traduzioni);
  EXPECT_TRUE(s.segmenti[2].nascostoDavvero());
  s.correggiRiga({1}, "Altro");
  EXPECT_EQ(s.segmenti[1].originale, "due") << "the oldest text survives";

  auto t = riunione({io(0, 1, "uno")});
  t.segmenti[0].traduzioni = std::map<std::string, std::string>{{"en", "one"}};
  // Text equal to the present one is not a correction: no original is recorded and the translation
  // stays, though the version still goes up.
  t.correggiRiga({0}, "uno");
  EXPECT_FALSE(t.segmenti[0].originale);
  EXPECT_TRUE(t.segmenti[0].traduzioni);
  EXPECT_EQ(t.versioneTrascrizione, 1);
  const auto prima = t;
  t.correggiRiga({5, -1}, "x");
  EXPECT_EQ(t, prima) << "positions all out of range change nothing";
}

// ---- edits ----

TEST(ModificheRiunione, Notes) {
  auto r = riunione({});
  // A note of only spaces and line breaks is dropped without creating the list.
  r.aggiungiAppunto({uuid(1), 3, " \n "});
  EXPECT_FALSE(r.appunti);
  r.aggiungiAppunto({uuid(1), 3, "  parola  "});
  EXPECT_EQ(r.appunti, (std::vector<Appunto>{{uuid(1), 3, "parola"}}));
  r.togliAppunto(uuid(1));
  EXPECT_FALSE(r.appunti) << "absent, not an empty list";
}

TEST(ModificheRiunione, ReportsOfAnOldMeeting) {
  auto r = riunione({});
  EXPECT_TRUE(r.elencoRapporti().empty());
  r.riassunto = "vecchio";
  // A summary with no list of reports is shown as one report that borrows the meeting's id and
  // start. Version 0 marks it as made before transcripts were counted.
  auto elenco = r.elencoRapporti();
  ASSERT_EQ(elenco.size(), 1u);
  EXPECT_EQ(elenco[0].id, kIdTrascrizione);
  EXPECT_EQ(elenco[0].modello, "riunione");
  EXPECT_EQ(elenco[0].creatoIl, kInizioTrascrizione);
  EXPECT_EQ(elenco[0].versioneTrascrizione, 0);
  // An empty list differs from an absent one: it means there are no reports, so the old summary,
  // still set, is not offered again.
  r.rapporti = std::vector<Rapporto>{};
  EXPECT_TRUE(r.elencoRapporti().empty());
}

TEST(ModificheRiunione, AddRedoEditMainRemoveRestore) {
  auto r = riunione({});
  r.nota = "in attesa";
  r.stato = Riunione::Stato::riassunto;
  // The first report becomes the main one even though false is passed. The main report's title and
  // text are copied into the meeting, which also becomes ready and loses its waiting note.
  r.aggiungiRapporto(rapporto(1, "Titolo uno", 0), false);
  EXPECT_EQ(r.rapportoPrincipale, uuid(1)) << "the first report is the main one";
  EXPECT_EQ(r.titolo, "Titolo uno");
  EXPECT_EQ(r.riassunto, "testo 1");
  EXPECT_EQ(r.stato, Riunione::Stato::pronta);
  EXPECT_FALSE(r.nota);

  r.titoloFisso = true;
  r.aggiungiRapporto(rapporto(2, "Titolo due", 5), false);
  EXPECT_EQ(r.rapportoPrincipale, uuid(1));
  // Changing the main report copies its text into riassunto, so the two must be kept in step by
  // going through these methods.
  r.rendiPrincipale(uuid(2));
  EXPECT_EQ(r.riassunto, "testo 2");
  EXPECT_EQ(r.titolo, "Titolo uno") << "a fixed title stays";

  r.modificaRapporto(uuid(2), "  a mano  ");
  EXPECT_EQ(r.riassunto, "a mano");
  EXPECT_EQ(r.rapportoMostrato()->modificatoAMano, true);

  r.versioneTrascrizione = 4;
  // A report is out of date when its version is below the transcript's: 3 against 4 is, 4 against
  // 4 is not.
  EXPECT_TRUE(r.rapportoSuperato(rapporto(9, std::nullopt, 0, 3)));
  EXPECT_FALSE(r.rapportoSuperato(rapporto(9, std::nullopt, 0, 4)));
  // Redoing a report stamps it with the present version, 4, and clears the mark of a hand edit. As
  // it is the main one, the summary follows.
  r.sostituisciRapporto(uuid(2), "rifatto", std::nullopt, kInizioTrascrizione + 1h, std::nullopt);
  EXPECT_EQ(r.rapportoMostrato()->versioneTrascrizione, 4);
  EXPECT_FALSE(r.rapportoMostrato()->modificatoAMano);
  EXPECT_EQ(r.riassunto, "rifatto");

  // Copied before removal, to be given back to ripristinaRapporto further down.
  const auto due = *r.rapportoMostrato();
  r.aggiungiRapporto(rapporto(3, std::nullopt, 2), false);
  r.togliRapporto(uuid(2));
  // Report 3 was created at minute 2 and report 1 at minute 0, so 3 takes over.
  EXPECT_EQ(r.rapportoPrincipale, uuid(3)) << "the newest remaining report";
  const auto prima = r;
  r.ripristinaRapporto(rapporto(3, std::nullopt, 2));
  EXPECT_EQ(r, prima) << "a report still present is not restored twice";
  r.ripristinaRapporto(due);
  // A restored report comes back to the list but does not take back its place as the main one.
  EXPECT_EQ(r.rapportoPrincipale, uuid(3));
  for (int n : {1, 2, 3}) r.togliRapporto(uuid(n));
  // After the last removal the list stays, empty, so the meeting does not pass for an old one
  // without reports.
  EXPECT_EQ(r.rapporti, std::vector<Rapporto>{});
  EXPECT_FALSE(r.rapportoPrincipale);
  EXPECT_EQ(r.riassunto, "");
}

TEST(ModificheRiunione, FixAndUndoALine) {
  auto r = riunione({io(0, 1, "A"), io(1, 3, " B ")});
  r.segmenti[1].traduzioni = std::map<std::string, std::string>{{"en", "b"}};
  const auto prima = r;
  // Freezes a line as it is shown: the first segment takes the joined text, the last end and the
  // translations, and the others are hidden. The words do not change, so the version does not
  // either. The returned value holds what is needed to undo it.
  auto f = r.fissaRiga({0, 1});
  ASSERT_TRUE(f);
  EXPECT_EQ(r.segmenti[0].testo, "A B");
  EXPECT_EQ(r.segmenti[0].a, 3);
  EXPECT_EQ(r.segmenti[0].originale, "A");
  EXPECT_EQ(r.segmenti[0].traduzioni, (std::map<std::string, std::string>{{"en", "b"}}));
  EXPECT_TRUE(r.segmenti[1].nascostoDavvero());
  EXPECT_FALSE(r.versioneTrascrizione);
  auto righe = r.righeTrascrizione();
  ASSERT_EQ(righe.size(), 1u);
  EXPECT_TRUE(righe[0].corretta);
  r.annullaRigaFissata(*f);
  // Comparing whole meetings shows that undoing leaves no trace, down to the untrimmed " B ".
  EXPECT_EQ(r, prima);

  auto g = r.fissaRiga({0, 1});
  // The correction comes between fixing and undoing, so going back now would wipe out the user's
  // text.
  r.correggiRiga({0}, "corretto");
  const auto corretta = r;
  r.annullaRigaFissata(*g);
  EXPECT_EQ(r, corretta) << "a corrected line cannot be undone";
  EXPECT_FALSE(r.fissaRiga({0, 1})) << "a hidden segment refuses the fixing";
  EXPECT_FALSE(r.fissaRiga({}));
}

TEST(ModificheRiunione, NamingSpeakers) {
  auto r = riunione({});
  // Names are cut at 80 characters.
  r.nominaCanale(Canale::io, std::string(100, 'n'));
  EXPECT_EQ(r.nomeIo, std::string(80, 'n'));
  r.nominaCanale(Canale::io, "  ");
  EXPECT_FALSE(r.nomeIo);
  r.nominaCanale(Canale::altri, " Anna ");
  EXPECT_EQ(r.nomeAltri, "Anna");
  // Each of the three calls raised the version, including the one that removed the name, since
  // names are part of the transcript's text.
  EXPECT_EQ(r.versioneTrascrizione, 3);

  auto imp =
      Riunione::importataDa(kIdTrascrizione, "R", kInizioTrascrizione, std::nullopt, 10, LinguaDettatura::it, true, std::nullopt, std::nullopt);
  imp.segmenti = {io(0, 1, "a")};
  imp.nominaCanale(Canale::io, "  ");
  EXPECT_FALSE(imp.voci) << "no name and no voices: nothing but the version";
  // An imported meeting has no own-channel name to set, so the name goes to a voice: the generic
  // voice is created first, the segment pointed at it, and then it is named.
  imp.nominaCanale(Canale::io, "Luca");
  ASSERT_TRUE(imp.voci);
  EXPECT_EQ((*imp.voci)[0].nome, "Luca");
  EXPECT_EQ(imp.segmenti[0].voce, 0);
  // The channel keeps its generic name; the new one is reached only through the segment's voice.
  EXPECT_EQ(imp.nomeCanale(Canale::io), "Persona 1");
  EXPECT_EQ(imp.nomeParlante(imp.segmenti[0]), "Luca");
}

TEST(ModificheRiunione, PlaceAndCompany) {
  auto r = riunione({});
  r.impostaLuogoEAzienda(" ", std::nullopt);
  EXPECT_FALSE(r.versioneTrascrizione) << "nothing was set before";
  r.impostaLuogoEAzienda(" Milano ", "ACME");
  EXPECT_EQ(r.luogo, "Milano");
  EXPECT_EQ(r.versioneTrascrizione, 1);
  // Empty text clears the place, while an absent value leaves the company as it was.
  r.impostaLuogoEAzienda("", std::nullopt);
  EXPECT_FALSE(r.luogo);
  EXPECT_EQ(r.azienda, "ACME");
  EXPECT_EQ(r.versioneTrascrizione, 2);
}

// ---- transcript operations ----

TEST(OperazioniTrascrizione, GreetingsScreened) {
  const std::vector<SegmentoRiunione> prima = {altri(100, 110, "Grazie.")};
  // The filter takes the span's start and end in samples. In the first call it starts at 2400000,
  // that is 150 s, only 40 s after the earlier "Grazie." ended at 110; capitals and the full stop
  // do not make it different.
  const PezzoTrascritto grazie{0, 1, "grazie", std::nullopt, std::nullopt, std::nullopt};
  // Within 60 s of the channel's last segment saying the same.
  EXPECT_TRUE(
      Riunione::filtraPezzi({grazie}, Canale::altri, 160000 * 10 + 16000 * 50, 16000 * 170, 3.0, 0, prima).empty());
  // More than 60 s later, with enough voice and good scores.
  const std::int64_t dopo = 16000 * 200;
  // Starts at 200 s, 90 s after the earlier one ended, so the greeting is believed.
  EXPECT_EQ(Riunione::filtraPezzi({grazie}, Canale::altri, dopo, dopo + 32000, 1.0, 0, prima).size(), 1u);
  auto incerto = grazie;
  // Conditions are the same as in the call that kept the greeting, so the score alone drops it.
  // Next logprob is eased to -0.8 and silenzio raised to 0.2, and it is still dropped.
  incerto.logprob = -0.81;
  EXPECT_TRUE(Riunione::filtraPezzi({incerto}, Canale::altri, dopo, dopo + 32000, 1.0, 0, prima).empty());
  incerto.logprob = -0.8;
  incerto.silenzio = 0.2;
  EXPECT_TRUE(Riunione::filtraPezzi({incerto}, Canale::altri, dopo, dopo + 32000, 1.0, 0, prima).empty());
  // A greeting repeated within one fragment goes even with plenty of voice and nothing said
  // before.
  EXPECT_TRUE(Riunione::filtraPezzi({{0, 1, "Grazie. Grazie.", {}, {}, {}}}, Canale::io, 0, 32000, 5.0, 0, {}).empty());
  // Little voice drops the greeting but not other content.
  auto r = Riunione::filtraPezzi({grazie, {1, 2, "il budget è chiuso", {}, {}, {}}}, Canale::io, 0, 48000, 0.9, 0, {});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].testo, "il budget è chiuso");
  // The second of two equal greetings compares with the first one kept.
  auto due =
      Riunione::filtraPezzi({grazie, {2, 3, "Grazie", {}, {}, {}}}, Canale::altri, dopo, dopo + 64000, 3.0, 0, prima);
  // The second greeting comes 1 s after the first ends, so only the first is kept.
  EXPECT_EQ(due.size(), 1u);
  // A hidden segment is never the reference.
  auto nascosto = prima;
  nascosto[0].nascosto = true;
  // Starts 1 s after the earlier segment ended; it stays only because that segment is hidden.
  EXPECT_EQ(Riunione::filtraPezzi({grazie}, Canale::altri, 16000 * 111, 16000 * 112, 3.0, 0, nascosto).size(), 1u);
}

TEST(OperazioniTrascrizione, FragmentsBecomeSegmentsInsideTheSpan) {
  // The span runs from 2 to 4 s and the channel's delay adds 0.5, so times must fall between 2.5
  // and 4.5. A fragment starting at -0.3 is brought to 0 and lands on 2.5. Word times are held
  // inside their own fragment: 9 is cut to its end, 1, and becomes 3.5. The last fragment has no
  // letters and gives no segment.
  auto s = Riunione::segmentiDaPezzi({{-0.3, 1, " ciao a te ", {}, {}, std::vector<double>{-0.3, 0.5, 9}},
                                      {1.5, 9, "fine", {}, {}, {}},
                                      {2, 3, "uno due tre quattro", {}, {}, std::vector<double>{2, 2.2, 2.4}},
                                      {3, 4, "?!", {}, {}, {}}},
                                     Canale::io, 32000, 64000, 0.5);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].da, 2.5);
  EXPECT_EQ(s[0].testo, "ciao a te");
  EXPECT_EQ(s[0].parole, (std::vector<double>{2.5, 3.0, 3.5}));
  EXPECT_EQ(s[1].a, 4.5) << "ends at the span's end";
  // Word times are useful only one per word; when the counts differ they are dropped and the text
  // is kept.
  EXPECT_FALSE(s[2].parole) << "four words, three times";
}

TEST(OperazioniTrascrizione, ChannelContext) {
  auto r = riunione({});
  EXPECT_EQ(r.contestoDelCanale(Canale::io, "glossario"), "glossario");
  EXPECT_FALSE(r.contestoDelCanale(Canale::io, std::nullopt));
  for (int i = 0; i < 6; ++i) {
    std::string t;
    // Builds ten distinct words per segment, "a0" to "a9", then "b0" and so on, so the result
    // shows exactly which segments were used.
    for (int w = 0; w < 10; ++w) t += (w ? " " : "") + std::string(1, static_cast<char>('a' + i)) + std::to_string(w);
    r.segmenti.push_back(io(i * 10.0, i * 10.0 + 1, t));
  }
  r.segmenti.push_back(io(70, 71, "Grazie a tutti."));
  const auto c = r.contestoDelCanale(Canale::io, "T");
  // The glossary comes first, then the latest twenty words in time order, from segments e and f.
  // The newest segment is a stock greeting and is skipped, so that it does not prompt more of the
  // same.
  EXPECT_EQ(c, "T e0 e1 e2 e3 e4 e5 e6 e7 e8 e9 f0 f1 f2 f3 f4 f5 f6 f7 f8 f9");
}

TEST(OperazioniTrascrizione, TheOtherParticipant) {
  const std::vector<cervello::Partecipante> due = {{"Anna Rossi", std::nullopt}, {"Marco Bianchi", std::nullopt}};
  // The user's first name in lower case is enough to recognise "Anna Rossi"; the other of the two
  // is the answer. Without a name to exclude there is no way to choose.
  EXPECT_EQ(Riunione::altroPartecipante(due, "anna"), "Marco Bianchi");
  EXPECT_FALSE(Riunione::altroPartecipante(due, std::nullopt));
  EXPECT_FALSE(Riunione::altroPartecipante({}, "anna"));
}

// ---- transcript text ----

TEST(TestoTrascrizione, LinesNotesAndPauses) {
  auto r = riunione({io(1, 2, "buongiorno"), altri(3725, 3726, "salve")}, LinguaDettatura::en);
  r.nomeAltri = "Anna";
  r.appunti = std::vector<Appunto>{{uuid(1), 3725, "decisione"}};
  r.pause = std::vector<Pausa>{{75, 30}};
  // With false, notes and pauses are left out and only spoken lines remain.
  EXPECT_EQ(r.testoTrascrizione(false), "[0:01] Me: buongiorno\n[1:02:05] Anna: salve");
  // Each row begins with its own time: 75 s is 1:15, and the 30 s pause shows its length in the
  // same format. The note shares second 3725 with a line and follows it, signed with the user's
  // name.
  EXPECT_EQ(r.testoTrascrizione(true),
            "[0:01] Me: buongiorno\n[1:15] \u2014 paused (0:30) \u2014\n[1:02:05] Anna: salve\n"
            "[1:02:05] \u270E Me: decisione");
  r.lingua = LinguaDettatura::it;
  // The word for a pause follows the meeting's language, read when the text is made.
  EXPECT_NE(r.testoTrascrizione(true).find("[1:15] \u2014 pausa (0:30) \u2014"), std::string::npos);
  // The meeting has no list of voices, so the channel's name is used.
  r.segmenti[1].voce = 4;
  EXPECT_NE(r.testoTrascrizione(false).find("Anna: salve"), std::string::npos) << "a voice outside the list";
  EXPECT_EQ(riunione({}).testoTrascrizione(true), "");
}
