/*
 * Checks the settings store, first in memory and then on a file. A key pairs a name with a
 * default, and reads fall back to that default when the stored value is missing or of another
 * type. The file tests run on a fixture that gives them a fresh folder and a captured log, and
 * they cause faults by swapping the table of system calls for the length of a scope. Most then
 * open a second store on the same path, or read the file directly, to see what really reached the
 * disk.
 */
#include "Fondamenta/Difetti.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "CartellaProvvisoria.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Registro.hpp"

using namespace fondamenta;
using nlohmann::json;
using prova_basi::CartellaProvvisoria;

namespace {

const Chiave<bool> kAttivo{"attivo", true};
const Chiave<std::int64_t> kVolte{"volte", 3};
const Chiave<double> kVolume{"volume", 0.5};
const Chiave<std::string> kLingua{"lingua", "it"};
const Chiave<std::vector<std::string>> kParole{"parole", {"ciao"}};
const Chiave<json> kLibero{"libero", json::object()};

// The system's calls with every write failing as on a full disk.
ChiamateFile chiamateDiscoPieno() {
  auto t = ChiamateFile::diSistema();
  // Writing is the one entry replaced: opening, closing and renaming still reach the system, so a
  // save gets as far as its first write.
  t.scrivi = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  return t;
}

// Captures the log for the test's lifetime.
class DifettiSuFile : public ::testing::Test {
 protected:
  void SetUp() override { precedente_ = installaDestinazioneRegistro(registro_); }
  // The destination is shared by the whole program, so the earlier one goes back or later tests
  // would log into this one's memory.
  void TearDown() override { installaDestinazioneRegistro(precedente_); }
  std::shared_ptr<MemoriaRegistro> registro_ = std::make_shared<MemoriaRegistro>();
  std::shared_ptr<DestinazioneRegistro> precedente_;
  CartellaProvvisoria cartella_;
  // Declared after cartella_ because its initializer uses it. The Velanto folder does not exist
  // yet: a test creates it with scriviFile or leaves that to the store.
  std::filesystem::path file_ = cartella_ / "Velanto/impostazioni.json";

  void scriviFile(const std::string& s) {
    std::filesystem::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << s;
  }
  bool registratoInImpostazioni(std::string_view frammento) const {
    for (const auto& r : registro_->righe())
      if (r.categoria == "impostazioni" && r.messaggio.find(frammento) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST(Difetti, ValoriTipizzatiEPredefinitiPerITipiSbagliati) {
  // Text for a boolean, 2.5 for an integer and 7 for a string all give the default. One wrong
  // element spoils a whole list: {"a", 1} reads as {"ciao"}, not as {"a"}.
  DifettiMemoria d(json{{"attivo", "sì"}, {"volte", 2.5}, {"volume", 1}, {"lingua", 7}, {"parole", {"a", 1}}});
  EXPECT_EQ(d.valore(kAttivo), true);
  EXPECT_EQ(d.valore(kVolte), 3);
  EXPECT_EQ(d.valore(kVolume), 1.0);  // an integer is a valid number
  EXPECT_EQ(d.valore(kLingua), "it");
  EXPECT_EQ(d.valore(kParole), std::vector<std::string>{"ciao"});
  EXPECT_EQ(d.valore(Chiave<std::int64_t>{"enorme", 1}), 1);

  d.imposta(kAttivo, false);
  d.imposta(kVolte, std::int64_t{-9});
  d.imposta(kVolume, 0.25);
  d.imposta(kLingua, std::string("en"));
  d.imposta(kParole, {"x", "y"});
  d.imposta(kLibero, json{{"k", 1}});
  EXPECT_EQ(d.valore(kAttivo), false);
  EXPECT_EQ(d.valore(kVolte), -9);
  EXPECT_EQ(d.valore(kVolume), 0.25);
  EXPECT_EQ(d.valore(kLingua), "en");
  EXPECT_EQ(d.valore(kParole), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(d.valore(kLibero), (json{{"k", 1}}));
  d.rimuovi("lingua");
  EXPECT_FALSE(d.contiene("lingua"));
  EXPECT_EQ(d.valore(kLingua), "it");
}

TEST(Difetti, NotificaPerChiaveSoloSuCambioVero) {
  DifettiMemoria d;
  std::vector<std::string> visti;
  auto s = d.osserva(kLingua, [&](const std::string& v) { visti.push_back(v); });
  int altri = 0;
  auto t = d.osserva("volte", [&] { ++altri; });
  // Setting "en" notifies, and setting it again does not. The first removal brings back the
  // default, so the observer hears "it"; the second changes nothing. The observer of "volte" stays
  // silent throughout.
  d.imposta(kLingua, std::string("en"));
  d.imposta(kLingua, std::string("en"));
  d.rimuovi("lingua");
  d.rimuovi("lingua");
  EXPECT_EQ(visti, (std::vector<std::string>{"en", "it"}));
  EXPECT_EQ(altri, 0);
}

TEST_F(DifettiSuFile, DifettiFileSalvaSubitoEIlFileSopravvive) {
  {
    DifettiFile d(file_);
    d.imposta(kLingua, std::string("en"));
    d.imposta(kParole, {"à", "b"});
  }
  struct stat st;
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  DifettiFile riletto(file_);
  EXPECT_EQ(riletto.valore(kLingua), "en");
  EXPECT_EQ(riletto.valore(kParole), (std::vector<std::string>{"à", "b"}));
  EXPECT_TRUE(registro_->righe().empty());
}

TEST_F(DifettiSuFile, FileIllegibileSpostatoDaParteESegnalato) {
  // An object cut short, an empty file, valid JSON that is not an object, and a string holding a
  // byte that is not UTF-8: all four count as unreadable.
  for (const std::string contenuto : {"{\"lingua\": \"en\"", "", "[1,2]", "{\"lingua\": \"\xff\"}"}) {
    SCOPED_TRACE(contenuto);
    // Clears the previous round's set-aside file and log lines, so that the count of one and the
    // log check below speak of this content alone.
    std::filesystem::remove_all(*cartella_ / "Velanto");
    registro_->svuota();
    scriviFile(contenuto);
    DifettiFile d(file_);
    EXPECT_EQ(d.valore(kLingua), "it");
    EXPECT_TRUE(registratoInImpostazioni("impostazioni illeggibili"));

    std::vector<std::filesystem::path> da_parte;
    for (const auto& e : std::filesystem::directory_iterator(file_.parent_path()))
      if (e.path().filename().string().starts_with("impostazioni.json.corrotto-")) da_parte.push_back(e.path());
    ASSERT_EQ(da_parte.size(), 1u);
    // The bytes are kept exactly as they were, so the user's settings can still be recovered by
    // hand.
    EXPECT_EQ(FileAtomico::leggi(da_parte[0]), contenuto);

    d.imposta(kLingua, std::string("de"));
    EXPECT_EQ(DifettiFile(file_).valore(kLingua), "de");
  }
}

TEST_F(DifettiSuFile, FileCheNonSiPuoSpostareNonVieneSovrascritto) {
  scriviFile("rovinato");
  auto t = ChiamateFile::diSistema();
  // With renames refused, the unreadable file can't be moved aside. The store must then keep
  // changes in memory and refuse to save, rather than replace the only copy of the old content.
  t.rinomina = [](const char*, const char*, unsigned) {
    errno = EACCES;
    return -1;
  };
  {
    ChiamateFileProvvisorie guasto(t);
    DifettiFile d(file_);
    d.imposta(kLingua, std::string("en"));
    EXPECT_THROW(d.salva(), ErroreFile);
    EXPECT_EQ(d.valore(kLingua), "en");
  }
  EXPECT_EQ(FileAtomico::leggi(file_), "rovinato");
  EXPECT_TRUE(registratoInImpostazioni("impostazioni non salvate"));
}

TEST_F(DifettiSuFile, ScritturaFallitaRiprovataDaSalva) {
  DifettiFile d(file_);
  const auto t = chiamateDiscoPieno();
  {
    ChiamateFileProvvisorie discoPieno(t);
    d.imposta(kVolte, std::int64_t{7});
    // Setting a value does not throw when the disk is full: the failure goes to the log, while an
    // explicit salva reports it as an exception.
    EXPECT_TRUE(registratoInImpostazioni("spazio su disco esaurito"));
    EXPECT_THROW(d.salva(), ErroreFile);
  }
  // The real calls are back once the scope has closed. No value is set again, so this proves that
  // the store remembered the unwritten change.
  d.salva();
  EXPECT_EQ(DifettiFile(file_).valore(kVolte), 7);
}

TEST_F(DifettiSuFile, IProvvisoriDiUnSalvataggioInterrottoSonoToltiAllaPartenza) {
  scriviFile(R"({"lingua": "en"})");
  const auto cartella = file_.parent_path();
  // Eight hexadecimal digits mark a leftover of an interrupted save, which is removed at start.
  // "copia" does not have that form, so the file may belong to someone else and stays.
  std::ofstream(cartella / ".impostazioni.json.9F3A0B1C.tmp") << R"({"lingua": )";
  std::ofstream(cartella / ".impostazioni.json.copia.tmp") << "di qualcun altro";
  DifettiFile d(file_);
  EXPECT_EQ(d.valore(kLingua), "en");
  EXPECT_FALSE(std::filesystem::exists(cartella / ".impostazioni.json.9F3A0B1C.tmp"));
  EXPECT_TRUE(std::filesystem::exists(cartella / ".impostazioni.json.copia.tmp"));
}

TEST_F(DifettiSuFile, UnaScritturaFallitaDiceCheNonESalvatoFinchéUnSalvaRiesce) {
  DifettiFile d(file_);
  int detti = 0;
  auto osserva = d.osservaSalvataggio([&] { ++detti; });
  EXPECT_FALSE(d.nonSalvato());
  const auto t = chiamateDiscoPieno();
  {
    ChiamateFileProvvisorie discoPieno(t);
    d.imposta(kVolte, std::int64_t{7});
    ASSERT_TRUE(d.nonSalvato());
    EXPECT_NE(d.nonSalvato()->find("spazio su disco esaurito"), std::string::npos) << *d.nonSalvato();
    EXPECT_THROW(d.salva(), ErroreFile);
    // The failed imposta notifies once, and the failed salva repeats the same reason without
    // notifying. The later success makes the count 2.
    EXPECT_EQ(detti, 1);  // the same reason is told once
  }
  d.salva();
  EXPECT_FALSE(d.nonSalvato());
  EXPECT_EQ(detti, 2);
}
