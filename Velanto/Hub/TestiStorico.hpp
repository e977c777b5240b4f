#pragma once
// The texts the history list and the dictation detail compose: an application's
// display name, the mode's capsule label, durations, outcomes, dates.
#include <QString>

#include <chrono>
#include <optional>
#include <string>

#include "Cervello/Formattazione/ModoDettatura.hpp"
#include "Nucleo/Orchestratore/EsitoIncolla.hpp"

namespace velanto::TestiStorico {

// The name of the program a dictation went to, without a trailing ".app": "—"
// with neither identifier; the "Name" of the program's desktop entry, else the
// program's own key; for an entry that kept only the identity the tables key on
// (before the program was kept), the first desktop entry of that identity, else
// the identifier itself; Velanto's own fields "Velanto". Cached for the whole
// process.
std::string nomeMostratoApp(const std::optional<std::string>& programma, const std::optional<std::string>& app);

struct EtichettaModo {
  QString testo, simbolo, aiuto;  // all empty for an ordinary dictation
};
EtichettaModo etichettaModo(cervello::ModoDettatura modo);

// "12.3 s" for the unit "s", else the value in whole milliseconds (halves away from zero) + " ms".
QString testoDurata(double secondi, const QString& unita);
// The list's "Dal rilascio": milliseconds truncated toward zero + " ms".
QString testoTotale(double secondi);
QString testoEsito(nucleo::EsitoIncolla esito);
// The heading over the final text, which says what became of it: "Incollato",
// "Copiato" when the paste fell back to the clipboard, "Non incollato".
QString titoloEsito(nucleo::EsitoIncolla esito);
// Day, abbreviated month, hours and minutes in the user's locale; no year, no seconds.
QString testoQuando(std::chrono::system_clock::time_point data);

// A stored note or fallback line as the user reads it: the engines by the names a
// Linux user knows ("apple-transcriber" → "PocketSphinx", "mlx-whisper" →
// "Whisper"), the dictation key as "tasto" where the line says "Fn".
std::string rigaVisibile(const std::string& riga);
// A fallback line in the detail: its text and whether it is a warning. The rules
// alone, when no AI model is set, are the normal case, not a failure.
struct RigaRipiego {
  QString testo;
  bool avviso = true;
};
RigaRipiego ripiegoVisibile(const std::string& riga);

}  // namespace velanto::TestiStorico
