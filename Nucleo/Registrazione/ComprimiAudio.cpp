/*
 * Mixes the channels block by block and streams the result to an encoder, so memory use depends on
 * the block size and not on the meeting's length. comprimi collects the sources, has codifica
 * write a temporary file, tries once more at the lower bit rate, compares the encoded length with
 * the expected one and only then renames the file over the destination. The encoder and the length
 * reader come in through Codifica.
 */
#include "Nucleo/Registrazione/ComprimiAudio.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "Fondamenta/FileFlussi.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Piattaforma/Registrazione/FileAAC.hpp"

namespace nucleo::ComprimiAudio {

namespace fs = std::filesystem;

namespace {

constexpr float kGuadagno = 0.7f;

// Start and length are in samples at 16 kHz, the start being on the mixed timeline.
struct Fonte {
  fondamenta::FileInLettura file;
  std::int64_t inizio = 0;
  std::int64_t campioni = 0;
};

[[noreturn]] void erroreFile(const fs::path& p, const char* cosa) {
  throw fondamenta::Errore(fmt::format("{} {} non riuscita.", cosa, p.filename().string()));
}

void codifica(std::vector<Fonte>& fonti, std::int64_t totale, const fs::path& destinazione, int bitRate,
              const Codifica& c) {
  auto scrittore = c.apri(destinazione, bitRate);
  std::vector<float> blocco;
  std::string byte;
  for (std::int64_t o = 0; o < totale; o += kBlocco) {
    const std::int64_t n = std::min(totale - o, kBlocco);
    try {
      blocco.assign(static_cast<std::size_t>(n), 0.0f);
    } catch (const std::bad_alloc&) {
      throw Errore("memoria");
    }
    for (auto& f : fonti) {
      // The part of this source that falls in the block, in the source's own samples. With o =
      // 160000, a full block, a start of 200000 and 100000 samples, da is 0, a is 100000 and base
      // below is 40000.
      const std::int64_t da = std::max(o - f.inizio, std::int64_t{0});
      const std::int64_t a = std::min(o + n - f.inizio, f.campioni);
      if (da >= a) continue;
      // A short read leaves the stream's fail bit set, which would make the next seek fail.
      f.file.clear();
      f.file.seekg(da * 2);
      if (!f.file) throw fondamenta::Errore("Lettura dell'audio della riunione non riuscita.");
      byte.resize(static_cast<std::size_t>((a - da) * 2));
      f.file.read(byte.data(), static_cast<std::streamsize>(byte.size()));
      // Only a real I/O error counts; reaching the end early also sets the fail bit but is
      // accepted.
      if (f.file.bad()) throw fondamenta::Errore("Lettura dell'audio della riunione non riuscita.");
      byte.resize(static_cast<std::size_t>(f.file.gcount()));  // a short read adds fewer samples
      auto letti = pcm16InCampioni(byte);
      const std::int64_t base = da + f.inizio - o;
      for (std::size_t j = 0; j < letti.size(); ++j) {
        const std::int64_t k = base + static_cast<std::int64_t>(j);
        if (k >= n) break;
        blocco[static_cast<std::size_t>(k)] += letti[j] * kGuadagno;
      }
    }
    // Two channels at full scale add up to 1.4, beyond the valid range.
    for (auto& x : blocco) x = std::clamp(x, -1.0f, 1.0f);
    scrittore->scrivi(blocco.data(), blocco.size());
  }
  scrittore->chiudi();
}

void togli(const fs::path& p) {
  std::error_code e;
  fs::remove(p, e);
}

}  // namespace

Codifica codificaPredefinita() {
  return Codifica{
      [](const fs::path& p, int bitRate) { return piattaforma::apriScrittoreAAC(p, bitRate); },
      [](const fs::path& p) { return piattaforma::lunghezzaAudio(p).secondi(); },
  };
}

std::int64_t inizioDi(double ritardo) {
  // Written as a negation so that NaN also gives 0.
  if (!(ritardo > 0)) return 0;
  return static_cast<std::int64_t>(std::round(ritardo * 16000.0));
}

std::string testoDouble(double x) {
  auto s = fmt::format("{}", x);
  // Turns 30 into 30.0; a text with a point or an exponent stays as it is.
  if (std::isfinite(x) && s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

void controllaDurata(double d, double e) {
  if (std::abs(d - e) > 1.0)
    throw Errore("l'audio compresso dura " + testoDouble(d) + " s invece di " + testoDouble(e) + " s");
}

double comprimi(const std::vector<Canale>& canali, const fs::path& destinazione, const Codifica& c) {
  std::vector<Fonte> fonti;
  for (auto& canale : canali) {
    std::error_code e;
    // A channel without a file is skipped, so the others are still compressed.
    if (!fs::exists(canale.file, e)) continue;
    auto dimensione = fs::file_size(canale.file);  // an error is thrown
    Fonte f{fondamenta::FileInLettura(canale.file), inizioDi(canale.ritardo),
            static_cast<std::int64_t>(dimensione / 2)};
    if (!f.file) erroreFile(canale.file, "Apertura di");
    fonti.push_back(std::move(f));
  }
  std::int64_t totale = 0;
  for (auto& f : fonti) totale = std::max(totale, f.inizio + f.campioni);
  if (fonti.empty() || totale < 1) throw Errore("nessun audio da comprimere");

  // In the destination's own folder, so the final rename stays within one file system.
  const fs::path temporaneo = destinazione.parent_path() / kTemporaneo;
  togli(temporaneo);
  try {
    codifica(fonti, totale, temporaneo, kBitRate, c);
  } catch (...) {
    togli(temporaneo);
    try {
      // The same open sources serve again, because codifica seeks before each read.
      codifica(fonti, totale, temporaneo, kBitRateRiprova, c);
    } catch (...) {
      togli(temporaneo);
      throw;
    }
  }
  const double d = c.durata(temporaneo);  // an error leaves the temporary file
  const double atteso = static_cast<double>(totale) / 16000.0;
  try {
    controllaDurata(d, atteso);
  } catch (...) {
    togli(temporaneo);
    throw;
  }
  std::error_code e;
  // Set before the rename, so the file already has its permissions when it appears under its final
  // name.
  fs::permissions(temporaneo, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, e);
  fs::rename(temporaneo, destinazione);  // replaces an older file in one step; an error is thrown
  return d;
}

}  // namespace nucleo::ComprimiAudio
