// Loading with recovery over a scripted hub and a real models folder: which
// failures keep the cache, which delete it and fetch once more, and what is logged.
#include <gtest/gtest.h>

#include <map>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Sonetrakit/Download/ModelLoading.hpp"
#include "Sonetrakit/Loading/HubScritto.hpp"

namespace sonetrakit {
namespace {

using prova::ErroreCustodeCache;
using prova::ErroreModelliMancanti;
using prova::ErroreTransitorio;
using prova::HubScritto;
namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

const std::string kVad(ModelNames::VAD::model);

class Recupero : public ::testing::Test {
 protected:
  void SetUp() override {
    radice_ = prova::cartellaDiProva("sonetrakit-recupero");
    modelli = radice_ / "Models";
    hub = std::make_unique<HubScritto>(modelli);
    hub->repository[Repo::vad] = {{kVad + "/model.onnx", "grafo"},
                                  {kVad + "/descrizione.json", "{}"},
                                  {kVad + "/coremldata.bin", "ONNX\n"}};
    precedente_ = fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(precedente_);
    fs::remove_all(radice_);
  }

  fs::path cartellaVad() const { return modelli / folderName(Repo::vad); }
  void riempiCache() {
    prova::esegui([&] { return hub->downloadRepo(Repo::vad, modelli, {}, std::nullopt); });
    hub->scaricamenti = 0;
  }

  // Runs the generic form with a loader that throws the scripted errors in turn, then gives 7.
  std::exception_ptr carica(std::vector<std::exception_ptr> errori, int* chiamate, int* risultato = nullptr) {
    try {
      int r = prova::esegui([&] {
        return ModelHub::loadWithRecovery<int>(*hub, Repo::vad, modelli, {kVad}, std::nullopt,
                                                [&]() -> fondamenta::Compito<int> {
                                                  int i = (*chiamate)++;
                                                  if (i < static_cast<int>(errori.size()) && errori[i])
                                                    std::rethrow_exception(errori[i]);
                                                  co_return 7;
                                                });
      });
      if (risultato) *risultato = r;
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  }

  void diagnosi() {
    prova::esegui([&] { return ModelHub::diagnoseLoadFailure(*hub, Repo::vad, modelli, {kVad}); });
  }

  bool registrato(std::string_view frammento) const { return registro->contiene(frammento); }

  fs::path radice_;
  fs::path modelli;
  std::unique_ptr<HubScritto> hub;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> precedente_;
};

TEST_F(Recupero, CacheCompletaSenzaScaricareEUnSoloCaricamento) {
  riempiCache();
  int chiamate = 0, r = 0;
  EXPECT_EQ(carica({}, &chiamate, &r), nullptr);
  EXPECT_EQ(r, 7);
  EXPECT_EQ(chiamate, 1);
  EXPECT_EQ(hub->scaricamenti, 0);
  EXPECT_EQ(hub->elenchi, 0);
  EXPECT_EQ(hub->righeOspite, 1);
  EXPECT_TRUE(registrato("Found silero-vad locally, no download needed"));
}

TEST_F(Recupero, CacheVuotaScaricaPrimaDiCaricare) {
  int chiamate = 0;
  EXPECT_EQ(carica({}, &chiamate), nullptr);
  EXPECT_EQ(hub->scaricamenti, 1);
  EXPECT_TRUE(fs::exists(cartellaVad() / kVad / "model.onnx"));
  EXPECT_TRUE(registrato("Models missing or incomplete in cache at " + cartellaVad().string() + ": [\"" + kVad + "\"]"));
}

// Tried again and again with no network (the voices' models at each
// dictation): the missing models are said once, and again once the folder was
// complete and lacks them anew.
TEST_F(Recupero, IModelliMancantiSonoDettiUnaVoltaFinCheNonCambiano) {
  const auto detti = [&] {
    std::map<fondamenta::Livello, int> n;
    for (const auto& r : registro->righe())
      if (r.messaggio == "Models missing or incomplete in cache at " + cartellaVad().string() + ": [\"" + kVad + "\"]")
        ++n[r.livello];
    return n;
  };
  hub->erroreScaricamento = std::make_exception_ptr(ErroreTransitorio());
  for (int volta = 0; volta < 3; ++volta) {
    int chiamate = 0;
    EXPECT_NE(carica({}, &chiamate), nullptr);
  }
  EXPECT_EQ(detti()[fondamenta::Livello::info], 1);
  EXPECT_EQ(detti()[fondamenta::Livello::debug], 2);
  hub->erroreScaricamento = nullptr;
  for (int volta = 0; volta < 2; ++volta) {
    int chiamate = 0;
    EXPECT_EQ(carica({}, &chiamate), nullptr);
  }
  EXPECT_TRUE(registrato("Found silero-vad locally, no download needed"));
  EXPECT_EQ(detti()[fondamenta::Livello::debug], 3) << "the download that filled it";
  fs::remove_all(cartellaVad() / kVad);
  int chiamate = 0;
  EXPECT_EQ(carica({}, &chiamate), nullptr);
  EXPECT_EQ(detti()[fondamenta::Livello::info], 2);
}

TEST_F(Recupero, RevisioneFissataSenzaMarcatoreScaricaAncheConIFilePresenti) {
  hub->repository[Repo::diarizer] = {{"pyannote_segmentation.mlmodelc/model.onnx", "g"},
                                     {"pyannote_segmentation.mlmodelc/coremldata.bin", "ONNX\n"},
                                     {"wespeaker_v2.mlmodelc/model.onnx", "g"},
                                     {"wespeaker_v2.mlmodelc/coremldata.bin", "ONNX\n"}};
  fs::path cartella = modelli / folderName(Repo::diarizer);
  prova::scriviFile(cartella / "pyannote_segmentation.mlmodelc/coremldata.bin", "ONNX\n");
  int chiamate = 0;
  auto carica = [&] {
    prova::esegui([&] {
      return ModelHub::loadWithRecovery<void>(*hub, Repo::diarizer, modelli, {"pyannote_segmentation.mlmodelc"},
                                              std::nullopt, [&]() -> fondamenta::Compito<> {
                                                ++chiamate;
                                                co_return;
                                              });
    });
  };
  EXPECT_NO_THROW(carica());
  EXPECT_EQ(hub->scaricamenti, 1);
  EXPECT_EQ(chiamate, 1);
  // The download wrote the pinned revision: the next load needs nothing.
  EXPECT_NO_THROW(carica());
  EXPECT_EQ(hub->scaricamenti, 1);
}

TEST_F(Recupero, OfflineConUnModelloMancanteNonScaricaNeCarica) {
  hub->offline = true;
  int chiamate = 0;
  auto e = carica({}, &chiamate);
  ASSERT_NE(e, nullptr);
  EXPECT_THROW(std::rethrow_exception(e), ErroreModelliMancanti);
  EXPECT_EQ(fondamenta::descrizioneDi(e), "Sonetrakit offline mode: required models missing for silero-vad: " + kVad);
  EXPECT_EQ(chiamate, 0);
  EXPECT_EQ(hub->scaricamenti + hub->elenchi, 0);
  EXPECT_TRUE(registrato("Offline mode: required models missing or incomplete at " + cartellaVad().string()));
}

// First failures that keep the cache: each logs its reason, the same error
// reaches the caller, nothing is deleted or fetched, the loader ran once.
TEST_F(Recupero, PrimiFallimentiCheConservanoLaCache) {
  struct Caso {
    const char* nome;
    std::function<void(HubScritto&)> prepara;
    std::exception_ptr errore;
    const char* riga;
  };
  std::vector<Caso> casi = {
      {"offline", [](HubScritto& h) { h.offline = true; }, std::make_exception_ptr(std::runtime_error("rotto")),
       "Offline mode: load failed and re-download blocked. rotto"},
      {"annullato", nullptr, std::make_exception_ptr(fondamenta::Annullato{}),
       "Load cancelled; preserving model cache. operazione annullata"},
      {"transitorio", nullptr, std::make_exception_ptr(ErroreTransitorio{}),
       "Load failed with transient network error; preserving model cache for resume. The request timed out."},
      {"custode", nullptr, std::make_exception_ptr(ErroreCustodeCache(true)),
       "Load failed for a reason outside the model cache; preserving it. host refused"},
      {"piattaforma", nullptr,
       std::make_exception_ptr(mlcore::mlcoreError(mlcore::unsupportedPlatform, "Cannot load Core ML model")),
       "Load failed for a reason outside the model cache; preserving it. Cannot load Core ML model"},
      {"piattaforma annidata", nullptr,
       std::make_exception_ptr(mlcore::DomainError(
           "SonetrakitModels", 3, "wrapped",
           std::make_exception_ptr(mlcore::mlcoreError(mlcore::unsupportedPlatform, "no Core ML")))),
       "Load failed for a reason outside the model cache; preserving it. wrapped"},
  };
  for (auto& c : casi) {
    SCOPED_TRACE(c.nome);
    TearDown();
    SetUp();
    riempiCache();
    if (c.prepara) c.prepara(*hub);
    int chiamate = 0;
    auto e = carica({c.errore}, &chiamate);
    EXPECT_EQ(e, c.errore);
    EXPECT_EQ(chiamate, 1);
    EXPECT_EQ(hub->cancellazioniCartella, 0);
    EXPECT_EQ(hub->scaricamenti, 0);
    EXPECT_TRUE(fs::exists(cartellaVad() / kVad / "model.onnx"));
    EXPECT_TRUE(registrato(c.riga));
    EXPECT_FALSE(registrato("First load failed"));
  }
}

TEST_F(Recupero, CustodeCheNonConservaRiparaComeOgniAltroErrore) {
  riempiCache();
  int chiamate = 0, r = 0;
  EXPECT_EQ(carica({std::make_exception_ptr(ErroreCustodeCache(false))}, &chiamate, &r), nullptr);
  EXPECT_EQ(r, 7);
  EXPECT_EQ(chiamate, 2);
  EXPECT_TRUE(registrato("First load failed: "));
  EXPECT_EQ(hub->cancellazioniCartella, 1);
  EXPECT_EQ(hub->scaricamenti, 1);
}

// After an ordinary first failure a file stays only when the listing gives its
// content id and its bytes match it; the rest of the folder goes and what is
// missing comes. A size alone proves nothing: without content ids (a mirror
// that lists sizes only), or without a listing, the whole folder goes and
// comes again.
TEST_F(Recupero, UnFallimentoOrdinarioTieneSoloIFileVerificatiERiscaricaIlResto) {
  struct Caso {
    const char* nome;
    bool identificativi, elencoFallisce;
    const char* guasto;  // what model.onnx holds before the load, null: its bytes
    int cancellazioni, scaricamenti;
    const char* riga;
  } casi[] = {
      {"ids listed, every file intact", true, false, nullptr, 0, 0,
       "Keeping 3 file(s) that match the hub's content ids"},
      {"ids listed, one file damaged at its size", true, false, "grafX", 0, 1,
       "Keeping 2 file(s) that match the hub's content ids"},
      {"ids listed, one file cut short", true, false, "gr", 0, 1, "Keeping 2 file(s) that match the hub's content ids"},
      {"sizes only, every file of its size", false, false, nullptr, 1, 1, "Deleting cache and re-downloading\u2026"},
      {"sizes only, one file damaged at its size", false, false, "grafX", 1, 1,
       "Deleting cache and re-downloading\u2026"},
      {"no listing", true, true, nullptr, 1, 1, "Deleting cache and re-downloading\u2026"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(cartellaVad());
    registro->svuota();
    hub->cancellazioniCartella = 0;
    hub->elencaIdentificativi = c.identificativi;
    riempiCache();
    prova::scriviFile(cartellaVad() / "avanzo.bin", "x");
    if (c.guasto) prova::scriviFile(cartellaVad() / kVad / "model.onnx", c.guasto);
    int chiamate = 0, r = 0;
    // The listing after the failure may fail; the gate's, before fetching again, does not.
    int elenchiVisti = 0;
    hub->primaDiElencare = [&] {
      if (c.elencoFallisce && ++elenchiVisti == 1) throw std::runtime_error("elenco non disponibile");
    };
    EXPECT_EQ(carica({std::make_exception_ptr(std::runtime_error("grafo danneggiato"))}, &chiamate, &r), nullptr);
    hub->primaDiElencare = nullptr;
    EXPECT_EQ(r, 7);
    EXPECT_EQ(chiamate, 2);
    EXPECT_EQ(hub->cancellazioniCartella, c.cancellazioni);
    EXPECT_EQ(hub->scaricamenti, c.scaricamenti);
    EXPECT_FALSE(fs::exists(cartellaVad() / "avanzo.bin"));
    EXPECT_EQ(prova::leggiFile(cartellaVad() / kVad / "model.onnx"), "grafo");
    EXPECT_TRUE(registrato("First load failed: grafo danneggiato"));
    EXPECT_TRUE(registrato(c.riga));
  }
  hub->elencaIdentificativi = false;
}

// A model damaged in place without changing its size, on a hub that lists no
// content ids: the load that fails on it mends it, and later loads find it intact.
TEST_F(Recupero, UnFileGuastoDellaSuaDimensioneSenzaIdentificativiSiRiparaAllaPrimaChiamata) {
  riempiCache();
  const auto modello = cartellaVad() / kVad / "model.onnx";
  prova::scriviFile(modello, "grafX");
  int chiamate = 0;
  const auto carica = [&] {
    return prova::esegui([&] {
      return ModelHub::loadWithRecovery<std::string>(*hub, Repo::vad, modelli, {kVad}, std::nullopt,
                                                     [&]() -> fondamenta::Compito<std::string> {
                                                       ++chiamate;
                                                       auto grafo = prova::leggiFile(modello);
                                                       if (grafo != "grafo") throw std::runtime_error("grafo illeggibile");
                                                       co_return grafo;
                                                     });
    });
  };
  EXPECT_EQ(carica(), "grafo");
  EXPECT_EQ(chiamate, 2);
  EXPECT_EQ(hub->cancellazioniCartella, 1);
  EXPECT_EQ(carica(), "grafo");
  EXPECT_EQ(chiamate, 3) << "intact now: one load, nothing fetched";
  EXPECT_EQ(hub->scaricamenti, 1);
}

// A load that fails for good takes back what it added to the folder (the
// whole folder when it made it) and leaves what was there before: after two
// failed loads, or a download that failed late; a download cut short by the
// network keeps its files to resume.
TEST_F(Recupero, UnCaricamentoFallitoTogliCioCheHaAggiunto) {
  const auto primo = std::make_exception_ptr(std::runtime_error("primo"));
  const auto secondo = std::make_exception_ptr(std::runtime_error("secondo"));
  struct Caso {
    const char* nome;
    bool cartellaDiPrima;
    std::exception_ptr erroreScaricamento;
    bool tolti;
  } casi[] = {
      {"two failed loads, no folder before", false, nullptr, true},
      {"a download that failed late, a folder before", true, std::make_exception_ptr(std::runtime_error("disco")), true},
      {"a download cut short by the network", true, std::make_exception_ptr(ErroreTransitorio()), false},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(cartellaVad());
    if (c.cartellaDiPrima) prova::scriviFile(cartellaVad() / "mio.txt", "mio");
    hub->erroreDopoScrittura = c.erroreScaricamento;
    int chiamate = 0;
    const auto e = carica({primo, secondo}, &chiamate);
    EXPECT_EQ(e, c.erroreScaricamento ? c.erroreScaricamento : secondo);
    EXPECT_EQ(fs::exists(cartellaVad() / kVad / "model.onnx"), !c.tolti);
    EXPECT_EQ(fs::exists(cartellaVad()), c.cartellaDiPrima || !c.tolti);
    if (c.cartellaDiPrima) EXPECT_EQ(prova::leggiFile(cartellaVad() / "mio.txt"), "mio");
  }
  hub->erroreDopoScrittura = nullptr;
}

TEST_F(Recupero, DueFallimentiDiagnosiUnaVoltaESecondoErrore) {
  riempiCache();
  auto primo = std::make_exception_ptr(std::runtime_error("primo"));
  auto secondo = std::make_exception_ptr(std::runtime_error("secondo"));
  int chiamate = 0;
  EXPECT_EQ(carica({primo, secondo}, &chiamate), secondo);
  EXPECT_EQ(chiamate, 2);
  EXPECT_TRUE(registrato("Load still failing but all 3 required silero-vad files match their published HuggingFace "
                         "sizes"));
}

TEST_F(Recupero, SecondoFallimentoAnnullatoSenzaDiagnosi) {
  riempiCache();
  auto secondo = std::make_exception_ptr(fondamenta::Annullato{});
  int chiamate = 0;
  EXPECT_EQ(carica({std::make_exception_ptr(std::runtime_error("primo")), secondo}, &chiamate), secondo);
  EXPECT_FALSE(registrato("Load still failing"));
  EXPECT_EQ(hub->elenchi, 2);  // the recovery's and the gate's, none for a diagnosis
}

TEST_F(Recupero, ScaricamentoFallitoPrimaDelCaricamento) {
  hub->erroreScaricamento = std::make_exception_ptr(std::runtime_error("404"));
  int chiamate = 0;
  EXPECT_EQ(carica({}, &chiamate), hub->erroreScaricamento);
  EXPECT_EQ(chiamate, 0);
  EXPECT_EQ(hub->cancellazioniCartella, 0);
}

TEST_F(Recupero, DiagnosiTroncatiElencoFallitoEOffline) {
  riempiCache();
  prova::scriviFile(cartellaVad() / kVad / "model.onnx", "gr");
  diagnosi();
  EXPECT_TRUE(registrato("Load still failing and 1 silero-vad file(s) are smaller than their published HuggingFace "
                         "size \u2014 the cache is truncated; clear it (ModelHub.clearCache) and re-download: " +
                         kVad + "/model.onnx (2/5 bytes)"));
  registro->svuota();
  hub->erroreElenco = std::make_exception_ptr(std::runtime_error("hub giù"));
  diagnosi();
  EXPECT_TRUE(registrato("Load-failure size diagnosis unavailable: hub giù"));
  registro->svuota();
  hub->offline = true;
  int elenchi = hub->elenchi;
  diagnosi();
  EXPECT_TRUE(registro->righe().empty());
  EXPECT_EQ(hub->elenchi, elenchi);
}

TEST_F(Recupero, ElencoTraParentesiDiNomiVirgolettati) {
  EXPECT_EQ(ModelHub::quotedList({}), "[]");
  EXPECT_EQ(ModelHub::quotedList({"Decoder.mlmodelc", "vocab.json"}), "[\"Decoder.mlmodelc\", \"vocab.json\"]");
}

}  // namespace
}  // namespace sonetrakit
