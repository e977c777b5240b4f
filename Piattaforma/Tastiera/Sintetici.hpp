#pragma once
// The program's own synthetic key events in flight. X11 key events carry no tag,
// so whoever sends them (the paste, the selection's copy) holds this mark from
// before the first event until the server has taken the last one; the key thread
// lets events that arrive while it is set pass as the program's own.
#include <atomic>

namespace piattaforma::sintetici {

inline std::atomic<int>& contatore() {
  static std::atomic<int> c{0};
  return c;
}
inline void inizia() { contatore().fetch_add(1, std::memory_order_acq_rel); }
inline void finisci() { contatore().fetch_sub(1, std::memory_order_acq_rel); }
inline bool inVolo() { return contatore().load(std::memory_order_acquire) > 0; }

// Holds the mark for a scope.
class InVolo {
 public:
  InVolo() { inizia(); }
  ~InVolo() { finisci(); }
  InVolo(const InVolo&) = delete;
  InVolo& operator=(const InVolo&) = delete;
};

}  // namespace piattaforma::sintetici
