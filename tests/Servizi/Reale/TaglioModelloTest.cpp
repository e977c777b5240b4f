// The install-time cut of a Whisper graph (Debian's python3-onnx), on small
// graphs of the same form made here: the languages a model serves come from
// its own special tokens, what is not a model of that form is refused, and the
// spectrogram's transform rewritten as a convolution gives the same values
// (both graphs run by the runtime the service ships).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "Piattaforma/Onnx/RuntimeOnnx.hpp"
#include "sostituti/Servizi/AiutiVoce.hpp"

namespace {

namespace fs = std::filesystem;

// Builds a graph with a search node and a text decoder whose special tokens run
// up to `ultimo`, languages "en" and "it" among them.
constexpr const char* costruttore = R"(
import sys, onnx
from onnx import helper, TensorProto
ultimo = int(sys.argv[2])
speciali = {50256: "<|endoftext|>", 50257: "<|startoftranscript|>", 50258: "<|en|>", 50259: "<|it|>"}
for i in range(50260, ultimo + 1): speciali[i] = "<|%.2f|>" % ((i - 50260) * 0.02)
voci = "\n".join(["a", "b"] + ["c"] * 50254)
ricerca = helper.make_node("BeamSearch", ["x"], ["sequences"], domain="com.microsoft")
cast = helper.make_node("Cast", ["sequences"], ["ids"], to=TensorProto.INT64)
dec = helper.make_node("BpeDecoder", ["ids"], ["str"], domain="ai.onnx.contrib",
                       id_vocab=voci.encode(), byte_decoder=b"97\t97\n98\t98\n99\t99",
                       added_tokens="\n".join("%d\t%s" % kv for kv in sorted(speciali.items())).encode())
g = helper.make_graph([ricerca, cast, dec], "g", [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1])],
                      [helper.make_tensor_value_info("str", TensorProto.STRING, [1])])
m = helper.make_model(g, opset_imports=[helper.make_opsetid("", 17), helper.make_opsetid("ai.onnx.contrib", 1),
                                         helper.make_opsetid("com.microsoft", 1)])
onnx.save(m, sys.argv[1])
)";

// The front of the shipped graph: audio, reflected at both ends, through a one-sided
// STFT (Hann window of 400, step 160) to "spettro" [1, frames, 201, 2]. Saved as
// it is (argv[1]) and with the transform rewritten by the cutter (argv[2]); fails
// unless exactly one STFT was rewritten and none is left.
constexpr const char* spettro = R"(
import sys, numpy as np, onnx
from onnx import helper, numpy_helper, TensorProto
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[3])
import taglia_modello
finestra = (0.5 - 0.5 * np.cos(2 * np.pi * np.arange(400) / 400)).astype(np.float32)
nodi = [
    helper.make_node("Constant", [], ["bordi"], value=numpy_helper.from_array(np.array([0, 200, 0, 200], np.int64))),
    helper.make_node("Pad", ["audio", "bordi"], ["riflesso"], mode="reflect"),
    helper.make_node("Constant", [], ["passo"], value=numpy_helper.from_array(np.array(160, np.int64))),
    helper.make_node("Constant", [], ["finestra"], value=numpy_helper.from_array(finestra)),
    helper.make_node("Constant", [], ["lunghezza"], value=numpy_helper.from_array(np.array(400, np.int64))),
    helper.make_node("STFT", ["riflesso", "passo", "finestra", "lunghezza"], ["spettro"], onesided=1),
]
g = helper.make_graph(nodi, "g", [helper.make_tensor_value_info("audio", TensorProto.FLOAT, [1, None])],
                      [helper.make_tensor_value_info("spettro", TensorProto.FLOAT, None)])
m = helper.make_model(g, opset_imports=[helper.make_opsetid("", 17)])
m.ir_version = 8
onnx.save(m, sys.argv[1])
assert taglia_modello.stft_come_convoluzione(m.graph) == 1
assert not any(n.op_type == "STFT" for n in m.graph.node)
assert not any(n.op_type == "Constant" and n.output[0] in ("passo", "finestra", "lunghezza") for n in m.graph.node)
onnx.save(m, sys.argv[2])
)";

// Around the transform, values the rewrite must leave: the window also read by a
// branch of an If (by its name alone, as nested graphs may), and a constant read
// by nothing that is not the transform's. Only the step and the length go.
constexpr const char* vicini = R"(
import sys, numpy as np, onnx
from onnx import helper, numpy_helper, TensorProto
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import taglia_modello
def costante(nome, valore):
    return helper.make_node("Constant", [], [nome], value=numpy_helper.from_array(valore))
def ramo(nome, letto):
    return helper.make_graph([helper.make_node("Identity", [letto], [nome + "_x"])], nome, [],
                             [helper.make_tensor_value_info(nome + "_x", TensorProto.FLOAT, [400])])
nodi = [
    costante("passo", np.array(160, np.int64)),
    costante("finestra", np.hanning(400).astype(np.float32)),
    costante("lunghezza", np.array(400, np.int64)),
    costante("estraneo", np.array(1.0, np.float32)),
    costante("si", np.array(True)),
    helper.make_node("STFT", ["audio", "passo", "finestra", "lunghezza"], ["spettro"], onesided=1),
    helper.make_node("If", ["si"], ["scelta"], then_branch=ramo("allora", "finestra"),
                     else_branch=ramo("altrimenti", "finestra")),
]
g = helper.make_graph(nodi, "g", [helper.make_tensor_value_info("audio", TensorProto.FLOAT, [1, None])],
                      [helper.make_tensor_value_info("spettro", TensorProto.FLOAT, [1, None, 201, 2]),
                       helper.make_tensor_value_info("scelta", TensorProto.FLOAT, [400])])
m = helper.make_model(g, opset_imports=[helper.make_opsetid("", 17)])
assert taglia_modello.stft_come_convoluzione(m.graph) == 1
restano = sorted(n.output[0] for n in m.graph.node if n.op_type == "Constant")
assert restano == ["estraneo", "finestra", "si"], restano
onnx.checker.check_model(m)
)";

int esegui(std::vector<std::string> a) {
  std::vector<char*> av;
  for (auto& s : a) av.push_back(s.data());
  av.push_back(nullptr);
  char* env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, av[0], nullptr, nullptr, av.data(), env) != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class TaglioModello : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("velanto-taglio-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  int taglia(const fs::path& sorgente) {
    return esegui({"/usr/bin/python3", std::string(VELANTO_SORGENTI) + "/Servizi/Voce/taglia_modello.py",
                   sorgente.string(), (dir / "m.onnx").string(), (dir / "v.txt").string(), "prova"});
  }
  std::string righe(std::size_t n) {
    std::ifstream f(dir / "v.txt");
    std::string s, r;
    for (std::size_t i = 0; i < n && std::getline(f, r); ++i) s += r + "\n";
    return s;
  }
  fs::path dir;
};

TEST_F(TaglioModello, LeLingueVengonoDaiTokenDelModello) {
  // An English-only model has 51864 tokens; a multilingual one more.
  ASSERT_EQ(esegui({"/usr/bin/python3", "-c", costruttore, (dir / "en.onnx").string(), "51863"}), 0);
  ASSERT_EQ(taglia(dir / "en.onnx"), 0);
  EXPECT_EQ(righe(6), "velanto-vocabolario 1\nnome prova\nlingue en\nprimo-speciale 50256\n61\n62\n");
  ASSERT_EQ(esegui({"/usr/bin/python3", "-c", costruttore, (dir / "multi.onnx").string(), "51864"}), 0);
  ASSERT_EQ(taglia(dir / "multi.onnx"), 0);
  EXPECT_EQ(righe(3), "velanto-vocabolario 1\nnome prova\nlingue en it\n");
}

// The cut graph ends in the token ids and the search's score of them, which the
// service sends with the text: speech in a language the model does not know scores low.
TEST_F(TaglioModello, IlGrafoTagliatoDaAncheIlPunteggioDellaRicerca) {
  ASSERT_EQ(esegui({"/usr/bin/python3", "-c", costruttore, (dir / "en.onnx").string(), "51863"}), 0);
  ASSERT_EQ(taglia(dir / "en.onnx"), 0);
  constexpr const char* uscite = R"(
import sys, onnx
m = onnx.load(sys.argv[1])
ricerca = [n for n in m.graph.node if n.op_type == "BeamSearch"][0]
u = [(o.name, o.type.tensor_type.elem_type) for o in m.graph.output]
sys.exit(0 if u == [("sequences", onnx.TensorProto.INT32), ("sequences_scores", onnx.TensorProto.FLOAT)]
         and list(ricerca.output)[:2] == ["sequences", "sequences_scores"] else 1)
)";
  EXPECT_EQ(esegui({"/usr/bin/python3", "-c", uscite, (dir / "m.onnx").string()}), 0);
}

TEST_F(TaglioModello, UnFileCheNonEUnModelloDiQuellaFormaERifiutato) {
  std::ofstream(dir / "pagina.onnx") << "<html>Not found</html>";
  EXPECT_EQ(taglia(dir / "pagina.onnx"), 1);
  EXPECT_FALSE(fs::exists(dir / "m.onnx"));
}

TEST_F(TaglioModello, LoSpettroRiscrittoComeConvoluzioneDaGliStessiValori) {
  const std::string voce = std::string(VELANTO_SORGENTI) + "/Servizi/Voce";
  ASSERT_EQ(esegui({"/usr/bin/python3", "-c", spettro, (dir / "stft.onnx").string(), (dir / "conv.onnx").string(), voce}),
            0);
  using namespace piattaforma::onnx;
  RuntimeOnnx runtime((fs::path(VELANTO_VOCE_PROVA) / "libonnxruntime.so.1").string());
  auto stft = runtime.apri((dir / "stft.onnx").string(), 1);
  auto conv = runtime.apri((dir / "conv.onnx").string(), 2);
  // Speech-like level, a length that is no multiple of the step.
  std::mt19937 caso(7);
  std::normal_distribution<float> rumore(0.0f, 0.1f);
  std::vector<float> audio(16000 + 37);
  for (std::size_t i = 0; i < audio.size(); ++i)
    audio[i] = 0.3f * std::sin(0.05f * static_cast<float>(i)) + rumore(caso);
  std::vector<Ingresso> in{{"audio", TipoElemento::float32, audio.data(), audio.size() * sizeof(float),
                            {1, static_cast<std::int64_t>(audio.size())}}};
  auto a = stft->esegui(in, {"spettro"}, {nullptr});
  auto b = conv->esegui(in, {"spettro"}, {nullptr});
  ASSERT_EQ(a[0]->forma(), (std::vector<std::int64_t>{1, 101, 201, 2}));
  ASSERT_EQ(b[0]->forma(), a[0]->forma());
  const auto* x = static_cast<const float*>(a[0]->dati());
  const auto* y = static_cast<const float*>(b[0]->dati());
  const std::size_t n = a[0]->elementi();
  float picco = 0, scarto = 0;
  for (std::size_t i = 0; i < n; ++i) {
    picco = std::max(picco, std::abs(x[i]));
    scarto = std::max(scarto, std::abs(x[i] - y[i]));
  }
  EXPECT_GT(picco, 10.0f);
  EXPECT_LT(scarto, 1e-5f * picco) << "scarto " << scarto << " su " << picco;
}

TEST_F(TaglioModello, LaRiscritturaTogliSoloLeCostantiDelloSpettroCheNessunoLegge) {
  EXPECT_EQ(esegui({"/usr/bin/python3", "-c", vicini, std::string(VELANTO_SORGENTI) + "/Servizi/Voce"}), 0);
}

}  // namespace
