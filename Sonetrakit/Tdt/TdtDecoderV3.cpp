/*
 * Turns one chunk of encoder frames into tokens with timestamps, confidences and durations, and
 * carries decoder state from chunk to chunk. Each main-loop step loads the current prediction
 * output into a buffer, asks the joint network about one frame, post-processes the answer and
 * moves on by the decided duration. Emitting a token runs the prediction network again, so its
 * output always follows the latest token, while blanks leave it alone. The caller's state supplies
 * the starting frame, token and arrays, and is committed at the end of a full run. The helpers
 * before the loop are static and keep no state between calls.
 */
#include "Sonetrakit/Tdt/TdtDecoderV3.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"

namespace sonetrakit {

namespace mlc = piattaforma::mlcore;

namespace {

constexpr std::string_view segnoParolaDecoder = "\xE2\x96\x81";

std::string senzaSegni(std::string t) {
  // The search resumes where the mark was erased, so marks standing next to each other are all
  // removed in one pass.
  for (auto p = t.find(segnoParolaDecoder); p != std::string::npos; p = t.find(segnoParolaDecoder, p))
    t.erase(p, segnoParolaDecoder.size());
  return t;
}

// A missing feature and one that holds no array fail alike, with the caller's message.
std::shared_ptr<mlc::MultiArray> requiredMultiArray(const mlc::FeatureProvider& p, const std::string& nome,
                                                    const std::string& messaggio) {
  auto v = p.featureValue(nome);
  if (!v || !v->multiArray()) throw ASRError::processingFailed(messaggio);
  return v->multiArray();
}

}  // namespace

float TdtDecoderV3::clampProbability(float p) {
  // This test must come first: NaN would pass through both comparisons below unchanged. Infinity
  // also becomes 0, not 1, while 1.3 becomes 1 and -0.2 becomes 0.
  if (!std::isfinite(p)) return 0.0f;
  p = std::min(p, 1.0f);
  return p < 0.0f ? 0.0f : p;
}

void TdtDecoderV3::applyScriptFilter(int& token, float& probability, const std::optional<std::vector<int>>& ids,
                                     const std::optional<std::vector<float>>& logits, std::optional<Language> language,
                                     const std::map<int, std::string>* vocabulary, int blankId) {
  // With any of these inputs missing, the decision stands as it came. A blank is never replaced,
  // since it carries no text to judge.
  if (token == blankId || !language || !vocabulary || vocabulary->empty() || !ids || !logits || ids->empty()) return;
  const auto it = vocabulary->find(token);
  if (it == vocabulary->end()) return;
  const auto testo = senzaSegni(it->second);
  const auto scrittura = Languages::script(*language);
  if (testo.empty() || !TokenLanguageFilter::outside(scrittura, testo)) return;
  // The replacement brings its own probability, clamped like the first one. When no candidate is
  // allowed, token and probability both keep their old values.
  if (auto migliore = TokenLanguageFilter::bestAllowedToken(*ids, *logits, *vocabulary, scrittura)) {
    token = migliore->first;
    probability = clampProbability(migliore->second);
  }
}

void TdtDecoderV3::substituteFrenchToken(int& token, float& probability, const std::vector<int>& ids,
                                         const std::vector<float>& logits,
                                         const std::map<int, std::string>& vocabulary, int blankId) {
  const auto& insieme = frenchSubstitutionTokenIds();
  // Ids and logits pair up by index, so only the common length is read.
  const auto n = std::min(ids.size(), logits.size());
  if (token == blankId || !insieme.contains(token) || n == 0) return;
  std::optional<std::size_t> scelta;
  for (std::size_t i = 0; i < n; ++i) {
    // A candidate must not be blank or itself in the set, otherwise the swap could yield another
    // token that needs replacing. It must also have a vocabulary entry. Text that is empty once
    // stripped is accepted, as there is nothing in it to test.
    if (ids[i] == blankId || insieme.contains(ids[i]) || vocabulary.empty()) continue;
    const auto it = vocabulary.find(ids[i]);
    if (it == vocabulary.end()) continue;
    const auto testo = senzaSegni(it->second);
    if (!testo.empty() && TokenLanguageFilter::outsideLatin(testo)) continue;
    // The strict comparison keeps the earlier candidate when two logits are equal.
    if (!scelta || logits[i] > logits[*scelta]) scelta = i;
  }
  if (!scelta) return;
  token = ids[*scelta];
  // Over every candidate of the lists, not only the acceptable ones.
  float m = -std::numeric_limits<float>::infinity();
  // Subtracting the maximum makes the largest exponential exp(0) = 1, so finite logits cannot
  // overflow. With logits 2, 1, 0 and the second chosen, the sum is 1 + 0.368 + 0.135 = 1.503 and
  // the probability 0.368 / 1.503, about 0.245.
  for (std::size_t i = 0; i < n; ++i) m = std::max(m, logits[i]);
  float s = 0.0f;
  for (std::size_t i = 0; i < n; ++i) s += std::exp(logits[i] - m);
  probability = s > 0.0f ? std::exp(logits[*scelta] - m) / s : 0.0f;
}

// Maps the joint network's class index to a number of frames: with bins {0, 1, 2, 4}, class 3
// gives 4. An index outside the table throws, because a guessed duration would shift every later
// timestamp.
int TdtDecoderV3::durationForBin(int classe, const std::vector<int>& bins) {
  if (classe < 0 || classe >= static_cast<int>(bins.size()))
    throw ASRError::processingFailed("Duration bin index out of range: " + std::to_string(classe));
  return bins[static_cast<std::size_t>(classe)];
}

const std::set<int>& TdtDecoderV3::frenchSubstitutionTokenIds() {
  static const std::set<int> insieme{506,  547,  575,  750,  924,  1050, 1103, 1180, 1491, 1502, 1535,
                                     1647, 1714, 1842, 1868, 1960, 1974, 1976, 2336, 2530, 2681, 2783,
                                     3109, 3247, 3285, 3357, 3470, 3592, 3629, 4020, 4223, 4250, 4333,
                                     4384, 4396, 4421, 4611, 4908, 4980, 5726, 5831, 6167, 6843, 7603};
  return insieme;
}

ASRConfig withBlankId1024(const ASRConfig& c) {
  // A configuration already at 1024 comes back as it is; the two floors below apply only to a
  // changed copy.
  if (c.tdtConfig.blankId == 1024) return c;
  ASRConfig r = c;
  r.tdtConfig.blankId = 1024;
  r.parallelChunkConcurrency = std::max(1, r.parallelChunkConcurrency);
  // Written as a negated comparison so that NaN is also replaced by 0.5.
  if (!(r.seamGapRepairMinGapSeconds >= 0.5)) r.seamGapRepairMinGapSeconds = 0.5;
  return r;
}

TdtDecode TdtDecoderV3::decodeStage() {
  return [](const TdtDecodeArguments& a, TdtDecoderState& s) {
    TdtDecoderV3 d;
    d.config = a.config;
    return d.decode(a, s);
  };
}

TdtHypothesis TdtDecoderV3::decode(const TdtDecodeArguments& a, TdtDecoderState& stato) {
  TdtHypothesis h;
  h.decState = stato;
  // Both early returns, here and after the start frame is known, give an empty hypothesis and
  // leave the caller's state uncommitted.
  if (a.encoderSequenceLength < 2) return h;
  const EncoderFrameView vista(a.encoderOutput, a.encoderSequenceLength, config.encoderHiddenSize);
  const auto& tc = config.tdtConfig;
  const int blank = tc.blankId;
  // The limit excludes padding frames beyond the real audio, so ultimo is the last frame that the
  // main loop may probe.
  const int limite = std::min(a.encoderSequenceLength, a.actualFrames);
  const int ultimo = limite - 1;

  int inizio = 0;
  // An override wins over everything. Otherwise a first chunk starts at the adjustment, and a
  // later one at carried jump plus adjustment, floored at 0: jump 3 with adjustment 5 starts at 8,
  // jump 2 with adjustment -5 at 0.
  if (a.startFrameOverride) inizio = *a.startFrameOverride;
  else if (!stato.timeJump) inizio = a.contextFrameAdjustment;
  else if (*stato.timeJump == 0 && a.contextFrameAdjustment == 0) inizio = 25;  // 2 s
  else inizio = std::max(0, *stato.timeJump + a.contextFrameAdjustment);
  if (inizio >= limite) return h;

  auto ingressoToken = mlc::MultiArray::make({1, 1}, mlc::DataType::Int32);
  auto ingressoLunghezza = mlc::MultiArray::make({1}, mlc::DataType::Int32);
  ingressoLunghezza->setAtOffset(0, 1);
  auto passoEncoder =
      ANEMemoryUtils::createAlignedArray({1, config.encoderHiddenSize, 1}, mlc::DataType::Float32, true);
  auto passoDecoder = ANEMemoryUtils::createAlignedArray({1, TdtModelInference::decoderHiddenSize, 1},
                                                         mlc::DataType::Float32, true);
  // The provider holds these same two arrays, so each step overwrites their contents in place
  // instead of building new joint inputs.
  const ReusableJointInputProvider ingressiJoint(passoEncoder, passoDecoder);
  const TdtModelInference::JointOutputs usciteJoint{mlc::MultiArray::make({1, 1, 1}, mlc::DataType::Int32),
                                                    mlc::MultiArray::make({1, 1, 1}, mlc::DataType::Float32),
                                                    mlc::MultiArray::make({1, 1, 1}, mlc::DataType::Int32)};
  auto* puntatoreEncoder = static_cast<float*>(passoEncoder->data());
  const auto passoDestinazione = passoEncoder->strides()[1];

  // Here t is the current frame, ultimaEmissione the frame of the last counted emission (-1 for
  // none), simboli the tokens counted at that frame, and emessi the total checked against the
  // chunk's limit.
  int t = inizio, ultimaEmissione = -1, simboli = 0, emessi = 0;
  std::optional<int> ultimoToken = stato.lastToken;
  std::shared_ptr<mlc::MultiArray> cache = stato.predictorOutput;
  // The output of the most recent prediction run, whatever its reason: what the
  // state's hidden and cell arrays now stand for.
  std::shared_ptr<mlc::MultiArray> ultimaPredizione = stato.predictorOutput;

  auto predici = [&](int k) {
    static_cast<std::int32_t*>(ingressoToken->data())[0] = k;
    const mlc::DictionaryFeatureProvider ingressi({{"targets", mlc::FeatureValue::make(ingressoToken)},
                                                   {"target_length", mlc::FeatureValue::make(ingressoLunghezza)},
                                                   {"h_in", mlc::FeatureValue::make(h.decState.hiddenState)},
                                                   {"c_in", mlc::FeatureValue::make(h.decState.cellState)}});
    // The outputs are backed by the very arrays that feed h_in and c_in, so each run advances the
    // recurrent state. The options are shared with the joint run, which sets its own backings, so
    // these must be set again before every prediction.
    modelInference.predictionOptions.outputBackings = {{"h_out", h.decState.hiddenState},
                                                       {"c_out", h.decState.cellState}};
    const auto uscita = a.decoderModel->predict(ingressi, modelInference.predictionOptions);
    h.decState.update(*uscita);
    ultimaPredizione = requiredMultiArray(*uscita, "decoder", "Invalid decoder output");
    return ultimaPredizione;
  };
  const bool conTopK = a.language.has_value();
  auto decidi = [&](int frame) {
    return modelInference.runJointDecision(vista, frame, *a.jointModel, ingressiJoint, puntatoreEncoder,
                                           passoDestinazione, usciteJoint, conTopK);
  };
  // Clamp, filters, duration: the main loop's full post-processing.
  struct Scelta {
    int token;
    float p;
    int durata;
  };
  // The French substitution sees the token left by the script filter, so the order matters. The
  // duration comes from the joint's original decision even when the token was replaced.
  auto elabora = [&](const TdtJointDecision& d) {
    Scelta s{d.token, clampProbability(d.probability), 0};
    applyScriptFilter(s.token, s.p, d.topKIds, d.topKLogits, a.language, a.vocabulary, blank);
    if (a.language == Language::french && d.topKIds && d.topKLogits && a.vocabulary)
      substituteFrenchToken(s.token, s.p, *d.topKIds, *d.topKLogits, *a.vocabulary, blank);
    s.durata = durationForBin(d.durationBin, tc.durationBins);
    return s;
  };
  auto emetti = [&](int k, float p, int timestamp, int durata) {
    // Tokens before the keep frame go to separate lists and add nothing to the score, yet they
    // still drive the prediction network below, so that later tokens have the right context. A
    // timestamp equal to the keep frame is kept.
    if (a.keepFromGlobalFrame && timestamp < *a.keepFromGlobalFrame) {
      h.suppressedTokens.push_back(k);
      h.suppressedTimestamps.push_back(timestamp);
    } else {
      h.ySequence.push_back(k);
      h.score += p;
      h.timestamps.push_back(timestamp);
      h.tokenConfidences.push_back(p);
      h.tokenDurations.push_back(durata);
    }
    h.lastToken = k;
    cache = predici(k);
    stato.predictorOutput = cache;
  };

  // Only a state with neither a last token nor a cached output is primed: zeroed arrays, then one
  // run on blank to give the first joint step a prediction.
  if (!stato.lastToken && !stato.predictorOutput) {
    fill(*h.decState.hiddenState, 0);
    fill(*h.decState.cellState, 0);
    cache = predici(blank);
    stato.predictorOutput = cache;
  }

  while (t < limite) {
    fondamenta::verificaAnnullamento();
    const auto proiezione = cache ? cache : predici(ultimoToken.value_or(blank));
    TdtModelInference::prepareDecoderStep(*proiezione, passoDecoder);
    auto s = elabora(decidi(std::min(t, ultimo)));
    int avanzo = 0;
    // A blank must move at least one frame or the loop would stall. A token of duration 0 stays,
    // so the same frame can yield another, but a second one there advances by 1: two such tokens
    // at frame 10 lead to frame 11.
    if (s.token == blank) avanzo = s.durata == 0 ? 1 : s.durata;
    else if (s.durata == 0) avanzo = (t == ultimaEmissione && simboli > 0) ? 1 : 0;
    else avanzo = s.durata;
    int prossimo = t + avanzo;
    // Runs of blanks are skipped without touching the prediction buffer, which stays valid because
    // no token was emitted. On exit, either a token was found or the next frame lies at or past
    // the limit, so only real tokens reach the emission below.
    while (s.token == blank && prossimo < limite) {
      t = prossimo;
      fondamenta::verificaAnnullamento();
      s = elabora(decidi(std::min(t, ultimo)));
      avanzo = (s.token == blank && s.durata == 0) ? 1 : s.durata;
      prossimo = t + avanzo;
    }
    if (prossimo >= limite) {
      t = prossimo;
      break;
    }
    if (++emessi > tc.maxTokensPerChunk) {
      t = prossimo;
      break;
    }
    // The timestamp is the frame where the token was decided, before the advance is applied.
    emetti(s.token, s.p, a.globalFrameOffset + t, avanzo);
    bool forza = false;
    // Counts tokens on one frame. With a limit of 2, a first token of duration 0 at frame 10 sets
    // the count to 1; a second one makes it 2, and the next frame goes from 11 to 12. The reset
    // then starts a new count.
    if (t == ultimaEmissione) {
      if (++simboli >= tc.maxSymbolsPerStep) forza = true;
    } else if (tc.maxSymbolsPerStep <= 1) {
      forza = true;
    } else {
      simboli = 1;
      ultimaEmissione = t;
    }
    ultimoToken = s.token;
    if (forza) {
      prossimo = std::min(prossimo + 1, ultimo);
      ultimaEmissione = -1;
      simboli = 0;
    }
    t = prossimo;
  }

  // The last chunk is probed further for tokens still pending at its end. Rounds stop at
  // maxSymbolsPerStep or after enough blanks in a row, and any token resets the blank count. Only
  // clamping and the duration lookup apply here, not the token filters.
  if (a.isLastChunk) {
    int f = t, bianchi = 0;
    int daDare = ultimoToken.value_or(blank);
    const int ultimoVisto = vista.count - 1;
    for (int i = 0; i < tc.maxSymbolsPerStep && bianchi < tc.consecutiveBlankLimit; ++i) {
      fondamenta::verificaAnnullamento();
      const auto proiezione = cache ? cache : predici(daDare);
      TdtModelInference::prepareDecoderStep(*proiezione, passoDecoder);
      // The probes rotate over the moving position, the last frame and the one before it. With a
      // limit of 100, a full view and f = 100, they are 99, 99 and 98.
      const int sonde[3] = {std::min(ultimoVisto, f), std::min(ultimoVisto, ultimo),
                            std::min(ultimoVisto, std::max(0, limite - 2))};
      const auto d = decidi(sonde[i % 3]);
      const float p = clampProbability(d.probability);
      const int durata = durationForBin(d.durationBin, tc.durationBins);
      if (d.token == blank) {
        ++bianchi;
      } else {
        emetti(d.token, p, a.globalFrameOffset + std::min(ultimo, f), durata);
        daDare = d.token;
        ultimoToken = d.token;
        bianchi = 0;
      }
      f = std::min(f + (durata < 2 ? 1 : durata), limite);
    }
    stato.predictorOutput = nullptr;
    // Must be cleared too, since the commit below copies it over the state's field.
    ultimaPredizione = nullptr;
  }

  stato.hiddenState = h.decState.hiddenState;
  stato.cellState = h.decState.cellState;
  // The output that goes with the committed hidden and cell arrays: a later chunk
  // that decided on an older one would read a prediction its state has left.
  stato.predictorOutput = ultimaPredizione;
  stato.lastToken = ultimoToken;
  // After punctuation the cached output is dropped, so the next chunk's first step runs the
  // prediction network on the last token instead of reusing it.
  if (stato.lastToken && a.punctuationTokenIds.contains(*stato.lastToken)) stato.predictorOutput = nullptr;
  // The overshoot tells the next chunk where to begin: stopping at t = 102 with a limit of 100
  // carries 2. Stopping on the token limit can make it negative. The last chunk carries none.
  stato.timeJump = a.isLastChunk ? std::nullopt : std::optional<int>(t - limite);
  return h;
}

}  // namespace sonetrakit
