// Exported reports on disk: the Word file read back by independent readers
// (Python's zipfile and python-docx), atomic replacement, and meetings at the
// edges (no rows, ten thousand rows).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Riunioni/EsportaFile.hpp"
#include "Piattaforma/Processi/Comando.hpp"
#include "tests/Cervello/Resoconti/Comune.hpp"

using cervello::Canale;
using cervello::LinguaDettatura;
namespace E = cervello::EsportaRapporto;
namespace F = nucleo::EsportaFile;
using namespace resoconti_prova;
namespace fs = std::filesystem;

namespace {

// Prints one fact per line for the tests to search. `testzip` gives None when each entry's
// checksum matches, the names come in archive order, and each paragraph is shown as style, bar,
// text.
constexpr const char* kLettorePython = R"PY(
import sys, zipfile, docx
z = zipfile.ZipFile(sys.argv[1])
print("testzip:" + str(z.testzip()))
print("nomi:" + ",".join(z.namelist()))
d = docx.Document(sys.argv[1])
for p in d.paragraphs:
    print(p.style.name + "|" + p.text)
)PY";

// The process id in the folder name keeps test programs running at the same time apart. Tests
// within one process reuse the name, so TearDown must empty it for the next one.
struct EsportaSuDisco : ::testing::Test {
  fs::path cartella;
  void SetUp() override {
    cartella = fs::temp_directory_path() / ("velanto-esporta-" + std::to_string(::getpid()));
    fs::create_directories(cartella);
  }
  void TearDown() override { fs::remove_all(cartella); }

  // A failed start or a non-zero exit is recorded without stopping the test; the output is
  // returned anyway, so the later checks can show it.
  std::string leggiConPython(const fs::path& file) {
    auto e = piattaforma::eseguiComando("/usr/bin/python3", {"-c", kLettorePython, file.string()},
                                        std::chrono::seconds(60));
    EXPECT_TRUE(e.avviato);
    EXPECT_EQ(e.stato, 0) << e.uscita;
    return e.uscita;
  }
};

TEST_F(EsportaSuDisco, WordFileOpensInIndependentReaders) {
  // Quotes, the ampersand and angle brackets have a meaning in XML and must come back from the
  // reader unchanged.
  auto r = inglese({segmento(Canale::io, 0, "We agree on \"12%\" & <more>"), segmento(Canale::altri, 7, "Fine.")});
  const auto file = cartella / "rapporto.docx";
  // Levels one and two of the Markdown both become Heading 1, and level three becomes Heading 2.
  // The \x07 at the end is a control character that XML 1.0 forbids, so it must be dropped for the
  // document to parse; the expected paragraph is plain `text here`.
  F::salva(file, F::Formato::word, r,
           "# Budget review\n## Decisions\n- [x] **Raise** prices\n### Details\ntext _here_\x07",
           {"Quarterly budget", "March 5, 2025 \u00B7 10 min", "Anna, Bruno", E::Etichette::per(LinguaDettatura::en)},
           true);
  const auto uscita = leggiConPython(file);
  EXPECT_NE(uscita.find("testzip:None\n"), std::string::npos) << uscita;
  // From the prefix to the line break this is the complete list, so an added, missing or reordered
  // part fails the test.
  EXPECT_NE(uscita.find("nomi:[Content_Types].xml,_rels/.rels,word/_rels/document.xml.rels,word/document.xml,"
                        "word/styles.xml\n"),
            std::string::npos);
  // Each expected line ends in a line break, so extra text after a paragraph is noticed too.
  for (const char* riga : {"Title|Quarterly budget\n", "Normal|March 5, 2025 \u00B7 10 min\n",
                           "Normal|Participants: Anna, Bruno\n", "Heading 1|Budget review\n", "Heading 1|Decisions\n",
                           "List Paragraph|\u2611 Raise prices\n", "Heading 2|Details\n", "Normal|text here\n",
                           "Heading 1|Transcript\n", "Normal|[0:00] Me: We agree on \"12%\" & <more>\n",
                           "Normal|[0:07] Others: Fine.\n"})
    EXPECT_NE(uscita.find(riga), std::string::npos) << riga << uscita;
  // The mask leaves the nine permission bits, which must be exactly 0644.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(EsportaSuDisco, MeetingsAtTheEdgesExportWhole) {
  // No rows at all, and ten thousand rows with the transcript.
  auto vuota = italiana();
  const auto piccola = cartella / "vuota.docx";
  F::salva(piccola, F::Formato::word, vuota, "", {"Vuota", "", std::nullopt, E::Etichette::per(LinguaDettatura::it)},
           true);
  auto uscita = leggiConPython(piccola);
  EXPECT_NE(uscita.find("testzip:None\n"), std::string::npos);
  // The heading follows the title directly: an empty body, an empty date line and absent
  // participants leave no blank paragraphs behind.
  EXPECT_NE(uscita.find("Title|Vuota\nHeading 1|Trascrizione\n"), std::string::npos) << uscita;

  std::vector<cervello::SegmentoRiunione> s;
  // Rows start 4 s apart and odd ones belong to `altri`. Row 9999 therefore starts at 39,996 s,
  // which is 11 h, 6 min and 36 s, and is labelled Altri.
  for (int i = 0; i < 10000; ++i)
    s.push_back(segmento(i % 2 ? Canale::altri : Canale::io, i * 4.0, "riga " + std::to_string(i)));
  auto grande = italiana(std::move(s));
  const auto file = cartella / "grande.docx";
  F::salva(file, F::Formato::word, grande, "## Sintesi", {"Grande", "", std::nullopt, E::Etichette::per(LinguaDettatura::it)},
           true);
  uscita = leggiConPython(file);
  EXPECT_NE(uscita.find("testzip:None\n"), std::string::npos);
  EXPECT_NE(uscita.find("Normal|[11:06:36] Altri: riga 9999\n"), std::string::npos);
  const auto md = cartella / "grande.md";
  F::salva(md, F::Formato::markdown, grande, "", {"Grande", "", std::nullopt, E::Etichette::per(LinguaDettatura::it)},
           true);
  // Matching the very end of the file shows that the last row was written and that nothing follows
  // it.
  EXPECT_TRUE(fondamenta::FileAtomico::leggi(md).ends_with("**[11:06:36] Altri:** riga 9999\n"));
}

TEST_F(EsportaSuDisco, AFailedWriteLeavesTheOldFileWhole) {
  const auto file = cartella / "rapporto.md";
  fondamenta::FileAtomico::scrivi(file, "vecchio");
  auto chiamate = fondamenta::ChiamateFile::diSistema();
  int scritture = 0;
  // The real function is captured before the assignment replaces it; otherwise the lambda would
  // call itself. The first call writes at most 16 bytes, a legal short write that the caller has
  // to continue, and the second fails. The 5000-character body makes sure that there is a second
  // call.
  chiamate.scrivi = [&, vera = chiamate.scrivi](int fd, const void* b, size_t n) -> ssize_t {
    if (++scritture > 1) {  // the first chunk goes through, then the disk is full
      errno = ENOSPC;
      return -1;
    }
    return vera(fd, b, std::min<size_t>(n, 16));
  };
  {
    // The replacement must end with this block: the HTML save below needs working writes, and the
    // counter is already past one.
    fondamenta::ChiamateFileProvvisorie provvisorie(chiamate);
    EXPECT_THROW(F::salva(file, F::Formato::markdown, italiana(), std::string(5000, 'x'),
                          {"T", "", std::nullopt, E::Etichette::per(LinguaDettatura::it)}, false),
                 fondamenta::ErroreFile);
  }
  EXPECT_EQ(fondamenta::FileAtomico::leggi(file), "vecchio");
  // One entry means that the old report is alone in the folder, with no partly written file beside
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(cartella), fs::directory_iterator()), 1);
  // The format comes from the argument and not from the extension, so HTML goes into the `.md`
  // path. This also shows that the file can still be replaced after the failure.
  F::salva(file, F::Formato::html, italiana(), "ok", {"T", "", std::nullopt, E::Etichette::per(LinguaDettatura::it)},
           false);
  EXPECT_TRUE(fondamenta::FileAtomico::leggi(file).starts_with("<!DOCTYPE html>\n"));
}

}  // namespace
