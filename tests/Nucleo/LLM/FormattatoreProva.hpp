#pragma once
// A scripted formatter for the chain's tests on the virtual clock: it takes a set
// time, then answers a text or throws; it records its calls and cancellations.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "Cervello/Formattazione/Formattatore.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/LLM/Riscaldabile.hpp"

namespace prova_llm {

struct Registro {
  int chiamate = 0;
  int annullate = 0;
  int riscaldamenti = 0;
  std::optional<cervello::RichiestaFormattazione> ultima;
};

class FormattatoreProva : public cervello::Formattatore {
 public:
  FormattatoreProva(std::string nome, fondamenta::Durata durata, std::optional<std::string> uscita,
                    std::exception_ptr errore = nullptr)
      : nome_(std::move(nome)), durata_(durata), uscita_(std::move(uscita)), errore_(errore) {}

  std::string motore() const override { return nome_; }
  fondamenta::Compito<std::string> formatta(cervello::RichiestaFormattazione r) override {
    auto reg = registro;
    ++reg->chiamate;
    reg->ultima = r;
    auto durata = durata_;
    auto uscita = uscita_;
    auto errore = errore_;
    bool pieno = co_await fondamenta::dormi(durata);
    if (!pieno) {
      ++reg->annullate;
      throw fondamenta::Annullato{};
    }
    if (errore) std::rethrow_exception(errore);
    co_return *uscita;
  }
  std::shared_ptr<Registro> registro = std::make_shared<Registro>();

 private:
  std::string nome_;
  fondamenta::Durata durata_;
  std::optional<std::string> uscita_;
  std::exception_ptr errore_;
};

class FormattatoreRiscaldabile : public FormattatoreProva, public nucleo::Riscaldabile {
 public:
  using FormattatoreProva::FormattatoreProva;
  fondamenta::Compito<void> riscalda() override {
    auto reg = registro;
    co_await fondamenta::dormi(std::chrono::milliseconds(100));
    ++reg->riscaldamenti;
  }
};

}  // namespace prova_llm
