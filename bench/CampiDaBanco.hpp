#pragma once
// What the benchmarks of the application's own fields share: a long text as a
// user copies it, their run inside the desktop harness only, the application's
// binary started and settled, another program owning the clipboard.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "Velanto/Dettatura/AppVera.hpp"

namespace banco_campi {

// `byte` bytes of numbered lines of about 80 characters; with `unaRiga`, one line.
inline std::string testo(std::size_t byte, bool unaRiga) {
  std::string t;
  t.reserve(byte + 128);
  for (int i = 1; t.size() < byte; ++i)
    t += unaRiga ? "parola parola parola parola parola parola parola parola parola parola parola "
                 : "Riga " + std::to_string(i) + " di un documento lungo, copiato tutto per incollarlo nella nota.\n";
  t.resize(byte);
  return t;
}

// Whether the run is inside the desktop harness; else the benchmark says how to run it.
inline bool nelHarness(benchmark::State& state, const char* programma) {
  if (std::getenv("VELANTO_AMBIENTE_DESKTOP")) return true;
  state.SkipWithError(("serve il banco: tests/ambiente-desktop.sh build/release/bench/" + std::string(programma)).c_str());
  return false;
}

// Started past its first start, its pages settled once the speech service has
// started (or not); what went wrong, else empty.
inline std::string avviaEAssesta(prova_app::AppVera& a) {
  using namespace std::chrono_literals;
  std::ofstream(a.radice() / "config/Velanto/impostazioni.json") << R"({"primoAvvioFatto":true})";
  if (!a.avvia("app: pronta (motore", 60s) || !prova_app::finoA(
                                                  [&] {
                                                    const auto r = a.registro();
                                                    return r.find("trascrizione pronta") != std::string::npos ||
                                                           r.find("trascrizione non pronta") != std::string::npos;
                                                  },
                                                  180s))
    return "l'app non è pronta" + a.coda();
  return {};
}

// Another program owning the clipboard with `t`, once it says it is ready (else none).
inline std::unique_ptr<prova_app::Figlio> proprietario(const prova_app::AppVera& a, const std::string& t) {
  using namespace std::chrono_literals;
  const auto f = a.radice() / "copia.txt", html = a.radice() / "copia.html";
  std::ofstream(f, std::ios::binary) << t;
  std::ofstream(html, std::ios::binary) << "";
  auto p = std::make_unique<prova_app::Figlio>(
      std::vector<std::string>{"/usr/bin/python3", prova_app::kAppunti, "nomi", f.string(), html.string()},
      (a.radice() / "proprietario.out").string());
  if (!prova_app::finoA([&] { return p->uscita().find("pronto ") != std::string::npos; }, 20s)) return nullptr;
  return p;
}

}  // namespace banco_campi
