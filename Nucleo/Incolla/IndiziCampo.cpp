#include "Nucleo/Incolla/IndiziCampo.hpp"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "Nucleo/Contesto/AlberoAX.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Incolla/DoveIncollare.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"

namespace nucleo {

std::string IndiziCampo::descrizione() const {
  std::vector<std::string> voci;
  voci.push_back(ruolo ? *ruolo : (fuoco ? "senza ruolo" : "niente a fuoco"));
  if (sottoruolo) voci.push_back(*sottoruolo);
  voci.emplace_back(nome(famiglia));
  std::vector<std::string> segni;
  if (cursore) segni.emplace_back("cursore");
  if (valoreScrivibile) segni.emplace_back("scrivibile");
  if (antenatoModificabile) segni.emplace_back("antenato modificabile");
  if (!segni.empty()) voci.push_back(fmt::format("{}", fmt::join(segni, "+")));
  if (famiglia != FamigliaApp::altra && !campiWeb) voci.emplace_back("campi web spenti");
  if (!accessibilita) voci.emplace_back("senza Accessibilità");
  else if (!completa) voci.emplace_back("tetto scaduto");
  voci.push_back(fmt::format("{} ms", static_cast<long long>(std::round(millisecondi))));
  return fmt::format("{}", fmt::join(voci, ", "));
}

// The probe of the paste target: cheap attributes only, within its budget, tested
// between calls (one slow call can overrun it by up to the messaging time-out).
IndiziCampo Contesto::indiziCampo() {
  const auto inizio = fondamenta::orologio().adesso();
  const auto scadenza = inizio + budgetDestinazione;
  auto entro = [&] { return fondamenta::orologio().adesso() < scadenza; };
  IndiziCampo i;
  auto fine = [&](bool completa) {
    i.completa = completa;
    i.millisecondi = fondamenta::secondi(fondamenta::orologio().adesso() - inizio) * 1000;
    return i;
  };
  const auto davanti = primoPiano();
  if (davanti) i.bundleID = davanti->bundleID;
  if (!ax_->fidata()) return fine(false);
  i.accessibilita = true;
  ax_->impostaAttesa(attesaAX);
  auto el = ax_->elementoAFuoco();
  if (!el && davanti && entro()) el = ax_->elementoAFuocoDi(davanti->pid);
  std::optional<AppAttiva> proprietario = davanti;
  if (el) {
    if (auto p = ax_->pid(el); p && (!davanti || *p != davanti->pid)) {
      if (auto a = perPid(*p)) {
        proprietario = a;
        i.bundleID = a->bundleID;
      }
    }
  }
  if (proprietario) {
    i.famiglia = albero_->famiglia(proprietario->percorso, proprietario->bundleID);
    i.campiWeb = albero_->attivo();
  }
  if (!el || !entro()) return fine(!el && entro());
  i.fuoco = true;
  i.ruolo = ax_->ruolo(el);
  if (!entro()) return fine(false);
  i.sottoruolo = ax_->sottoruolo(el);
  if (!entro()) return fine(false);
  i.valoreScrivibile = ax_->valoreScrivibile(el).value_or(false);
  if (!entro()) return fine(false);
  i.cursore = ax_->cursore(el);
  if (!entro()) return fine(false);
  i.antenatoModificabile = ax_->antenatoModificabile(el);
  return fine(entro());
}

fondamenta::Compito<std::pair<DoveIncollare, IndiziCampo>> Contesto::leggiDestinazione() {
  auto io = shared_from_this();
  auto sonda = suUnaCoda<IndiziCampo>([io] { return io->indiziCampo(); });
  auto indizi = co_await std::move(sonda);
  co_return std::pair{decidi(indizi), indizi};
}

}  // namespace nucleo
