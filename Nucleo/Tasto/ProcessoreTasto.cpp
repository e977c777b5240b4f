/*
 * Turns each timed key input into at most one action by moving between rest, held and hands-free.
 * Between inputs it also remembers whether the key is down, whether that press is already spent,
 * whether Space belongs to it, and when the last tap ended. Callers pass times from one clock, in
 * order, since only their differences are compared with the thresholds.
 */
#include "Nucleo/Tasto/ProcessoreTasto.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace nucleo {

using Caso = ProcessoreTasto::Stato::Caso;
using Tipo = IngressoTasto::Tipo;

namespace {
// Times are compared at the clock's resolution (nanoseconds), so that a release
// exactly at a threshold is at it, whatever the rounding of the subtraction.
bool sotto(double intervallo, double soglia) { return std::llround(intervallo * 1e9) < std::llround(soglia * 1e9); }
}  // namespace

ProcessoreTasto::Esito ProcessoreTasto::gestisci(IngressoTasto ingresso, double tempo) {
  switch (ingresso.tipo) {
    case Tipo::modo:
      if (stato.caso == Caso::tenuto) return {AzioneTasto::modo(ingresso.modalita), false};
      return {};

    case Tipo::giu:
      if (premuto) return {};  // a repeated key-down of the dictation key
      premuto = true;
      sporco = false;
      if (stato.caso == Caso::tenuto) return {};
      // This press ends hands-free at once, so its release finds the machine at rest and gives
      // nothing.
      if (stato.caso == Caso::maniLibere) {
        aRiposo();
        gestoNostro = true;
        return {AzioneTasto::ferma(), false};
      }
      {
        // With the defaults, a tap released at 10.0 s and a press at 10.4 s make a double tap; a
        // press at 10.5 s starts afresh.
        bool secondo = ultimoTocco && sotto(tempo - *ultimoTocco, soglie.doppioTocco);
        stato = Stato::tenuto(tempo, secondo);
        ultimoTocco.reset();
        gestoNostro = true;
        return {AzioneTasto::avvia(), false};
      }

    case Tipo::su: {
      if (!premuto) return {};
      premuto = false;
      gestoNostro = false;
      if (sporco) {
        sporco = false;
        return {};
      }
      if (stato.caso != Caso::tenuto) return {};
      bool breve = sotto(tempo - stato.dal, soglie.tocco);
      if (breve && stato.secondoTocco) {
        stato = Stato::maniLibere(stato.dal);
        return {AzioneTasto::maniLibere(), false};
      }
      if (breve) {
        stato = Stato::riposo();
        // Only a discarded tap leaves this time behind. aRiposo clears it, so a hold never counts
        // as the first half of a double tap.
        ultimoTocco = tempo;
        return {AzioneTasto::scarta(), false};
      }
      aRiposo();
      return {AzioneTasto::ferma(), false};
    }

    case Tipo::spazio:
      if (!premuto || !gestoNostro || sporco) return {};
      if (stato.caso == Caso::tenuto) {
        stato = Stato::maniLibere(stato.dal);
        return {AzioneTasto::maniLibere(), true};
      }
      // The press has already gone hands-free or just ended it: Space is swallowed without a
      // second action.
      return {std::nullopt, true};

    case Tipo::esc:
      if (stato.caso == Caso::riposo) return {};
      aRiposo();
      gestoNostro = false;
      // A spent press: its release gives no action, and Space before it is not swallowed.
      if (premuto) sporco = true;
      return {AzioneTasto::annulla(), true};

    case Tipo::altro:
      if (!premuto) return {};
      if (stato.caso == Caso::tenuto) {
        aRiposo();
        gestoNostro = false;
        sporco = true;
        return {AzioneTasto::scarta(), false};
      }
      // Hands-free survives other keys. At rest, another key gives Space back to the user until
      // the next press.
      if (stato.caso == Caso::riposo) gestoNostro = false;
      return {};

    case Tipo::reimposta:
      aRiposo();
      gestoNostro = false;
      if (premuto) sporco = true;
      return {};
  }
  return {};
}

void to_json(nlohmann::json& j, const ProcessoreTasto::Soglie& s) {
  j = {{"tocco", s.tocco}, {"doppioTocco", s.doppioTocco}};
}

void from_json(const nlohmann::json& j, ProcessoreTasto::Soglie& s) {
  s.tocco = j.at("tocco").get<double>();
  s.doppioTocco = j.at("doppioTocco").get<double>();
}

}  // namespace nucleo
