/*
 * Turns float samples into 16-bit PCM and appends them to a descriptor opened in append mode. Each
 * public write takes the lock, gives up if the descriptor is closed, and then calls the private
 * methods, which expect the lock to be held. The sample count serves both as the write position
 * and as the measure of how much silence is missing.
 */
#include "Nucleo/Riunioni/ScrittorePCM.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/PCM16.hpp"

namespace nucleo {

namespace {
const fondamenta::Registro& registroScrittorePCM() {
  static const fondamenta::Registro r("riunioni");
  return r;
}
}  // namespace

ScrittorePCM::ScrittorePCM(std::filesystem::path file) : percorso_(std::move(file)) {
  fd_ = ::open(percorso_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) throw fondamenta::ErroreFile(fondamenta::ErroreFile::Operazione::scrittura, percorso_, errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    // The error code is saved because close may overwrite it. The close is explicit since the
    // destructor does not run when a constructor throws.
    const int e = errno;
    ::close(fd_);
    fd_ = -1;
    throw fondamenta::ErroreFile(fondamenta::ErroreFile::Operazione::scrittura, percorso_, e);
  }
  auto byte = static_cast<std::int64_t>(st.st_size);
  // With 32001 bytes the file is cut to 32000 and the count starts at 16000 samples.
  if (byte % 2 != 0 && ::ftruncate(fd_, byte - 1) == 0) --byte;
  scritti_.store(byte / 2, std::memory_order_release);
}

ScrittorePCM::~ScrittorePCM() {
  if (fd_ >= 0) ::close(fd_);
}

void ScrittorePCM::scrivi(const std::vector<float>& campioni) {
  if (campioni.empty()) return;
  std::lock_guard l(m_);
  if (fd_ < 0) return;
  scriviBloccato(campioni);
}

void ScrittorePCM::scrivi(const std::vector<float>& campioni, std::int64_t a) {
  if (campioni.empty()) return;
  std::lock_guard l(m_);
  if (fd_ < 0) return;
  // Padding and samples go in under one lock, so no other thread's chunk can land between them.
  riempiBloccato(a);
  scriviBloccato(campioni);
}

void ScrittorePCM::riempiFino(std::int64_t a) {
  std::lock_guard l(m_);
  if (fd_ < 0) return;
  riempiBloccato(a);
}

void ScrittorePCM::chiudi() {
  std::lock_guard l(m_);
  if (fd_ < 0) return;
  ::fsync(fd_);
  ::close(fd_);
  fd_ = -1;
}

void ScrittorePCM::riempiBloccato(std::int64_t a) {
  // The gap is measured once: 400000 missing samples become blocks of 160000, 160000 and 80000. A
  // target at or behind the end gives zero or less and writes nothing.
  auto mancano = a - scritti_.load(std::memory_order_relaxed);
  while (mancano > 0) {
    const auto blocco = std::min(mancano, bloccoSilenzio);
    scriviBloccato(std::vector<float>(static_cast<std::size_t>(blocco), 0.0f));
    mancano -= blocco;
  }
}

void ScrittorePCM::scriviBloccato(const std::vector<float>& campioni) {
  const std::string byte = campioniInPCM16(campioni);
  const auto lunghezzaPrima = static_cast<off_t>(scritti_.load(std::memory_order_relaxed) * 2);
  std::size_t fatti = 0;
  int errore = 0;
  while (fatti < byte.size()) {
    // A write may take only part of the bytes, so the loop goes on from what was done; an
    // interrupted call is repeated.
    const auto n = ::write(fd_, byte.data() + fatti, byte.size() - fatti);
    if (n < 0) {
      if (errno == EINTR) continue;
      errore = errno;
      break;
    }
    if (n == 0) {
      errore = EIO;
      break;
    }
    fatti += static_cast<std::size_t>(n);
  }
  if (errore == 0) {
    // Published only once the whole chunk is written, so readers of the count never see a partial
    // one.
    scritti_.fetch_add(static_cast<std::int64_t>(campioni.size()), std::memory_order_release);
    return;
  }
  if (fatti > 0) (void)::ftruncate(fd_, lunghezzaPrima);
  const fondamenta::ErroreFile e(fondamenta::ErroreFile::Operazione::scrittura, percorso_, errore);
  registroScrittorePCM().errore("audio della riunione non scritto: {}", e.descrizione());
}

}  // namespace nucleo
