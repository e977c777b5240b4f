// Window planning of the long-audio runner: the geometry's worked numbers,
// plans on planted level envelopes against the NumPy model of
// tools/oro_finestre.py, and the edges of the plan.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "Sonetrakit/Tdt/ChunkProcessor.hpp"

namespace sonetrakit {
namespace {

using S = ChunkProcessor::Samples;

ChunkProcessor processore(std::vector<float> audio, int riscaldamento = 0) {
  ChunkProcessor c;
  c.totalSamples = static_cast<S>(audio.size());
  c.sampleSource = std::make_shared<ArrayAudioSampleSource>(std::move(audio));
  c.noMelWarmupPrefixFrames = riscaldamento;
  return c;
}

std::optional<AsrModelVersion> versione(const nlohmann::json& j) {
  if (j.is_null()) return std::nullopt;
  for (auto v : {AsrModelVersion::v2, AsrModelVersion::v3, AsrModelVersion::tdtJa})
    if (caseName(v) == j.get<std::string>()) return v;
  throw std::runtime_error("unknown version in the golden file");
}

TEST(Pianificazione, GeometriaDelModello) {
  const auto c = processore({});
  EXPECT_EQ(c.windowGeometry(true, AsrModelVersion::v2), (ChunkProcessor::WindowGeometry{238080, 206080, 1280, 0}));
  EXPECT_EQ(c.windowGeometry(false, AsrModelVersion::v3), (ChunkProcessor::WindowGeometry{239360, 207360, 0, 0}));
  auto r = processore({}, 7);
  EXPECT_EQ(r.windowGeometry(false, AsrModelVersion::vask3).warmupSamples, 8960);
  EXPECT_EQ(r.windowGeometry(false, AsrModelVersion::tdtJa).warmupSamples, 0);
  EXPECT_EQ(r.windowGeometry(true, AsrModelVersion::v3).warmupSamples, 0);
  // The overlap is capped at half the chunk and floored to whole frames.
  struct Passo {
    double overlap;
    S chunk, stride;
  };
  for (const auto& p : std::vector<Passo>{{2.0, 239360, 207360}, {100.0, 12800, 6400}, {0.05, 12800, 12800},
                                          {2.0, 1280, 1280}}) {
    auto q = processore({});
    q.overlapSeconds = p.overlap;
    EXPECT_EQ(q.strideForChunk(p.chunk), p.stride) << p.overlap << " " << p.chunk;
  }
}

TEST(Pianificazione, PianiComeIlModelloNumPy) {
  std::ifstream f(VELANTO_SORGENTI "/tests/Sonetrakit/Tdt/oro-finestre.json");
  const auto oro = nlohmann::json::parse(f);
  ASSERT_GE(oro["casi"].size(), 8u);
  for (const auto& caso : oro["casi"]) {
    SCOPED_TRACE(caso["nome"].get<std::string>());
    std::vector<float> audio(caso["campioni"].get<std::size_t>(), 0.0f);
    for (const auto& s : caso["segmenti"])
      std::fill(audio.begin() + s[0].get<std::ptrdiff_t>(), audio.begin() + s[1].get<std::ptrdiff_t>(),
                s[2].get<float>());
    const auto c = processore(std::move(audio), caso["riscaldamento"].get<int>());
    const auto piano = c.planWindows(caso["mel"].get<bool>(), versione(caso["versione"]), caso["gradini"].get<int>());
    std::vector<ChunkProcessor::PlannedWindow> attese;
    for (const auto& w : caso["finestre"])
      attese.push_back({w[0].get<int>(), w[1].get<S>(), w[2].get<S>(), w[3].get<S>(), w[4].get<S>(), w[5].get<S>(),
                        w[6].get<bool>()});
    EXPECT_EQ(piano.windows, attese);
    std::vector<ChunkProcessor::WindowFrames> cornici;
    for (const auto& x : caso["cornici"]) cornici.push_back({x[0].get<S>(), x[1].get<S>()});
    EXPECT_EQ(piano.frames, cornici);
  }
}

TEST(Pianificazione, BordiDelPiano) {
  const std::vector<float> voce(239360 + 1, 0.1f);
  struct Caso {
    const char* nome;
    S campioni;
    std::optional<AsrModelVersion> versione;
    bool mel;
    std::vector<ChunkProcessor::PlannedWindow> attese;
  };
  for (const auto& c : std::vector<Caso>{
           {"nulla", 0, AsrModelVersion::v3, false, {}},
           {"meno di un blocco", 100000, AsrModelVersion::v3, false, {{0, 0, 0, 0, 100000, 100000, true}}},
           {"un blocco esatto", 239360, AsrModelVersion::v3, false, {{0, 0, 0, 0, 239360, 239360, true}}},
           // One sample more: a second window at the first decision after 0, marked last.
           {"un campione in piu'", 238081, AsrModelVersion::v2, true,
            {{0, 0, 0, 0, 238080, 238080, false}, {1, 206080, 0, 1280, 238081, 238081, true}}},
       }) {
    SCOPED_TRACE(c.nome);
    const auto p = processore({voce.begin(), voce.begin() + c.campioni});
    EXPECT_EQ(p.planWindows(c.mel, c.versione, 0).windows, c.attese);
  }
  // A last window that starts less than a chunk before the end of the speech
  // takes earlier audio, ends with the speech and stays the last window; the
  // dual-decode driver's own window decodes it as the last too.
  std::vector<float> parlato(400000, 0.0f);
  std::fill_n(parlato.begin(), 300000, 0.1f);
  const auto p = processore(parlato);
  EXPECT_EQ(p.trailingSilenceEnd(), 300160);
  const auto piano = p.planWindows(false, AsrModelVersion::v3, 0);
  EXPECT_EQ(piano.windows, (std::vector<ChunkProcessor::PlannedWindow>{{0, 0, 0, 0, 239360, 239360, false},
                                                                        {1, 207360, 145920, 0, 300800, 300160, true}}));
  EXPECT_EQ(piano.frames.back(), (ChunkProcessor::WindowFrames{48, 234}));
  AsrManager m;
  m.version = AsrModelVersion::v3;
  std::vector<AsrManager::WindowRequest> viste;
  const TdtHypothesis vuota;
  m.windowInference = [&](const AsrManager::WindowRequest& r, const AsrManager::WindowLengths&, InferenceLengthPolicy,
                          TdtDecoderState&) {
    viste.push_back(r);
    return AsrManager::WindowResult{vuota, 188};
  };
  p.decodeWindowFromStart(207360, 239360, 0, 300160, m, 2, 240000, std::nullopt);
  // Decoded to nothing, the window is tried again under the recovery ladder: the same window each time.
  ASSERT_FALSE(viste.empty());
  EXPECT_TRUE(viste[0].isLastChunk);
  EXPECT_EQ(viste[0].actualLength, 300800 - 61440);
  EXPECT_EQ(viste[0].globalFrameOffset, 48);
  EXPECT_EQ(viste[0].keepFromGlobalFrame, 162);

  // Silent audio is not trimmed; a tail quieter than the threshold is.
  std::vector<float> muto(100000, 0.0f);
  EXPECT_EQ(processore(muto).trailingSilenceEnd(), 100000);
  std::vector<float> coda(100000, 0.01f);
  std::fill(coda.begin() + 60000, coda.end(), 0.0004f);
  EXPECT_EQ(processore(coda).trailingSilenceEnd(), 100000 - 31 * 1280);
}

// Pause cuts: the latest run of at least three quiet candidates wins, an even
// run is cut at its earlier middle, shorter runs are passed over.
TEST(Pianificazione, TaglioAllaPausa) {
  const S chunk = 239360;
  const auto c = processore(std::vector<float>(chunk + 200 * 1280, 0.0f));
  const S blocchi = (c.totalSamples + 1279) / 1280;
  auto energie = [&](std::vector<std::pair<S, S>> quieti) {
    std::vector<float> e(static_cast<std::size_t>(blocchi), 1280 * 0.01f);
    for (auto [a, b] : quieti)
      for (S i = a; i < b; ++i) e[static_cast<std::size_t>(i)] = 0;
    return e;
  };
  // Levels at position i×1280 average blocks i−1 and i; the search covers the
  // last 5 s of the window (blocks 125 to 186).
  struct Caso {
    const char* nome;
    std::vector<std::pair<S, S>> quieti;
    std::optional<S> taglio;
  };
  for (const auto& k : std::vector<Caso>{
           {"nessuna pausa", {}, std::nullopt},
           {"due candidati soli", {{150, 153}}, std::nullopt},
           {"tre candidati", {{150, 154}}, 152 * 1280},
           {"pari: il medio prima", {{150, 155}}, 152 * 1280},
           {"l'ultima vince", {{140, 146}, {170, 174}}, 172 * 1280},
           {"prima della ricerca", {{100, 110}}, std::nullopt},
       }) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(c.findPauseCut(0, chunk, energie(k.quieti)), k.taglio);
  }
}

}  // namespace
}  // namespace sonetrakit
