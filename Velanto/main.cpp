#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include "Fondamenta/FineProcesso.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/Avvio/Avvio.hpp"
#include "Piattaforma/Istanza/Istanza.hpp"
#include "Piattaforma/Registrazione/PaginaSchema.hpp"
#include "Velanto/Applicazione.hpp"
#include "Velanto/RiunioniFinestra/VistaSchema.hpp"

int main(int argc, char** argv) {
  // Started by ourselves at the end of a run, to keep the user's clipboard (or
  // primary selection): no instance, no Qt, only that until somebody else takes it.
  const bool primaria = argc == 3 && std::strcmp(argv[2], piattaforma::kCustodePrimaria) == 0;
  if ((argc == 2 || primaria) && std::strcmp(argv[1], piattaforma::kOpzioneCustodeAppunti) == 0)
    return piattaforma::custodisciAppuntiX11(3, primaria);
  // Options are read before Qt so that --help never needs a display.
  std::optional<std::string> indirizzo;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(velanto::Applicazione::uso(), stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("velanto %s\n", velanto::Applicazione::versione());
      return 0;
    }
    // The login entry's mark: the application reads it (no window opens by itself).
    if (argv[i] == piattaforma::Avvio::kArgomento) continue;
    // The desktop entry's %u: the browser's sign-in callback.
    if (!indirizzo && std::strncmp(argv[i], "velanto:", 8) == 0) {
      indirizzo = argv[i];
      continue;
    }
    std::fprintf(stderr, "velanto: opzione sconosciuta «%s»\n\n%s", argv[i], velanto::Applicazione::uso());
    return 2;
  }
  // One instance per session: a later launch hands its address to the running
  // one and ends here, without needing a display.
  piattaforma::Istanza::Esito esito;
  std::string motivo;
  auto istanza = piattaforma::Istanza::prendi(indirizzo, esito, motivo);
  if (esito == piattaforma::Istanza::Esito::consegnato) return 0;
  // Refused, unanswered or too long: never a second instance with its own service.
  if (esito == piattaforma::Istanza::Esito::rifiutato) {
    fondamenta::Registro("app").errore("app: consegna all'istanza in esecuzione non riuscita ({})", motivo);
    std::fprintf(stderr, "velanto: consegna all'istanza in esecuzione non riuscita (%s)\n", motivo.c_str());
    return 1;
  }
  // Only without any session bus does this launch run alone.
  if (esito == piattaforma::Istanza::Esito::senzaBus)
    fondamenta::Registro("app").avviso("app: senza istanza unica ({})", motivo);
  if (auto problema = velanto::Applicazione::problemaDisplay()) {
    std::fprintf(stderr, "velanto: %s\n", problema);
    return 1;
  }
  // The diagram page is shown by a QML web view and saved through an off-screen
  // one; the engine links into the program only, not the application library.
  velanto::VistaSchema::registraSchema();
  QtWebEngineQuick::initialize();
  velanto::VistaSchema::rendi() = [](std::string html, bool pdf) {
    return pdf ? piattaforma::PaginaSchema::pdf(std::move(html)) : piattaforma::PaginaSchema::png(std::move(html));
  };
  int codice = 0;
  {
    velanto::Applicazione app(argc, argv);
    if (istanza) istanza->alMessaggio([&app](std::optional<std::string> u) { app.apriIndirizzo(std::move(u)); });
    if (indirizzo) app.apriIndirizzo(indirizzo);
    codice = app.esegui();
    istanza.reset();
  }
  // Everything of ours is closed and saved by now.
  fondamenta::fineProcesso(codice);
}
