// The crash-safe record of output changes: its file, and putting outputs back at
// start and when they return, leaving values the user changed by hand.
#include <gtest/gtest.h>

#include <fstream>

#include "../../Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Audio/RecordRipristino.hpp"
#include "sostituti/Nucleo/UsciteProva.hpp"

namespace {

using nucleo::RecordRipristino;
using nucleo::Silenziamento;
using piattaforma::ProprietaUscita;
using namespace std::chrono;

// Whole seconds only, matching the precision of the text form 2026-03-07T09:30:05Z, so an entry
// that is written and read back can be compared for equality, date included.
const auto kData = sys_days{year{2026} / 3 / 7} + hours(9) + minutes(30) + seconds(5);

// Describes an output that was muted by setting 1.0. Each element pairs an index with the value to
// put back, so the default {0, 0.0f} means that element 0 was not muted before.
Silenziamento muto(std::string uid, std::vector<Silenziamento::Elemento> e = {{0, 0.0f}}) {
  return {std::move(uid), ProprietaUscita::muto, 1.0f, std::move(e), kData};
}
// The value set is 0.0, and the elements have no default because the volumes to put back differ
// from test to test.
Silenziamento volume(std::string uid, std::vector<Silenziamento::Elemento> e) {
  return {std::move(uid), ProprietaUscita::volume, 0.0f, std::move(e), kData};
}

// Member order matters: the memory log is installed before the record is built, and `record` needs
// `uscite` and `file`, which in turn needs `cartella`. The destructor body hands the log
// destination back before any member is destroyed.
struct Record : ::testing::Test {
  std::shared_ptr<fondamenta::MemoriaRegistro> log = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> logPrima = fondamenta::installaDestinazioneRegistro(log);
  prova_basi::CartellaProvvisoria cartella;
  std::filesystem::path file = *cartella / "Velanto" / "musica-muta.json";
  std::shared_ptr<prova_uscite::UsciteProva> uscite = std::make_shared<prova_uscite::UsciteProva>();
  RecordRipristino record{uscite, file};
  ~Record() override { fondamenta::installaDestinazioneRegistro(logPrima); }

  // Writes the file without going through `record`, as an earlier process would have left it. The
  // folder is created first because ofstream does not create folders, and the temporary stream is
  // closed at the end of its statement, so the text is complete before anyone reads it.
  void lasciaFile(const std::vector<Silenziamento>& l) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << nucleo::codificaSilenziamenti(l);
  }
  std::vector<Silenziamento> nelFile() { return nucleo::decodificaSilenziamenti(fondamenta::FileAtomico::leggi(file)); }
};

TEST_F(Record, TheFileIsAPrettySortedArrayWithUtcDates) {
  // The keys come out in alphabetical order, not in the order of the struct. The volumes 0.5 and
  // 0.25 are exact in binary, so their printed form has no rounding digits.
  EXPECT_EQ(nucleo::codificaSilenziamenti({volume("alsa_output.pci", {{0, 0.5f}, {2, 0.25f}})}),
            R"([
  {
    "data": "2026-03-07T09:30:05Z",
    "elementi": [
      {
        "elemento": 0,
        "prima": 0.5
      },
      {
        "elemento": 2,
        "prima": 0.25
      }
    ],
    "messo": 0.0,
    "proprieta": "volume",
    "uid": "alsa_output.pci"
  }
])");
  std::vector<Silenziamento> l{muto("a"), volume("b", {{1, 0.75f}})};
  EXPECT_EQ(nucleo::decodificaSilenziamenti(nucleo::codificaSilenziamenti(l)), l);
}

TEST_F(Record, ReadingRequiresEveryKeyAndAKnownProperty) {
  // Starts from a valid entry and copies it for each case, so exactly one key is missing each time
  // and the exception can only come from that key.
  auto completo = nlohmann::json::parse(nucleo::codificaSilenziamenti({muto("a")}));
  for (std::string chiave : {"data", "elementi", "messo", "proprieta", "uid"}) {
    auto j = completo;
    j[0].erase(chiave);
    EXPECT_THROW(nucleo::decodificaSilenziamenti(j.dump()), fondamenta::ErroreJson) << chiave;
  }
  for (std::string chiave : {"elemento", "prima"}) {
    auto j = completo;
    j[0]["elementi"][0].erase(chiave);
    EXPECT_THROW(nucleo::decodificaSilenziamenti(j.dump()), fondamenta::ErroreJson) << chiave;
  }
  auto j = completo;
  // Here no key is missing: only the property's name is unknown, and that must be refused too.
  j[0]["proprieta"] = "bassi";
  EXPECT_THROW(nucleo::decodificaSilenziamenti(j.dump()), fondamenta::ErroreJson);
}

TEST_F(Record, ACrashLeftAMutedOutputThatIsPutBackAtStart) {
  // Element 0 still holds the 1.0 that the entry says was set, so it counts as untouched by the
  // user and goes back to 0.0.
  uscite->uscite["cuffie"].muto = {{0, 1.0f}};
  lasciaFile({muto("cuffie")});
  record.rimettiDallaVoltaPrima();
  EXPECT_EQ(uscite->valore("cuffie", ProprietaUscita::muto, 0), 0.0f);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(record.daRimettere().empty());
  EXPECT_TRUE(log->contiene("uscita da rimettere dalla volta prima: 1"));
  EXPECT_TRUE(log->contiene("muto rimesso sull'uscita <private>"));
}

TEST_F(Record, AnUnpluggedOutputWaitsInTheFileUntilItReturns) {
  // The first field is `presente`: the output is unplugged while its mute is still at 1.0. The
  // entry must stay both in memory and in the file, and no write may be tried.
  uscite->uscite["cuffie"] = {false, {{0, 1.0f}}, {}, {}};
  lasciaFile({muto("cuffie")});
  record.rimettiDallaVoltaPrima();
  EXPECT_EQ(nelFile(), std::vector<Silenziamento>{muto("cuffie")});
  EXPECT_EQ(record.daRimettere().size(), 1u);
  EXPECT_TRUE(uscite->scritture.empty());

  uscite->uscite["cuffie"].presente = true;
  record.rimettiUscite();
  EXPECT_EQ(uscite->valore("cuffie", ProprietaUscita::muto, 0), 0.0f);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Record, ValuesTheUserChangedByHandAreLeftAndDropped) {
  // Volume: a change of 0.01 or more counts; mute: the other side of 0.5.
  struct Caso {
    Silenziamento s;
    float ora;
    // With volume set to 0.0, a current 0.0099 is within 0.01 and is put back to 0.6, while 0.0101
    // is taken as the user's choice. With mute set to 1.0, exactly 0.5 still counts as muted and
    // is put back.
    bool rimesso;
  } casi[] = {
      {volume("v", {{0, 0.6f}}), 0.4f, false},     {volume("v", {{0, 0.6f}}), 0.0099f, true},
      {volume("v", {{0, 0.6f}}), 0.0101f, false},  {muto("m"), 0.0f, false},
      {muto("m"), 0.5f, true},
  };
  for (auto& c : casi) {
    uscite->uscite.clear();
    uscite->scritture.clear();
    // The map was just cleared, so this lookup creates the output again, holding only the element
    // set on the next line.
    auto& u = uscite->uscite[c.s.uid];
    (c.s.proprieta == ProprietaUscita::muto ? u.muto : u.volume)[0] = c.ora;
    record.daRimettere() = {c.s};
    record.rimettiUscite();
    // The entry leaves the list in both outcomes; a value changed by hand must not be tried again
    // later, when it could override the user.
    EXPECT_TRUE(record.daRimettere().empty());
    EXPECT_EQ(uscite->scritture.size(), c.rimesso ? 1u : 0u) << c.s.uid << " " << c.ora;
    if (!c.rimesso) {
      EXPECT_EQ(uscite->valore(c.s.uid, c.s.proprieta, 0), c.ora);
    }
  }
  EXPECT_TRUE(log->contiene("volume cambiato a mano durante la dettatura: resta così"));
  EXPECT_TRUE(log->contiene("muto cambiato a mano durante la dettatura: resta così"));
}

TEST_F(Record, ADamagedFileIsDeletedWithAnErrorLine) {
  // Three kinds of damage: text that does not parse, an entry with keys missing, and valid JSON
  // that is an object instead of an array.
  for (std::string testo : {"{non json", R"([{"uid": "a"}])", "{}"}) {
    log->svuota();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << testo;
    record.rimettiDallaVoltaPrima();
    EXPECT_FALSE(std::filesystem::exists(file)) << testo;
    EXPECT_TRUE(log->contiene("musica-muta.json illeggibile, lo tolgo: ")) << testo;
    EXPECT_TRUE(record.daRimettere().empty());
  }
  log->svuota();
  EXPECT_TRUE(record.leggiFile().empty());  // no file: silent
  EXPECT_TRUE(log->righe().empty());
}

TEST_F(Record, OnlyTheElementsLeftToPutBackStayInTheFile) {
  uscite->uscite["casse"].volume = {{1, 0.0f}, {2, 0.0f}};
  // Element 2 refuses volume writes, so the "casse" entry can only be half restored: element 1
  // goes back to 0.5 and element 2 has to wait.
  uscite->uscite["casse"].rifiuta = {{ProprietaUscita::volume, 2}};
  uscite->uscite["cuffie"].muto = {{0, 1.0f}};
  auto a = volume("casse", {{1, 0.5f}, {2, 0.7f}});
  // "cuffie" is last in the list, so it must be the first one written. The check on
  // `scritture.front()` below relies on this order.
  record.daRimettere() = {a, muto("cuffie")};
  ASSERT_TRUE(record.salvaFile());
  record.rimettiUscite();
  // The remaining entry keeps its property, set value and date, and loses only the element already
  // put back.
  auto resta = volume("casse", {{2, 0.7f}});
  EXPECT_EQ(nelFile(), std::vector<Silenziamento>{resta});
  EXPECT_EQ(uscite->valore("casse", ProprietaUscita::volume, 1), 0.5f);
  EXPECT_EQ(uscite->valore("cuffie", ProprietaUscita::muto, 0), 0.0f);
  // Put back from the last change to the first.
  EXPECT_EQ(uscite->scritture.front().rfind("cuffie", 0), 0u);
  EXPECT_TRUE(log->contiene("uscite da rimettere quando tornano: 1"));

  // Nothing more to do: nothing written, nothing logged.
  log->svuota();
  // Element 2 still refuses, so this second attempt leaves the list as it was. An unchanged
  // modification time shows that the file was not rewritten with the same content.
  auto prima = std::filesystem::last_write_time(file);
  record.rimettiUscite();
  EXPECT_EQ(std::filesystem::last_write_time(file), prima);
  EXPECT_TRUE(log->righe().empty());
}

TEST_F(Record, AnUnwritableFolderFailsTheSaveWithAnErrorLine) {
  // A regular file stands where the folder should be, so the save fails whatever the permissions
  // are, even when the tests run as root.
  std::ofstream(*cartella / "unfile") << "x";
  RecordRipristino altrove{uscite, *cartella / "unfile" / "musica-muta.json"};
  altrove.daRimettere() = {muto("a")};
  EXPECT_FALSE(altrove.salvaFile());
  EXPECT_TRUE(log->contiene("musica-muta.json non scritto: <private>"));
  // Saving an empty list means having no file, so the save succeeds here although the folder still
  // cannot exist.
  altrove.daRimettere().clear();
  EXPECT_TRUE(altrove.salvaFile());  // nothing there to delete
}

}  // namespace
