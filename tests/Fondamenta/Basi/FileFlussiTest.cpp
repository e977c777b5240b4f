// File streams closed on exec: they read and write as the standard ones do, and
// their descriptor is not inherited by programs started meanwhile.
#include "Fondamenta/FileFlussi.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <charconv>
#include <set>
#include <string>

#include "CartellaProvvisoria.hpp"

using namespace fondamenta;
using prova_basi::CartellaProvvisoria;

namespace {

std::set<int> aperti() {
  std::set<int> r;
  for (const auto& d : std::filesystem::directory_iterator("/proc/self/fd")) {
    const auto nome = d.path().filename().string();
    int fd = -1;
    if (std::from_chars(nome.data(), nome.data() + nome.size(), fd).ec == std::errc{} && ::fcntl(fd, F_GETFD) >= 0)
      r.insert(fd);
  }
  return r;
}

// The one descriptor opened since `prima`: whether it is closed on exec.
::testing::AssertionResult nuovoChiusoAllEsecuzione(const std::set<int>& prima) {
  std::set<int> nuovi;
  for (int fd : aperti())
    if (!prima.count(fd)) nuovi.insert(fd);
  if (nuovi.size() != 1) return ::testing::AssertionFailure() << nuovi.size() << " descriptors opened";
  if (!(::fcntl(*nuovi.begin(), F_GETFD) & FD_CLOEXEC))
    return ::testing::AssertionFailure() << "descriptor " << *nuovi.begin() << " is inherited";
  return ::testing::AssertionSuccess();
}

// Reads from the current position to the end through the stream's buffer, so whitespace is kept
// and the stream's state flags are not touched.
std::string tutto(std::istream& in) { return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}; }

TEST(FileFlussi, TheyReadAndWriteAsTheStandardStreamsWithTheDescriptorClosedOnExec) {
  CartellaProvvisoria c;
  const auto file = c / "testo";
  {
    const auto prima = aperti();
    FileInScrittura s(file);
    ASSERT_TRUE(s.is_open());
    EXPECT_TRUE(nuovoChiusoAllEsecuzione(prima));
    // The text may still be in the buffer here; the end of this scope flushes and closes it before
    // the file is examined.
    s << "uno\ndue\n";
  }
  // The mask can't be read without setting it, so it is set to 0 and put back at once.
  const mode_t maschera = ::umask(0);
  ::umask(maschera);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // With a mask of 022, for example, the file must have mode 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~maschera);
  {
    const auto prima = aperti();
    FileInLettura l(file);
    ASSERT_TRUE(l.is_open());
    EXPECT_TRUE(nuovoChiusoAllEsecuzione(prima));
    std::string riga;
    ASSERT_TRUE(std::getline(l, riga));
    EXPECT_EQ(riga, "uno");
    // A moved stream reads on where the other stopped.
    FileInLettura spostato(std::move(l));
    // After the first line, the rest may already sit in the old stream's buffer, so the move has
    // to carry the buffer along with the descriptor.
    EXPECT_EQ(tutto(spostato), "due\n");
    spostato.clear();
    // Offset 1 skips the "u" of "uno".
    spostato.seekg(1);
    EXPECT_EQ(tutto(spostato), "no\ndue\n");
  }
  // The temporary closes at the end of the statement. Without emptying, the old tail would remain
  // and the file would read "tre\ndue\n".
  FileInScrittura(file) << "tre";  // an existing file is emptied first
  FileInLettura l(file);
  EXPECT_EQ(tutto(l), "tre");
}

TEST(FileFlussi, AFileThatCannotBeOpenedLeavesTheStreamFailedAndNothingOpen) {
  CartellaProvvisoria c;
  const auto prima = aperti();
  FileInLettura manca(c / "manca");
  EXPECT_FALSE(manca);
  EXPECT_FALSE(manca.is_open());
  std::string riga;
  EXPECT_FALSE(std::getline(manca, riga));
  FileInScrittura senzaCartella(c / "manca" / "file");
  EXPECT_FALSE(senzaCartella);
  EXPECT_FALSE(senzaCartella << "x");
  // Both failed streams are still alive here, so a descriptor held by either would change the set.
  EXPECT_EQ(aperti(), prima);
}

}  // namespace
