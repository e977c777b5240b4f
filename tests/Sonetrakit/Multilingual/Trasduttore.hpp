/*
 * Turns one score function into in-process models, attaches them to a real manager, and runs that
 * manager's window decode so that its emissions can be compared with the oracle's. Control starts
 * in Banco: manager() builds, registers and loads the models, then decodifica() feeds numbered
 * frames and reads the tokens and times back out of the manager. The token count travels through
 * the decoder state, so the models keep no memory of their own between calls. Call counts are
 * looked up by model suffix and refer to the last manager built. A test therefore builds its
 * manager before it asks for a decode or a count.
 */
#pragma once
// Scripted transducer models for the multilingual recogniser's decode loops. The
// encoder output carries each frame's index in channel 0 (and in element 0 of
// the projected row); the prediction network's state counts the tokens it has
// consumed; every joint answers the logits that a score function gives for
// (frame, tokens emitted so far). A greedy frame-by-frame oracle over the same
// function tells what any decode loop must find.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Multilingual/StreamingNemotronMultilingualAsrManager.hpp"

namespace trasduttore {

namespace ml = piattaforma::mlcore;
using Punteggi = std::function<std::vector<float>(int frame, int emessi)>;

// The defaulted equality lets a test compare whole emission lists directly. Frames here are
// relative to the decoded window, and decodifica() uses -1 for a token that has no frame.
struct Emissione {
  std::int64_t token;
  std::int64_t frame;
  bool operator==(const Emissione&) const = default;
};

// Greedy decoding frame by frame, at most `massimo` tokens a frame, lowest id on ties.
inline std::vector<Emissione> oracolo(const Punteggi& p, int frames, std::int64_t blank, int massimo = 10) {
  // The list doubles as the state of the decode: its size is the number of tokens emitted over all
  // frames so far, not within the current frame. With token 1 scripted at (0, 0) and token 2 at
  // (0, 1), frame 0 emits both, then asks for (0, 2), gets blank, and frame 1 starts at (1, 2).
  std::vector<Emissione> r;
  for (int t = 0; t < frames; ++t)
    for (int s = 0; s < massimo; ++s) {
      const auto l = p(t, static_cast<int>(r.size()));
      std::size_t migliore = 0;
      for (std::size_t i = 1; i < l.size(); ++i)
        if (l[i] > l[migliore]) migliore = i;
      // Blank ends the frame without touching the list, so the next frame is asked with an
      // unchanged count. A frame that never answers blank is left after `massimo` tokens.
      if (static_cast<std::int64_t>(migliore) == blank) break;
      r.push_back({static_cast<std::int64_t>(migliore), t});
    }
  return r;
}

// Only element 0 means anything, whatever the hidden size: it is the token count that the next
// model call reads back.
inline std::shared_ptr<ml::MultiArray> statoConto(float n, std::int64_t hidden) {
  auto a = ml::MultiArray::make({1, 1, hidden}, ml::DataType::Float32);
  a->setLinear(0, n);
  return a;
}

// The values are laid down in linear order, so `forma` must have at least v.size() elements and
// its last axis must be the vocabulary for rows to line up.
inline std::shared_ptr<ml::MultiArray> logitsDi(const std::vector<float>& v, std::vector<std::int64_t> forma,
                                                ml::DataType tipo = ml::DataType::Float32) {
  auto a = ml::MultiArray::make(std::move(forma), tipo);
  for (std::size_t i = 0; i < v.size(); ++i) a->setLinear(static_cast<std::int64_t>(i), v[i]);
  return a;
}

// With the defaults, ids 0 to 3 are tokens and 4 is blank. The flags choose which step models
// manager() attaches beside the decoder and the batched joint; the bare joint is on by default,
// the fused ones are opt-in. Since blank is a field of its own, a test that changes vocab should
// set blank with it.
struct Opzioni {
  std::int64_t vocab = 5;  // ids 0..vocab-1; blank is the last unless said
  std::int64_t blank = 4;
  std::int64_t hidden = 2;
  std::int64_t encoderDim = 2;
  std::int64_t k = 8;  // batched window (0: no constraint)
  bool noEncProj = false, argmax = false, decoderJoint = false, joint = true;
  ml::DataType logitsType = ml::DataType::Float32;
  // Outputs to leave out, per model suffix.
  std::map<std::string, std::string> senza;
};

// Owns the bundle folder and the registrations behind the managers it builds. The score function
// is shared with the models through a shared_ptr, so their lambdas do not depend on the Banco
// object itself.
class Banco {
 public:
  Banco(Punteggi p, Opzioni o = {}) : p_(std::make_shared<Punteggi>(std::move(p))), o_(std::move(o)) {
    // The running test's name is read here, so a Banco has to be constructed inside a test:
    // outside one, current_test_info() is null. The counter separates two benches in the same
    // test, and the process id below separates parallel test processes.
    nome_ = std::string("tr-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
            std::to_string(++contatore());
    dir_ = std::filesystem::temp_directory_path() / ("multi-tr-" + std::to_string(::getpid()) + "-" + nome_);
  }
  // Removes the bundles of all managers built from this bench in one go.
  ~Banco() { std::filesystem::remove_all(dir_); }

  // A manager over the models the options ask for, attached.
  std::unique_ptr<sonetrakit::StreamingNemotronMultilingualAsrManager> manager(
      std::shared_ptr<const sonetrakit::NemotronMultilingualTokenizer> tokenizer = nullptr) {
    sonetrakit::NemotronMultilingualStreamingConfig c;
    c.vocabSize = o_.vocab;
    c.blankIdx = o_.blank;
    c.decoderHidden = o_.hidden;
    c.decoderLayers = 1;
    c.encoderDim = o_.encoderDim;
    c.cacheChannelShape = {1, 1, 2, 2};
    c.cacheTimeShape = {1, 1, 2, 2};
    // The tag ids must be in the configuration before the manager is constructed from it, and must
    // be read before the tokenizer is moved into the shared models further down.
    if (tokenizer) c.langTagTokenIds = tokenizer->langTagTokenIds();
    auto m = std::make_unique<sonetrakit::StreamingNemotronMultilingualAsrManager>(c);
    sonetrakit::StreamingNemotronMultilingualAsrManager::SharedModels s;
    s.decoder = carica("dec", decoder());
    // These two are loaded whatever the options say, because decodifica() dereferences both.
    s.jointNoEncProjBatched = carica("batch", batched());
    if (o_.joint) s.joint = carica("joint", fuso(false, false, true));
    if (o_.noEncProj) s.decoderJointNoEncProj = carica("b3", fuso(true, true, false));
    if (o_.argmax) s.decoderJointArgmax = carica("b2", fuso(false, false, false, true));
    if (o_.decoderJoint) s.decoderJoint = carica("b1", fuso(true, false, false));
    s.tokenizer = std::move(tokenizer);
    m->attachSharedModels(s);
    return m;
  }

  // A suffix that was not loaded gives 0, so a test can assert that a model was not used without
  // first checking that it was attached.
  int chiamate(const std::string& suffisso) const {
    auto it = reg_.find(suffisso);
    return it == reg_.end() ? 0 : ml::InProcessRegistry::shared().find(it->second.key())->calls->count();
  }

  // Layout is batch, channel, frame: the index goes into channel 0 of each frame.
  std::shared_ptr<ml::MultiArray> encoded(int frames) const {
    auto a = ml::MultiArray::make({1, o_.encoderDim, frames}, ml::DataType::Float32);
    for (int t = 0; t < frames; ++t) a->set({0, 0, t}, t);
    return a;
  }
  // Layout is batch, frame, feature, the transpose of encoded(). The element type must hold the
  // frame index exactly; half precision does so up to 2048.
  std::shared_ptr<ml::MultiArray> proj(int frames, ml::DataType tipo = ml::DataType::Float32) const {
    auto a = ml::MultiArray::make({1, frames, 640}, tipo);
    for (int t = 0; t < frames; ++t) a->set({0, t, 0}, t);
    return a;
  }

  // Runs the window decode over `frames` frames from the manager's state.
  std::vector<Emissione> decodifica(sonetrakit::StreamingNemotronMultilingualAsrManager& m, int frames,
                                    ml::DataType tipoProj = ml::DataType::Float32) {
    // The decode works on local copies of these handles, which are stored back afterwards, so a
    // second call continues from the first. Frame numbers start again at 0 in each call while the
    // token count carries on.
    auto h = m.hState, c = m.cState;
    auto last = m.lastToken;
    std::vector<std::int64_t> chunk;
    // Tokens and timings are marked separately, as their lists can differ in length: a language
    // tag has no timing of its own in the matching below.
    const auto primo = m.accumulatedTokenIds.size();
    const auto primoTempo = m.accumulatedTokenTimings.size();
    m.speculativeDecodeChunk(*encoded(frames), *proj(frames, tipoProj), frames, *m.decoder, *m.jointNoEncProjBatched,
                             h, c, last, chunk, m.tokenizer.get());
    m.hState = h;
    m.cState = c;
    m.lastToken = last;
    std::vector<Emissione> r;
    std::size_t q = primoTempo;
    for (std::size_t i = primo; i < m.accumulatedTokenIds.size(); ++i) {
      const auto id = m.accumulatedTokenIds[i];
      std::int64_t frame = -1;
      // A tag keeps frame -1 and does not advance q, so later tokens still meet their own timing.
      // For others the start time is divided by the 0.08 s frame and rounded to nearest: 0.24 s
      // becomes 3.5, truncated to 3, less the base of the window. Without the half, a quotient
      // just under 3 would fall to 2.
      if (!m.config.langTagTokenIds.count(id) && q < m.accumulatedTokenTimings.size())
        frame = static_cast<std::int64_t>(m.accumulatedTokenTimings[q++].startTime / 0.08 + 0.5) - m.absoluteFrameBase;
      r.push_back({id, frame});
    }
    // The chunk's token list and the manager's accumulated list must grow by the same number.
    EXPECT_EQ(chunk.size(), m.accumulatedTokenIds.size() - primo);
    return r;
  }

 private:
  static int& contatore() {
    static int n = 0;
    return n;
  }

  std::shared_ptr<const ml::Model> carica(const std::string& suffisso, ml::InProcessModel modello) {
    // Models may declare outputs they do not write: fuso() lists both logits and token_id but
    // fills one of them. Marking them optional describes that.
    for (auto it = modello.description.outputs.begin(); it != modello.description.outputs.end(); ++it)
      it->isOptional = true;
    // The real predict runs in full and one named output is then erased, so the decode loop sees a
    // model that lacks just that feature. The original function is copied first, because the
    // wrapper replaces it in the same field.
    if (auto s = o_.senza.find(suffisso); s != o_.senza.end()) {
      auto vero = modello.predict;
      const auto via = s->second;
      modello.predict = [vero, via](const ml::FeatureProvider& in, ml::State* st,
                                    std::map<std::string, ml::FeatureValue>& out) {
        vero(in, st, out);
        out.erase(via);
      };
    }
    // A new key for every manager: counts follow the latest one.
    const auto chiave = nome_ + "-" + suffisso + "-" + std::to_string(++caricati_);
    // Registration comes before the bundle that names the key is written and loaded. Replacing the
    // map entry drops the registration held for an earlier manager under the same suffix.
    reg_.insert_or_assign(suffisso, ml::InProcessRegistry::shared().add(chiave, std::move(modello)));
    ml::writeBundle(dir_ / (chiave + ".mlmodelc"), chiave);
    return ml::Model::load(dir_ / (chiave + ".mlmodelc"));
  }

  std::vector<ml::FeatureDescription> ingressiDecoder() const {
    return {{.name = "token", .shape = {1, 1}, .dataType = ml::DataType::Int32},
            {.name = "token_length", .shape = {1}, .dataType = ml::DataType::Int32},
            {.name = "h_in", .shape = {1, 1, o_.hidden}},
            {.name = "c_in", .shape = {1, 1, o_.hidden}}};
  }

  // Reads the count n from h_in, answers it as the decoder step, and returns n + 1 as the new
  // state. Starting from zero, the first call yields step 0 and state 1, so the joint sees the
  // number of tokens emitted before this one.
  ml::InProcessModel decoder() const {
    ml::InProcessModel m;
    m.description.inputs = ingressiDecoder();
    m.description.outputs = {{.name = "decoder_out"}, {.name = "h_out"}, {.name = "c_out"}};
    const auto h = o_.hidden;
    m.predict = [h](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
      const float n = static_cast<float>((*in.featureValue("h_in")->multiArray())[0]);
      auto d = ml::MultiArray::make({1, h, 3}, ml::DataType::Float32);
      d->set({0, 0, 0}, n);
      // A loop that read the last step instead of the first would ask the score function for -7
      // emitted tokens and diverge from the oracle.
      d->set({0, 0, 1}, -7);  // later steps are not the decoder step
      out["decoder_out"] = ml::FeatureValue::make(d);
      out["h_out"] = ml::FeatureValue::make(statoConto(n + 1, h));
      out["c_out"] = ml::FeatureValue::make(statoConto(n + 1, h));
    };
    return m;
  }

  // Scores a whole window for one decoder step: all rows share the same emitted count, so after a
  // token is found the remaining rows are stale until the joint runs again with the new step.
  ml::InProcessModel batched() const {
    ml::InProcessModel m;
    ml::FeatureDescription proj{.name = "encoder_proj", .shape = {1, o_.k > 0 ? o_.k : 8, 640}};
    // With k at 0 the shape still says 8 rows, but no enumerated constraint is attached.
    if (o_.k > 0) {
      proj.constraint.type = ml::ShapeConstraint::Type::enumerated;
      proj.constraint.enumeratedShapes = {{1, o_.k, 640}};
    }
    m.description.inputs = {proj, {.name = "decoder", .shape = {1, o_.hidden, 1}}};
    m.description.outputs = {{.name = "logits"}};
    auto p = p_;
    const auto tipo = o_.logitsType;
    const auto v = o_.vocab;
    m.predict = [p, tipo, v](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
      auto e = in.featureValue("encoder_proj")->multiArray();
      const int emessi = static_cast<int>((*in.featureValue("decoder")->multiArray())[0]);
      const auto righe = e->shape()[1];
      std::vector<float> tutti;
      // The frame comes from the row's content, not its position, so a window that starts at frame
      // 5 is scored as frames 5, 6 and so on. A row filled with zeros would score as frame 0. Rows
      // are appended flat: with 5 ids, id 2 of row 3 sits at 3 * 5 + 2 = 17.
      for (std::int64_t i = 0; i < righe; ++i) {
        const auto l = (*p)(static_cast<int>(e->get({0, i, 0})), emessi);
        tutti.insert(tutti.end(), l.begin(), l.end());
      }
      out["logits"] = ml::FeatureValue::make(logitsDi(tutti, {1, righe, 1, v}, tipo));
    };
    return m;
  }

  // The fused layouts and the bare joint.
  ml::InProcessModel fuso(bool logits, bool conProj, bool soloJoint, bool argmax = false) const {
    ml::InProcessModel m;
    if (soloJoint) {
      m.description.inputs = {{.name = "encoder", .shape = {1, o_.encoderDim, 1}},
                              {.name = "decoder", .shape = {1, o_.hidden, 1}}};
    } else {
      m.description.inputs = ingressiDecoder();
      if (conProj) m.description.inputs.push_back({.name = "encoder_proj", .shape = {1, 1, 640}});
      else m.description.inputs.push_back({.name = "encoder", .shape = {1, o_.encoderDim, 1}});
    }
    m.description.outputs = {{.name = "logits"}, {.name = "token_id"}, {.name = "h_out"}, {.name = "c_out"}};
    auto p = p_;
    const auto h = o_.hidden;
    const auto v = o_.vocab;
    (void)logits;
    m.predict = [p, h, v, conProj, soloJoint, argmax](const ml::FeatureProvider& in, ml::State*,
                                                      std::map<std::string, ml::FeatureValue>& out) {
      // Element 0 is the frame index in both layouts, since the step input has a single frame.
      const int frame = static_cast<int>((*in.featureValue(conProj ? "encoder_proj" : "encoder")->multiArray())[0]);
      // The bare joint takes the count from the decoder step, the fused models take it from the
      // incoming state. Both are the tokens emitted before this call.
      const float n = static_cast<float>((*in.featureValue(soloJoint ? "decoder" : "h_in")->multiArray())[0]);
      const auto l = (*p)(frame, static_cast<int>(n));
      if (argmax) {
        std::size_t migliore = 0;
        for (std::size_t i = 1; i < l.size(); ++i)
          if (l[i] > l[migliore]) migliore = i;
        auto t = ml::MultiArray::make({1}, ml::DataType::Int32);
        t->setLinear(0, static_cast<double>(migliore));
        out["token_id"] = ml::FeatureValue::make(t);
      } else {
        out["logits"] = ml::FeatureValue::make(logitsDi(l, {1, 1, 1, v}));
      }
      // The new state is returned even when the answer is blank. A loop must keep its old state in
      // that case, or the count would run one ahead of the tokens really emitted.
      if (!soloJoint) {
        out["h_out"] = ml::FeatureValue::make(statoConto(n + 1, h));
        out["c_out"] = ml::FeatureValue::make(statoConto(n + 1, h));
      }
    };
    return m;
  }

  std::shared_ptr<Punteggi> p_;
  Opzioni o_;
  std::string nome_;
  std::filesystem::path dir_;
  std::map<std::string, ml::InProcessRegistry::Registration> reg_;
  int caricati_ = 0;
};

// Logits that put `token` on top at the listed (frame, emitted) points, blank elsewhere.
inline Punteggi copione(std::map<std::pair<int, int>, int> punti, std::int64_t vocab = 5, std::int64_t blank = 4) {
  // A point fires only when its frame is reached with exactly that many tokens out: {3, 1} stays
  // silent if nothing was emitted before frame 3. The script is captured by value, so the function
  // can outlive its arguments.
  return [punti, vocab, blank](int frame, int emessi) {
    std::vector<float> l(static_cast<std::size_t>(vocab), 0.0f);
    auto it = punti.find({frame, emessi});
    // The token indexes the vector directly and must be below vocab. With token 2 at (0, 0), that
    // point gives {0, 0, 1, 0, 0} and (0, 1) gives {0, 0, 0, 0, 1}.
    l[static_cast<std::size_t>(it == punti.end() ? blank : it->second)] = 1.0f;
    return l;
  };
}

}  // namespace trasduttore
