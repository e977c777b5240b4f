/*
 * Checks how meeting folders are named, ordered, matched to their meetings and stored as JSON. The
 * builders below give every folder and meeting the same date and make an id from one character, so
 * a test shows only the values that matter to it. Folders and meetings meet through ids alone: a
 * meeting holds the id of its folder, and a removed folder travels with the ids of the meetings it
 * held.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Riunioni/CartelleRiunioni.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

using namespace std::chrono;
using cervello::CartellaRiunioni;
using cervello::CartellaTolta;
using cervello::Riunione;
namespace C = cervello::CartelleRiunioni;
using fondamenta::Uuid;

namespace {
// The character fills the first eight digits, so it must be a hexadecimal digit: the parsed result
// is dereferenced at once.
Uuid uuid(char c) { return *Uuid::da(std::string(8, c) + "-0000-4000-8000-000000000000"); }
const auto kData = sys_days{year{2026} / 2 / 1} + 8h;
CartellaRiunioni cartella(char id, std::string nome) { return {uuid(id), std::move(nome), kData}; }
Riunione conAzienda(char id, std::optional<std::string> azienda, std::optional<Uuid> in = std::nullopt) {
  auto r = Riunione::registrata(uuid(id), "R", kData, cervello::LinguaDettatura::it, std::nullopt, {}, false,
                                Riunione::Condivisione::privata, true, false);
  r.azienda = std::move(azienda);
  r.cartella = in;
  return r;
}
}  // namespace

TEST(CartelleRiunioniTest, CleanNames) {
  EXPECT_EQ(C::nomeValido("   Clienti  \n"), "Clienti");
  EXPECT_FALSE(C::nomeValido(" \t\n "));
  // A name too long is cut, not refused: 70 characters become 60.
  EXPECT_EQ(C::nomeValido(std::string(70, 'x')), std::string(60, 'x'));
}

TEST(CartelleRiunioniTest, TakenNames) {
  const std::vector<CartellaRiunioni> elenco = {cartella('A', "Clienti")};
  EXPECT_TRUE(C::nomeUsato("clienti", elenco, std::nullopt));
  EXPECT_TRUE(C::nomeUsato("Clïenti", elenco, std::nullopt));
  // The third argument is the folder being renamed; it is left out of the comparison, otherwise
  // its own name would count as taken.
  EXPECT_FALSE(C::nomeUsato("clienti", elenco, uuid('A'))) << "renaming a folder to a variant of its own name";
  EXPECT_FALSE(C::nomeUsato("Clienti 2024", elenco, std::nullopt));
}

TEST(CartelleRiunioniTest, DisplayOrder) {
  auto ordinate = C::ordinate({cartella('C', "beta"), cartella('B', "alpha"), cartella('A', "Alpha")});
  std::vector<Uuid> ids;
  for (const auto& c : ordinate) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<Uuid>{uuid('A'), uuid('B'), uuid('C')}));
}

TEST(CartelleRiunioniTest, MeetingsOfAFolderAndCompanies) {
  const std::vector<Riunione> r = {conAzienda('1', "ACME", uuid('A')), conAzienda('2', "Acme"),
                                   conAzienda('3', "Beta", uuid('A')), conAzienda('4', "acme"),
                                   conAzienda('5', std::nullopt)};
  // No folder means all meetings, including those already in one, not just the loose ones.
  EXPECT_EQ(C::riunioniNellaCartella(std::nullopt, r).size(), 5u);
  auto inA = C::riunioniNellaCartella(uuid('A'), r);
  ASSERT_EQ(inA.size(), 2u);
  EXPECT_EQ(inA[1].id, uuid('3'));
  // ACME, Acme and acme count as one company, and the meeting without a company adds nothing.
  EXPECT_EQ(Riunione::aziendeUsate(r), (std::vector<std::string>{"ACME", "Beta"}));
}

TEST(CartelleRiunioniTest, Json) {
  auto c = cartella('A', "Clienti/2026");
  nlohmann::json j = c;
  EXPECT_EQ(j.dump(), R"({"creataIl":"2026-02-01T08:00:00Z","id":"AAAAAAAA-0000-4000-8000-000000000000","nome":"Clienti/2026"})");
  EXPECT_EQ(j.get<CartellaRiunioni>(), c);
  auto frazioni = c;
  // The stored date has whole seconds, so the 300 ms are lost and the value read back differs.
  frazioni.creataIl += 300ms;
  nlohmann::json jf = frazioni;
  EXPECT_NE(jf.get<CartellaRiunioni>(), frazioni);

  const CartellaTolta t{c, {uuid('1'), uuid('2')}};
  nlohmann::json jt = t;
  EXPECT_EQ(jt.get<CartellaTolta>(), t);
  jt.erase("riunioni");
  EXPECT_THROW(jt.get<CartellaTolta>(), cervello::ErroreDecodifica);
  // The entry lacks creataIl, and one bad entry makes the whole list fail.
  EXPECT_THROW(C::decodificaElenco(R"([{"id":"AAAAAAAA-0000-4000-8000-000000000000","nome":"x"}])"),
               cervello::ErroreDecodifica);
  EXPECT_EQ(C::decodificaElenco(C::codificaElenco({c})), std::vector<CartellaRiunioni>{c});
}
