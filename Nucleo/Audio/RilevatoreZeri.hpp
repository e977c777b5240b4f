#pragma once
// Watches the opening of a recording for a device that delivers nothing but exact
// digital zeros: half a second of them, before any other sample, asks for the
// capture to be rebuilt. One sample other than zero ends the watch until the next
// start or the next build of the capture.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace nucleo {

struct RilevatoreZeri {
  std::int64_t soglia = 24000;  // half a second at 48 kHz until the first build
  std::int64_t zeriDiFila = 0;
  bool sentitoQualcosa = false;

  // A fresh detector for a capture at `frequenza` Hz.
  static RilevatoreZeri per(double frequenza) {
    RilevatoreZeri r;
    r.soglia = std::max<std::int64_t>(1, static_cast<std::int64_t>(0.5 * frequenza));
    return r;
  }
  // At each start: the watch begins again, the threshold stays.
  void azzera() {
    zeriDiFila = 0;
    sentitoQualcosa = false;
  }
  // One block at the device's rate: true when it completes a run of zeros long
  // enough (the block is then not delivered).
  bool pieno(const float* campioni, std::size_t n) {
    if (sentitoQualcosa || n == 0) return false;
    float m = 0;
    for (std::size_t i = 0; i < n; ++i) m = std::max(m, std::fabs(campioni[i]));
    if (m > 0) {
      sentitoQualcosa = true;
      zeriDiFila = 0;
      return false;
    }
    zeriDiFila += static_cast<std::int64_t>(n);
    return zeriDiFila >= soglia;
  }
};

}  // namespace nucleo
