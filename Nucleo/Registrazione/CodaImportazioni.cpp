/*
 * Keeps the imports in one ordered list and moves them through waiting, reading and transcription.
 * avvia starts the first waiting entry, and only when inCorso finds nothing under way, so the next
 * one can start once togli has removed the current one. A new file is read first and letta then
 * ties it to its meeting; an entry made by accoda starts at transcription. The last function is
 * separate from the list and derives the phase to show from a meeting and the caller's flags.
 */
#include "Nucleo/Registrazione/CodaImportazioni.hpp"

#include <algorithm>
#include <cmath>

namespace nucleo {

using Voce = CodaImportazioni::Voce;

// Rounds down, so 0.999 shows 99 and 100 appears only when the reading is complete.
std::optional<int> Voce::percentuale() const {
  auto* l = std::get_if<Lettura>(&fase);
  if (!l) return std::nullopt;
  return std::clamp(static_cast<int>(std::floor(l->frazione * 100)), 0, 100);
}

const Voce* CodaImportazioni::inCorso() const {
  for (auto& v : voci)
    if (!std::holds_alternative<Voce::InCoda>(v.fase)) return &v;
  return nullptr;
}

const Voce* CodaImportazioni::voceConId(const Uuid& id) const {
  for (auto& v : voci)
    if (v.id == id) return &v;
  return nullptr;
}

const Voce* CodaImportazioni::voce(const Uuid& riunione) const {
  for (auto& v : voci)
    if (v.riunione && *v.riunione == riunione) return &v;
  return nullptr;
}

fondamenta::Uuid CodaImportazioni::aggiungi(const std::filesystem::path& file, std::optional<Uuid> cartella, Uuid id) {
  voci.push_back(Voce{id, file.filename().string(), file, cartella, Voce::InCoda{}, std::nullopt});
  return id;
}

std::optional<fondamenta::Uuid> CodaImportazioni::accoda(const cervello::Riunione& r, Uuid id) {
  // The lookup by meeting keeps the same meeting from being queued twice.
  if (!r.importata() || r.stato != cervello::Riunione::Stato::trascrizione || voce(r.id)) return std::nullopt;
  voci.push_back(Voce{id, r.fileOrigine.value_or(r.titolo), std::nullopt, r.cartella, Voce::InCoda{}, r.id});
  return id;
}

std::optional<Voce> CodaImportazioni::avvia() {
  if (inCorso()) return std::nullopt;
  for (auto& v : voci)
    if (std::holds_alternative<Voce::InCoda>(v.fase)) {
      // An entry that already has its meeting has no file to read.
      if (v.riunione) {
        v.fase = Voce::Trascrizione{};
      } else {
        v.fase = Voce::Lettura{0};
      }
      // A copy, so later changes to the list don't reach the caller's entry.
      return v;
    }
  return std::nullopt;
}

void CodaImportazioni::avanza(const Uuid& id, double frazione) {
  auto it = std::find_if(voci.begin(), voci.end(), [&](const Voce& v) { return v.id == id; });
  if (it == voci.end() || !std::isfinite(frazione)) return;
  auto* l = std::get_if<Voce::Lettura>(&it->fase);
  if (!l) return;
  // Progress never goes back and stops at 1: after 0.5, a report of 0.3 leaves 0.5 and one of 1.2
  // gives 1.
  l->frazione = std::min(std::max(frazione, l->frazione), 1.0);
}

void CodaImportazioni::letta(const Uuid& id, const Uuid& riunione) {
  auto it = std::find_if(voci.begin(), voci.end(), [&](const Voce& v) { return v.id == id; });
  if (it == voci.end() || std::holds_alternative<Voce::InCoda>(it->fase)) return;
  it->riunione = riunione;
  it->fase = Voce::Trascrizione{};
}

std::optional<Voce> CodaImportazioni::togli(const Uuid& id) {
  auto it = std::find_if(voci.begin(), voci.end(), [&](const Voce& v) { return v.id == id; });
  if (it == voci.end()) return std::nullopt;
  Voce v = std::move(*it);
  voci.erase(it);
  return v;
}

CodaImportazioni::Annullamento CodaImportazioni::annulla(const Uuid& id) {
  auto* v = voceConId(id);
  if (!v) return {Annullamento::Caso::nessuna, std::nullopt};
  if (!std::holds_alternative<Voce::InCoda>(v->fase)) return {Annullamento::Caso::daFermare, std::nullopt};
  // Erasing shifts the vector, so v must not be used from here on. The result holds an entry
  // because the id was found above.
  auto tolta = togli(id);
  return {Annullamento::Caso::tolta, tolta->riunione};
}

std::optional<FaseImportata> FaseImportata::calcola(const cervello::Riunione& r, bool inLavorazione, bool inCoda,
                                                    bool ferme) {
  using Stato = cervello::Riunione::Stato;
  if (!r.importata()) return std::nullopt;
  if (r.stato == Stato::trascrizione) {
    if (inCoda) return FaseImportata{Caso::inCoda};
    if (!inLavorazione) return std::nullopt;
    if (ferme) return FaseImportata{Caso::attesa};
    const auto n = static_cast<std::int64_t>(std::round(r.durata * 16000));
    // All samples of channel io are done: 10 s need 160000. Without n > 0, a meeting of no length
    // would pass at once.
    if (auto it = r.trascrittoFino.find("io"); n > 0 && it != r.trascrittoFino.end() && it->second >= n)
      return FaseImportata{Caso::voci};
    const int p = static_cast<int>(std::floor(r.avanzamentoTrascrizione() * 100));
    // Held at 99 even when the progress is 1, since the phase is still running.
    return FaseImportata{Caso::trascrizione, std::clamp(p, 0, 99)};
  }
  if (r.stato == Stato::riassunto && inLavorazione) return FaseImportata{Caso::report};
  return std::nullopt;
}

}  // namespace nucleo
