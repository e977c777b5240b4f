/*
 * Follows how corrections turn into learnt pairs over successive calls on one list. A pair is
 * watched at its first sighting and learnt at the second, unless it carries a glossary term or is
 * marked as a name, which makes it learnt at once. A return, where the user puts the earlier text
 * back, removes the pair and blocks it. Watched pairs also expire and are capped in number, learnt
 * ones are not. The last test runs the same step over the bytes of the file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/GlossarioAppreso.hpp"

using namespace cervello;
using namespace std::chrono;
using Voce = GlossarioAppreso::Voce;
using Tolta = GlossarioAppreso::Tolta;
using Apprendimento::Confronto;
using Apprendimento::Correzione;

namespace {
// Counts from 1 January, so day 1 is the start itself.
GlossarioAppreso::Data giorno(int g) { return sys_days{year{2024} / 1 / 1} + days(g - 1); }
// Only the list of corrections is filled; returns go in the third field.
Confronto correzioni(std::vector<Correzione> c) { return Confronto{std::move(c), {}, {}, 1.0}; }
// With no term and both flags false, such a correction needs two sightings.
Correzione semplice(std::string da, std::string a) { return {std::move(da), std::move(a), std::nullopt, false, false}; }
// The first flag marks a name, learnt at its first sighting.
Correzione nome(std::string da, std::string a) { return {std::move(da), std::move(a), std::nullopt, true, false}; }
Voce attesa(std::string da, std::string a, GlossarioAppreso::Data ultima) {
  return Voce{std::move(da), std::move(a), std::nullopt, 1, ultima, ultima, std::nullopt, std::nullopt};
}
}  // namespace

TEST(Impara, WatchedAtFirstSightingLearntAtSecond) {
  GlossarioAppreso g;
  EXPECT_TRUE(g.impara(correzioni({semplice("gattp", "Gattopardo")}), giorno(1)).empty());
  ASSERT_EQ(g.voci.size(), 1u);
  EXPECT_EQ(g.voci[0], attesa("gattp", "Gattopardo", giorno(1)));

  // The source matches by key and the entry keeps its first spelling, "gattp". The result lists
  // only what became learnt in this very call.
  auto nuove = g.impara(correzioni({semplice("GATTP", "Gattopardo")}), giorno(3));
  Voce imparata{"gattp", "Gattopardo", std::nullopt, 2, giorno(1), giorno(3), giorno(3), std::nullopt};
  EXPECT_EQ(nuove, std::vector<Voce>{imparata});
  EXPECT_EQ(g.voci, std::vector<Voce>{imparata});

  EXPECT_TRUE(g.impara(correzioni({semplice("gattp", "Gattopardo")}), giorno(4)).empty()) << "learnt before this call";
  EXPECT_EQ(g.voci[0].volte, 3);
  EXPECT_EQ(g.voci[0].imparata, giorno(3));

  // The target must be the same exactly: another case is another pair.
  g.impara(correzioni({semplice("gattp", "gattopardo")}), giorno(4));
  EXPECT_EQ(g.voci.size(), 2u);
}

TEST(Impara, TermsAndNamesAtOnceCapitalOnlySticks) {
  GlossarioAppreso g;
  // The third field is the matching glossary term, and the target then becomes "Kubernetes" with
  // its capital.
  Correzione termine{"cubernetis", "kubernetes", "Kubernetes", false, false};
  Correzione maiuscola{"Casa", "Kasa", std::nullopt, true, true};
  auto nuove = g.impara(correzioni({termine, maiuscola}), giorno(2));
  ASSERT_EQ(nuove.size(), 2u);
  EXPECT_EQ(nuove[0].bersaglio(), "Kubernetes");
  EXPECT_EQ(nuove[1].soloMaiuscola, true);
  g.impara(correzioni({{"Casa", "Kasa", std::nullopt, true, false}}), giorno(3));
  EXPECT_EQ(g.voci[1].soloMaiuscola, true) << "never back to false";
  EXPECT_EQ(g.voci[1].volte, 2);
}

TEST(Impara, OneLearntTargetPerSource) {
  GlossarioAppreso g;
  g.impara(correzioni({nome("cubo", "Cuba")}), giorno(1));
  // The new learnt target replaces the old one for "cubo" instead of standing beside it.
  auto nuove = g.impara(correzioni({{"cubo", "Kubernetes", "Kubernetes", false, false}}), giorno(2));
  ASSERT_EQ(nuove.size(), 1u);
  ASSERT_EQ(g.voci.size(), 1u);
  EXPECT_EQ(g.voci[0].a, "Kubernetes");
}

TEST(Impara, ReturnsRemoveAndBlock) {
  GlossarioAppreso g;
  g.impara(correzioni({{"cubo", "kubernetes", "Kubernetes", false, false}}), giorno(1));
  g.impara(correzioni({semplice("cubo", "cubetto")}), giorno(1));  // watched, not learnt: a return leaves it
  // A return runs the other way: its source is the learnt target and its target the original word.
  // Both sides match by key, so "Cubo" finds "cubo".
  Confronto ritorno{{}, {}, {{"Kubernetes", "Cubo", std::nullopt, false, false}}, 1.0};
  EXPECT_TRUE(g.impara(ritorno, giorno(5)).empty());
  EXPECT_EQ(g.voci, std::vector<Voce>{attesa("cubo", "cubetto", giorno(1))});
  // The block is spelt as the removed entry was, not as the return was.
  EXPECT_EQ(g.tolte, std::vector<Tolta>{(Tolta{"cubo", "kubernetes", giorno(5)})});

  // A blocked pair is never counted again, whatever its case.
  EXPECT_TRUE(g.impara(correzioni({{"CUBO", "Kubernetes", "Kubernetes", true, false}}), giorno(6)).empty());
  EXPECT_EQ(g.voci.size(), 1u);
}

TEST(Impara, AgeingAfterNinetyDays) {
  GlossarioAppreso g;
  g.voci = {attesa("uno", "Uno", giorno(1)), attesa("due", "Due", giorno(1) + seconds(1)),
            Voce{"tre", "Tre", std::nullopt, 2, giorno(1) - days(400), giorno(1) - days(400), giorno(1) - days(400),
                 std::nullopt}};
  // One second past the limit as counted from day 1. "uno" is over it, "due" was seen one second
  // later and sits exactly on it, and "tre" is far older but learnt.
  const auto d = giorno(1) + seconds(GlossarioAppreso::scadenzaInAttesa) + seconds(1);
  g.impara(correzioni({semplice("quattro", "Quattro")}), d);
  std::vector<std::string> rimaste;
  for (const auto& v : g.voci) rimaste.push_back(v.da);
  EXPECT_EQ(rimaste, (std::vector<std::string>{"due", "tre", "quattro"}))
      << "90 days and 1 s goes, exactly 90 days stays, learnt entries never age";
}

TEST(Impara, AtMostFiveHundredWatched) {
  // The new pair counts towards the cap: 499 + 1 fits, 500 + 1 loses one, and 599 + 1 loses the
  // hundred oldest, p1 to p100.
  for (auto [quante, restano] : std::vector<std::pair<int, std::size_t>>{{499, 500}, {500, 500}, {599, 500}}) {
    GlossarioAppreso g;
    // Newest first in the list, so the cap cannot just cut the front.
    for (int k = quante; k > 0; --k) g.voci.push_back(attesa("p" + std::to_string(k), "P", giorno(1) + minutes(k)));
    g.voci.push_back(Voce{"antica", "Antica", std::nullopt, 2, giorno(1), giorno(1), giorno(1), std::nullopt});
    // The sightings above span under ten hours of day 1, so this one is the newest and cannot be
    // the one dropped.
    g.impara(correzioni({semplice("nuova", "Nuova")}), giorno(2));
    std::size_t inAttesa = 0;
    for (const auto& v : g.voci) inAttesa += !v.imparata;
    EXPECT_EQ(inAttesa, restano) << quante;
    EXPECT_TRUE(g.voci.back().da == "nuova") << quante;
    EXPECT_TRUE(std::any_of(g.voci.begin(), g.voci.end(), [](const Voce& v) { return v.da == "antica"; }))
        << "learnt entries are never capped";
    if (quante == 599) {
      // Age decides who goes, but the survivors keep their places in the list.
      EXPECT_EQ(g.voci.front().da, "p599");
      EXPECT_TRUE(std::none_of(g.voci.begin(), g.voci.end(), [](const Voce& v) { return v.da == "p100"; }));
      EXPECT_TRUE(std::any_of(g.voci.begin(), g.voci.end(), [](const Voce& v) { return v.da == "p101"; }));
    }
  }
}

TEST(Registra, OverTheFileBytes) {
  const Confronto vuoto;
  // With no corrections the call returns before reading the bytes, so even broken ones do not
  // throw.
  auto r = GlossarioAppreso::registra(vuoto, std::string("non json"), giorno(1));
  EXPECT_TRUE(r.nuove.empty());
  EXPECT_FALSE(r.dati) << "nothing decoded for an edit without corrections";
  EXPECT_THROW(GlossarioAppreso::registra(correzioni({nome("a", "B")}), std::string("non json"), giorno(1)),
               ErroreDecodifica);

  // An absent file counts as an empty glossary.
  r = GlossarioAppreso::registra(correzioni({nome("Rossini", "Rossetti")}), std::nullopt, giorno(1));
  ASSERT_EQ(r.nuove.size(), 1u);
  ASSERT_TRUE(r.dati);
  auto letto = GlossarioAppreso::decodifica(*r.dati);
  EXPECT_EQ(letto.voci, r.nuove);

  // Every correction blocked, nothing ageing or capped: no bytes, the file stays as it is.
  letto.tolte.push_back(Tolta{"marco", "Mirco", giorno(1)});
  r = GlossarioAppreso::registra(correzioni({nome("Marco", "Mirco")}), GlossarioAppreso::codifica(letto), giorno(2));
  EXPECT_TRUE(r.nuove.empty());
  EXPECT_FALSE(r.dati);
}
