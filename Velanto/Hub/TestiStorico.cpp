/*
 * Builds the display texts for stored dictations from plain values. Program names come from
 * desktop entries through a process-wide cache, while labels and outcomes go through the app's
 * translations. Durations that can't be shown as a number become a dash, and stored log lines are
 * rewritten word by word before they reach the user.
 */
#include "Velanto/Hub/TestiStorico.hpp"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <map>

#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Motori/LingueMotori.hpp"
#include "Piattaforma/Applicazioni/Applicazioni.hpp"
#include "Piattaforma/Applicazioni/VociDesktop.hpp"

namespace velanto::TestiStorico {

namespace {

QString qtrStorico(const char* t) { return QString::fromStdString(fondamenta::tr(t)); }

// The "Name" of the first desktop entry found for one of the keys.
std::optional<std::string> nomeDaDesktop(const std::vector<std::string>& chiavi) {
  for (const auto& chiave : chiavi)
    if (auto voce = piattaforma::VociDesktop::diSistema().perId(chiave)) return voce->nome;
  return std::nullopt;
}

// Looks for a desktop entry first and falls back to a raw identifier last. `proprio` acts only on
// that fallback, so an installed entry's name wins even for Velanto's own fields.
std::string nomeNuovo(const std::optional<std::string>& programma, const std::string& app) {
  // Velanto's own fields (its quick notes) by its name, as other programs by theirs.
  const auto proprio = [&](const std::string& altrimenti) {
    return app == piattaforma::Applicazioni::kVelanto ? std::string(piattaforma::Applicazioni::kNomeVelanto)
                                                      : altrimenti;
  };
  if (programma) {
    auto& voci = piattaforma::VociDesktop::diSistema();
    // A program without an entry when it was dictated into may have one now.
    if (auto voce = voci.perId(*programma)) return voce->nome;
    if (auto voce = voci.perFinestra(*programma)) return voce->nome;
    return proprio(*programma);
  }
  // An entry from before the program was kept: the entries of its identity.
  std::vector<std::string> chiavi{app};
  // `app` is already first in the list, so an entry under the identifier itself beats those found
  // through the table's keys.
  for (const auto& r : piattaforma::Applicazioni::tabella())
    if (r.bundleID == app)
      for (auto k : r.chiavi) chiavi.emplace_back(k);
  return nomeDaDesktop(chiavi).value_or(proprio(app));
}

}  // namespace

std::string nomeMostratoApp(const std::optional<std::string>& programma, const std::optional<std::string>& app) {
  if (!app && !programma) return "—";
  // The first answer is kept until the process ends, so a desktop entry installed later doesn't
  // change a name already shown. A missing `app` and an empty one share the same key.
  static std::map<std::pair<std::optional<std::string>, std::string>, std::string> cache;
  const auto chiave = std::make_pair(programma, app.value_or(""));
  if (auto it = cache.find(chiave); it != cache.end()) return it->second;
  auto nome = nomeNuovo(programma, app.value_or(""));
  // "Notes.app" becomes "Notes"; a name that is just ".app" stays, since cutting it would leave
  // nothing.
  if (nome.size() > 4 && nome.ends_with(".app")) nome.resize(nome.size() - 4);
  cache.emplace(chiave, nome);
  return nome;
}

EtichettaModo etichettaModo(cervello::ModoDettatura modo) {
  switch (modo) {
    case cervello::ModoDettatura::prompt:
      return {qtrStorico("Prompt"), QStringLiteral("sparkles"),
              qtrStorico("Prompt dalla voce: in «Incollato» il prompt, in «Trascrizione» quello che hai detto")};
    case cervello::ModoDettatura::punteggiatura:
      return {qtrStorico("Punteggiatura"), QStringLiteral("textformat"), qtrStorico("Punteggiatura a voce")};
    case cervello::ModoDettatura::normale:
      break;
  }
  return {};
}

QString testoDurata(double secondi, const QString& unita) {
  if (!std::isfinite(secondi)) return QStringLiteral("—");
  if (unita == QStringLiteral("s")) return QString::asprintf("%.1f s", secondi);
  // 0.0625 s is 62.5 ms and shows as "63 ms".
  const double ms = std::round(secondi * 1000.0);  // halves away from zero
  // Converting a double outside the range of long long is undefined, so huge values stop here. The
  // limit also lies below 2^53, where whole milliseconds are still exact.
  if (std::fabs(ms) > 9.0e15) return QStringLiteral("—");
  return QString::number(static_cast<long long>(ms)) + QStringLiteral(" ms");
}

QString testoTotale(double secondi) {
  // Truncates where `testoDurata` rounds: 0.0625 s gives "62 ms" here. Infinity and NaN pass
  // through `trunc`, so the one check after it catches them along with products that overflow.
  const double ms = std::trunc(secondi * 1000.0);
  if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15) return QStringLiteral("—");
  return QString::asprintf("%lld", static_cast<long long>(ms)) + QStringLiteral(" ms");
}

QString testoEsito(nucleo::EsitoIncolla esito) {
  switch (esito) {
    case nucleo::EsitoIncolla::incollato:
      return qtrStorico("incollato");
    case nucleo::EsitoIncolla::soloCopiato:
      return qtrStorico("solo copiato");
    case nucleo::EsitoIncolla::nonIncollato:
      return qtrStorico("non incollato");
  }
  // Reached only by a value outside the three named outcomes.
  return {};
}

QString titoloEsito(nucleo::EsitoIncolla esito) {
  switch (esito) {
    case nucleo::EsitoIncolla::incollato: return qtrStorico("Incollato");
    case nucleo::EsitoIncolla::soloCopiato: return qtrStorico("Copiato");
    case nucleo::EsitoIncolla::nonIncollato: return qtrStorico("Non incollato");
  }
  return {};
}

QString testoQuando(std::chrono::system_clock::time_point data) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(data.time_since_epoch()).count();
  const auto quando = QDateTime::fromSecsSinceEpoch(s).toLocalTime();
  const QLocale l;
  // The locale's short time may carry seconds: "HH:mm:ss" loses its ":ss" and keeps the locale's
  // own hour style.
  return l.toString(quando.date(), QStringLiteral("d MMM")) + QStringLiteral(", ") +
         l.toString(quando.time(), l.timeFormat(QLocale::ShortFormat).remove(QStringLiteral(":ss")));
}

std::string rigaVisibile(const std::string& riga) {
  // Word by word, punctuation around a word kept: labels sit inside sentences
  // ("riprova con mlx-whisper al posto di apple-transcriber", "(adatta, Fn):").
  static constexpr std::string_view bordi = "(),:;";
  std::string r;
  std::size_t i = 0;
  while (i < riga.size()) {
    // `find` gives npos on the last word, which the minimum turns into the end of the line.
    const auto fine = std::min(riga.find(' ', i), riga.size());
    std::string_view parola(riga.data() + i, fine - i);
    std::size_t a = 0, b = parola.size();
    while (a < b && bordi.find(parola[a]) != std::string_view::npos) ++a;
    while (b > a && bordi.find(parola[b - 1]) != std::string_view::npos) --b;
    // For "Fn):" the core is "Fn" and the tail "):", so only the core is replaced and the result
    // reads "tasto):" before translation. In a word made only of punctuation `a` meets `b`: the
    // core is empty and the whole word is copied once, as the prefix.
    const auto parte = parola.substr(a, b - a);
    std::string nome = parte == "Fn" ? fondamenta::tr("tasto") : nucleo::nomeMotoreVisibile(parte);
    r.append(parola.substr(0, a)).append(nome).append(parola.substr(b));
    // The space is put back only where one was found, so spacing survives, a trailing space
    // included.
    if (fine < riga.size()) r.push_back(' ');
    i = fine + 1;
  }
  return r;
}

RigaRipiego ripiegoVisibile(const std::string& riga) {
  // The stored line must match exactly to count as normal; any other text is shown as a warning.
  if (riga == "regole: senza formattatore")
    return {qtrStorico("Formattata con le sole regole: nessun modello AI impostato"), false};
  return {QString::fromStdString(rigaVisibile(riga)), true};
}

}  // namespace velanto::TestiStorico
