#pragma once
// The real service lifecycle (real child processes, real loopback HTTP, a real
// event loop) around the scripted stdlib-Python service in dati/helper_finto.py,
// installed as the service program in a temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

namespace prova_reale {

using fondamenta::Compito;

struct BancoReale : ::testing::Test {
  prova_rete::CicloReale ciclo;
  prova_basi::CartellaProvvisoria cartella;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<nucleo::ServizioVoce> servizio;

  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
    fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override {
    if (servizio) esegui([](auto s) { return s->spegni(); });
    servizio.reset();
    fondamenta::installaDestinazioneRegistro(nullptr);
  }

  // Installs the scripted service with `copione` and makes the lifecycle over it.
  void prepara(const nlohmann::json& copione) {
    std::filesystem::create_directories(cartella / "risorse");
    std::filesystem::create_directories(cartella / "voce");
    auto sorgente = std::filesystem::path(VELANTO_SORGENTI) / "tests/Nucleo/MotoriRete/dati/helper_finto.py";
    for (auto dove : {cartella / "risorse/velanto-voce", cartella / "voce/velanto-voce"}) {
      std::filesystem::copy_file(sorgente, dove, std::filesystem::copy_options::overwrite_existing);
      ::chmod(dove.c_str(), 0755);
    }
    std::ofstream(cartella / "voce/installato.json") << R"({"versione":1,"motore":"mlx","macchina":"x86_64"})";
    std::ofstream(cartella / "voce/copione.json") << copione.dump();
    servizio =
        nucleo::ServizioVoce::crea(*nucleo::ServizioVoce::Percorsi::crea(cartella / "risorse", cartella / "voce"));
  }

  // Runs an operation on the real loop; "" or the error's description.
  std::string esegui(std::function<Compito<void>(std::shared_ptr<nucleo::ServizioVoce>)> op) {
    auto m = fondamenta::avvia(fondamenta::principale(), [op, s = servizio]() -> Compito<> {
      auto c = op(s);
      co_await std::move(c);
    });
    try {
      ciclo.completa(m);
      return "";
    } catch (const fondamenta::Errore& e) {
      return e.descrizione();
    }
  }
  std::string avvia() {
    return esegui([](auto s) -> Compito<void> {
      auto a = s->avvia();
      co_await std::move(a);
    });
  }
  template <class T>
  T valore(std::function<Compito<T>(std::shared_ptr<nucleo::ServizioVoce>)> op) {
    auto m = fondamenta::avvia(fondamenta::principale(), [op, s = servizio]() -> Compito<T> {
      auto c = op(s);
      co_return co_await std::move(c);
    });
    return ciclo.completa(m);
  }
  nucleo::ServizioVoce::Stato stato() {
    return valore<nucleo::ServizioVoce::Stato>([](auto s) { return s->stato(); });
  }

  std::vector<nlohmann::json> righe(const std::string& nome) {
    std::vector<nlohmann::json> r;
    std::ifstream in(cartella / "voce" / nome);
    for (std::string riga; std::getline(in, riga);) r.push_back(nlohmann::json::parse(riga));
    return r;
  }

  // Bounded wait for what another thread or process makes true.
  static bool attendiVero(const std::function<bool()>& fatto) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fatto()) {
      if (std::chrono::steady_clock::now() >= limite) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Bounded wait until the process is gone (reaped).
  static bool finito(int pid) { return attendiVero([pid] { return ::kill(pid, 0) != 0; }); }
};

}  // namespace prova_reale
