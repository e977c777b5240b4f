/*
 * Compares the texts that introduce a meeting, its voices and its transcript with exact Italian
 * and English strings. Each test takes a meeting from the shared helpers, changes its fields in
 * place and calls the functions again, so later expectations depend on the assignments above them.
 * The meeting's own language selects the wording, while the small list and hint functions take it
 * as a flag.
 */
#include <gtest/gtest.h>

#include "Cervello/Riunioni/Riassunto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "tests/Cervello/Resoconti/Comune.hpp"

using cervello::Canale;
using cervello::Riunione;
using cervello::VoceRiunione;
namespace R = cervello::Riassunto;
using namespace resoconti_prova;

namespace {

TEST(ContestoRiassunto, HeaderLinesAppearOnlyWhenTheirFieldsDo) {
  auto r = inglese({segmento(Canale::io, 0, "ciao")});
  r.titolo = "Budget";
  // Seconds are rounded to the nearest minute with halves going up: 29 gives 0, 30 gives 1, 89
  // gives 1 and 90 gives 2.
  r.durata = 29;
  EXPECT_EQ(R::intestazione(r),
            "Meeting: Budget\nDuration: 0 minutes\n\"Me\" is who recorded it; \"Others\" are the people on the other "
            "end of the call.");
  r.durata = 30;
  r.app = "Meet";
  // A place that is set but empty still prints its line, as "Place: " with nothing after it. Only
  // an unset field drops the line.
  r.luogo = "";
  r.azienda = "ACME";
  r.partecipanti = {{"Anna", std::nullopt}, {"Bruno", std::nullopt}};
  EXPECT_EQ(R::intestazione(r),
            "Meeting: Budget\nDuration: 1 minutes on Meet\nPlace: \nCompany: ACME\nParticipants: Anna, Bruno\n\"Me\" is "
            "who recorded it; \"Others\" are the people on the other end of the call.");
  auto it = italiana();
  it.titolo = "Budget";
  it.durata = 89;
  // Participants behave differently from the place: a list whose only name is empty prints no
  // participants line.
  it.partecipanti = {{"", std::nullopt}};
  EXPECT_EQ(R::intestazione(it),
            "Riunione: Budget\nDurata: 1 minuti\n\u00ABIo\u00BB \u00E8 chi ha registrato; \u00ABAltri\u00BB sono le "
            "persone dall'altra parte della chiamata.");
  it.durata = 90;
  it.partecipanti = {{"Anna", std::nullopt}};
  EXPECT_NE(R::intestazione(it).find("Durata: 2 minuti\nPartecipanti: Anna\n"), std::string::npos);
}

TEST(ContestoRiassunto, VoicesAreListedByChannelAndNumber) {
  // The last argument is a zero-based position in `voci`, not the number shown in the label.
  // Position 2 below is the entry numbered 3, so it reads "Speaker 3".
  auto r = inglese({segmento(Canale::io, 0, "a", 0), segmento(Canale::io, 5, "b", 1), segmento(Canale::altri, 10, "c", 2),
                    segmento(Canale::altri, 15, "d", 3), segmento(Canale::altri, 20, "e", 4),
                    segmento(Canale::altri, 25, "f", 5)});
  // The entries on the other channel are listed as 3, unnumbered, 2, yet the text says "Others",
  // "Speaker 2" and "Speaker 3": the unnumbered voice comes first and the rest follow by number,
  // not by position.
  r.voci = std::vector<VoceRiunione>{{Canale::io, true, std::nullopt, std::nullopt},
                                     {Canale::io, false, 2, "Carla"},
                                     {Canale::altri, false, 3, std::nullopt},
                                     {Canale::altri, false, std::nullopt, std::nullopt},
                                     {Canale::altri, false, 2, std::nullopt},
                                     {Canale::altri, false, 7, std::nullopt}};  // 5: never heard below
  // This is the only segment of the voice at position 5. Once it is hidden, "Speaker 7" must
  // disappear from the description, because only voices with a visible segment are named.
  r.segmenti[5].nascosto = true;
  EXPECT_EQ(R::descrizioneVoci(r),
            "\"Me\" is who recorded it. \"Carla\" was in the same room, on the same microphone. \"Others\", \"Speaker "
            "2\" and \"Speaker 3\" were on the other end of the call. Call \"Speaker 2\", \"Speaker 3\"\u2026 by name "
            "only if the conversation clearly says who they are; otherwise keep the label.");
  r.lingua = cervello::LinguaDettatura::it;
  r.voci = std::vector<VoceRiunione>{{Canale::io, true, std::nullopt, std::nullopt},
                                     {Canale::altri, false, 2, "Dario"}};
  // Only the voice at position 1 speaks now, but the sentence about who recorded the meeting
  // stays. Dario has a name, so no numbered label is left and the naming hint is dropped.
  r.segmenti = {segmento(Canale::altri, 0, "a", 1)};
  EXPECT_EQ(R::descrizioneVoci(r),
            "\u00ABIo\u00BB \u00E8 chi ha registrato. \u00ABDario\u00BB era dall'altra parte della chiamata.");
  // The segment still refers to position 1, which this empty list does not have. The description
  // must cope and keep just the sentence about the recorder.
  r.voci = std::vector<VoceRiunione>{};
  EXPECT_EQ(R::descrizioneVoci(r), "\u00ABIo\u00BB \u00E8 chi ha registrato.");
}

TEST(ContestoRiassunto, ListsAndNamingHints) {
  EXPECT_EQ(R::elenco({}, true), "");
  EXPECT_EQ(R::elenco({"A"}, false), "A");
  // The flag selects the Italian "e" or the English "and" before the last item. No comma precedes
  // it, and a single item is returned unchanged.
  EXPECT_EQ(R::elenco({"\u00ABPersona 2\u00BB", "\u00ABPersona 3\u00BB", "\u00ABPersona 4\u00BB"}, true),
            "\u00ABPersona 2\u00BB, \u00ABPersona 3\u00BB e \u00ABPersona 4\u00BB");
  EXPECT_EQ(R::elenco({"A", "B"}, false), "A and B");
  // The number is where the two example labels start: 1 gives "Persona 1" and "Persona 2". The
  // second is simply the next number, whether or not such a voice exists.
  EXPECT_EQ(R::suggerimentoNomi(1, true),
            "Chi nella trascrizione \u00E8 \u00ABPersona 1\u00BB, \u00ABPersona 2\u00BB\u2026 chiamalo per nome solo se "
            "la conversazione dice chiaramente come si chiama; altrimenti tieni l'etichetta.");
}

TEST(ContestoRiassunto, ImportedMeetingsNameWhoImported) {
  auto r = italiana({segmento(Canale::io, 0, "a", 0), segmento(Canale::io, 5, "b", 1)});
  r.origine = "importata";
  // The segments carry voice numbers but the meeting has no `voci` list, so the text says the
  // voices were not told apart.
  EXPECT_EQ(R::descrizioneVoci(r),
            "\u00C8 una registrazione importata da un file: tutte le persone parlano nello stesso audio. Le voci non "
            "sono state distinte: \u00ABPersona 1\u00BB pu\u00F2 essere pi\u00F9 di una persona.");
  r.voci = std::vector<VoceRiunione>{{Canale::io, true, 1, "Anna"}, {Canale::io, false, 2, std::nullopt}};
  // The result is the position in `voci` of the entry flagged as the user's own, here Anna at 0.
  EXPECT_EQ(R::vocePropriaImportata(r), 0);
  EXPECT_EQ(R::descrizioneImportata(r),
            "\u00C8 una registrazione importata da un file: tutte le persone parlano nello stesso audio. \u00ABAnna\u00BB "
            "\u00E8 chi ha importato la registrazione. Chi nella trascrizione \u00E8 \u00ABPersona 2\u00BB, "
            "\u00ABPersona 3\u00BB\u2026 chiamalo per nome solo se la conversazione dice chiaramente come si chiama; "
            "altrimenti tieni l'etichetta.");
  // The flag alone is not enough: the own voice must also have a segment. Anna has none now, so
  // the sentence about who imported goes away, while the hint still starts from the heard voice,
  // number 2.
  r.segmenti = {segmento(Canale::io, 5, "b", 1)};  // own voice never heard
  EXPECT_FALSE(R::vocePropriaImportata(r));
  EXPECT_EQ(R::descrizioneImportata(r).find("importato la registrazione"), std::string::npos);
  EXPECT_NE(R::descrizioneImportata(r).find("\u00ABPersona 2\u00BB, \u00ABPersona 3\u00BB"), std::string::npos);
  // The remaining segment points to position 1, past this one-entry list, and the hint starts from
  // 1.
  r.voci = std::vector<VoceRiunione>{{Canale::io, false, 1, std::nullopt}};
  EXPECT_NE(R::descrizioneImportata(r).find("\u00ABPersona 1\u00BB, \u00ABPersona 2\u00BB"), std::string::npos);
  r.origine.reset();
  EXPECT_FALSE(R::vocePropriaImportata(r));
}

TEST(ContestoRiassunto, LongTranscriptsAreCutInTheMiddleByCharacters) {
  // One line: "[0:00] Me: " (11 characters) and the text.
  auto conCaratteri = [](std::size_t n) {
    std::string t;
    // The n characters include the 11 of the prefix, so n must be at least 11 or the unsigned
    // subtraction wraps. Every other letter takes two bytes, so a cut that counted bytes would
    // fail these checks.
    for (std::size_t i = 0; i < n - 11; ++i) t += i % 2 ? "a" : "\u00E8";
    return inglese({segmento(Canale::io, 0, t)});
  };
  // Exactly 300000 characters is still within the limit and comes back whole; one more triggers
  // the cut.
  const auto intera = conCaratteri(300000);
  EXPECT_EQ(R::trascrizioneTagliata(intera), intera.testoTrascrizione(false));
  const auto lunga = conCaratteri(300001);
  const auto t = R::trascrizioneTagliata(lunga);
  const std::string segno = "\n[\u2026 middle of the meeting cut \u2026]\n";
  const auto p = t.find(segno);
  ASSERT_NE(p, std::string::npos);
  // Each side keeps 150000 characters and the marker is added on top. For 300001 characters only
  // one is dropped, so the result is longer than the input.
  EXPECT_EQ(fondamenta::testo::contaCaratteri(t.substr(0, p)), 150000u);
  EXPECT_EQ(fondamenta::testo::contaCaratteri(t.substr(p + segno.size())), 150000u);
  auto it = lunga;
  it.lingua = cervello::LinguaDettatura::it;
  EXPECT_NE(R::trascrizioneTagliata(it).find("\n[\u2026 parte centrale della riunione tagliata \u2026]\n"),
            std::string::npos);
  EXPECT_EQ(R::trascrizioneTagliata(inglese()), "");
}

TEST(ContestoRiassunto, TimeLabels) {
  // Fractions are truncated, so 3599.9 stays "59:59" instead of reaching the hour. Hours appear
  // from 3600 on, and minutes are then padded: 3723 = 3600 + 2 * 60 + 3 gives "1:02:03". Negative
  // times show as "0:00".
  for (auto [s, t] : std::vector<std::pair<double, std::string>>{
           {3599.9, "59:59"}, {3600, "1:00:00"}, {-5, "0:00"}, {425, "7:05"}, {3723, "1:02:03"}})
    EXPECT_EQ(cervello::formattaOrario(s), t) << s;
}

}  // namespace
