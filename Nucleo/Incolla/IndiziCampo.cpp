#include "Nucleo/Incolla/IndiziCampo.hpp"

#include <unistd.h>

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "Nucleo/Contesto/AlberoAX.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Contesto/FuocoDavanti.hpp"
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
  if (proprio) voci.emplace_back("finestra di Velanto");
  if (!accessibilita) voci.emplace_back("senza Accessibilità");
  else if (!completa) voci.emplace_back("tetto scaduto");
  voci.push_back(fmt::format("{} ms", static_cast<long long>(std::round(millisecondi))));
  return fmt::format("{}", fmt::join(voci, ", "));
}

// The probe of the paste target: cheap attributes only. It is handed back at its
// budget even when one call is still waiting on a slow application (up to the
// messaging time-out): the paste never waits past the budget.
bool Contesto::indiziCampo(RaccoltaATetto<IndiziCampo>& r) {
  using I = IndiziCampo;
  const auto davanti = primoPiano();
  if (davanti) r.registra([&](I& i) { i.bundleID = davanti->bundleID; });
  if (davanti && davanti->pid == ::getpid()) r.registra([](I& i) { i.proprio = true; });
  if (!ax_->fidata()) return false;
  r.registra([](I& i) { i.accessibilita = true; });
  ax_->impostaAttesa(attesaAX);
  // The target is the window in front: another program's element followed as the
  // focus is none of its.
  const auto fuoco = fuocoDavanti(*ax_, pidDavanti(davanti), ::getpid(), [&] { return !r.chiusa(); });
  const auto& el = fuoco.elemento;
  if (r.chiusa()) return false;
  std::optional<AppAttiva> proprietario = davanti;
  if (el && fuoco.pid && (!davanti || *fuoco.pid != davanti->pid)) {
    if (auto a = perPid(*fuoco.pid)) {
      proprietario = a;
      r.registra([&](I& i) { i.bundleID = a->bundleID; });
    }
  }
  if (proprietario) {
    auto famiglia = albero_->famiglia(proprietario->percorso, proprietario->bundleID);
    auto campiWeb = albero_->attivo();
    r.registra([&](I& i) {
      i.famiglia = famiglia;
      i.campiWeb = campiWeb;
    });
  }
  if (!el) return true;
  if (r.chiusa()) return false;
  r.registra([](I& i) { i.fuoco = true; });
  auto ruolo = ax_->ruolo(el);
  r.registra([&](I& i) { i.ruolo = ruolo; });
  if (r.chiusa()) return false;
  auto sottoruolo = ax_->sottoruolo(el);
  r.registra([&](I& i) { i.sottoruolo = sottoruolo; });
  if (r.chiusa()) return false;
  bool scrivibile = ax_->valoreScrivibile(el).value_or(false);
  r.registra([&](I& i) { i.valoreScrivibile = scrivibile; });
  if (r.chiusa()) return false;
  bool cursore = ax_->cursore(el);
  r.registra([&](I& i) { i.cursore = cursore; });
  if (r.chiusa()) return false;
  bool antenato = ax_->antenatoModificabile(el);
  r.registra([&](I& i) { i.antenatoModificabile = antenato; });
  return true;
}

fondamenta::Compito<std::pair<DoveIncollare, IndiziCampo>> Contesto::leggiDestinazione() {
  auto io = shared_from_this();
  auto sonda = RaccoltaATetto<IndiziCampo>::entro("Contesto.leggiDestinazione", budgetDestinazione,
                                                  [io](RaccoltaATetto<IndiziCampo>& r) { return io->indiziCampo(r); });
  auto indizi = co_await std::move(sonda);
  co_return std::pair{decidi(indizi), indizi};
}

}  // namespace nucleo
