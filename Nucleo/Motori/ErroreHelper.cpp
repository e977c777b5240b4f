/*
 * Builds the user-facing text of a helper failure from its case, number and message. The
 * constructor has the text made first, through a template chosen by case and looked up in the
 * localisation, and hands it to the base error. The three raw values are then stored beside it.
 */
#include "Nucleo/Motori/ErroreHelper.hpp"

#include "Fondamenta/Localizzazione.hpp"

namespace nucleo {

namespace {

// The Italian text with "%lld" for the number and "%@" for the message is the
// localisation key; the values go in after the lookup.
std::string localizza(std::string_view chiave, std::int64_t numero, const std::string& messaggio = {}) {
  auto testo = fondamenta::tr(chiave);
  // The number goes in before the message, so a "%lld" inside the message cannot take its place. A
  // translation without a placeholder is left as it is.
  if (auto p = testo.find("%lld"); p != std::string::npos) testo.replace(p, 4, std::to_string(numero));
  if (auto p = testo.find("%@"); p != std::string::npos) testo.replace(p, 2, messaggio);
  return testo;
}

std::string testoDi(ErroreHelper::Caso caso, std::int64_t n, const std::string& m) {
  using C = ErroreHelper::Caso;
  switch (caso) {
    case C::porta: return localizza("Non riesco a scegliere una porta (errno %lld).", n);
    case C::uscito: return localizza("La trascrizione su questo computer si è fermata all'avvio (codice %lld).", n);
    case C::risposta:
      // An empty message needs its own template; the longer one would leave a dangling colon.
      return m.empty() ? localizza("La trascrizione su questo computer ha risposto %lld.", n)
                       : localizza("La trascrizione su questo computer ha risposto %lld: %@.", n, m);
    case C::installazione:
      return m.empty() ? localizza("Installazione non riuscita (codice %lld)", n)
                       : localizza("Installazione non riuscita (codice %lld): %@", n, m);
    // From here on the texts are fixed: number and message do not appear in them.
    case C::nonInstallato: return fondamenta::tr("La trascrizione su questo computer non è installata (installa.sh).");
    case C::nonPronto: return fondamenta::tr("La trascrizione su questo computer si sta ancora accendendo.");
    case C::portaOccupata: return fondamenta::tr("Non trovo una porta libera per la trascrizione su questo computer.");
    case C::tempoScaduto: return fondamenta::tr("La trascrizione su questo computer non si è accesa in tempo.");
    case C::daReinstallare:
      return fondamenta::tr(
          "Il modello della voce su questo computer è rovinato: rifai l'installazione della voce da «Prepara la voce…» nel menu "
          "di Velanto.");
  }
  return {};
}

}  // namespace

// The base is initialised before the members, so the text is built from messaggio before the last
// initialiser moves it away.
ErroreHelper::ErroreHelper(Caso caso, std::int64_t codice, std::string messaggio)
    : fondamenta::Errore(testoDi(caso, codice, messaggio)),
      caso_(caso),
      codice_(codice),
      messaggio_(std::move(messaggio)) {}

}  // namespace nucleo
