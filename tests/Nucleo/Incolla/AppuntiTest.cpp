// The clipboard snapshot, the program's writes and their markers.
#include <gtest/gtest.h>

#include "Nucleo/Incolla/Appunti.hpp"
#include "LavagnaMemoria.hpp"

namespace nucleo::prova {
namespace {

using piattaforma::TipoDati;

std::string byte(std::size_t n) { return std::string(n, 'x'); }

// A type is left out when its name contains "promise", whatever the case: PROMISED in the middle
// of one name, x-promise in the other. Leaving one out is enough to make the snapshot incomplete.
TEST(Istantanea, SkipsPromisedTypesInAnyCaseAndMarksItIncomplete) {
  LavagnaMemoria lav;
  lav.copiaUtente({{"UTF8_STRING", "testo"}, {"com.apple.PROMISED-file-url", "f"}, {"x-promise", "p"}});
  auto i = Appunti::istantanea(lav, Appunti::tetto);
  ASSERT_EQ(i.elementi.size(), 1u);
  EXPECT_EQ(i.elementi[0].tipi, (std::vector<std::pair<std::string, std::string>>{{"UTF8_STRING", "testo"}}));
  // Only the kept type counts: "testo" is 5 bytes.
  EXPECT_EQ(i.byte, 5);
  EXPECT_FALSE(i.completa);
}

// The limit is 10 MiB. The 6 MiB image fits, the next 5 MiB would make 11 and are skipped, and the
// 1024 bytes after them still fit. A skipped type does not end the walk, so small text after a
// large one survives.
TEST(Istantanea, KeepsTypesUpToTheLimitAndWhatStillFitsAfterASkippedOne) {
  LavagnaMemoria lav;
  lav.copiaUtente({{"image/png", byte(6 << 20)}, {"application/x-altro", byte(5 << 20)}, {"UTF8_STRING", byte(1024)}});
  auto i = Appunti::istantanea(lav, Appunti::tetto);
  ASSERT_EQ(i.elementi.size(), 1u);
  ASSERT_EQ(i.elementi[0].tipi.size(), 2u);
  EXPECT_EQ(i.elementi[0].tipi[0].first, "image/png");
  EXPECT_EQ(i.elementi[0].tipi[1].first, "UTF8_STRING");
  EXPECT_EQ(i.byte, (6 << 20) + 1024);
  EXPECT_FALSE(i.completa);

  // A total exactly at the limit passes; one byte more does not.
  for (auto [n, completa] : {std::pair{std::size_t{0xa00000}, true}, std::pair{std::size_t{0xa00001}, false}}) {
    lav.copiaUtente({{"UTF8_STRING", byte(n)}});
    auto j = Appunti::istantanea(lav, Appunti::tetto);
    EXPECT_EQ(j.completa, completa);
    // When the only type is too large, no element is created at all, rather than one without
    // types.
    EXPECT_EQ(j.elementi.size(), completa ? 1u : 0u);
  }
}

TEST(Istantanea, AnOwnerThatDoesNotAnswerLeavesItIncomplete) {
  LavagnaMemoria lav;
  lav.copiaUtente({{"UTF8_STRING", "testo"}, {"text/html", "<b>testo</b>"}});
  lav.senzaRisposta = {"text/html"};
  auto i = Appunti::istantanea(lav, Appunti::tetto);
  EXPECT_EQ(i.elementi.at(0).tipi.size(), 1u);
  EXPECT_FALSE(i.completa);
  // With no answer for any type the snapshot is empty yet incomplete. That flag alone tells it
  // from the snapshot of a truly empty clipboard, which is complete.
  lav.muto = true;
  auto j = Appunti::istantanea(lav, Appunti::tetto);
  EXPECT_TRUE(j.vuota());
  EXPECT_FALSE(j.completa);
}

TEST(Istantanea, AnEmptyClipboardIsCompleteAndRestoringItEmptiesTheClipboard) {
  LavagnaMemoria lav;
  auto i = Appunti::istantanea(lav, Appunti::tetto);
  EXPECT_TRUE(i.vuota());
  EXPECT_EQ(i.byte, 0);
  EXPECT_TRUE(i.completa);
  // Something must be on the clipboard first, or the restore would have nothing to clear and the
  // last check would pass by itself.
  lav.copiaUtente({{"UTF8_STRING", "dopo"}});
  Appunti::ripristina(i, lav);
  EXPECT_TRUE(lav.elementi.empty());
}

// One text offered under five names and its HTML, each 3 MiB: the text is read
// once, so both fit in the limit, and it goes back under every name.
TEST(Istantanea, OneTextUnderSeveralNamesIsReadOnceAndPutBackUnderEach) {
  LavagnaMemoria lav;
  // The two tags take 7 bytes, so the HTML is exactly 3 MiB as well. Text and HTML make 6 MiB,
  // within the limit of 10; five copies of the text alone would be 15.
  const auto testo = byte(3 << 20), html = "<p>" + byte((3 << 20) - 7) + "</p>";
  const std::vector<std::string> nomi{"UTF8_STRING", "TEXT", "STRING", "text/plain;charset=utf-8", "text/plain"};
  // Each further name points to UTF8_STRING, which is how the clipboard declares that they carry
  // the same data.
  for (const auto& n : nomi)
    if (n != "UTF8_STRING") lav.ripetuti[n] = "UTF8_STRING";
  std::vector<TipoDati> tipi{{"text/html", html, {}}};
  for (const auto& n : nomi) tipi.push_back({n, testo, {}});
  lav.copiaUtente(tipi);
  auto i = Appunti::istantanea(lav, Appunti::tetto);
  EXPECT_TRUE(i.completa);
  EXPECT_EQ(i.byte, static_cast<std::int64_t>(testo.size() + html.size()));
  ASSERT_EQ(i.elementi.size(), 1u);
  EXPECT_EQ(i.elementi[0].tipi,
            (std::vector<std::pair<std::string, std::string>>{{"text/html", html}, {"UTF8_STRING", testo}}));
  // The four other names are kept as repeats without bytes of their own, so two reads cover all
  // six types.
  EXPECT_EQ(i.elementi[0].ripetuti.size(), 4u);
  EXPECT_EQ(lav.letture, 2);

  // The program's text replaces the user's copy, so what is read below can only come from the
  // restore.
  Appunti::scrivi("dettato", std::nullopt, lav);
  Appunti::ripristina(i, lav);
  for (const auto& n : nomi) EXPECT_TRUE(lav.dati(n) == testo) << n;
  EXPECT_TRUE(lav.dati("text/html") == html);
}

// Where the platform has a keeper of its own, the keeper photographs the user's
// clipboard and the program holds none of it; the restore has that keeper put it
// back. Without one, the program photographs it itself.
TEST(Istantanea, AKeeperOfThePlatformsHoldsTheUsersClipboardWhereThereIsOne) {
  LavagnaMemoria lav;
  lav.copiaUtente({{"UTF8_STRING", "testo"}, {"image/png", byte(20 << 20)}});
  auto tenuta = Appunti::istantaneaCustodita(lav, Appunti::tetto);
  EXPECT_FALSE(tenuta.custodia);
  EXPECT_FALSE(tenuta.completa) << "un'immagine oltre il tetto nella memoria del programma";
  EXPECT_TRUE(tenuta.troppoGrande);

  lav.conCustode = true;
  auto custodita = Appunti::istantaneaCustodita(lav, Appunti::tetto);
  ASSERT_TRUE(custodita.custodia);
  EXPECT_TRUE(custodita.elementi.empty());
  // No elements are held here, yet the snapshot is not empty: a custody id counts as content. Code
  // that looked at `elementi` alone would take it for an empty clipboard.
  EXPECT_FALSE(custodita.vuota());
  EXPECT_TRUE(custodita.completa);
  EXPECT_EQ(custodita.byte, (20 << 20) + 5);
  Appunti::scrivi("dettato", std::nullopt, lav);
  Appunti::ripristina(custodita, lav);
  // The restore hands back the same id the snapshot carried, once.
  EXPECT_EQ(lav.restituite, std::vector<std::uint64_t>{*custodita.custodia});
  EXPECT_EQ(lav.dati("UTF8_STRING"), "testo");
  EXPECT_EQ(lav.dati("image/png")->size(), std::size_t{20} << 20);

  // An empty clipboard: nothing is held, and its restore empties the clipboard.
  lav.elementi.clear();
  // Clearing the elements directly bypasses `copiaUtente`, so the change count is moved by hand.
  ++lav.conteggio_;
  auto vuota = Appunti::istantaneaCustodita(lav, Appunti::tetto);
  EXPECT_TRUE(vuota.vuota());
}

TEST(Scrittura, EveryWriteCarriesTheMarkersWithEmptyDataARestoreNone) {
  LavagnaMemoria lav;
  Appunti::scrivi("ciao", std::nullopt, lav);
  // The comparison is ordered, so the text comes first and the five markers follow in this
  // sequence.
  std::vector<TipoDati> attesi{{"UTF8_STRING", "ciao"},
                               {"org.nspasteboard.ConcealedType", ""},
                               {"org.nspasteboard.TransientType", ""},
                               {"org.nspasteboard.AutoGeneratedType", ""},
                               {"de.petermaurer.TransientPasteboardType", ""},
                               {"x-hint", "secret"}};
  EXPECT_EQ(lav.elementi.at(0).fissi, attesi);

  // A promise lists text and HTML as types to be served on request. Only the markers are written
  // as fixed data, hence the expected list without its first entry.
  auto p = std::make_shared<Promessa>(cervello::DaIncollare{"ciao", "<b>ciao</b>", false}, "UTF8_STRING", "text/html");
  Appunti::scriviPromessa(p, lav);
  EXPECT_EQ(lav.elementi.at(0).promessi, (std::vector<std::string>{"UTF8_STRING", "text/html"}));
  EXPECT_EQ(lav.elementi.at(0).fissi, std::vector<TipoDati>(attesi.begin() + 1, attesi.end()));

  // The user's own content goes back without markers, since it is no longer a write of the
  // program's.
  IstantaneaAppunti utente{{{{{"UTF8_STRING", "mio"}}}}, 3, true};
  Appunti::ripristina(utente, lav);
  EXPECT_EQ(lav.elementi.at(0).fissi, (std::vector<TipoDati>{{"UTF8_STRING", "mio"}}));
}

TEST(Promessa, ServesEachTypeAndNotesEveryReadFromTheCommandInstant) {
  Promessa p({"ciao", std::nullopt, false}, "UTF8_STRING", "text/html");
  EXPECT_EQ(p.fornisci("UTF8_STRING", {1, 10}), "ciao");
  // Without HTML the promise answers with an empty string, as it does for a type it does not know,
  // and still notes the read.
  EXPECT_EQ(p.fornisci("text/html", {2, 20}), "");
  EXPECT_EQ(p.fornisci("image/png", {1, 10}), "");
  EXPECT_TRUE(p.ritardiLetture().empty());
  // Delays are measured from the command instant, so there are none before it is set. Set an hour
  // ahead, it makes all three earlier reads come out negative.
  p.impostaComando(fondamenta::orologio().adesso() + std::chrono::hours(1));
  auto r = p.ritardiLetture();
  ASSERT_EQ(r.size(), 3u);
  for (auto d : r) EXPECT_LT(d, fondamenta::Durata::zero());
  // The argument keeps the reads whose second number matches: 20 selects only the one made with
  // {2, 20}.
  EXPECT_EQ(p.ritardiLetture(20u).size(), 1u);
}

}  // namespace
}  // namespace nucleo::prova
