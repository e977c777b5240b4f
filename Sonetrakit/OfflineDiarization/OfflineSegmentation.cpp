#include "Sonetrakit/OfflineDiarization/OfflineSegmentation.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "Sonetrakit/CoreMLSupport/ZeroCopyFeatureProvider.hpp"

namespace sonetrakit {

using piattaforma::mlcore::FeatureValue;
using piattaforma::mlcore::Model;

namespace {

using OrologioSegmentazione = std::chrono::steady_clock;

double millisecondiSegmentazione(OrologioSegmentazione::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::string fissoSegmentazione(double v, int decimali) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimali, v);
  return b;
}

std::string elencoInteriSegmentazione(const std::vector<std::int64_t>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
  return s + "]";
}

}  // namespace

float logSumExp(const std::vector<float>& values) {
  if (values.empty()) return -std::numeric_limits<float>::infinity();
  const float massimo = *std::max_element(values.begin(), values.end());
  if (std::isinf(massimo)) return massimo;
  float somma = 0;
  for (float v : values) somma += std::exp(v - massimo);
  return massimo + std::log(somma);
}

const std::vector<std::vector<int>>& OfflineSegmentationProcessor::powerset() {
  static const std::vector<std::vector<int>> tabella = {{}, {0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
  return tabella;
}

OfflineSegmentationProcessor::OfflineSegmentationProcessor() = default;

void OfflineSegmentationProcessor::writeProfilingLine(const std::string& message, const AppLogger& fallbackLogger) {
  const std::string riga = "[Profiling] " + message + "\n";
  std::size_t scritti = 0;
  while (scritti < riga.size()) {
    const ssize_t n = ::write(STDERR_FILENO, riga.data() + scritti, riga.size() - scritti);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fallbackLogger.warning(std::string("Failed to write profiling log: ") + std::strerror(errno));
      return;
    }
    scritti += static_cast<std::size_t>(n);
  }
}

SegmentationOutput OfflineSegmentationProcessor::segment(const AudioSampleSource& source, const Model& model,
                                                         const OfflineDiarizerConfig::Segmentation& config,
                                                         const SegmentationChunkHandler& handler,
                                                         const CancellationFlag* cancellation) {
  using K = OfflineDiarizationError::Kind;
  const std::int64_t chunkSize = config.samplesPerWindow();
  const std::int64_t stepSize = config.stepSamples();
  const std::int64_t totalSamples = source.sampleCount();
  if (totalSamples <= 0) throw OfflineDiarizationError(K::noSpeechDetected);
  logger_.debug("Offline segmentation: chunkSize=" + std::to_string(chunkSize) +
                ", stepSize=" + std::to_string(stepSize) + ", totalSamples=" + std::to_string(totalSamples));
  const auto& tabella = powerset();
  std::vector<float> finestra(static_cast<std::size_t>(chunkSize), 0.0f);
  std::vector<std::int64_t> contiClassi(tabella.size(), 0);
  std::vector<double> sommeClassi(tabella.size(), 0.0);
  static const double soglie[] = {0.5, 0.7, 0.8, 0.9, 0.95, 0.98, 0.99, 0.995, 0.999};
  std::vector<std::int64_t> contiSoglie(std::size(soglie), 0);
  std::int64_t frameParlato = 0, mascheraParlato = 0;
  double minimoVincente = 1.0, massimoVincente = 0.0, sommaVincente = 0.0, sommaVuota = 0.0;
  OrologioSegmentazione::duration preparazione{}, predizione{};

  // Warm-up, every run.
  try {
    auto riscaldo = memoryOptimizer_.getPooledBuffer("offline_segmentation_warmup_" + std::to_string(chunkSize),
                                                     {1, 1, chunkSize}, DataType::Float32);
    fill(*riscaldo, 0.0);
    model.predict(ZeroCopyDiarizerFeatureProvider({{"audio", FeatureValue::make(riscaldo)}}));
  } catch (const std::exception& e) {
    logger_.debug(std::string("Segmentation warmup skipped due to error: ") + e.what());
  }

  SegmentationOutput out;
  out.numSpeakers = 3;
  bool fermato = false;
  bool primaFinestra = true;
  std::int64_t offsetPrecedente = 0;
  std::int64_t finestre = 0;
  const std::int64_t lotto = config.batchSize;
  std::int64_t prossimo = 0;
  if (lotto < 1) throw OfflineDiarizationError(K::processingFailed, "Segmentation produced no analysis windows");
  while (prossimo < totalSamples) {
    std::vector<std::int64_t> offsets;
    for (std::int64_t o = prossimo; o < totalSamples && static_cast<std::int64_t>(offsets.size()) < lotto;
         o += stepSize)
      offsets.push_back(o);
    prossimo = offsets.back() + stepSize;
    const auto n = static_cast<std::int64_t>(offsets.size());
    auto ingresso = memoryOptimizer_.getPooledBuffer(
        "offline_segmentation_audio_" + std::to_string(n) + "_" + std::to_string(chunkSize), {n, 1, chunkSize},
        DataType::Float32);
    const auto t0 = OrologioSegmentazione::now();
    for (std::int64_t w = 0; w < n; ++w) {
      const std::int64_t o = offsets[static_cast<std::size_t>(w)];
      const std::int64_t disponibili = std::max<std::int64_t>(0, std::min(totalSamples - o, chunkSize));
      if (!primaFinestra && stepSize < chunkSize && o == offsetPrecedente + stepSize) {
        std::memmove(finestra.data(), finestra.data() + stepSize,
                     static_cast<std::size_t>(chunkSize - stepSize) * sizeof(float));
        const std::int64_t inizioCoda = o + chunkSize - stepSize;
        std::fill(finestra.begin() + (chunkSize - stepSize), finestra.end(), 0.0f);
        if (inizioCoda < totalSamples)
          source.copySamples(finestra.data() + (chunkSize - stepSize), inizioCoda,
                             std::min(stepSize, totalSamples - inizioCoda));
      } else {
        std::fill(finestra.begin(), finestra.end(), 0.0f);
        if (disponibili > 0) source.copySamples(finestra.data(), o, disponibili);
      }
      primaFinestra = false;
      offsetPrecedente = o;
      auto* riga = static_cast<float*>(ingresso->data()) + ingresso->offsetOf({w, 0, 0});
      std::copy(finestra.begin(), finestra.end(), riga);
    }
    preparazione += OrologioSegmentazione::now() - t0;

    if (cancellation) cancellation->check();
    const auto t1 = OrologioSegmentazione::now();
    auto risultato = model.predict(ZeroCopyDiarizerFeatureProvider({{"audio", FeatureValue::make(ingresso)}}));
    predizione += OrologioSegmentazione::now() - t1;

    std::shared_ptr<MultiArray> uscita;
    for (const char* nome : {"segments", "log_probs"}) {
      if (auto v = risultato->featureValue(nome); v && v->multiArray()) {
        uscita = v->multiArray();
        break;
      }
    }
    const auto nomi = risultato->featureNames();
    if (!uscita)
      for (const auto& nome : nomi)
        if (auto v = risultato->featureValue(nome); v && v->multiArray()) {
          uscita = v->multiArray();
          break;
        }
    if (!uscita) {
      std::string elenco = "[";
      bool primo = true;
      for (const auto& nome : nomi) {
        elenco += (primo ? "\"" : ", \"") + nome + "\"";
        primo = false;
      }
      throw OfflineDiarizationError(K::processingFailed,
                                    "Segmentation model missing expected multiarray output. Available: " + elenco + "]");
    }
    const auto& forma = uscita->shape();
    std::int64_t nOut, F, C;
    if (forma.size() == 2) {
      nOut = 1, F = forma[0], C = forma[1];
    } else if (forma.size() == 3) {
      nOut = forma[0], F = forma[1], C = forma[2];
    } else {
      throw OfflineDiarizationError(K::processingFailed,
                                    "Unexpected segmentation output shape " + elencoInteriSegmentazione(forma));
    }
    // An output the pipeline cannot read: no frames or classes, another element
    // type, or gaps between rows.
    if (F < 1 || C < 1)
      throw OfflineDiarizationError(K::processingFailed,
                                    "Segmentation output has no frames or classes " + elencoInteriSegmentazione(forma));
    if (uscita->dataType() != DataType::Float32 || !uscita->isContiguous())
      throw OfflineDiarizationError(K::processingFailed,
                                    "Segmentation output is not a contiguous Float32 array");
    if (static_cast<std::size_t>(C) > tabella.size())
      logger_.error("Segmentation model returned " + std::to_string(C) + " classes but only " +
                    std::to_string(tabella.size()) + " powerset entries available");
    out.frameDuration = config.windowDurationSeconds / static_cast<double>(F);
    out.numFrames = F;
    const float* dati = static_cast<const float*>(uscita->data());
    std::vector<float> riga(static_cast<std::size_t>(C)), p(static_cast<std::size_t>(C));
    for (std::int64_t w = 0; w < nOut && w < n; ++w) {
      out.chunkOffsets.push_back(static_cast<double>(offsets[static_cast<std::size_t>(w)]) /
                                 static_cast<double>(config.sampleRate));
      std::vector<std::vector<float>> logRighe(static_cast<std::size_t>(F));
      std::vector<std::vector<float>> pesi(static_cast<std::size_t>(F), std::vector<float>(3, 0.0f));
      for (std::int64_t f = 0; f < F; ++f) {
        const float* x = dati + (w * F + f) * C;
        std::copy(x, x + C, riga.begin());
        const auto vincitore = static_cast<std::size_t>(std::max_element(riga.begin(), riga.end()) - riga.begin());
        const float lse = logSumExp(riga);
        auto& y = logRighe[static_cast<std::size_t>(f)];
        y.resize(riga.size());
        for (std::size_t k = 0; k < riga.size(); ++k) {
          y[k] = riga[k] - lse;
          p[k] = std::exp(y[k]);
        }
        for (std::size_t k = 0; k < std::min(riga.size(), tabella.size()); ++k) sommeClassi[k] += p[k];
        if (vincitore < tabella.size()) ++contiClassi[vincitore];
        const std::size_t classe = std::min<std::size_t>(vincitore, 7);
        bool parlato = false;
        for (int s : tabella[classe])
          if (s < 3) {
            pesi[static_cast<std::size_t>(f)][static_cast<std::size_t>(s)] = 1.0f;
            parlato = true;
          }
        if (parlato) {
          ++frameParlato;
          const double q = classe < p.size() ? p[classe] : 0.0;
          minimoVincente = std::min(minimoVincente, q);
          massimoVincente = std::max(massimoVincente, q);
          sommaVincente += q;
          sommaVuota += p[0];
          for (std::size_t t = 0; t < std::size(soglie); ++t)
            if (q >= soglie[t]) ++contiSoglie[t];
        }
        const float s = std::clamp(1.0f - p[0], 0.0f, 1.0f);
        if (s >= config.speechOnsetThreshold) ++mascheraParlato;
      }
      if (finestre == 0) {
        std::vector<std::int64_t> conti(3, 0);
        for (const auto& r : pesi)
          for (std::size_t s = 0; s < 3; ++s)
            if (r[s] >= config.speechOnsetThreshold) ++conti[s];
        logger_.debug("Chunk 0 speaker frame counts: " + elencoInteriSegmentazione(conti));
      }
      if (handler && !fermato) {
        fermato = handler(SegmentationChunk{finestre, out.chunkOffsets.back(), out.frameDuration, logRighe, pesi});
      }
      out.logProbs.push_back(std::move(logRighe));
      out.speakerWeights.push_back(std::move(pesi));
      ++finestre;
    }
    if (cancellation) cancellation->check();
  }
  out.numChunks = static_cast<std::int64_t>(out.logProbs.size());

  std::int64_t t = 0;
  for (auto c : contiClassi) t += c;
  if (t > 0)
    logger_.debug("Segmentation histogram: speechFrames=" + std::to_string(t - contiClassi[0]) +
                  " totalFrames=" + std::to_string(t) +
                  " speechRatio=" + fissoSegmentazione(static_cast<double>(t - contiClassi[0]) / t, 3) +
                  " avgNonSpeechProb=" + fissoSegmentazione(sommeClassi[0] / t, 3));
  const std::int64_t T = out.numFrames * out.numChunks;
  if (T > 0)
    logger_.debug("Segmentation mask speech frames = " + std::to_string(mascheraParlato) + " / " + std::to_string(T) +
                  " (ratio=" + fissoSegmentazione(static_cast<double>(mascheraParlato) / T, 3) + ", speechSeconds≈" +
                  fissoSegmentazione(mascheraParlato * out.frameDuration, 1) + "s)");
  if (frameParlato > 0) {
    logger_.debug("Winning speaker probability stats: count=" + std::to_string(frameParlato) +
                  ", avg=" + fissoSegmentazione(sommaVincente / frameParlato, 3) +
                  ", min=" + fissoSegmentazione(minimoVincente, 3) + ", max=" + fissoSegmentazione(massimoVincente, 3));
    std::string d;
    for (std::size_t i = 0; i < std::size(soglie); ++i)
      d += (i ? ", " : "") + std::string("≥") + fissoSegmentazione(soglie[i], 3) + ":" + std::to_string(contiSoglie[i]);
    logger_.debug("Winning probability distribution " + d);
    logger_.debug("Empty-class probability on speech frames: avg=" + fissoSegmentazione(sommaVuota / frameParlato, 3));
  }
  if (finestre > 0) {
    const double prep = millisecondiSegmentazione(preparazione), pred = millisecondiSegmentazione(predizione);
    const std::string tempi = "Segmentation timings: windows=" + std::to_string(finestre) +
                              " prepareTotal=" + fissoSegmentazione(prep, 2) + "ms (perWindow=" +
                              fissoSegmentazione(prep / finestre, 4) + "ms) predictionTotal=" +
                              fissoSegmentazione(pred, 2) + "ms (perWindow=" + fissoSegmentazione(pred / finestre, 4) +
                              "ms)";
    logger_.debug(tempi);
    writeProfilingLine(tempi, logger_);
  }
  return out;
}

}  // namespace sonetrakit
