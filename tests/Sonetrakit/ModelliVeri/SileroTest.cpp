// Real weights through the real path: the Silero VAD graph served as the
// catalogue's VAD repository, downloaded into the cache, loaded by the model
// layer and asked for the voice in a spoken clip; after a restart the same answer
// from the cache, with nothing fetched again.
#include <gtest/gtest.h>

#include <algorithm>

#include "Sonetrakit/Download/ModelLoading.hpp"
#include "Sonetrakit/Loading/HubScritto.hpp"
#include "Sonetrakit/ModelliVeri/Silero.hpp"

namespace sonetrakit {
namespace {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

const std::string kVad(ModelNames::VAD::model);

std::shared_ptr<mlcore::Model> caricaVad(ModelCacheAccess& accesso, const fs::path& modelli) {
  auto m = prova::esegui([&] {
    return ModelHub::loadModelsWithRecovery(accesso, Repo::vad, {kVad}, modelli, mlcore::ComputeUnits::cpuOnly,
                                            std::nullopt);
  });
  return m.at(kVad);
}

TEST(PesiVeri, SileroDalRepositoryScrittoAllaPrevisioneEDopoUnRiavvio) {
  prova::usaRuntimeDiProva();
  auto modelli = prova::cartellaDiProva("sonetrakit-silero") / "Models";
  auto clip = prova::clipParlato();
  ASSERT_GT(clip.size(), 16000u * 2);

  prova::HubScritto hub(modelli);
  hub.repository[Repo::vad] = prova::bundleSilero();
  auto modello = caricaVad(hub, modelli);
  EXPECT_EQ(hub.scaricamenti, 1);
  auto voce = prova::probabilitaVoce(*modello, clip);
  EXPECT_GT(*std::max_element(voce.begin(), voce.end()), 0.8f);
  // espeak-ng's clip starts and ends in silence.
  EXPECT_LT(voce.front(), 0.1f);
  EXPECT_LT(voce.back(), 0.1f);
  auto silenzio = prova::probabilitaVoce(*modello, std::vector<float>(16000, 0.0f));
  EXPECT_LT(*std::max_element(silenzio.begin(), silenzio.end()), 0.1f);

  // A new process: nothing in memory, the cache on disk.
  prova::HubScritto dopo(modelli);
  dopo.repository[Repo::vad] = prova::bundleSilero();
  auto ricaricato = caricaVad(dopo, modelli);
  EXPECT_EQ(dopo.scaricamenti + dopo.elenchi, 0);
  EXPECT_EQ(prova::probabilitaVoce(*ricaricato, clip), voce);
  fs::remove_all(modelli.parent_path());
}

}  // namespace
}  // namespace sonetrakit
