#pragma once
// Appends one meeting channel to its raw file ("io.pcm", "altri.pcm": no header,
// 16-bit little-endian mono at 16 kHz). The file position is the meeting's
// timeline: a chunk placed at a later position is preceded by silence. Shared by
// the microphone reader, the system-audio delivery, the recorder's guard, pause
// and stop: the file lives under a lock, the count of samples is atomic.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

namespace nucleo {

class ScrittorePCM {
 public:
  static constexpr std::int64_t bloccoSilenzio = 160'000;  // 10 s

  // Creates the file (0600) when missing and appends after what it holds. Throws
  // fondamenta::ErroreFile when it cannot be opened. A trailing odd byte (half a
  // sample left by a crash) is dropped, so new samples stay aligned.
  explicit ScrittorePCM(std::filesystem::path file);
  ~ScrittorePCM();
  ScrittorePCM(const ScrittorePCM&) = delete;
  ScrittorePCM& operator=(const ScrittorePCM&) = delete;

  // Appends at the end; nothing for an empty chunk.
  void scrivi(const std::vector<float>& campioni);
  // Pads with silence up to sample position `a`, then appends; a position at or
  // behind the end just appends. Nothing at all for an empty chunk.
  void scrivi(const std::vector<float>& campioni, std::int64_t a);
  // Pads with silence up to `a`.
  void riempiFino(std::int64_t a);
  // Synchronises and closes; later calls do nothing.
  void chiudi();

  std::int64_t scrittiFinora() const { return scritti_.load(std::memory_order_acquire); }
  const std::filesystem::path& file() const { return percorso_; }

 private:
  void riempiBloccato(std::int64_t a);
  // One chunk in one piece: on failure the file goes back to its length before
  // (a crash or a full disk leaves whole chunks only), the failure is logged and
  // the count stays.
  void scriviBloccato(const std::vector<float>& campioni);

  std::filesystem::path percorso_;
  std::mutex m_;
  int fd_ = -1;
  std::atomic<std::int64_t> scritti_{0};
};

}  // namespace nucleo
