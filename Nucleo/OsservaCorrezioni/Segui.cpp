// Following the pasted region: the first reading finds the pasted text, then the
// field is polled, fast right after a change or a key press, until the text has
// settled and the time is up, the focus leaves, the text vanishes or cannot be read.
#include <algorithm>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Nucleo/OsservaCorrezioni/OsservaCorrezioni.hpp"

namespace nucleo {

using fondamenta::Durata;
using fondamenta::Istante;
using Fine = OsservaCorrezioni::Seguito::Fine;
using Salto = OsservaCorrezioni::Salto;

namespace {

// Below this share of the pasted words the text has vanished.
constexpr double kCoperturaMinima = 0.5;

Istante adesso() { return fondamenta::orologio().adesso(); }

}  // namespace

// The value after the switch is reached only by a number outside the enumeration.
std::string_view nome(Fine f) {
  switch (f) {
    case Fine::tempo: return "tempo";
    case Fine::altroCampo: return "altroCampo";
    case Fine::sparito: return "sparito";
    case Fine::letture: return "letture";
    case Fine::interrotta: return "interrotta";
  }
  return "tempo";
}

std::string_view nome(Salto s) {
  switch (s) {
    case Salto::regioneNonTrovata: return "regioneNonTrovata";
    case Salto::protetto: return "protetto";
    case Salto::nienteCambiato: return "nienteCambiato";
  }
  return "nienteCambiato";
}

fondamenta::Compito<OsservaCorrezioni::EsitoSegui> OsservaCorrezioni::segui(std::shared_ptr<CampoOsservato> campo,
                                                                            std::string incollato,
                                                                            Osservazione::Regolazioni r,
                                                                            FonteBattute battute,
                                                                            MentreScrive mentreScrive) {
  // Leaves the caller's executor, so the polling does not occupy the main one.
  co_await fondamenta::passaA(fondamenta::sfondo());

  // The first reading: the pasted text must be found in the field.
  const int tentativi = std::max(1, r.tentativiPrimaLettura);
  int mancati = 0;
  std::optional<Osservazione::Regione> regione;
  std::string t;
  while (!regione) {
    // The wait comes before every attempt, the first included, to give the application time to
    // show the paste.
    co_await fondamenta::dormi(r.primaLettura);
    // No region is known yet, so there is nothing to learn from and the cancellation counts as no
    // change.
    if (fondamenta::annullato()) co_return Salto::nienteCambiato;
    auto lettura = co_await campo->leggi();
    if (lettura.caso == LetturaCampo::Caso::altroCampo) co_return Salto::regioneNonTrovata;
    if (lettura.caso == LetturaCampo::Caso::protetto) co_return Salto::protetto;
    if (lettura.conTesto()) {
      regione = Osservazione::regione(incollato, lettura.valore, r.contesto);
      if (regione) {
        t = std::move(lettura.valore);
        break;
      }
    }
    // Unreadable fields and texts without the paste both count as misses. The equality is sure to
    // be met because `tentativi` is at least 1; with 0 the loop would never give up.
    if (++mancati == tentativi) co_return Salto::regioneNonTrovata;
  }

  // The follow phase.
  const Istante scadenza = adesso() + r.durata;
  // Starting from now makes the follow begin at the fast pace, as if the paste were a change.
  Istante ultimoCambio = adesso();
  const std::int64_t battuteIniziali = battute ? battute().conteggio : 0;
  const std::string testoIniziale = t;
  // `testoUltimo` is the last text read, `testoStabile` the last one seen settled, `testoImparato`
  // the last one given to `mentreScrive`.
  std::string testoUltimo = t, testoStabile = t, testoImparato = t;
  std::int64_t letture = 1, veloci = 0;
  int falliti = 0;
  std::int64_t conteggioPrecedente = battuteIniziali;

  auto fine = [&](Fine f) -> EsitoSegui {
    // Leaving the field closes the edit, so the last text read counts. Any other end may fall in
    // the middle of a word, and the settled text is used.
    const std::string& finale = f == Fine::altroCampo ? testoUltimo : testoStabile;
    if (finale == testoIniziale) return Salto::nienteCambiato;
    const std::int64_t conteggio = battute ? battute().conteggio : 0;
    return Seguito{regione->prima, regione->incollato,         regione->dopo, finale, f, letture,
                   veloci,         conteggio - battuteIniziali};
  };

  if (fondamenta::annullato()) co_return fine(Fine::interrotta);
  for (;;) {
    // Scheduling.
    if (fondamenta::annullato()) co_return fine(Fine::interrotta);
    auto ora = adesso();
    // An edit still unsettled at the deadline gets up to `proroga` more: with 60 s and 10 s, the
    // follow ends at 60 s if settled, at the latest around 70 s otherwise.
    if (ora >= scadenza && !(testoUltimo != testoStabile && ora < scadenza + r.proroga)) co_return fine(Fine::tempo);
    bool veloce = ora - ultimoCambio < r.finestraVeloce;
    if (!veloce && battute) {
      const auto b = battute();
      veloce = b.ultima && ora - *b.ultima < r.finestraVeloce;
    }
    Durata intervallo = r.passo;
    if (veloce) {
      ++veloci;
      // The minimum keeps the fast pace from being slower than the normal one.
      intervallo = std::min(r.passoVeloce, r.passo);
    }
    co_await fondamenta::dormiFinoA(adesso() + intervallo);

    // One poll.
    if (fondamenta::annullato()) co_return fine(Fine::interrotta);
    auto lettura = co_await campo->leggi();
    ora = adesso();
    ++letture;
    bool stabile = true;
    std::optional<Istante> ultimaBattuta;
    if (battute) {
      const auto b = battute();
      ultimaBattuta = b.ultima;
      // New keys since the last poll make the text unsettled until `assestamento` has passed since
      // the last of them. Without a key source every reading counts as stable.
      if (b.conteggio != conteggioPrecedente && b.ultima) stabile = ora - *b.ultima >= r.assestamento;
      conteggioPrecedente = b.conteggio;
    }
    switch (lettura.caso) {
      case LetturaCampo::Caso::altroCampo: co_return fine(Fine::altroCampo);
      case LetturaCampo::Caso::protetto: co_return Salto::protetto;
      case LetturaCampo::Caso::illeggibile:
        // Only failures in a row count, as any readable text resets them.
        if (++falliti >= r.lettureFallite) co_return fine(Fine::letture);
        continue;
      case LetturaCampo::Caso::testo:
      case LetturaCampo::Caso::ricreato: break;
    }
    const std::string& testo = lettura.valore;
    if (testo != testoUltimo) {
      // With 10 pasted words and 4 left the coverage is 0.4 and the follow ends. `testoUltimo` is
      // not updated first, and the outcome keeps the settled text from before the deletion.
      if (regione->copertura(testo) < kCoperturaMinima) co_return fine(Fine::sparito);
      ultimoCambio = ora;
      testoUltimo = testo;
      falliti = 0;
      // A changed text is not settled yet: it must be read again unchanged to reach
      // `testoStabile`.
      continue;
    }
    if (stabile) testoStabile = testo;
    // Quiet starts at the later of last key and last change: a change at 10 s and a key at 12 s
    // with a pause of 3 s allow learning from 15 s.
    const Istante quiete = ultimaBattuta ? std::max(*ultimaBattuta, ultimoCambio) : ultimoCambio;
    if (mentreScrive && testoStabile == testo && testoStabile != testoImparato && ora - quiete >= r.pausaPerImparare) {
      auto imparo = mentreScrive(*regione, testoStabile);
      co_await std::move(imparo);
      // Marks the text as done, so it is not handed over again at each quiet poll.
      testoImparato = testoStabile;
    }
    falliti = 0;
  }
}

}  // namespace nucleo
