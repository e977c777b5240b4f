#pragma once
// An HTTP session: a configuration over the process's one transfer engine, so
// every session shares the engine's connection cache (a warm-up opens the
// connection the next request finds). Safe for concurrent use.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Piattaforma/Rete/RichiestaRete.hpp"

namespace piattaforma {

struct ConfigurazioneSessione {
  // How long a request may wait for data (connection included) before it fails.
  fondamenta::Durata tempoRichiesta = std::chrono::seconds(15);
  // False: never through a proxy, whatever the environment says (loopback services).
  bool proxy = true;
  // The most body bytes an answer may bring, counted after decompression; past it
  // the transfer is cut and fails (ErroreRete troppoGrande). JSON replies are small.
  std::size_t massimoCorpo = std::size_t{4} << 20;
  // Proxies fixed by the caller ("" = none), read once instead of the environment
  // at each request: a session built from settings keeps them for its whole life.
  struct Proxy {
    std::string https, http;
  };
  std::optional<Proxy> proxyFissi;
  // Follow redirects (model hubs send files to their content hosts): see scarica.
  bool seguiReindirizzamenti = false;
};

// A download streamed into a file. The body of a 2xx answer goes to
// `destinazione` as it arrives: 206 appends at the file's end, any other 2xx
// starts the file over; other answers write nothing (their first bytes, up to
// the session's cap, come back in the reply's body).
struct RichiestaScaricamento {
  RichiestaRete richiesta;
  std::filesystem::path destinazione;
  // The size already on disk when a range was asked for: a 206 counts from here.
  std::int64_t ripresaDa = 0;
  // The most bytes the whole file may hold (resumed ones included); -1: no bound.
  // An answer announcing more, or a body going past it, ends the transfer
  // (ErroreRete troppoGrande, the cap in KiB) with nothing past the cap written.
  std::int64_t massimo = -1;
  // The free room the destination's file system must keep, in bytes (-1: no
  // check): a chunk that would leave less ends the transfer as a failed write
  // (ErroreRete scrittura, codice ENOSPC) with nothing of it written, as a full
  // disk does.
  std::int64_t liberoMinimo = -1;
  // Stall watchdog: fewer than `minimoPerFinestra` new bytes in a window of
  // `finestra` ends the transfer (ErroreRete stallo). Off when either is 0 or less.
  std::int64_t minimoPerFinestra = 0;
  fondamenta::Durata finestra{0};
  // Bytes in the file so far (resumed ones included) and the expected whole
  // size (-1 when unknown), after each written chunk; on the transfer's thread.
  std::function<void(std::int64_t scritti, std::int64_t totale)> progresso;
  // The final answer's status and headers, once, before its body; on the
  // transfer's thread.
  std::function<void(const RispostaRete&)> allaRisposta;
};

class Sessione {
 public:
  virtual ~Sessione() = default;
  // Performs the request and returns the whole answer, whatever its status; the
  // awaiting task resumes on its own executor. A transport failure throws
  // ErroreRete; cancelling the awaiting task cancels the transfer (ErroreRete
  // annullata). Redirects are not followed (a key or a dictation would go to
  // whatever host the server names): a 3xx other than 304 fails as reindirizzata,
  // unless the configuration follows them as scarica does.
  // Plain http:// is sent only to this machine (127.0.0.0/8, ::1, localhost),
  // anything else fails as nonCifrata before a connection is opened.
  virtual fondamenta::Compito<RispostaRete> esegui(RichiestaRete richiesta) = 0;

  // Streams the answer's body into a file and returns the final answer without
  // its body. Redirects are followed (at most 10) where reindirizzamentoAmmesso
  // allows, each hop checked before it is sent, and the final answer's headers
  // are those returned. Failures as esegui, plus stallo from the watchdog and
  // scrittura when the file cannot be opened or written (codice: errno).
  // Cancellation aborts the transfer from its progress callback.
  virtual fondamenta::Compito<RispostaRete> scarica(RichiestaScaricamento richiesta);
};

// A session over libcurl. Proxies come only from the lower-case https_proxy /
// http_proxy variables (and no_proxy), read when each request starts. Must not be
// first created under the virtual test loop: its engine needs a real thread.
std::shared_ptr<Sessione> creaSessione(ConfigurazioneSessione configurazione = {});

}  // namespace piattaforma
