// The install-time cut of a Whisper graph (Debian's python3-onnx), on small
// graphs of the same form made here: the languages a model serves come from
// its own special tokens, and what is not a model of that form is refused.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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

TEST_F(TaglioModello, UnFileCheNonEUnModelloDiQuellaFormaERifiutato) {
  std::ofstream(dir / "pagina.onnx") << "<html>Not found</html>";
  EXPECT_EQ(taglia(dir / "pagina.onnx"), 1);
  EXPECT_FALSE(fs::exists(dir / "m.onnx"));
}

}  // namespace
