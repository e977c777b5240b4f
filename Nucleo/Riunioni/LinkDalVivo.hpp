#pragma once
// The live public link of a recording meeting: a page on the product's server
// that shows the transcript lines as they appear, with their translations. Keeps
// the page in step by sending only what changed, learns the viewers from each
// answer, re-creates the link when the server lost it, and closes it. Keeps no
// meeting data: every call gets the meeting as it is now. Main executor only;
// the requests run through the account service, which adds the authorisation.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Uuid.hpp"

namespace nucleo {

class ServizioAccount;

class LinkDalVivo : public std::enable_shared_from_this<LinkDalVivo> {
 public:
  using Uuid = fondamenta::Uuid;
  using Data = std::chrono::system_clock::time_point;
  // One request to the product's server: the body of a successful answer, or ErroreAccount.
  using Chiama =
      std::function<fondamenta::Compito<std::string>(std::string metodo, std::string percorso,
                                                     std::optional<std::string> corpo)>;
  using Adesso = std::function<Data()>;

  static constexpr std::size_t massimoFrasi = 50;
  static constexpr std::size_t massimoTolte = 200;
  static constexpr std::chrono::seconds battito{60};
  // Re-creations after "link_finito" in a row within one send, before the failure goes to the caller.
  static constexpr int massimoRicreazioni = 3;

  // One phrase of the page; its JSON keys are its field names.
  struct Frase {
    long long n = 0;
    std::string chi;
    std::string nome;
    double da = 0;
    std::optional<std::string> lingua;
    std::string testo;
    std::map<std::string, std::string> traduzioni;  // left out when empty
    // What the server holds of the phrase: name, language, text and translations.
    std::string firma() const;
    nlohmann::json comeJson() const;
    bool operator==(const Frase&) const = default;
  };

  struct Sessione {
    std::string id;
    std::string token;  // sent back only to re-create the link; never logged
    std::string url;
    std::vector<std::string> lingue;
    std::map<long long, std::string> inviate;  // phrase number → fingerprint sent
    Data ultimoInvio{};
    std::uint64_t generazione = 0;  // tells a send's copy from a link opened again meanwhile
  };

  LinkDalVivo(Chiama chiama, Adesso adesso);
  // Over the account service of the moment (none: not signed in): authorised
  // requests, the wall clock.
  static std::shared_ptr<LinkDalVivo> conAccount(std::function<std::shared_ptr<ServizioAccount>()> account);

  std::optional<std::string> indirizzo(const Uuid& id) const;
  std::optional<int> spettatoriDi(const Uuid& id) const;
  // The public address of the meeting's link, opened when needed.
  fondamenta::Compito<std::string> apri(cervello::Riunione riunione);
  // The viewers; none when the meeting has no open link or the server closed it.
  fondamenta::Compito<std::optional<int>> invia(cervello::Riunione riunione);
  // Forgets the link, then tells the server; never fails.
  fondamenta::Compito<void> chiudi(Uuid id);

  static std::vector<std::string> lingue(const cervello::Riunione& r);
  static std::vector<Frase> frasi(const cervello::Riunione& r);

 private:
  fondamenta::Compito<std::optional<int>> inviaConRicreazioni(cervello::Riunione riunione, int ricreazioni);
  static std::string titolo(const cervello::Riunione& r);

  Chiama chiama_;
  Adesso adesso_;
  std::map<Uuid, Sessione> sessioni_;
  std::map<Uuid, int> spettatori_;
  std::uint64_t generazioni_ = 0;
};

}  // namespace nucleo
