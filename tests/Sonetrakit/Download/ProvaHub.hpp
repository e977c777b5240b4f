#pragma once
// What the download tests share: the fake hub with the base address pointed at
// it, a real loop to run tasks on, a recording sleeper for the retry loop, a
// temporary models folder, and a log kept in memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Fondamenta/Registro.hpp"
#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Sonetrakit/Download/RetryPolicy.hpp"
#include "Sonetrakit/FintoHub/FintoHub.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

namespace prova_download {

namespace fs = std::filesystem;

inline std::string leggi(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}
inline void scrivi(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}
// Deterministic bytes that do not look like markup.
inline std::string byteDi(std::size_t n, char seme = 'a') {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + static_cast<unsigned char>(seme)) % 26);
  return s;
}

// A session that counts the downloads running through it at the same time.
class SessioneContata : public piattaforma::Sessione {
 public:
  explicit SessioneContata(std::shared_ptr<piattaforma::Sessione> vera) : vera_(std::move(vera)) {}
  fondamenta::Compito<piattaforma::RispostaRete> esegui(piattaforma::RichiestaRete r) override {
    auto c = vera_->esegui(std::move(r));
    co_return co_await std::move(c);
  }
  fondamenta::Compito<piattaforma::RispostaRete> scarica(piattaforma::RichiestaScaricamento r) override {
    int n = ++aperti_;
    for (int m = massimo_; n > m && !massimo_.compare_exchange_weak(m, n);) {}
    ++totale_;
    std::exception_ptr errore;
    piattaforma::RispostaRete risposta;
    try {
      auto c = vera_->scarica(std::move(r));
      risposta = co_await std::move(c);
    } catch (...) {
      errore = std::current_exception();
    }
    --aperti_;
    if (errore) std::rethrow_exception(errore);
    co_return risposta;
  }
  int massimo() const { return massimo_; }
  int totale() const { return totale_; }

 private:
  std::shared_ptr<piattaforma::Sessione> vera_;
  std::atomic<int> aperti_{0}, massimo_{0}, totale_{0};
};

// A task started on the main executor, for a real loop to run to its end.
template <class T>
fondamenta::Maniglia<T> avviaSulPrincipale(fondamenta::Compito<T> c) {
  return fondamenta::avvia(
      fondamenta::principale(),
      [c = std::make_shared<fondamenta::Compito<T>>(std::move(c))]() mutable -> fondamenta::Compito<T> {
        if constexpr (std::is_void_v<T>) {
          co_await std::move(*c);
        } else {
          co_return co_await std::move(*c);
        }
      });
}

struct ConHub : ::testing::Test {
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "HF_TOKEN",
                          "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN", "REGISTRY_URL", "MODEL_REGISTRY_URL"})
      unsetenv(v);
    hub.avvia();
    sonetrakit::ModelRegistry::setBaseURL(hub.base());
    sonetrakit::ModelHub::setOfflineMode(false);
    cartella = fs::temp_directory_path() / ("velanto-hub-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(cartella);
    fs::create_directories(cartella);
    attese = std::make_shared<std::vector<double>>();
    auto a = attese;
    precedente = sonetrakit::RetryPolicy::setSleeper([a](double s) -> fondamenta::Compito<> {
      a->push_back(s);
      co_return;
    });
    registro = std::make_shared<fondamenta::MemoriaRegistro>();
    vecchioRegistro = fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override {
    hub.rilascia();
    sonetrakit::RetryPolicy::setSleeper(precedente);
    fondamenta::installaDestinazioneRegistro(vecchioRegistro);
    sonetrakit::ModelHub::setOfflineMode(false);
    fs::remove_all(cartella);
  }

  template <class T>
  T completa(fondamenta::Compito<T> c) {
    return ciclo.completa(avviaSulPrincipale(std::move(c)));
  }
  // The error a task ends with (null when it succeeds).
  template <class T>
  std::exception_ptr errore(fondamenta::Compito<T> c) {
    try {
      completa(std::move(c));
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  finto_hub::FintoHub hub;
  prova_rete::CicloReale ciclo;
  fs::path cartella;
  std::shared_ptr<std::vector<double>> attese;
  sonetrakit::RetryPolicy::Sleeper precedente;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro;
  std::shared_ptr<fondamenta::DestinazioneRegistro> vecchioRegistro;
};

}  // namespace prova_download
