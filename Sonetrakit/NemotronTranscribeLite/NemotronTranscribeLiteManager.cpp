/*
 * Turns audio samples into timed words and, on request, gives each word a speaker. Samples become
 * normalised mel frames, overlapping windows of them go through the encoder, and each window's
 * core states are copied into one sequence; the CTC head covers that sequence the same way, and
 * its token slots collapse into words. windowPlan drives both stages, so the stitching rests on
 * its cores meeting without gap or overlap. Speaker labelling runs a diarizer task beside the
 * transcription and joins the two by encoder frame number.
 */
#include "Sonetrakit/NemotronTranscribeLite/NemotronTranscribeLiteManager.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Piattaforma/Calcolo/Mezza.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Diarizer/Nemotron3Diarizer.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;
using NtlC = NemotronTranscribeLiteConfig;

namespace {

using OrologioNtl = std::chrono::steady_clock;
double secondiDaNtl(OrologioNtl::time_point da) { return std::chrono::duration<double>(OrologioNtl::now() - da).count(); }

std::string formaNtl(const std::vector<std::int64_t>& s) {
  std::string t = "[";
  for (std::size_t i = 0; i < s.size(); ++i) t += (i ? ", " : "") + std::to_string(s[i]);
  return t + "]";
}

void azzeraNtl(mlcore::MultiArray& a) { std::memset(a.data(), 0, a.storageBytes()); }

AudioMelSpectrogramOptions opzioniMelNtl(const NemotronTranscribeLiteModels& m) {
  // Runs while the constructor builds mel_, so a wrong table stops construction. The window must
  // hold 400 values and the filterbank 128 × 257 = 32896.
  if (m.melWindow.size() != static_cast<std::size_t>(NtlC::melWindowValues) ||
      m.melFilterbank.size() != static_cast<std::size_t>(NtlC::melFilterbankValues))
    throw ASRError::processingFailed("Unexpected mel table sizes: window " + std::to_string(m.melWindow.size()) +
                                     ", filterbank " + std::to_string(m.melFilterbank.size()));
  AudioMelSpectrogramOptions o;
  o.sampleRate = NtlC::sampleRate;
  o.nFFT = NtlC::nFFT;
  o.hopLength = NtlC::hopLength;
  o.winLength = NtlC::winLength;
  o.nMels = NtlC::nMels;
  o.padTo = 1;
  o.preemph = 0.97f;
  o.logFloor = 5.9604645e-8f;
  o.logFloorMode = AudioMelLogFloorMode::additive;
  o.windowPeriodic = false;
  o.hannWindow = m.melWindow;
  o.melFilterbankFlat = m.melFilterbank;
  return o;
}

// The speaker above the threshold with the highest value in frame `f`, the
// lowest index among equals; -1 when none is.
int candidatoNtl(const std::vector<float>& p, int f, int s) {
  int migliore = -1;
  float valore = 0;
  for (int k = 0; k < s; ++k) {
    const float v = p[static_cast<std::size_t>(f) * static_cast<std::size_t>(s) + static_cast<std::size_t>(k)];
    // Both tests are strict: exactly 0.5 is not active, and an equal later value does not replace
    // an earlier index. Values 0.5, 0.7, 0.7 give 1.
    if (v > NtlC::speakerActivityThreshold && (migliore < 0 || v > valore)) migliore = k, valore = v;
  }
  return migliore;
}

}  // namespace

struct NemotronTranscribeLiteManager::DiarizzatoreNtl {
  DiarizzatoreNtl(Nemotron3Config config, Nemotron3Models models) : d(std::move(config), std::move(models)) {}
  std::mutex m;  // the diarizer keeps a streaming state: one run at a time
  Nemotron3Diarizer d;
};

// models_ must be initialised before mel_, whose options are built from it; members are
// initialised in declaration order, so the header's order matters.
NemotronTranscribeLiteManager::NemotronTranscribeLiteManager(NemotronTranscribeLiteModels models)
    : models_(std::move(models)), mel_(opzioniMelNtl(models_)) {}

NemotronTranscribeLiteManager::~NemotronTranscribeLiteManager() = default;

fondamenta::Compito<std::shared_ptr<NemotronTranscribeLiteManager>> NemotronTranscribeLiteManager::load(
    mlcore::ComputeUnits computeUnits, ProgressHandler progressHandler) {
  auto caricamento = NemotronTranscribeLiteModels::downloadAndLoad(computeUnits, std::move(progressHandler));
  auto modelli = co_await std::move(caricamento);
  co_return std::make_shared<NemotronTranscribeLiteManager>(std::move(modelli));
}

// Splits the frames into cores that touch but never overlap, each widened by context and cut at
// the recording's ends. 9000 frames with core 4000 and context 400 give [0, 4000) read as [0,
// 4400), [4000, 8000) read as [3600, 8400) and [8000, 9000) read as [7600, 9000). No frames or no
// core gives an empty plan.
std::vector<NemotronTranscribeLiteManager::Window> NemotronTranscribeLiteManager::windowPlan(int frames, int core,
                                                                                             int context) {
  std::vector<Window> r;
  if (frames <= 0 || core <= 0) return r;
  const int quante = (frames + core - 1) / core;
  for (int k = 0; k < quante; ++k) {
    const int inizio = k * core, fine = std::min(frames, inizio + core);
    r.push_back({inizio, fine, std::max(0, inizio - context), std::min(frames, fine + context)});
  }
  return r;
}

// Shifts and scales each band by its mean and sample deviation over the whole recording, so
// windows cut from the result share one scale, and transposes frame-major to band-major on the
// way.
std::vector<float> NemotronTranscribeLiteManager::normalizePerFeature(const std::vector<float>& features,
                                                                      int rowLength, int frames, int bands) {
  std::vector<float> r(static_cast<std::size_t>(bands) * static_cast<std::size_t>(std::max(rowLength, 0)), 0.0f);
  if (frames <= 0) return r;
  const auto valore = [&](int j, int b) {
    return static_cast<double>(features[static_cast<std::size_t>(j) * static_cast<std::size_t>(bands) +
                                        static_cast<std::size_t>(b)]);
  };
  for (int b = 0; b < bands; ++b) {
    double somma = 0;
    for (int j = 0; j < frames; ++j) somma += valore(j, b);
    const double media = somma / frames;
    double quadrati = 0;
    for (int j = 0; j < frames; ++j) quadrati += (valore(j, b) - media) * (valore(j, b) - media);
    // One frame has no spread: its variance is 0, not 0/0.
    const double varianza = frames > 1 ? quadrati / (frames - 1) : 0.0;
    // The small addend keeps a constant band from dividing 0 by 0: it comes out as zeros. Values 1
    // and 3 have mean 2 and variance 2, and become about -0.707 and 0.707.
    const double scala = std::sqrt(varianza) + 0.00001;
    for (int j = 0; j < frames && j < rowLength; ++j)
      r[static_cast<std::size_t>(b) * static_cast<std::size_t>(rowLength) + static_cast<std::size_t>(j)] =
          static_cast<float>((valore(j, b) - media) / scala);
  }
  return r;
}

std::shared_ptr<mlcore::FeatureProvider> NemotronTranscribeLiteManager::predict(
    const mlcore::Model& model, const std::map<std::string, std::shared_ptr<mlcore::MultiArray>>& inputs) {
  std::map<std::string, mlcore::FeatureValue> f;
  for (const auto& [nome, a] : inputs) f.emplace(nome, mlcore::FeatureValue::make(a));
  return model.predict(mlcore::DictionaryFeatureProvider(std::move(f)));
}

std::shared_ptr<mlcore::MultiArray> NemotronTranscribeLiteManager::makeLengthArray(int n) {
  auto a = mlcore::MultiArray::make({1}, mlcore::DataType::Int32);
  a->setLinear(0, n);
  return a;
}

std::pair<std::vector<float>, int> NemotronTranscribeLiteManager::runEncoder(const std::vector<float>& samples) {
  // The lock is recursive because transcribe already holds it when it calls here.
  std::lock_guard blocco(serie_);
  if (samples.size() < 320) throw ASRError::invalidAudioData();
  constexpr int B = NtlC::nMels, H = NtlC::encoderHiddenSize, S = NtlC::subsamplingFactor;
  const int M = static_cast<int>(samples.size() / NtlC::hopLength);
  auto f = mel_.computeFlat(samples, AudioMelPaddingMode::center, M + 1, 0.0f);
  const auto norme = normalizePerFeature(f.values, M + 1, M, B);
  // Rounded up, so a last group of fewer than 8 mel frames still has a state: 9000 mel frames give
  // 1125, 9001 give 1126.
  const int T = (M + S - 1) / S;
  std::vector<float> stati(static_cast<std::size_t>(H) * static_cast<std::size_t>(T), 0.0f);

  auto mel = mlcore::MultiArray::make({1, B, NtlC::windowMelFrames}, mlcore::DataType::Float32);
  const auto riga = mel->strides()[1];
  auto* dati = static_cast<float*>(mel->data());
  for (const auto& w : windowPlan(M, NtlC::coreMelFrames, NtlC::contextMelFrames)) {
    // The buffer is reused, so a short last window would otherwise carry the previous window's
    // frames after its own.
    azzeraNtl(*mel);
    const int L = w.contextEnd - w.contextStart;
    for (int b = 0; b < B; ++b)
      std::memcpy(dati + b * riga,
                  norme.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(M + 1) +
                      static_cast<std::size_t>(w.contextStart),
                  static_cast<std::size_t>(L) * sizeof(float));
    auto uscite = predict(*models_.encoder, {{"mel", mel}, {"enc_len", makeLengthArray((L + S - 1) / S)}});
    auto v = uscite->featureValue("states");
    auto st = v ? v->multiArray() : nullptr;
    if (!st) throw ASRError::processingFailed("Encoder returned no states");
    // scarto is the number of leading context states to skip, primo the core's first place in the
    // stitched sequence. For core [4000, 8000) read from 3600, scarto is 400 / 8 = 50, primo 500
    // and quanti 500. Core and context lengths must stay multiples of 8 for scarto and primo to be
    // exact.
    const int scarto = (w.start - w.contextStart) / S, primo = (w.start + S - 1) / S;
    const int quanti = (w.end + S - 1) / S - primo;
    // States shorter than the frames read are another model's: refused, never read past.
    const auto& fs = st->shape();
    if (fs.size() != 3 || fs[1] < H || fs[2] < scarto + quanti)
      throw ASRError::processingFailed("Encoder returned states of shape " + formaNtl(fs) + ", expected [1, " +
                                       std::to_string(H) + ", " + std::to_string(scarto + quanti) + "] or more");
    const auto s1 = st->strides()[1], s2 = st->strides()[2];
    for (int c = 0; c < H; ++c) {
      float* dest = stati.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(T) + primo;
      const std::int64_t base = c * s1 + scarto * s2;
      // States adjacent in time are converted or copied as a block; with any other stride or type
      // each is read by its own offset.
      if (s2 == 1 && st->dataType() == mlcore::DataType::Float16) {
        piattaforma::calcolo::mezzaAFloat(static_cast<const std::uint16_t*>(st->data()) + base, dest,
                                          static_cast<std::size_t>(quanti));
      } else if (s2 == 1 && st->dataType() == mlcore::DataType::Float32) {
        std::memcpy(dest, static_cast<const float*>(st->data()) + base, static_cast<std::size_t>(quanti) * sizeof(float));
      } else {
        for (int k = 0; k < quanti; ++k) dest[k] = static_cast<float>(st->atOffset(base + k * s2));
      }
    }
  }
  return {std::move(stati), T};
}

std::vector<std::int32_t> NemotronTranscribeLiteManager::runCtcHead(const std::vector<float>& states, int frames) {
  std::lock_guard blocco(serie_);
  constexpr int H = NtlC::encoderHiddenSize;
  const int T = std::max(frames, 0);
  if (states.size() < static_cast<std::size_t>(H) * static_cast<std::size_t>(T))
    throw ASRError::processingFailed("CTC head given " + std::to_string(states.size()) + " state values for " +
                                     std::to_string(T) + " frames");
  std::vector<std::int32_t> token(2 * static_cast<std::size_t>(T), NtlC::vocabSize);
  auto in = mlcore::MultiArray::make({1, H, NtlC::windowEncoderFrames}, mlcore::DataType::Float32);
  const auto riga = in->strides()[1];
  auto* dati = static_cast<float*>(in->data());
  for (const auto& w : windowPlan(T, NtlC::coreEncoderFrames, NtlC::contextEncoderFrames)) {
    azzeraNtl(*in);
    const int L = w.contextEnd - w.contextStart;
    for (int c = 0; c < H; ++c)
      std::memcpy(dati + c * riga,
                  states.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(T) +
                      static_cast<std::size_t>(w.contextStart),
                  static_cast<std::size_t>(L) * sizeof(float));
    auto uscite = predict(*models_.ctcHead, {{"states", in}, {"enc_len", makeLengthArray(L)}});
    auto v = uscite->featureValue("token_ids");
    auto ids = v ? v->multiArray() : nullptr;
    if (!ids) throw ASRError::processingFailed("CTC head returned no token_ids");
    const std::int64_t q = ids->strides().empty() ? 1 : ids->strides().back();
    // The slots are counted from contextStart, two per frame, so the leading context is included.
    // Trailing context is not read, so its slots need not be there.
    const std::int64_t servono = 2 * static_cast<std::int64_t>(w.end - w.contextStart);
    if (ids->shape().empty() || ids->shape().back() < servono)
      throw ASRError::processingFailed("CTC head returned token_ids of shape " + formaNtl(ids->shape()) +
                                       ", expected " + std::to_string(servono) + " slots or more");
    // Skips the leading context and copies the core's slots. For core [500, 1000) read from 450,
    // it reads from slot 100 and writes 1000 values from token[1000] onward.
    for (std::int64_t i = 0; i < 2 * static_cast<std::int64_t>(w.end - w.start); ++i)
      token[static_cast<std::size_t>(2 * w.start + i)] =
          static_cast<std::int32_t>(ids->atOffset((2 * (w.start - w.contextStart) + i) * q));
  }
  return token;
}

// Collapses the slots into words: a repeat of the slot before is dropped, and so are the blank and
// ids outside the vocabulary. A slot's index times 0.04 s gives a word's start, so slot 58 starts
// at 2.32 s.
std::vector<std::pair<double, std::string>> NemotronTranscribeLiteManager::decodeWords(
    const std::vector<std::int32_t>& tokenIds, const std::vector<std::string>& vocabulary) {
  static const std::string segno(NtlC::wordBoundary);
  std::vector<std::pair<double, std::string>> parole;
  std::int64_t precedente = -1;
  for (std::size_t i = 0; i < tokenIds.size(); ++i) {
    const std::int64_t v = tokenIds[i];
    const bool salta = v == precedente || v == NtlC::vocabSize || v < 0 ||
                       v >= static_cast<std::int64_t>(vocabulary.size());
    // Updated even for skipped slots, so a blank between two equal ids makes them count as two
    // tokens: 7, 7, blank, 7 yields id 7 twice.
    precedente = v;
    if (salta) continue;
    const auto& voce = vocabulary[static_cast<std::size_t>(v)];
    if (voce.starts_with("<")) continue;
    // A leading boundary mark opens a word, and the first piece kept opens one even without it, so
    // back() below has a word to extend. Several marks in a row are all stripped.
    if (voce.starts_with(segno) || parole.empty()) {
      std::size_t a = 0;
      while (voce.compare(a, segno.size(), segno) == 0) a += segno.size();
      parole.emplace_back(static_cast<double>(i) * NtlC::tokenFrameSeconds, voce.substr(a));
    } else {
      parole.back().second += voce;
    }
  }
  // A piece made only of marks opens a word with empty text. Later pieces may fill it, and it
  // keeps the mark's start time, so empty words can be dropped only after the loop.
  std::erase_if(parole, [](const auto& p) { return p.second.empty(); });
  return parole;
}

NemotronTranscribeLiteResult NemotronTranscribeLiteManager::transcribe(const std::vector<float>& samples) {
  std::lock_guard blocco(serie_);
  const auto t0 = OrologioNtl::now();
  auto [stati, T] = runEncoder(samples);
  NemotronTranscribeLiteResult r;
  r.timings.encoderSeconds = secondiDaNtl(t0);
  const auto t1 = OrologioNtl::now();
  const auto token = runCtcHead(stati, T);
  for (auto& [inizio, testo] : decodeWords(token, models_.vocabulary))
    r.words.push_back({std::move(testo), inizio, std::nullopt});
  r.timings.ctcSeconds = secondiDaNtl(t1);
  r.durationSeconds = static_cast<double>(samples.size()) / NtlC::sampleRate;
  r.timings.totalSeconds = secondiDaNtl(t0);
  return r;
}

NemotronTranscribeLiteResult NemotronTranscribeLiteManager::transcribeFile(const fs::path& audioFile) {
  // Reading and resampling happen before transcribe starts its clock, so totalSeconds leaves them
  // out.
  return transcribe(AudioConverter().resampleAudioFile(audioFile));
}

void NemotronTranscribeLiteManager::prewarm() {
  std::lock_guard blocco(serie_);
  auto mel = mlcore::MultiArray::make({1, NtlC::nMels, NtlC::windowMelFrames}, mlcore::DataType::Float32);
  azzeraNtl(*mel);
  predict(*models_.encoder, {{"mel", mel}, {"enc_len", makeLengthArray(NtlC::windowEncoderFrames)}});
  auto stati =
      mlcore::MultiArray::make({1, NtlC::encoderHiddenSize, NtlC::windowEncoderFrames}, mlcore::DataType::Float32);
  azzeraNtl(*stati);
  predict(*models_.ctcHead, {{"states", stati}, {"enc_len", makeLengthArray(NtlC::windowEncoderFrames)}});
}

// Speakers.

fondamenta::Compito<std::shared_ptr<NemotronTranscribeLiteManager::DiarizzatoreNtl>>
NemotronTranscribeLiteManager::diarizer(mlcore::ComputeUnits computeUnits) {
  // Callers with the same compute units await one shared load, running or finished. Other units
  // replace the cached handle, while callers already holding the old one keep it through their own
  // pointer.
  std::shared_ptr<fondamenta::Maniglia<std::shared_ptr<DiarizzatoreNtl>>> maniglia;
  {
    std::lock_guard l(diarizzatoreM_);
    if (!caricamento_ || unitaDiarizzatore_ != computeUnits) {
      auto corpo = [computeUnits]() -> fondamenta::Compito<std::shared_ptr<DiarizzatoreNtl>> {
        const auto config = Nemotron3Config::offline();
        auto caricati = Nemotron3Models::downloadAndLoad(config, std::nullopt, computeUnits);
        auto modelli = co_await std::move(caricati);
        co_return std::make_shared<DiarizzatoreNtl>(config, std::move(modelli));
      };
      caricamento_ = std::make_shared<fondamenta::Maniglia<std::shared_ptr<DiarizzatoreNtl>>>(
          fondamenta::avvia(fondamenta::sfondo(), std::move(corpo), "diarizzatore-ntl"));
      unitaDiarizzatore_ = computeUnits;
    }
    // Copied under the lock and awaited after its release, so a long load does not hold other
    // callers at the mutex.
    maniglia = caricamento_;
  }
  std::exception_ptr errore;
  std::shared_ptr<DiarizzatoreNtl> d;
  try {
    auto attesa = maniglia->valore();
    d = co_await attesa;
  } catch (...) {
    errore = std::current_exception();
  }
  if (errore) {
    // Not kept: the next call loads again.
    std::lock_guard l(diarizzatoreM_);
    // Clears only the handle this call awaited. Another caller may by now have started a new load,
    // and that one must stay.
    if (caricamento_ == maniglia) caricamento_.reset();
    std::rethrow_exception(errore);
  }
  co_return d;
}

fondamenta::Compito<NemotronTranscribeLiteManager::Diarization> NemotronTranscribeLiteManager::diarize(
    std::shared_ptr<const std::vector<float>> samples, mlcore::ComputeUnits computeUnits) {
  const auto t0 = OrologioNtl::now();
  auto attesa = diarizer(computeUnits);
  auto d = co_await std::move(attesa);
  Diarization r;
  {
    // Taken after the load is awaited, with no suspension while it is held: a std::mutex must be
    // unlocked by the thread that locked it, and a coroutine may resume on another.
    std::lock_guard l(d->m);
    auto [p, n] = d->d.diarizeOffline(*samples);
    r.probabilities = std::move(p);
    r.frameCount = n;
  }
  r.seconds = secondiDaNtl(t0);
  co_return r;
}

// Starts the diarizer task first, transcribes in this coroutine without suspending, then awaits
// the task and joins the two results.
fondamenta::Compito<NemotronTranscribeLiteResult> NemotronTranscribeLiteManager::transcribeWithSpeakers(
    std::vector<float> samples, mlcore::ComputeUnits computeUnits) {
  const auto t0 = OrologioNtl::now();
  auto condivisi = std::make_shared<const std::vector<float>>(std::move(samples));
  auto corpo = [this, condivisi, computeUnits]() -> fondamenta::Compito<Diarization> {
    auto d = diarize(condivisi, computeUnits);
    co_return co_await std::move(d);
  };
  auto figlio = fondamenta::avvia(fondamenta::sfondo(), std::move(corpo), "diarizzazione-ntl");
  NemotronTranscribeLiteResult testo;
  std::exception_ptr errore;
  try {
    testo = transcribe(*condivisi);
  } catch (...) {
    errore = std::current_exception();
  }
  // Handled outside the catch because co_await is not allowed in a handler. The task uses this
  // manager, so it is cancelled and waited for before the error reaches a caller who may then
  // destroy the manager.
  if (errore) {
    figlio.annulla();
    auto fine = figlio.fine();
    co_await fine;
    std::rethrow_exception(errore);
  }
  auto attesa = figlio.valore();
  const Diarization d = co_await attesa;
  // Must equal the T of runEncoder, so that word starts and speaker frames share one scale: whole
  // hops, then divided by 8 rounding up.
  const int T = static_cast<int>(condivisi->size() / NtlC::hopLength + NtlC::subsamplingFactor - 1) /
                NtlC::subsamplingFactor;
  const auto parlanti = assignSpeakers(testo.words, d.probabilities, d.frameCount, T, 8);
  NemotronTranscribeLiteResult r;
  r.words = applySpeakers(std::move(testo.words), parlanti);
  r.durationSeconds = testo.durationSeconds;
  r.timings = testo.timings;
  r.timings.diarizerSeconds = d.seconds;
  // Replaces the transcription's own total with the time of the whole call; the two jobs can
  // overlap, so the parts need not add up to it.
  r.timings.totalSeconds = secondiDaNtl(t0);
  co_return r;
}

// Averages each run of factor frames per speaker. The last run may be shorter and is divided by
// its own length: 20 frames with factor 8 give runs of 8, 8 and 4.
std::vector<float> NemotronTranscribeLiteManager::poolSpeakerFrames(const std::vector<float>& probabilities,
                                                                    int frameCount, int speakerCount, int factor) {
  const auto S = static_cast<std::size_t>(std::max(speakerCount, 0));
  // A count beyond the values given is held to them.
  const int F = S ? std::min(std::max(frameCount, 0), static_cast<int>(probabilities.size() / S)) : 0;
  const int P = factor > 0 ? (F + factor - 1) / factor : 0;
  std::vector<float> r(static_cast<std::size_t>(P) * S, 0.0f);
  for (int p = 0; p < P; ++p) {
    const int da = p * factor, a = std::min(F, da + factor);
    for (std::size_t s = 0; s < S; ++s) {
      float somma = 0;
      for (int f = da; f < a; ++f) somma += probabilities[static_cast<std::size_t>(f) * S + s];
      r[static_cast<std::size_t>(p) * S + s] = somma / static_cast<float>(a - da);
    }
  }
  return r;
}

// Makes the count exactly frames: extra ones are cut, and a short input repeats its last. Three
// frames fitted to five read 0, 1, 2, 2, 2. With no input the result is all zeros.
std::vector<float> NemotronTranscribeLiteManager::fitSpeakerFrames(const std::vector<float>& probabilities,
                                                                   int speakerCount, int frames) {
  const auto S = static_cast<std::size_t>(std::max(speakerCount, 0));
  const auto T = static_cast<std::size_t>(std::max(frames, 0));
  const std::size_t F = S ? probabilities.size() / S : 0;
  std::vector<float> r(T * S, 0.0f);
  if (F == 0) return r;
  for (std::size_t t = 0; t < T; ++t) {
    const std::size_t da = std::min(t, F - 1);
    std::copy_n(probabilities.begin() + static_cast<std::ptrdiff_t>(da * S), S, r.begin() + static_cast<std::ptrdiff_t>(t * S));
  }
  return r;
}

// Zeroes a speaker in every frame when too few frames exceed the threshold, so brief activity
// cannot win a word. The frames need not be adjacent; the minimum of 25 that assignSpeakers passes
// is 2 s in total.
std::vector<float> NemotronTranscribeLiteManager::dropRareSpeakers(std::vector<float> probabilities,
                                                                   int speakerCount, int minimumFrames,
                                                                   float threshold) {
  const auto S = static_cast<std::size_t>(std::max(speakerCount, 0));
  if (S == 0) return probabilities;
  const std::size_t F = probabilities.size() / S;
  for (std::size_t s = 0; s < S; ++s) {
    int attivi = 0;
    for (std::size_t f = 0; f < F; ++f) attivi += probabilities[f * S + s] > threshold ? 1 : 0;
    if (attivi < minimumFrames)
      for (std::size_t f = 0; f < F; ++f) probabilities[f * S + s] = 0.0f;
  }
  return probabilities;
}

int NemotronTranscribeLiteManager::encoderFrameOf(double start) {
  // Starts are whole token slots: 2.32 s is frame 29, though 2.32 / 0.08 computes as 28.999….
  const double q = start / NtlC::encoderFrameSeconds;
  const double vicino = std::round(q);
  // Only a quotient within 1e-9 of a whole number is rounded; others are cut. 0.12 s gives about
  // 1.5 and falls in frame 1.
  return static_cast<int>(std::fabs(q - vicino) < 1e-9 ? vicino : std::trunc(q));
}

std::vector<int> NemotronTranscribeLiteManager::assignSpeakers(const std::vector<NemotronTranscribeLiteWord>& words,
                                                               const std::vector<float>& probabilities,
                                                               int frameCount, int frames, int speakerCount) {
  const int S = speakerCount;
  // The order matters: pooling by 8 turns 10 ms frames into 80 ms encoder frames, fitting sets
  // their count, and the minimum is then measured in encoder frames.
  auto p = dropRareSpeakers(fitSpeakerFrames(poolSpeakerFrames(probabilities, frameCount, S, 8), S, frames), S,
                            NtlC::minSpeakerActiveFrames, NtlC::speakerActivityThreshold);
  const int E = S > 0 ? static_cast<int>(p.size() / static_cast<std::size_t>(S)) : 0;
  std::vector<int> r(words.size(), 0);
  if (E == 0) return r;
  int precedente = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const int f = std::clamp(encoderFrameOf(words[i].start), 0, E - 1);
    int scelto = -1;
    // Looks outward one frame at a time, the earlier side first, up to 12 frames or 0.96 s.
    // Nearness wins over strength: a speaker at 0.6 in frame f beats one at 0.9 in frame f + 1.
    for (int k = 0; k <= NtlC::speakerSearchRadius && scelto < 0; ++k) {
      if (f - k >= 0) scelto = candidatoNtl(p, f - k, S);
      if (scelto < 0 && f + k < E) scelto = candidatoNtl(p, f + k, S);
    }
    // Until a speaker has been found the fallback is 0, so words in a recording without activity
    // get index 0 rather than none.
    r[i] = scelto >= 0 ? scelto : precedente;
    precedente = r[i];
  }
  return r;
}

std::vector<NemotronTranscribeLiteWord> NemotronTranscribeLiteManager::applySpeakers(
    std::vector<NemotronTranscribeLiteWord> words, const std::vector<int>& speakers) {
  // Words beyond the speaker list are dropped, not left unlabelled; assignSpeakers returns one
  // entry per word, so transcribeWithSpeakers loses none.
  words.resize(std::min(words.size(), speakers.size()));
  for (std::size_t i = 0; i < words.size(); ++i) words[i].speaker = speakers[i];
  return words;
}

}  // namespace sonetrakit
