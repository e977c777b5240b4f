/*
 * Fetches the model with its side files, checks them and runs single chunks through it.
 * Downloading first drops a folder from another weights release, then completes what is missing
 * and loads; loading from a local folder skips straight to the checks. The input and output arrays
 * are allocated once for the configuration and refilled on each run, so runs on one object must
 * not overlap. The monolithic graph takes chunk, cache and FIFO as separate inputs and returns the
 * chunk's embeddings, while the split graph gets them packed in one sequence after the embeddings
 * were computed here. Neither run changes the streaming state.
 */
#include "Sonetrakit/Diarizer/Nemotron3Models.hpp"
#include "Sonetrakit/Diarizer/SortformerModels.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "Fondamenta/FileAtomico.hpp"
#include "Piattaforma/Calcolo/Linalg.hpp"
#include "Piattaforma/MLCore/Features.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ModelCache.hpp"
#include "Sonetrakit/Download/ModelFolder.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;

namespace {

const AppLogger& registroN3Models() {
  static const AppLogger l("Nemotron3Models");
  return l;
}

using OrologioN3M = std::chrono::steady_clock;
// The default end time is evaluated at each call, so leaving it out measures up to now.
double trascorsiN3(OrologioN3M::time_point da, OrologioN3M::time_point a = OrologioN3M::now()) {
  return std::chrono::duration<double>(a - da).count();
}

// Bounded like every side file: one far past its size is refused unread.
std::optional<std::string> leggiFileN3(const fs::path& p) { return readBoundedFile(p); }

std::vector<float> comeFloatN3(const std::string& byte) {
  // Whole floats only, in the machine's byte order: a remainder of one to three bytes is dropped.
  // Copying avoids reading floats through a char buffer that may not be aligned for them.
  std::vector<float> v(byte.size() / 4);
  std::memcpy(v.data(), byte.data(), v.size() * 4);
  return v;
}

// The release marker is written with a newline at its end, so it must be trimmed before it can
// equal the release name.
std::string tagliaN3(const std::string& s) {
  const char* spazi = " \t\n\r\f\v";
  const auto a = s.find_first_not_of(spazi);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(spazi) - a + 1);
}

// The element type the model declares for an output, else half precision.
ml::DataType tipoUscitaN3(const ml::Model& m, const std::string& nome) {
  const auto* d = m.description().output(nome);
  if (!d || d->type != ml::FeatureType::multiArray) return ml::DataType::Float16;
  return d->dataType;
}

// An output from the result, else from its backing (Core ML wrote into it).
std::shared_ptr<ml::MultiArray> uscitaN3(const ml::FeatureProvider& out,
                                         const std::map<std::string, std::shared_ptr<ml::MultiArray>>& backings,
                                         const std::string& nome) {
  // The result object is asked first; nullptr comes back only when neither source has the name.
  // Once predict() has cleared the backings, the result object is the only source left.
  if (auto f = out.featureValue(nome); f && f->multiArray()) return f->multiArray();
  auto i = backings.find(nome);
  return i == backings.end() ? nullptr : i->second;
}

// Both probability outputs into the run's result.
void predizioniN3(const ml::FeatureProvider& out,
                  const std::map<std::string, std::shared_ptr<ml::MultiArray>>& backings,
                  Nemotron3Models::Output& r) {
  auto preds = uscitaN3(out, backings, "speaker_preds");
  auto hires = uscitaN3(out, backings, "speaker_preds_10ms");
  if (!preds || !hires) throw Nemotron3Error::inferenceFailed("Missing speaker_preds output");
  r.predictions = Nemotron3Models::readFloats(*preds);
  r.highResPredictions = Nemotron3Models::readFloats(*hires);
}

}  // namespace

Nemotron3Models::Nemotron3Models(const Nemotron3Config& c, std::shared_ptr<ml::Model> model,
                                 std::vector<float> silenceEmbedding, std::optional<std::vector<float>> projection,
                                 double loadDuration)
    : model_(std::move(model)),
      silenceEmbedding_(std::move(silenceEmbedding)),
      preEncodeProjection_(std::move(projection)),
      compilationDuration_(loadDuration),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {
  using A = ANEMemoryOptimizer;
  // T is the longest sequence the model can see, cache plus FIFO plus chunk window: for low 264 +
  // 264 + 13 = 541 frames. The predictions have one row for each of them, and the 10 ms output has
  // 541 × 8 = 4,328.
  const std::int64_t D = c.preEncoderDims, S = c.numSpeakers, T = c.modelInputFrames();
  chunkArray = A::createAlignedArray({1, c.chunkMelFrames(), c.melFeatures}, ml::DataType::Float32);
  chunkLengthArray = A::createAlignedArray({1}, ml::DataType::Int32);
  spkcacheArray = A::createAlignedArray({1, c.spkcacheLen, D}, ml::DataType::Float32);
  spkcacheLengthArray = A::createAlignedArray({1}, ml::DataType::Int32);
  fifoArray = A::createAlignedArray({1, c.fifoLen, D}, ml::DataType::Float32);
  fifoLengthArray = A::createAlignedArray({1}, ml::DataType::Int32);
  // Only the split graph takes the packed sequence with its bias and mask. runSplit() uses the
  // presence of these arrays to tell which kind of configuration the object was built for.
  if (c.splitGraph) {
    packedArray = A::createAlignedArray({1, T, D}, ml::DataType::Float32);
    attnBiasArray = ml::MultiArray::make({1, 1, 1, T}, ml::DataType::Float32);
    outputMaskArray = ml::MultiArray::make({1, T, 1}, ml::DataType::Float32);
  }
  // The backing takes the element type the model declares for this output, so that the model can
  // write into it directly; readFloats() converts afterwards if that isn't Float32.
  predsBacking = ml::MultiArray::make({1, T, S}, tipoUscitaN3(*model_, "speaker_preds"));
  hiresBacking = ml::MultiArray::make({1, T * c.upsampleFactor, S}, tipoUscitaN3(*model_, "speaker_preds_10ms"));
  predictionOptions_.outputBackings = {{"speaker_preds", predsBacking}, {"speaker_preds_10ms", hiresBacking}};
  // The split graph has no embedding output to bind, because runSplit() computes the embeddings
  // itself.
  if (!c.splitGraph) {
    embsBacking = ml::MultiArray::make({1, c.chunkTotalFrames(), D}, tipoUscitaN3(*model_, "chunk_pre_encode_embs"));
    predictionOptions_.outputBackings["chunk_pre_encode_embs"] = embsBacking;
  }
}

// Removes the whole folder, with every variant in it, unless its marker names the current release.
// A missing, oversized or different marker counts as another release; a folder that doesn't exist
// is left to the download.
void Nemotron3Models::checkWeightsRevision(const fs::path& cartella) {
  if (!fs::exists(cartella)) return;
  // A marker past the side files' bound is no marker of ours.
  std::optional<std::string> testo;
  try {
    testo = leggiFileN3(cartella / kNemotron3WeightsMarker);
  } catch (const OversizedFileError&) {
  }
  const auto letto = testo ? tagliaN3(*testo) : std::string();
  if (testo && letto == kNemotron3WeightsRelease) return;
  registroN3Models().info("Cached Nemotron 3 models are from " + (testo && !letto.empty() ? letto : "an earlier release") +
                  "; replacing with " + kNemotron3WeightsRelease + ".");
  fs::remove_all(cartella);  // a failed deletion throws
}

// The configuration, folder and progress handler are taken by value: the coroutine can suspend
// during downloads and must own what it uses afterwards.
fondamenta::Compito<Nemotron3Models> Nemotron3Models::downloadAndLoad(Nemotron3Config c,
                                                                      std::optional<fs::path> baseFolder,
                                                                      ml::ComputeUnits computeUnits,
                                                                      ProgressHandler progress) {
  const auto base = baseFolder ? *baseFolder : ModelHub::defaultModelsRoot();
  const auto repo = Repo::nemotron3Diarization;
  const auto cartella = base / folderName(repo);
  // The model lies in a subfolder for its graph mode, such as
  // split/Nemotron3Diarizer_s32_split.mlmodelc, while the side files sit at the root, where the
  // variants share them.
  const auto modello = cartella / c.graphMode() / c.modelFileName;
  // Has to run before the existence checks below, otherwise files of another release would be
  // taken as already downloaded.
  checkWeightsRevision(cartella);
  std::vector<std::string> richiesti{kNemotron3SilenceFile};
  if (c.splitGraph) richiesti.emplace_back(kNemotron3ProjectionFile);
  // Looks at the disk anew on each call, so after the model download it reports only what is still
  // absent then.
  auto mancanti = [&] {
    std::set<std::string> m;
    for (const auto& n : richiesti)
      if (!fs::exists(cartella / n)) m.insert(n);
    return m;
  };
  const DownloadConfig config{1800, 1048576, 120, 4};
  // Exactly the side files still missing, from the whole repository.
  auto scaricaMancanti = [&](std::set<std::string> m) -> fondamenta::Compito<> {
    co_await ModelHub::downloadPath(repo, "", cartella, config, {},
                                    [m](const std::string& percorso) { return m.contains(percorso); });
  };
  // This file inside the bundle stands for a model that is there; a bundle folder without it goes
  // through the download again. The progress handler is handed to the model's download, not to
  // that of the side files.
  if (fs::exists(modello / "coremldata.bin")) {
    if (auto m = mancanti(); !m.empty()) co_await scaricaMancanti(std::move(m));
  } else {
    const auto percorso = c.graphMode() + "/" + c.modelFileName;
    registroN3Models().info("Downloading " + percorso + " from " + remotePath(repo) + "...");
    co_await ModelHub::downloadPath(repo, percorso, cartella, config, std::move(progress));
    if (auto m = mancanti(); !m.empty()) co_await scaricaMancanti(std::move(m));
  }
  try {
    // Written only after the downloads. A first run that breaks off earlier leaves a folder
    // without a marker, and the next call's revision check clears it and starts over instead of
    // building on part of a release.
    fondamenta::FileAtomico::scrivi(cartella / kNemotron3WeightsMarker, std::string(kNemotron3WeightsRelease) + "\n");
  } catch (...) {
    // The marker only spares a later check; the files themselves are in place.
  }
  co_return loadModel(c, modello, cartella, computeUnits);
}

// Expects model and side files next to each other, with no graph mode subfolder. It neither
// downloads nor looks at the release marker.
Nemotron3Models Nemotron3Models::load(const Nemotron3Config& c, const fs::path& folder,
                                      ml::ComputeUnits computeUnits) {
  return loadModel(c, folder / c.modelFileName, folder, computeUnits);
}

Nemotron3Models Nemotron3Models::loadModel(const Nemotron3Config& c, const fs::path& modelLocation,
                                           const fs::path& sideFileFolder, ml::ComputeUnits computeUnits) {
  const auto inizio = OrologioN3M::now();
  ml::ModelConfiguration mc;
  mc.computeUnits = computeUnits;
  auto model = ModelFolder::loadCompiledOrPackage(modelLocation, mc);
  if (!model)
    throw Nemotron3Error::modelLoadFailed("Neither " + c.modelFileName + " nor its .mlpackage found at " +
                                          modelLocation.parent_path().string());
  const auto sil = leggiFileN3(sideFileFolder / kNemotron3SilenceFile);
  if (!sil) throw Nemotron3Error::modelLoadFailed("Missing learnable_sil_emb.bin in " + sideFileFolder.string());
  auto silenzio = comeFloatN3(*sil);
  // The updater is built with this vector, so its length must equal the embedding width: 512
  // floats, a file of 2,048 bytes.
  if (static_cast<int>(silenzio.size()) != c.preEncoderDims)
    throw Nemotron3Error::modelLoadFailed("learnable_sil_emb.bin has " + std::to_string(silenzio.size()) +
                                          " floats, expected " + std::to_string(c.preEncoderDims));
  std::optional<std::vector<float>> proiezione;
  if (c.splitGraph) {
    const auto p = leggiFileN3(sideFileFolder / kNemotron3ProjectionFile);
    // 1024 × 512 floats of 4 bytes are 2,097,152 bytes. The product in runSplit() reads the matrix
    // through a bare pointer with these dimensions, so a shorter file would make it read past the
    // end.
    if (!p || p->size() != 2097152)
      throw Nemotron3Error::modelLoadFailed("Split-graph mode requires pre_encode_proj_t.bin ([1024,512] fp32) in " +
                                            sideFileFolder.string());
    proiezione = comeFloatN3(*p);
  }
  // Covers the side files as well as the model, and is what the constructor stores as the
  // duration.
  const double durata = trascorsiN3(inizio);
  char testo[64];
  std::snprintf(testo, sizeof testo, "%.2f", durata);
  registroN3Models().info(std::string("Loaded Nemotron 3 diarization model in ") + testo + "s");
  return Nemotron3Models(c, std::move(model), std::move(silenzio), std::move(proiezione), durata);
}

std::shared_ptr<ml::FeatureProvider> Nemotron3Models::predict(const ml::FeatureProvider& inputs) {
  try {
    return model_->predict(inputs, predictionOptions_);
  } catch (const std::exception& e) {
    // The first failure with backings bound is taken as a refusal of the backings: they are
    // dropped for good and the same inputs run once more. A failure with none bound is passed on,
    // so a call makes at most two attempts, and later calls go straight to the plain form.
    if (predictionOptions_.outputBackings.empty()) throw;
    registroN3Models().warning(std::string("Output backings rejected (") + e.what() + "); retrying without them");
    predictionOptions_.outputBackings.clear();
  }
  return model_->predict(inputs, predictionOptions_);
}

std::vector<float> Nemotron3Models::readFloats(const ml::MultiArray& a) {
  // The result is dense and row-major whatever the source's strides, so callers can index it as
  // row × columns + column.
  std::vector<float> v(static_cast<std::size_t>(a.count()));
  const auto& forma = a.shape();
  const auto& passi = a.strides();
  if (!passi.empty() && passi.back() == 1 && a.dataType() == ml::DataType::Float32) {
    bool soloUltime = forma.size() >= 2;
    // When all dimensions before the last two are 1, the array is one matrix, and its rows can be
    // copied even with padding between them. A shape of [1, 541, 8] with a row stride of 16 yields
    // 541 × 8 = 4,328 floats, the 8 padding values of each row left out. Writing d + 2 < size also
    // avoids unsigned wrap-around for shapes with fewer than two dimensions.
    for (std::size_t d = 0; d + 2 < forma.size(); ++d) soloUltime = soloUltime && forma[d] == 1;
    if (soloUltime) {
      const auto righe = static_cast<std::size_t>(forma[forma.size() - 2]);
      const auto colonne = static_cast<std::size_t>(forma.back());
      piattaforma::calcolo::linalg::copy(righe, colonne, static_cast<const float*>(a.data()),
                                         static_cast<std::size_t>(passi[passi.size() - 2]), 1, v.data(), colonne, 1);
      return v;
    }
    if (a.isContiguous()) {
      std::memcpy(v.data(), a.data(), v.size() * sizeof(float));
      return v;
    }
  }
  // Other element types, such as half precision, and layouts neither fast path covers are
  // converted value by value.
  for (std::int64_t i = 0; i < a.count(); ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(a[i]);
  return v;
}

Nemotron3Models::Output Nemotron3Models::run(std::span<const float> features, int melLength,
                                             const Nemotron3StreamingState& st, const Nemotron3Config& c) {
  const auto inizio = OrologioN3M::now();
  fillFloatInput(*chunkArray, features);
  fillFloatInput(*spkcacheArray, st.spkcache);
  fillFloatInput(*fifoArray, st.fifo);
  // The arrays keep their full size, so the lengths tell the model how much of each is real. The
  // chunk's length is in mel frames, the other two are in model frames.
  chunkLengthArray->setLinear(0, melLength);
  spkcacheLengthArray->setLinear(0, st.spkcacheLength);
  fifoLengthArray->setLinear(0, st.fifoLength);
  ml::DictionaryFeatureProvider ingressi({
      {"chunk", ml::FeatureValue::make(chunkArray)},
      {"chunk_lengths", ml::FeatureValue::make(chunkLengthArray)},
      {"spkcache", ml::FeatureValue::make(spkcacheArray)},
      {"spkcache_lengths", ml::FeatureValue::make(spkcacheLengthArray)},
      {"fifo", ml::FeatureValue::make(fifoArray)},
      {"fifo_lengths", ml::FeatureValue::make(fifoLengthArray)},
  });
  const auto preparato = OrologioN3M::now();
  auto out = predict(ingressi);
  const auto predetto = OrologioN3M::now();
  // Read after predict(), which may have cleared the map; a backing the retry didn't write to can
  // then not be mistaken for output.
  auto embs = uscitaN3(*out, predictionOptions_.outputBackings, "chunk_pre_encode_embs");
  if (!embs) throw Nemotron3Error::inferenceFailed("Missing chunk_pre_encode_embs output");
  Output r;
  predizioniN3(*out, predictionOptions_.outputBackings, r);
  r.chunkEmbeddings = readFloats(*embs);
  // A partly filled model frame counts as a whole one: 100 mel frames give (100 + 7) / 8 = 13.
  r.chunkLength = (melLength + c.subsamplingFactor - 1) / c.subsamplingFactor;
  r.inputPrepSeconds = trascorsiN3(inizio, preparato);
  r.predictSeconds = trascorsiN3(preparato, predetto);
  r.readbackSeconds = trascorsiN3(predetto);
  return r;
}

Nemotron3Models::Output Nemotron3Models::runSplit(std::span<const float> features, int melLength,
                                                  const Nemotron3StreamingState& st, const Nemotron3Config& c) {
  // The arrays exist only if the object was built for a split configuration, so a mismatch between
  // the object and the caller's configuration stops here instead of at a null pointer.
  if (!packedArray || !attnBiasArray || !outputMaskArray || !preEncodeProjection_)
    throw Nemotron3Error::invalidState("runSplit called on a non-split configuration");
  const auto inizio = OrologioN3M::now();
  const std::size_t D = static_cast<std::size_t>(c.preEncoderDims), W = static_cast<std::size_t>(c.chunkTotalFrames());
  const std::size_t gruppo = static_cast<std::size_t>(c.subsamplingFactor * c.melFeatures);  // 1024
  Output r;
  r.chunkEmbeddings.assign(W * D, 0.0f);
  std::vector<float> f(W * gruppo, 0.0f);
  // Shorter features leave zeros at the end and longer ones are cut, so the product below always
  // has W full rows to read.
  std::copy_n(features.begin(), std::min(features.size(), f.size()), f.begin());
  // Eight consecutive mel frames of 128 values form one row of 1,024, and the projection maps it
  // to an embedding of 512. For fast32-split that is 36 × 1024 times 1024 × 512, giving 36
  // embeddings.
  piattaforma::calcolo::linalg::gemm(false, false, W, D, gruppo, 1.0f, f.data(), gruppo, preEncodeProjection_->data(),
                                     D, 0.0f, r.chunkEmbeddings.data(), D);
  const int V = (melLength + c.subsamplingFactor - 1) / c.subsamplingFactor;
  // Cache, FIFO and chunk are laid end to end without gaps. With L = 100, F = 40 and V = 36 on
  // fast32-split, they take positions 0 to 99, 100 to 139 and 140 to 175 of T = 264 + 40 + 36 =
  // 340. Each length must stay within its capacity, or the copies would run past packed.
  const int L = st.spkcacheLength, F = st.fifoLength, n = L + F + V, T = c.modelInputFrames();
  std::vector<float> packed(static_cast<std::size_t>(T) * D, 0.0f);
  std::copy_n(st.spkcache.begin(), static_cast<std::size_t>(L) * D, packed.begin());
  std::copy_n(st.fifo.begin(), static_cast<std::size_t>(F) * D, packed.begin() + static_cast<std::ptrdiff_t>(L * D));
  std::copy_n(r.chunkEmbeddings.begin(), static_cast<std::size_t>(V) * D,
              packed.begin() + static_cast<std::ptrdiff_t>((L + F) * D));
  fillFloatInput(*packedArray, packed);
  for (int i = 0; i < T; ++i) {
    // Both arrays mark the same border at n: in the example above, positions 0 to 175 get bias 0
    // and mask 1, and 176 to 339 get -30000 and 0. All T entries are rewritten each time, since n
    // changes from chunk to chunk and the arrays are reused.
    attnBiasArray->setLinear(i, i < n ? 0.0 : -30000.0);
    outputMaskArray->setLinear(i, i < n ? 1.0 : 0.0);
  }
  ml::DictionaryFeatureProvider ingressi({
      {"packed", ml::FeatureValue::make(packedArray)},
      {"attn_bias", ml::FeatureValue::make(attnBiasArray)},
      {"output_mask", ml::FeatureValue::make(outputMaskArray)},
  });
  const auto preparato = OrologioN3M::now();
  auto out = predict(ingressi);
  const auto predetto = OrologioN3M::now();
  predizioniN3(*out, predictionOptions_.outputBackings, r);
  // Only the first V of the W embedding rows come from real audio, and this count tells the state
  // update so.
  r.chunkLength = V;
  r.inputPrepSeconds = trascorsiN3(inizio, preparato);
  r.predictSeconds = trascorsiN3(preparato, predetto);
  r.readbackSeconds = trascorsiN3(predetto);
  return r;
}

}  // namespace sonetrakit
