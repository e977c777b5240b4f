/*
 * Steps a call detector once for each look at the audio processes, with the time supplied by the
 * caller. Besides inChiamata it keeps two timers, vistaDa for a candidate seen and assenteDa for
 * one missing, and each look clears the timer of the opposite case, so a single contrary look
 * restarts the wait.
 */
#include "Nucleo/Registrazione/RilevaChiamate.hpp"

#include <array>
#include <string_view>


namespace nucleo {

namespace {

double trascorsi(RilevaChiamate::Data da, RilevaChiamate::Data a) {
  return std::chrono::duration<double>(a - da).count();
}

}  // namespace

std::optional<RilevaChiamate::Evento> RilevaChiamate::aggiorna(const std::vector<ProcessoCheSuona>& processi,
                                                               std::int32_t mioPid, Data adesso) {
  const ProcessoCheSuona* candidato = nullptr;
  for (auto& p : processi)
    if (p.ascolta && p.pid != mioPid) {
      candidato = &p;
      break;
    }
  if (candidato) {
    assenteDa.reset();
    if (inChiamata) return std::nullopt;
    // With looks at 0, 5 and 10 s that all find a candidate, the call begins at the third. The
    // timer is not tied to one process: different ones may fill it in turn, and the event names
    // the one found at the last look.
    if (!vistaDa) vistaDa = adesso;
    if (trascorsi(*vistaDa, adesso) >= conferma) {
      inChiamata = true;
      app = candidato->bundleID;
      return Evento::iniziata(app);
    }
    return std::nullopt;
  }
  vistaDa.reset();
  if (!inChiamata) return std::nullopt;
  // Missing at 20 s and back at 26 s raises no event; still missing at 28 s ends the call.
  if (!assenteDa) assenteDa = adesso;
  if (trascorsi(*assenteDa, adesso) >= fine) {
    inChiamata = false;
    app.reset();
    assenteDa.reset();
    return Evento::finita();
  }
  return std::nullopt;
}

std::optional<std::string> RilevaChiamate::nomeAppChiamata(const std::optional<std::string>& bundleID) {
  struct Riga {
    std::string_view prefisso, nome;
  };
  static constexpr std::array<Riga, 7> kTabella{{{"us.zoom", "Zoom"},
                                                  {"com.microsoft.teams", "Microsoft Teams"},
                                                  {"com.apple.facetime", "FaceTime"},
                                                  {"com.tinyspeck.slackmacgap", "Slack"},
                                                  {"cisco-systems.spark", "Webex"},
                                                  {"com.hnc.discord", "Discord"},
                                                  {"net.whatsapp", "WhatsApp"}}};
  if (!bundleID) return std::nullopt;
  // Only ASCII letters are lowered, whatever the locale. The prefixes in the table must be lower
  // case or they would never match.
  std::string minuscolo = *bundleID;
  for (auto& c : minuscolo)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (auto& r : kTabella)
    if (std::string_view(minuscolo).starts_with(r.prefisso)) return std::string(r.nome);
  return std::nullopt;
}

}  // namespace nucleo
