// The speakers of a finished meeting: each channel's whole recording through the
// speaker recogniser, the user's own segments printed when the microphone seems to
// hold one voice, and the result assigned to the stored meeting.
#include <filesystem>
#include <set>

#include "Cervello/Riunioni/VociRiunione.hpp"
#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreInterno.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"

namespace nucleo {

using cervello::Canale;
using cervello::Riunione;
using fondamenta::Compito;

namespace {

// The error_code form makes a path that cannot be checked count as missing instead of throwing.
bool esisteVoci(const std::filesystem::path& p) {
  std::error_code e;
  return std::filesystem::exists(p, e);
}

}  // namespace

// riconosciVoci also compares the stored note with this text to remove its own earlier note, so a
// note saved with other wording would stay.
std::string TrascrittoreRiunione::avvisoVoci(const Riunione& riunione) {
  if (riunione.importata())
    return "Le voci non sono state riconosciute: le righe sono tutte di «" + riunione.nomeCanale(Canale::io) + "».";
  return "Le voci non sono state riconosciute: le righe hanno il nome del canale.";
}

Compito<bool> TrascrittoreRiunione::riconosciVoci(Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  auto riconosci = riconosci_;
  if (!riconosci) co_return false;
  std::optional<Riunione> riunione;
  try {
    auto lettura = archivio_->riunione(id);
    riunione = co_await std::move(lettura);
  } catch (const std::exception&) {
    co_return false;
  }
  if (!riunione) co_return false;
  if (riunione->importata()) {
    if (fondamenta::annullato()) co_return false;
    while (importateFerme_) {
      auto attesa = fondamenta::dormi(std::chrono::milliseconds(200));
      if (!co_await std::move(attesa)) co_return false;
    }
  }
  std::vector<Canale> canali;
  for (Canale c : cervello::tuttiCanali) {
    // A channel is examined only if it has at least one segment that is not hidden; an unset
    // nascosto counts as visible.
    for (const auto& s : riunione->segmenti)
      if (s.canale == c && !s.nascosto.value_or(false)) {
        canali.push_back(c);
        break;
      }
  }
  std::map<Canale, cervello::VociCanale> risultati;
  std::optional<std::pair<std::filesystem::path, double>> microfono;
  long long caduti = 0;
  for (Canale c : canali) {
    std::filesystem::path file = archivio_->filePCM(id, c);
    // Only a raw file needs the channel's delay added. The compressed file stands in just for the
    // prevailing channel, its times are taken as meeting seconds, and a channel with neither is
    // skipped without counting as failed.
    double scarto = 0;
    if (esisteVoci(file)) {
      scarto = trascrittore::ritardo(*riunione, c);
    } else if (riunione->canalePrevalente() == c && esisteVoci(archivio_->fileAudio(id))) {
      file = archivio_->fileAudio(id);
    } else {
      continue;
    }
    // Set before the recogniser runs, so the print grouping below can still work if it fails on
    // the microphone.
    if (c == Canale::io) microfono = std::make_pair(file, scarto);
    try {
      auto lavoro = riconosci->riconosci(file);
      auto voci = co_await std::move(lavoro);
      // Turns come in file seconds: with a delay of 1.5, one from 10 to 12 becomes 11.5 to 13.5.
      for (auto& t : voci.turni) {
        t.da += scarto;
        t.a += scarto;
      }
      risultati[c] = std::move(voci);
    } catch (const fondamenta::Annullato&) {
      throw;
    } catch (...) {
      ++caduti;
      trascrittore::registro().errore("voci non riconosciute ({}): {}", cervello::nome(c),
                                      fondamenta::descrizioneDi(std::current_exception()));
    }
  }
  const std::optional<cervello::ImprontaVoce> impronta = impronta_ ? impronta_() : std::nullopt;
  if (!riunione->vociDalVivo.value_or(false) && microfono) {
    std::set<long long> distinte;
    if (auto it = risultati.find(Canale::io); it != risultati.end())
      for (const auto& t : it->second.turni) distinte.insert(t.voce);
    // An empty set counts too, so this path also covers a microphone whose recognition failed.
    if (distinte.size() < 2) {
      const auto miei = riunione->trattiMiei();
      std::optional<cervello::ImprontaVoce> usabile = impronta;
      if (usabile && (!usabile->pronta() || usabile->modello != riconosci->modello())) usabile.reset();
      std::vector<std::pair<double, double>> spostati;
      // The reverse shift, from meeting to file seconds, stopping at 0: with a delay of 1.5, 1 to
      // 4 becomes 0 to 2.5. The list built from the prints keeps the meeting times.
      for (const auto& [da, a] : miei)
        spostati.emplace_back(std::max(0.0, da - microfono->second), std::max(0.0, a - microfono->second));
      try {
        auto lavoro = riconosci->impronte(microfono->first, std::move(spostati));
        auto vettori = co_await std::move(lavoro);
        std::vector<cervello::VociDalVivo::TrattoScritto> tratti;
        // Prints are matched to segments by position, and the shorter list sets the limit.
        for (std::size_t i = 0; i < std::min(miei.size(), vettori.size()); ++i)
          tratti.push_back({miei[i].first, miei[i].second, vettori[i]});
        if (auto voci = cervello::VociDalVivo::raggruppa(tratti, usabile, regoleDalVivo()))
          risultati[Canale::io] = std::move(*voci);
      } catch (const fondamenta::Annullato&) {
        throw;
      } catch (...) {
        // Without the prints the recogniser's own answer stands.
      }
    }
  }
  const std::string avviso = avvisoVoci(*riunione);
  std::optional<Riunione> salvata;
  try {
    auto assegna = archivio_->aggiorna(id, [&](Riunione& m) {
      m = cervello::VociRiunione::applica(m, risultati, impronta, std::nullopt, false);
      // Found voices remove only this method's own note. The note is added only if a channel
      // failed and the meeting has none, so one with other words is left alone here.
      if (m.voci) {
        if (m.nota == avviso) m.nota.reset();
      } else if (caduti > 0 && !m.nota) {
        m.nota = avviso;
      }
    });
    salvata = co_await std::move(assegna);
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (...) {
    salvata.reset();
  }
  trascrittore::registro().notice("voci: {} in {} canali, {} caduti",
                                  salvata && salvata->voci ? salvata->voci->size() : 0, risultati.size(), caduti);
  // True only if the save went through, voices are there and they do not come from live tracking.
  co_return salvata && salvata->voci && !salvata->vociDalVivo.value_or(false);
}

}  // namespace nucleo
