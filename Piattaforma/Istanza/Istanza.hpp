#pragma once
// One running instance per user session, on the session bus: the first launch
// owns a well-known name and serves it; a later launch hands its callback
// address (or a plain "reopen") to the owner and exits. Only callers with the
// same user id as the owner are heard.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace piattaforma {

class Istanza {
 public:
  static constexpr const char* kNome = "com.morvalesolutions.velanto";
  static constexpr const char* kPercorso = "/com/morvalesolutions/velanto";
  static constexpr const char* kInterfaccia = "com.morvalesolutions.velanto.Istanza";

  // What arrives from a later launch: an address, or nothing for "reopen".
  using AlMessaggio = std::function<void(std::optional<std::string> indirizzo)>;

  enum class Esito {
    prima,       // this process owns the name: prendi() returned the instance
    consegnato,  // another instance owns it and took the message: exit
    rifiutato,   // refused, unanswered, or the address is too long: exit with an error
    senzaBus,    // no session bus at all: run alone
  };

  // Tries to become the instance under `nome`; when another one owns it, hands
  // it `indirizzo` (nothing: reopen). An address over kMassimo is refused before
  // any call. `motivo` tells why when the result is rifiutato or senzaBus.
  static std::unique_ptr<Istanza> prendi(const std::optional<std::string>& indirizzo, Esito& esito,
                                         std::string& motivo, const std::string& nome = kNome);
  ~Istanza();

  // Starts serving: messages run `f` on the bus thread (it should only post
  // work). Calls made before wait on the bus until then. The thread starts here,
  // not in prendi(), so it inherits the signal mask the application sets up
  // first. False when the thread cannot start.
  bool alMessaggio(AlMessaggio f);

  // The longest address accepted from another launch.
  static constexpr std::size_t kMassimo = 8192;

 private:
  struct Stato;
  explicit Istanza(std::shared_ptr<Stato> s);
  std::shared_ptr<Stato> s_;
};

}  // namespace piattaforma
