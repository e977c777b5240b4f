#pragma once
// A condition the program meets again and again (a key another client holds, at
// each dictation; models missing from the cache, at each attempt): its log line
// is news the first time and whenever it says something else, not at every
// repeat, which the caller writes at debug level at most.
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace fondamenta {

class DettoAlCambio {
 public:
  // Whether `messaggio` about `chiave` (what the condition is of: a key, a
  // folder) is news: the first for it, or another than the last. From any thread.
  bool nuovo(std::string_view chiave, std::string_view messaggio);
  // The condition of `chiave` is over: when it comes back, it is news again.
  void finito(std::string_view chiave);

 private:
  std::mutex m_;
  std::map<std::string, std::string, std::less<>> detti_;
};

}  // namespace fondamenta
