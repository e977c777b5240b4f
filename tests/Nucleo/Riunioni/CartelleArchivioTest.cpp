/*
 * Exercises the archive's folders for meetings: naming, listing, filing meetings, removal and
 * restoring. Folders live in one list file in the root, while which folder a meeting belongs to is
 * stored in that meeting's own record, so the tests look at both places. Removing a folder can be
 * undone only from a CartellaTolta taken beforehand, and restoring has to cope with whatever
 * happened in between. The last tests feed the archive damaged lists to check that nothing it
 * could not read is lost when it writes.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "tests/Nucleo/Riunioni/Comune.hpp"

using namespace prova_riunioni;
using cervello::CartellaRiunioni;
using cervello::CartellaTolta;
using nucleo::ArchivioRiunioni;
using Errore = ArchivioRiunioni::ErroreCartella;

namespace {

// Fixed creation time for the folders, which shows up in the file as 2026-02-01T08:00:00Z.
const auto kData = sys_days{year{2026} / 2 / 1} + 8h;

class CartelleArchivio : public ::testing::Test {
 protected:
  fondamenta::prova::Ambiente amb;
  prova_basi::CartellaProvvisoria base;
  fs::path radice = *base / "riunioni";
  std::shared_ptr<ArchivioRiunioni> archivio = ArchivioRiunioni::apri(radice);

  CartellaRiunioni crea(const std::string& nome) { return attendi(amb, archivio->creaCartella(nome, kData)); }
  // Names in the order the archive lists them, which is not that of the file.
  std::vector<std::string> nomi() {
    std::vector<std::string> n;
    for (const auto& c : attendi(amb, archivio->cartelle())) n.push_back(c.nome);
    return n;
  }
  // Asks the archive and needs the meeting to exist, as the result is dereferenced.
  // cartellaSuDisco reads the record file instead, proving that the change was saved and not just
  // remembered.
  std::optional<Uuid> cartellaDi(int n) { return attendi(amb, archivio->riunione(uuid(n)))->cartella; }
  std::optional<Uuid> cartellaSuDisco(int n) {
    return Riunione::daJSON(leggi(radice / uuid(n).testo() / "nota.json")).cartella;
  }
  // Returns the folder error that f throws, so that it can be compared by value; other exceptions
  // pass through. If nothing is thrown the test is marked as failed first, and the nomeVuoto
  // returned then only fills the return value.
  template <class F>
  Errore errore(F f) {
    try {
      f();
    } catch (const Errore& e) {
      return e;
    }
    ADD_FAILURE() << "no folder error";
    return Errore::nomeVuoto();
  }
};

}  // namespace

TEST_F(CartelleArchivio, CreatedWithCleanNamesAndWrittenInCreationOrder) {
  const auto clienti = crea("  Clienti \n");
  EXPECT_EQ(clienti.nome, "Clienti");
  crea("alpha");
  EXPECT_EQ(errore([&] { crea(" \n "); }), Errore::nomeVuoto());
  // Names are compared without regard to case, and the error carries the name as it was typed, not
  // the one already there.
  EXPECT_EQ(errore([&] { crea("clienti"); }), Errore::doppione("clienti"));
  // Case is ignored here too: in byte order the capital C would come before the small a.
  EXPECT_EQ(nomi(), (std::vector<std::string>{"alpha", "Clienti"})) << "display order";

  const auto file = radice / "cartelle.json";
  EXPECT_EQ(permessi(file), 0600u);
  const auto scritto = nlohmann::json::parse(leggi(file));
  // The two refused names left nothing in the file.
  ASSERT_EQ(scritto.size(), 2u);
  EXPECT_EQ(scritto[0]["nome"], "Clienti") << "the file keeps creation order";
  EXPECT_EQ(scritto[0]["creataIl"], "2026-02-01T08:00:00Z");
  EXPECT_EQ(leggi(file).find('\n'), std::string::npos);

  auto riletto = ArchivioRiunioni::apri(radice);
  EXPECT_EQ(attendi(amb, riletto->cartelle()).size(), 2u) << "loaded again at the next start";
}

TEST_F(CartelleArchivio, Rename) {
  const auto a = crea("Clienti");
  crea("Fornitori");
  // The check for duplicates must leave out the folder being renamed, or a change of case alone
  // would be refused as a clash with itself.
  attendi(amb, archivio->rinominaCartella(a.id, "CLIENTI"));
  EXPECT_EQ(nomi(), (std::vector<std::string>{"CLIENTI", "Fornitori"})) << "its own name in another case";
  EXPECT_EQ(errore([&] { attendi(amb, archivio->rinominaCartella(a.id, "fornitori")); }),
            Errore::doppione("fornitori"));
  EXPECT_EQ(errore([&] { attendi(amb, archivio->rinominaCartella(a.id, "  ")); }), Errore::nomeVuoto());
  attendi(amb, archivio->rinominaCartella(uuid(99), ""));  // no such folder: nothing, not even a name check
  EXPECT_EQ(nomi(), (std::vector<std::string>{"CLIENTI", "Fornitori"}));
}

TEST_F(CartelleArchivio, MoveMeetingsRemoveAndRestore) {
  const auto a = crea("Clienti");
  const auto b = crea("Fornitori");
  for (int n : {1, 2, 3}) attendi(amb, archivio->crea(riunione(n)));
  attendi(amb, archivio->mettiInCartella(uuid(1), a.id));
  attendi(amb, archivio->mettiInCartella(uuid(2), a.id));
  attendi(amb, archivio->mettiInCartella(uuid(3), uuid(77)));  // no such folder
  EXPECT_EQ(cartellaSuDisco(1), a.id);
  EXPECT_FALSE(cartellaDi(3));

  // Only describes the folder and its meetings, removing nothing. It has to be taken before
  // eliminaCartella, which clears the folder from the meetings and with it the knowledge of who
  // was inside.
  auto tolta = attendi(amb, archivio->cartellaTolta(a.id));
  ASSERT_TRUE(tolta);
  EXPECT_EQ(*tolta, (CartellaTolta{a, {uuid(1), uuid(2)}}));
  EXPECT_FALSE(attendi(amb, archivio->cartellaTolta(uuid(77))));

  attendi(amb, archivio->eliminaCartella(a.id));
  EXPECT_EQ(nomi(), std::vector<std::string>{"Fornitori"});
  EXPECT_FALSE(cartellaSuDisco(1)) << "removing a folder frees its meetings";
  EXPECT_FALSE(cartellaSuDisco(2));

  // Meanwhile one meeting went into another folder and one left the archive.
  attendi(amb, archivio->mettiInCartella(uuid(2), b.id));
  attendi(amb, archivio->elimina(uuid(1)));
  attendi(amb, archivio->crea(riunione(1)));
  attendi(amb, archivio->elimina(uuid(1)));
  // tolta still names meetings 1 and 2. Meeting 1 no longer exists and is passed over without an
  // error; meeting 2 now sits in Fornitori and is not pulled back.
  attendi(amb, archivio->ripristinaCartella(*tolta));
  EXPECT_EQ(nomi(), (std::vector<std::string>{"Clienti", "Fornitori"}));
  EXPECT_EQ(cartellaDi(2), b.id) << "a meeting now in another existing folder stays there";

  attendi(amb, archivio->mettiInCartella(uuid(2), std::nullopt));
  EXPECT_FALSE(cartellaSuDisco(2));
}

TEST_F(CartelleArchivio, RestoreRefusedWhenTheNameWasTaken) {
  const auto a = crea("Clienti");
  attendi(amb, archivio->crea(riunione(1)));
  attendi(amb, archivio->mettiInCartella(uuid(1), a.id));
  auto tolta = *attendi(amb, archivio->cartellaTolta(a.id));
  attendi(amb, archivio->eliminaCartella(a.id));
  crea("clienti");
  // The clash is reported with the restored folder's spelling, "Clienti", although the one in the
  // way is "clienti". The refusal is complete: the meeting is not moved either.
  EXPECT_EQ(errore([&] { attendi(amb, archivio->ripristinaCartella(tolta)); }), Errore::doppione("Clienti"));
  EXPECT_FALSE(cartellaDi(1));
  EXPECT_EQ(nomi(), std::vector<std::string>{"clienti"});
}

TEST_F(CartelleArchivio, RestoreOfAFolderStillListedOnlyMovesMeetingsBack) {
  const auto a = crea("Clienti");
  attendi(amb, archivio->crea(riunione(1)));
  // Built by hand while the folder still exists; meeting 5 is unknown to the archive and must not
  // make the restore fail.
  const auto tolta = CartellaTolta{a, {uuid(1), uuid(5)}};
  const auto prima = leggi(radice / "cartelle.json");
  attendi(amb, archivio->ripristinaCartella(tolta));
  EXPECT_EQ(cartellaDi(1), a.id);
  EXPECT_EQ(leggi(radice / "cartelle.json"), prima);
}

TEST_F(CartelleArchivio, UnreadableFolderListStartsEmpty) {
  fs::create_directories(radice);
  // Valid JSON, but its only entry has an id that is no UUID and lacks a name, so no folder can be
  // made of it.
  fondamenta::FileAtomico::scrivi(radice / "cartelle.json", R"([{"id":"x"}])");
  auto a = ArchivioRiunioni::apri(radice);
  EXPECT_TRUE(attendi(amb, a->cartelle()).empty());
}

TEST_F(CartelleArchivio, AnUnreadableFolderCostsNeitherTheOthersNorItselfWhenTheListIsWritten) {
  const auto file = radice / "cartelle.json";
  // An entry whose id is no UUID and with a key of its own: it cannot be listed, but must come
  // through a rewrite of the file unchanged.
  const std::string straniera = R"({"colore":"blu","id":"cartella-di-domani","nome":"Domani"})";
  fs::create_directories(radice);
  fondamenta::FileAtomico::scrivi(file, R"([{"creataIl":"2026-02-01T08:00:00Z","id":")" + uuid(7).testo() +
                                            R"(","nome":"Clienti"},)" + straniera + "]");
  archivio = ArchivioRiunioni::apri(radice);
  EXPECT_EQ(nomi(), std::vector<std::string>{"Clienti"});
  crea("Fornitori");
  EXPECT_EQ(nomi(), (std::vector<std::string>{"Clienti", "Fornitori"}));
  const auto scritto = nlohmann::json::parse(leggi(file));
  ASSERT_EQ(scritto.size(), 3u);
  // Unreadable entries are written after the known ones, so it is now third, behind the folder
  // just created.
  EXPECT_EQ(scritto[2], nlohmann::json::parse(straniera));
  // A list that does not read at all is kept aside before the first write.
  fondamenta::FileAtomico::scrivi(file, "[{rotto");
  archivio = ArchivioRiunioni::apri(radice);
  crea("Altri");
  EXPECT_EQ(nomi(), std::vector<std::string>{"Altri"});
  int daParte = 0;
  // Counts just those copies that have both the expected name and the old bytes, so an empty or
  // altered copy would not pass.
  for (const auto& e : fs::directory_iterator(radice))
    daParte += e.path().filename().string().starts_with("cartelle.json.corrotto-") && leggi(e.path()) == "[{rotto";
  EXPECT_EQ(daParte, 1);
}

TEST(ErroreCartellaTesti, TheWindowsTexts) {
  EXPECT_EQ(Errore::nomeVuoto().descrizione(), "Scrivi un nome per la cartella.");
  EXPECT_EQ(Errore::doppione("Clienti").descrizione(), "C'è già una cartella «Clienti».");
}
