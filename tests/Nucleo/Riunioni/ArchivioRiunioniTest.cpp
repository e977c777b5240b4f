/*
 * Exercises the on-disk meeting archive against real files in a temporary folder, with its
 * asynchronous operations run on a virtual loop. The tests drive an operation to its end with
 * attendi and then compare views that must agree: what the archive answers, what lies on disk and
 * which ids its observers were told. Opening a second archive on the same root stands for a
 * restart, because that one has only the files to go by. Announcements arrive through a reader
 * task on the same loop, so the loop must run until quiet before they are counted.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Fondamenta/Registro.hpp"
#include "tests/Nucleo/Riunioni/Comune.hpp"

using namespace prova_riunioni;
using cervello::Canale;
using nucleo::ArchivioRiunioni;

namespace {

// Members are initialised in declaration order, and the order matters: radice is built from base
// and archivio from radice. amb comes first, so the loop outlives the archive and the reader's
// handle.
class Archivio : public ::testing::Test {
 protected:
  fondamenta::prova::Ambiente amb;
  prova_basi::CartellaProvvisoria base;
  // Two levels below the temporary folder, neither of them created here, so a test can tell
  // whether the archive makes its root or the parent of it too early.
  fs::path radice = *base / "Velanto" / "riunioni";
  std::shared_ptr<ArchivioRiunioni> archivio = ArchivioRiunioni::apri(radice);
  std::vector<Uuid> annunci;
  fondamenta::Maniglia<void> lettore;

  // Takes the stream from the current archive, then runs the loop so that the reader is already
  // waiting when the test makes its next change. Ids land in annunci until the stream ends or
  // TearDown cancels the task. An archive put into archivio later would not be observed.
  void osserva() {
    lettore = fondamenta::avvia(amb.principale(), [f = archivio->osserva(), this]() mutable -> fondamenta::Compito<> {
      while (auto id = co_await f.prossimo()) annunci.push_back(*id);
    });
    amb.eseguiFinoAQuiete();
  }
  // Lets pending announcements arrive, then empties the list as it returns it, so each call gives
  // just the ids since the call before.
  std::vector<Uuid> annunciati() {
    amb.eseguiFinoAQuiete();
    return std::exchange(annunci, {});
  }
  // The reader writes to annunci through this, so it is cancelled and the loop run once more while
  // the fixture is still whole. Tests that never called osserva have an empty handle, hence the
  // check.
  void TearDown() override {
    if (lettore) lettore.annulla();
    amb.eseguiFinoAQuiete();
  }
  // The fixture's own archive stays open beside the new one; nothing is shared between the two but
  // the folder on disk.
  std::shared_ptr<ArchivioRiunioni> riapri(ArchivioRiunioni::Compressore c = {}) {
    return ArchivioRiunioni::apri(radice, std::move(c));
  }
};

}  // namespace

TEST_F(Archivio, MissingRootIsEmptyAndCreatesNothing) {
  EXPECT_TRUE(attendi(amb, archivio->tutte()).empty());
  EXPECT_TRUE(attendi(amb, archivio->cartelle()).empty());
  EXPECT_FALSE(fs::exists(radice));
  EXPECT_FALSE(fs::exists(*base / "Velanto"));
}

TEST_F(Archivio, CreateWritesTheRecordPrivatelyAndAnnouncesIt) {
  osserva();
  const auto r = riunione(1);
  attendi(amb, archivio->crea(r));
  const auto cartella = radice / r.id.testo();
  // Compared byte for byte with the record's own serialisation, not merely parsed and compared.
  EXPECT_EQ(leggi(cartella / "nota.json"), r.datiJSON());
  EXPECT_EQ(permessi(cartella / "nota.json"), 0600u);
  EXPECT_EQ(permessi(cartella), 0700u);
  // The root did not exist before crea, so the folders made on the way must be closed to other
  // users as well.
  EXPECT_EQ(permessi(radice), 0700u);
  EXPECT_EQ(attendi(amb, archivio->riunione(r.id)), r);
  EXPECT_EQ(annunciati(), std::vector<Uuid>{r.id});
  // filePCM only works out a path: no altri.pcm has been written here.
  EXPECT_EQ(archivio->filePCM(r.id, Canale::altri), cartella / "altri.pcm");
}

TEST_F(Archivio, LoadAtStartKeepsDamagedFoldersAsideAndLoadsTheRest) {
  attendi(amb, archivio->crea(riunione(1, 3)));
  attendi(amb, archivio->crea(riunione(2, 5)));
  attendi(amb, archivio->crea(riunione(3, 4)));
  // One record cut short by a crash, one with a required key gone, one folder without a record.
  const auto corta = radice / uuid(2).testo() / "nota.json";
  // Forty bytes cannot hold even the id and its key names, so the JSON object is left unclosed.
  const std::string datiCorti = leggi(corta).substr(0, 40);
  scriviFile(corta, datiCorti);
  auto senza = nlohmann::json::parse(leggi(radice / uuid(3).testo() / "nota.json"));
  // Still valid JSON, so this one fails on the missing key alone: the record is refused, not
  // completed with a default.
  senza.erase("tieniAudio");
  scriviFile(radice / uuid(3).testo() / "nota.json", senza.dump());
  fs::create_directories(radice / "vuota");
  // A plain file directly in the root must be passed over without stopping the load.
  scriviFile(radice / "altro.txt", "x");

  auto nuovo = riapri();
  auto tutte = attendi(amb, nuovo->tutte());
  ASSERT_EQ(tutte.size(), 1u);
  EXPECT_EQ(tutte[0], riunione(1, 3));
  EXPECT_EQ(leggi(corta), datiCorti) << "an unreadable record stays as it was";
  EXPECT_TRUE(fs::exists(radice / uuid(3).testo()));
  EXPECT_TRUE(fs::exists(radice / "vuota"));
}

TEST_F(Archivio, EverythingNewestFirstAndRecordsFromOtherFolderNames) {
  attendi(amb, archivio->crea(riunione(1, 3)));
  attendi(amb, archivio->crea(riunione(2, 9)));
  // A folder named otherwise is listed by its record's id; a later duplicate id wins.
  scriviFile(radice / "zz-copia" / "nota.json", [] {
    auto r = riunione(3, 5);
    return r.datiJSON();
  }());
  auto nuovo = riapri();
  auto tutte = attendi(amb, nuovo->tutte());
  // The dates are 9, 5 and 3 February for meetings 2, 3 and 1, so the order follows the date.
  // Sorting by id or by folder name would give another result.
  ASSERT_EQ(tutte.size(), 3u);
  EXPECT_EQ(tutte[0].id, uuid(2));
  EXPECT_EQ(tutte[1].id, uuid(3));
  EXPECT_EQ(tutte[2].id, uuid(1));
}

TEST_F(Archivio, ChangeSavesOnlyWhatChanged) {
  attendi(amb, archivio->crea(riunione(1)));
  // Observing begins after the creation, so that announcement does not turn up in the counts
  // below.
  osserva();
  const auto nota = radice / uuid(1).testo() / "nota.json";

  // The title is the one riunione(1) already gave. The call still returns the meeting, which tells
  // "unchanged" apart from "unknown id", where the result is empty.
  auto uguale = attendi(amb, archivio->aggiorna(uuid(1), [](Riunione& r) { r.titolo = "Riunione 1"; }));
  ASSERT_TRUE(uguale);
  EXPECT_TRUE(annunciati().empty()) << "nothing changed, nothing announced";

  auto cambiata = attendi(amb, archivio->aggiorna(uuid(1), [](Riunione& r) {
    r.stato = Riunione::Stato::trascrizione;
    r.durata = 12.5;
  }));
  ASSERT_TRUE(cambiata);
  EXPECT_EQ(cambiata->durata, 12.5);
  // The returned value, the file and, at the end of the test, a freshly opened archive must all
  // hold the same record.
  EXPECT_EQ(Riunione::daJSON(leggi(nota)), *cambiata);
  EXPECT_EQ(annunciati(), std::vector<Uuid>{uuid(1)});

  // An update never creates: for an unknown id there is no folder and no announcement.
  EXPECT_FALSE(attendi(amb, archivio->aggiorna(uuid(9), [](Riunione& r) { r.titolo = "x"; })));
  EXPECT_FALSE(fs::exists(radice / uuid(9).testo()));
  EXPECT_TRUE(annunciati().empty());

  EXPECT_EQ(attendi(amb, riapri()->riunione(uuid(1))), cambiata) << "loaded again at the next start";
}

TEST_F(Archivio, TheListAgainOnlyAfterAChange) {
  attendi(amb, archivio->crea(riunione(1)));
  // Without a revision the list is given in any case, together with the revision to pass next
  // time. With one, riunioni is filled only if something changed after it.
  const auto prima = attendi(amb, archivio->tutteDopo(std::nullopt));
  ASSERT_TRUE(prima.riunioni);
  ASSERT_EQ(prima.riunioni->size(), 1u);
  EXPECT_FALSE(attendi(amb, archivio->tutteDopo(prima.revisione)).riunioni) << "nothing changed since";

  attendi(amb, archivio->aggiorna(uuid(1), [](Riunione& r) { r.titolo = "Riunione 1"; }));
  EXPECT_FALSE(attendi(amb, archivio->tutteDopo(prima.revisione)).riunioni) << "an update that changed nothing";

  // A burst of changes: one read after it sees them all, a second one nothing.
  attendi(amb, archivio->aggiorna(uuid(1), [](Riunione& r) { r.durata = 3; }));
  attendi(amb, archivio->crea(riunione(2)));
  // Passes the old revision although other reads came in between: the caller's revision decides,
  // not what the archive last handed out.
  const auto dopo = attendi(amb, archivio->tutteDopo(prima.revisione));
  ASSERT_TRUE(dopo.riunioni);
  EXPECT_EQ(*dopo.riunioni, attendi(amb, archivio->tutte()));
  EXPECT_FALSE(attendi(amb, archivio->tutteDopo(dopo.revisione)).riunioni);

  // A removal leaves no changed record behind, yet it has to count as a change or a caller would
  // go on showing the meeting.
  attendi(amb, archivio->elimina(uuid(2)));
  const auto tolta = attendi(amb, archivio->tutteDopo(dopo.revisione));
  ASSERT_TRUE(tolta.riunioni);
  EXPECT_EQ(tolta.riunioni->size(), 1u);
}

TEST_F(Archivio, AFailedSaveChangesNothing) {
  attendi(amb, archivio->crea(riunione(1)));
  osserva();
  // Starts from the system's own calls and replaces the rename alone, failing as on a full disk.
  // The save therefore breaks at the step that puts the new record in place.
  auto t = fondamenta::ChiamateFile::diSistema();
  t.rinomina = [](const char*, const char*, unsigned) {
    errno = ENOSPC;
    return -1;
  };
  {
    // The block limits how long the failing rename is in force. Were it still active further down,
    // the salva of meeting 2 would throw for the wrong reason and prove nothing about the missing
    // folder.
    fondamenta::ChiamateFileProvvisorie guasto(t);
    EXPECT_THROW(attendi(amb, archivio->aggiorna(uuid(1), [](Riunione& r) { r.titolo = "nuovo"; })),
                 fondamenta::ErroreFile);
  }
  // The change must not reach the archive's memory before the write has succeeded; otherwise
  // memory would say "nuovo" and the disk "Riunione 1".
  EXPECT_EQ(attendi(amb, archivio->riunione(uuid(1)))->titolo, "Riunione 1");
  EXPECT_EQ(Riunione::daJSON(leggi(radice / uuid(1).testo() / "nota.json")).titolo, "Riunione 1");
  EXPECT_TRUE(annunciati().empty());
  // The folder itself is the record's place: saving a meeting whose folder is gone fails.
  EXPECT_THROW(attendi(amb, archivio->salva(riunione(2))), fondamenta::ErroreFile);
  // Nor does the failed salva leave meeting 2 known to the archive.
  EXPECT_FALSE(attendi(amb, archivio->riunione(uuid(2))));
}

TEST_F(Archivio, MoveOutAndAdoptBack) {
  attendi(amb, archivio->crea(riunione(1)));
  scriviFile(archivio->filePCM(uuid(1), Canale::io), "abcd");
  osserva();
  const auto cestino = *base / "cestino" / "riunione-1";
  // Makes the destination an existing folder with something in it, which a plain rename of a
  // folder cannot replace.
  scriviFile(cestino / "vecchio", "occupato");

  auto tolta = attendi(amb, archivio->spostaFuori(uuid(1), cestino));
  ASSERT_TRUE(tolta);
  EXPECT_EQ(tolta->id, uuid(1));
  EXPECT_FALSE(fs::exists(radice / uuid(1).testo()));
  EXPECT_FALSE(fs::exists(cestino / "vecchio")) << "an existing destination is replaced";
  EXPECT_EQ(leggi(cestino / "io.pcm"), "abcd");
  EXPECT_FALSE(attendi(amb, archivio->riunione(uuid(1))));
  EXPECT_EQ(annunciati(), std::vector<Uuid>{uuid(1)});
  // The meeting is already out, so the second move gives an empty result and must not touch or
  // create its destination.
  EXPECT_FALSE(attendi(amb, archivio->spostaFuori(uuid(1), *base / "altrove")));
  EXPECT_FALSE(fs::exists(*base / "altrove"));

  // The folder is called riunione-1 by now, so its place in the archive comes from the id inside
  // nota.json, not from its name.
  auto accolta = attendi(amb, archivio->accogli(cestino));
  ASSERT_TRUE(accolta);
  EXPECT_EQ(*accolta, *tolta);
  EXPECT_FALSE(fs::exists(cestino));
  EXPECT_EQ(leggi(radice / uuid(1).testo() / "io.pcm"), "abcd") << "the folder keeps its other files";
  EXPECT_EQ(annunciati(), std::vector<Uuid>{uuid(1)});
}

TEST_F(Archivio, AdoptRefusesWithoutMovingTheFolder) {
  attendi(amb, archivio->crea(riunione(1)));
  const auto fuori = *base / "importazioni";
  // Same id as a meeting of the archive.
  scriviFile(fuori / "a" / "nota.json", riunione(1).datiJSON());
  // A new id whose place in the archive is taken by a folder without a record.
  scriviFile(fuori / "b" / "nota.json", riunione(2).datiJSON());
  fs::create_directories(radice / uuid(2).testo());
  // No readable record.
  scriviFile(fuori / "c" / "nota.json", "{");
  // "manca" does not exist at all. All four cases answer with an empty result and do not throw.
  for (const char* n : {"a", "b", "c", "manca"}) {
    EXPECT_FALSE(attendi(amb, archivio->accogli(fuori / n))) << n;
  }
  // Adopting moves the folder, so a refusal has to be decided before the move or the source would
  // be lost from where the caller left it.
  EXPECT_TRUE(fs::exists(fuori / "a" / "nota.json"));
  EXPECT_TRUE(fs::exists(fuori / "b" / "nota.json"));
  EXPECT_TRUE(fs::exists(fuori / "c" / "nota.json"));
}

TEST_F(Archivio, AdoptIntoAMissingRoot) {
  const auto fuori = *base / "importazioni" / "x";
  scriviFile(fuori / "nota.json", riunione(4).datiJSON());
  // No meeting was created first, so accogli itself has to make the root before the folder can go
  // into it.
  ASSERT_TRUE(attendi(amb, archivio->accogli(fuori)));
  EXPECT_TRUE(fs::exists(radice / uuid(4).testo() / "nota.json"));
}

TEST_F(Archivio, RemoveDeletesTheFolderAndAlwaysAnnounces) {
  attendi(amb, archivio->crea(riunione(1)));
  osserva();
  attendi(amb, archivio->elimina(uuid(1)));
  EXPECT_FALSE(fs::exists(radice / uuid(1).testo()));
  EXPECT_FALSE(attendi(amb, archivio->riunione(uuid(1))));
  // Meeting 7 was never in the archive; its removal is no error and is announced all the same,
  // after that of meeting 1.
  attendi(amb, archivio->elimina(uuid(7)));
  EXPECT_EQ(annunciati(), (std::vector<Uuid>{uuid(1), uuid(7)}));
  EXPECT_TRUE(attendi(amb, riapri()->tutte()).empty());
}

TEST_F(Archivio, SamplesOfTheRawFiles) {
  attendi(amb, archivio->crea(riunione(1)));
  const auto io = archivio->filePCM(uuid(1), Canale::io);
  // Three samples of two bytes each, plus one stray byte as a write cut short would leave. 7 / 2
  // gives 3: the half sample is not counted.
  scriviFile(io, nucleo::campioniInPCM16({0.5f, -0.25f, 1.0f}) + "x");  // 7 bytes
  EXPECT_EQ(archivio->campioni(uuid(1), Canale::io), 3);
  EXPECT_EQ(archivio->campioni(uuid(1), Canale::altri), 0);
  // The range is half open, so 1 to 3 means samples 1 and 2. -0.25 comes back exactly, while 1.0
  // was stored as 32767, the largest 16-bit value, and reads as 32767/32768.
  EXPECT_EQ(archivio->leggiCampioni(uuid(1), Canale::io, 1, 3), (std::vector<float>{-0.25f, 32767.0f / 32768.0f}));
  // An end past the file is cut to its 3 samples, leaving just sample 2; a start at 3 leaves none.
  EXPECT_EQ(archivio->leggiCampioni(uuid(1), Canale::io, 2, 10), (std::vector<float>{32767.0f / 32768.0f}));
  EXPECT_TRUE(archivio->leggiCampioni(uuid(1), Canale::io, 3, 10).empty());
  EXPECT_TRUE(archivio->leggiCampioni(uuid(1), Canale::altri, 5, 5).empty()) << "no range, no file opened";
  // A missing file counts as 0 samples in campioni, but reading a range that is not empty from it
  // throws.
  EXPECT_THROW(archivio->leggiCampioni(uuid(1), Canale::altri, 0, 5), fondamenta::ErroreFile);
}

TEST_F(Archivio, ScreenVideoAndCompressedAudioProbes) {
  attendi(amb, archivio->crea(riunione(1)));
  EXPECT_FALSE(archivio->videoSchermo(uuid(1)));
  EXPECT_FALSE(archivio->audioCompresso(uuid(1)));
  scriviFile(archivio->fileSchermo(uuid(1)), "");
  scriviFile(archivio->fileAudio(uuid(1)), "");
  EXPECT_FALSE(archivio->videoSchermo(uuid(1))) << "an empty movie is no video";
  EXPECT_TRUE(archivio->audioCompresso(uuid(1))) << "any audio file counts";
  scriviFile(archivio->fileSchermo(uuid(1)), "mov");
  EXPECT_EQ(archivio->videoSchermo(uuid(1)), archivio->fileSchermo(uuid(1)));

  // A span is opened first so that the last check can show eliminaSchermo clearing schermo in the
  // saved meeting, not only deleting the file.
  attendi(amb, archivio->aggiorna(uuid(1), [](Riunione& r) { r.apriTrattoSchermo(5); }));
  attendi(amb, archivio->eliminaSchermo(uuid(1)));
  EXPECT_FALSE(fs::exists(archivio->fileSchermo(uuid(1))));
  EXPECT_FALSE(attendi(amb, archivio->riunione(uuid(1)))->schermo);
}

// Later screen recorders of a meeting write beside its earlier movies, never over
// them; the movies are listed in their order, only those a span may name are
// found, and the removal of the video takes every one.
TEST_F(Archivio, ScreenMoviesOfLaterRecordersGoBesideTheEarlierOnes) {
  attendi(amb, archivio->crea(riunione(1)));
  const auto cartella = archivio->cartellaRiunione(uuid(1));
  EXPECT_EQ(archivio->nuovoFileSchermo(uuid(1)), cartella / "schermo.mov");
  scriviFile(cartella / "schermo.mov", "");
  EXPECT_EQ(archivio->nuovoFileSchermo(uuid(1)), cartella / "schermo.mov") << "an empty movie holds nothing";
  scriviFile(cartella / "schermo.mov", "primo");
  EXPECT_EQ(archivio->nuovoFileSchermo(uuid(1)), cartella / "schermo-2.mov");
  scriviFile(cartella / "schermo-2.mov", "secondo");
  scriviFile(cartella / "schermo-10.mov", "decimo");
  // Near misses of the naming scheme: number 1, a leading zero, no number, another extension,
  // another stem. All have content, so only their names can exclude them.
  for (const char* altro : {"schermo-1.mov", "schermo-02.mov", "schermo-x.mov", "schermo-3.mp4", "altro.mov"})
    scriviFile(cartella / altro, "non è dei nostri");
  scriviFile(cartella / "schermo-4.mov", "");
  // Ordered by number, with the unnumbered movie first. Sorted as text, schermo-10.mov would come
  // before both others. The empty schermo-4.mov is left out.
  EXPECT_EQ(archivio->videiSchermo(uuid(1)), (std::vector<fs::path>{cartella / "schermo.mov", cartella / "schermo-2.mov",
                                                                    cartella / "schermo-10.mov"}));
  // The highest number in use is 10, so the next is 11; the gap at 3 is not filled.
  EXPECT_EQ(archivio->nuovoFileSchermo(uuid(1)), cartella / "schermo-11.mov");
  EXPECT_EQ(archivio->filmatoSchermo(uuid(1), "schermo-2.mov"), cartella / "schermo-2.mov");
  // Refused for different reasons: 4 is empty, 5 does not exist, and others exist in the folder
  // but are no movies of the recording. The two with a path matter most, since joining "../" or an
  // absolute path to the folder would lead outside it.
  for (const char* nome : {"schermo-4.mov", "schermo-5.mov", "../schermo.mov", "nota.json", "altro.mov", "schermo-02.mov",
                           "/tmp/schermo.mov", ""})
    EXPECT_FALSE(archivio->filmatoSchermo(uuid(1), nome)) << nome;

  // The trash takes the folder whole and gives it back so.
  const auto cestino = *base / "cestino" / "riunione";
  ASSERT_TRUE(attendi(amb, archivio->spostaFuori(uuid(1), cestino)));
  EXPECT_TRUE(archivio->videiSchermo(uuid(1)).empty());
  ASSERT_TRUE(attendi(amb, archivio->accogli(cestino)));
  EXPECT_EQ(archivio->videiSchermo(uuid(1)).size(), 3u);

  // Without the first one the others still count as the meeting's video.
  fs::remove(cartella / "schermo.mov");
  EXPECT_EQ(archivio->videoSchermo(uuid(1)), cartella / "schermo-2.mov");
  attendi(amb, archivio->eliminaSchermo(uuid(1)));
  EXPECT_FALSE(archivio->videoSchermo(uuid(1)));
  // schermo-4.mov was never listed, being empty, but the removal must take it too.
  for (const char* tolto : {"schermo-2.mov", "schermo-4.mov", "schermo-10.mov"}) EXPECT_FALSE(fs::exists(cartella / tolto));
  EXPECT_TRUE(fs::exists(cartella / "altro.mov")) << "not a movie of the recording";
  // With the movies gone the numbering starts over, whatever the look-alike files still there are
  // called.
  EXPECT_EQ(archivio->nuovoFileSchermo(uuid(1)), cartella / "schermo.mov");
}

TEST_F(Archivio, CompressionHandOff) {
  std::vector<std::vector<std::pair<fs::path, double>>> chiamate;
  bool fallisce = false;
  // The compressor is handed over when the archive opens, hence the reopening. It holds the locals
  // by reference, so setting fallisce later changes how the same compressor behaves.
  archivio = riapri([&](const auto& canali, const fs::path& destinazione) {
    chiamate.push_back(canali);
    if (fallisce) throw fondamenta::Errore("nessun audio da comprimere");
    scriviFile(destinazione, "m4a");
    return 1.0;
  });
  // Each of the other three misses one condition for compression: senzaAudio does not keep its
  // audio, inCorso is still being transcribed, and senzaFile gets no raw file below. Only meeting
  // 1 meets them all.
  auto pronta = riunione(1);
  pronta.stato = Riunione::Stato::pronta;
  pronta.ritardo = {{"altri", 0.5}};
  auto senzaAudio = riunione(2);
  senzaAudio.stato = Riunione::Stato::riassunto;
  senzaAudio.tieniAudio = false;
  auto inCorso = riunione(3);
  inCorso.stato = Riunione::Stato::trascrizione;
  auto senzaFile = riunione(4);
  senzaFile.stato = Riunione::Stato::riassunto;
  for (const auto& r : {pronta, senzaAudio, inCorso, senzaFile}) attendi(amb, archivio->crea(r));
  for (int n : {1, 2, 3}) scriviFile(archivio->filePCM(uuid(n), Canale::io), "abcd");

  EXPECT_EQ(attendi(amb, archivio->daComprimere()), std::vector<Uuid>{uuid(1)});

  attendi(amb, archivio->comprimiAudio(uuid(4)));
  EXPECT_TRUE(chiamate.empty()) << "no raw file, nothing to compress";

  auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
  // The log goes to memory just for the failing call, and the former destination is put back
  // straight after it.
  auto precedente = fondamenta::installaDestinazioneRegistro(registro);
  fallisce = true;
  // The compressor's exception does not come out of comprimiAudio; the log line is the only sign
  // of it.
  attendi(amb, archivio->comprimiAudio(uuid(1)));
  fondamenta::installaDestinazioneRegistro(precedente);
  EXPECT_TRUE(registro->contiene("audio della riunione non compresso: nessun audio da comprimere"));
  EXPECT_TRUE(fs::exists(archivio->filePCM(uuid(1), Canale::io))) << "a failed compression keeps the raw files";
  ASSERT_EQ(chiamate.size(), 1u);
  // ritardo has an entry for "altri" alone, so io gets 0.0 and altri 0.5. altri.pcm was never
  // written: coping with a missing channel is left to the compressor.
  EXPECT_EQ(chiamate[0], (std::vector<std::pair<fs::path, double>>{{archivio->filePCM(uuid(1), Canale::io), 0.0},
                                                                   {archivio->filePCM(uuid(1), Canale::altri), 0.5}}))
      << "both channels, the missing one too, with their offsets";

  fallisce = false;
  attendi(amb, archivio->comprimiAudio(uuid(1)));
  EXPECT_EQ(leggi(archivio->fileAudio(uuid(1))), "m4a");
  // The raw file goes only once the compressed one has been made, and its absence takes the
  // meeting off the list to compress.
  EXPECT_FALSE(fs::exists(archivio->filePCM(uuid(1), Canale::io)));
  EXPECT_TRUE(attendi(amb, archivio->daComprimere()).empty());
}

TEST_F(Archivio, ScansForARunningRecording) {
  EXPECT_TRUE(ArchivioRiunioni::pcmInRegistrazione(radice).empty());
  attendi(amb, archivio->crea(riunione(1)));
  auto finita = riunione(2);
  finita.stato = Riunione::Stato::pronta;
  attendi(amb, archivio->crea(finita));
  scriviFile(archivio->filePCM(uuid(2), Canale::io), "abcd");
  // Meeting 2 has a raw file but its state is pronta, so it does not count. Meeting 1 is listed
  // with 0 even before its first file exists.
  EXPECT_EQ(ArchivioRiunioni::pcmInRegistrazione(radice), (std::map<Uuid, std::int64_t>{{uuid(1), 0}}));
  scriviFile(archivio->filePCM(uuid(1), Canale::io), "abcd");
  scriviFile(archivio->filePCM(uuid(1), Canale::altri), "abcdef");
  // Counted in samples and by the longer channel: 4 bytes are 2 samples, 6 bytes are 3, and the
  // result is 3, not the sum 5.
  EXPECT_EQ(ArchivioRiunioni::pcmInRegistrazione(radice), (std::map<Uuid, std::int64_t>{{uuid(1), 3}}));

  using M = std::map<Uuid, std::int64_t>;
  struct Caso {
    M prima, dopo;
    bool cresciuta;
  };
  // Growth means a higher count or an id not there before, even at 0. Equal or lower counts and
  // vanished meetings are no growth, and in the last row one new id is enough.
  const Caso casi[] = {
      {{}, {{uuid(1), 0}}, true},
      {{{uuid(1), 5}}, {{uuid(1), 5}}, false},
      {{{uuid(1), 5}}, {{uuid(1), 6}}, true},
      {{{uuid(1), 5}}, {{uuid(1), 4}}, false},
      {{{uuid(1), 5}}, {}, false},
      {{{uuid(1), 5}}, {{uuid(1), 5}, {uuid(2), 0}}, true},
  };
  for (const auto& c : casi) EXPECT_EQ(ArchivioRiunioni::registrazioneCresciuta(c.prima, c.dopo), c.cresciuta);
}

TEST_F(Archivio, AnObserverThatLagsKeepsTheNewest64) {
  // Taken directly rather than through osserva(), whose reader would empty the stream during each
  // creation. Here nobody reads until all 70 announcements are in.
  auto flusso = archivio->osserva();
  for (int i = 1; i <= 70; ++i) attendi(amb, archivio->crea(riunione(i)));
  std::vector<Uuid> letti;
  auto m = fondamenta::avvia(amb.principale(), [&flusso, &letti]() -> fondamenta::Compito<> {
    // Exactly 64 reads: one more would wait for an announcement that never comes. 70 less 64 drops
    // ids 1 to 6, so the first one read is 7.
    for (int i = 0; i < 64; ++i) letti.push_back(*co_await flusso.prossimo());
  });
  amb.completa(m);
  EXPECT_EQ(letti.front(), uuid(7)) << "the six oldest were dropped";
  EXPECT_EQ(letti.back(), uuid(70));
}

// A run killed while writing a meeting's record or the folders' list leaves the
// temporary beside it; the next open removes them, and only those.
TEST_F(Archivio, OpeningRemovesTheTemporariesOfWritesCutShort) {
  const auto r = riunione(1);
  attendi(amb, archivio->crea(r));
  const auto cartella = radice / r.id.testo();
  const fs::path lasciati[] = {cartella / ".nota.json.0A1B2C3D.tmp", radice / ".cartelle.json.DEADBEEF.tmp"};
  // Same start and end as a leftover, but the middle is not eight hexadecimal digits, so it must
  // survive.
  const auto altrui = cartella / ".nota.json.bozza.tmp";
  for (const auto& f : lasciati) scriviFile(f, "{mezzo");
  scriviFile(altrui, "di qualcun altro");
  auto di = riapri();
  // Checked before any operation on the new archive, which shows that opening alone does the
  // cleaning.
  for (const auto& f : lasciati) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists(altrui));
  EXPECT_EQ(attendi(amb, di->tutte()).size(), 1u);
}
