// Every client that reads a reply from outside, against a loopback server whose
// body is a million nested arrays (2 MB, under the transport's cap): each fails
// with an error and none crashes, at a successful status and at a failing one.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Fondamenta/Json.hpp"
#include "Nucleo/Account/ErroreAccount.hpp"
#include "Nucleo/Account/ServizioAccount.hpp"
#include "Nucleo/LLM/AIVelanto.hpp"
#include "Nucleo/LLM/ClientiLLM.hpp"
#include "Nucleo/LLM/Formattatori.hpp"
#include "Nucleo/LLM/InvioProxy.hpp"
#include "Nucleo/Motori/Collegamento.hpp"
#include "Nucleo/Motori/Tratto.hpp"
#include "Nucleo/Prompt/ScriviPromptFornitori.hpp"
#include "tests/Nucleo/LLMRete/ReteProva.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using namespace fondamenta;
using nucleo::Chiavi::Servizio;
using prova_rete::ServerProva;

namespace {

// Opening brackets followed by as many closing ones, so the text is balanced and valid JSON:
// profondo(3) gives "[[[]]]". Depth is then the one thing a parser can object to, not a truncated
// or malformed body.
std::string profondo(std::size_t livelli) { return std::string(livelli, '[') + std::string(livelli, ']'); }

// Token store with a fixed renewal token that drops every write, so the account cases start from
// the same state and leave nothing behind for the next one.
class Custode : public nucleo::CustodeToken {
 public:
  std::optional<std::string> leggi() override { return "rinnovo"; }
  void scrivi(const std::optional<std::string>&) override {}
};

using Cliente = std::function<Compito<std::string>(std::string base)>;

// Text of the JSON parser's own error. Some clients let it through bare and one puts it after a
// status sentence. It is compared whole, so changing the wording or the limit of 64 means changing
// it here too.
const std::string kProfondo = "Il testo JSON ha più di 64 livelli annidati.";

// A client, and how it fails when the deep body comes with a 200.
struct Caso {
  // Shown when a check fails, to tell which client it was.
  std::string nome;
  Cliente cliente;
  // Compared for equality at status 200 only; at 500 the test just looks for the status number in
  // the description.
  std::string atteso;
};

// Both addresses of the configuration lead to the loopback server, and the default transport is
// used, so the reply travels over real HTTP. Each call builds a new service with its own token
// store.
std::shared_ptr<nucleo::ServizioAccount> account(const std::string& base) {
  return std::make_shared<nucleo::ServizioAccount>(nucleo::ServizioAccount::Configurazione{base + "/", base + "/sito"},
                                                   std::make_shared<Custode>(),
                                                   nucleo::ServizioAccount::trasportoPredefinito(), "Prova", "1.0",
                                                   std::nullopt);
}

// Builds thirteen cases: each of the four providers as formatter and as long-job client, then the
// prompt writer, the product's AI, the account with and without access, and the speech service.
// Nothing connects here; a client is made when its function is given the server's address.
std::vector<Caso> clienti() {
  std::vector<Caso> c;
  // The readers of Gemini and of the chat completions say the reply is unreadable.
  const std::tuple<Servizio, const char*, std::string> fornitori[] = {
      {Servizio::gemini, "indirizzoGemini", "Risposta di Gemini non leggibile"},
      {Servizio::groq, "indirizzoGroq", "Risposta di OpenAI o Groq non leggibile"},
      {Servizio::openai, "indirizzoOpenAI", "Risposta di OpenAI o Groq non leggibile"},
      {Servizio::anthropic, "indirizzoAnthropic", kProfondo}};
  for (auto [servizio, impostazione, atteso] : fornitori) {
    // The init captures copy the values out of the structured binding, so the stored function
    // stays valid after the loop has moved on. The setting's name is a pointer to a string
    // literal, which lasts for the whole program.
    c.push_back({std::string("formattatore ") + impostazione, [servizio = servizio, impostazione = impostazione](std::string base) {
      // These settings end when the lambda returns, while the returned task is awaited after that.
      // The address override therefore has to be read while per() builds the client.
      DifettiMemoria d;
      d.imposta(Chiave<std::string>{impostazione, ""}, base);
      auto f = nucleo::Formattatori::per(servizio, "chiave-di-prova", {"claude-haiku-4-5", "gpt-5-mini"}, &d);
      // The formatter goes in as a parameter, which is copied into the coroutine's frame and keeps
      // the object alive until the task ends. As a capture it would die with this temporary
      // lambda, at the end of the return statement.
      return [](std::shared_ptr<cervello::Formattatore> f) -> Compito<std::string> {
        auto c = f->formatta({"ciao", {}, {}});
        co_return co_await std::move(c);
      }(f);
    }, atteso});
    c.push_back({std::string("lavoro lungo ") + impostazione, [servizio = servizio, impostazione = impostazione](std::string base) {
      DifettiMemoria d;
      d.imposta(Chiave<std::string>{impostazione, ""}, base);
      auto l = nucleo::ClientiLLM::per(servizio, "chiave-di-prova", {"claude-haiku-4-5", "gpt-5-mini"}, &d);
      // Same ownership as for the formatter above: the coroutine's parameter holds the client for
      // as long as its job runs.
      return [](std::shared_ptr<cervello::ClienteLLM> l) -> Compito<std::string> {
        auto c = l->completa({"Riassumi.", "Trascrizione", 2000, false, false});
        co_return co_await std::move(c);
      }(l);
    }, atteso});
  }
  // A coroutine without captures: the address is a parameter and lives in the frame, so the task
  // does not depend on the function object that started it.
  c.push_back({"scrittura del prompt", [](std::string base) -> Compito<std::string> {
    cervello::RichiestaHTTP r{"POST", base + "/v1/messages", {}, std::string("{}")};
    auto c = nucleo::ScriviPromptFornitori::leggiRisposta(nucleo::ScriviPromptFornitori::inviaDiretto, r,
                                                          nucleo::ScriviPromptFornitori::Servizio::anthropic);
    co_return co_await std::move(c);
  }, kProfondo});
  c.push_back({"AI del prodotto", [](std::string base) -> Compito<std::string> {
    // The access token and the two callbacks are stubs that succeed at once, which leaves the
    // server's reply as the thing that makes the job fail.
    auto ai = std::make_shared<nucleo::AIVelanto>(
        nucleo::InvioProxy::invia(base, []() -> Compito<std::string> { co_return "accesso"; }),
        []() -> Compito<void> { co_return; }, [] { return std::chrono::system_clock::now(); },
        [](const nucleo::AIVelanto::Sospensione&) {});
    auto cliente = std::make_shared<nucleo::ClienteAIVelanto>(ai);  // alive while its job runs
    auto c = cliente->completa({"Riassumi.", "Trascrizione", 2000, false, false});
    co_return co_await std::move(c);
  }, kProfondo});
  // Without access the parser's text comes after a sentence with the status; with access, in the
  // next case, the same body gives the parser's text alone. The two expectations differ on
  // purpose, as they cover two ways of reading the reply.
  c.push_back({"account senza accesso", [](std::string base) -> Compito<std::string> {
    auto a = account(base);
    auto c = a->chiama("GET", "/v1/io", std::nullopt, false);
    auto dati = co_await std::move(c);
    co_return Json::scrivi(dati);
  }, "Il server ha risposto 200: risposta non leggibile: " + kProfondo});
  c.push_back({"account col rinnovo", [](std::string base) -> Compito<std::string> {
    auto a = account(base);
    auto c = a->chiama("GET", "/v1/io", std::nullopt, true);
    auto dati = co_await std::move(c);
    co_return Json::scrivi(dati);
  }, kProfondo});
  c.push_back({"servizio vocale", [](std::string base) -> Compito<std::string> {
    prova_rete::PonteLocale ponte(std::stoi(base.substr(base.rfind(':') + 1)));
    nucleo::Collegamento col;
    col.presa = ponte.presa();
    col.token = "token";
    // 160 zero samples are 10 ms at 16 kHz; the content does not matter, since the server answers
    // the same body to any audio.
    auto c = nucleo::trascriviTratto(col, std::vector<float>(160, 0.f), {});
    auto r = co_await std::move(c);
    co_return r.lingua.value_or("");
  }, kProfondo});
  return c;
}

struct RisposteProfonde : prova_rete::ConRete {
  // "ok", or the caught error's description.
  std::string prova(const Cliente& cliente, const std::string& base) {
    // The client is captured by reference, which holds because completa below drives the task to
    // its end before this method returns.
    auto m = avvia(principale(), [&cliente, base]() -> Compito<std::string> {
      auto c = cliente(base);
      co_return co_await std::move(c);
    });
    try {
      ciclo.completa(m);
      // "ok" equals no expected text and does not contain "500", so a client that accepts the body
      // fails the test at both statuses.
      return "ok";
    } catch (const Errore& e) {
      return e.descrizione();
    }
  }
};

// Runs every client once per status, against a new server each time. A client that parsed by
// unbounded recursion would overflow the stack and end the whole program, rather than fail one
// check.
TEST_F(RisposteProfonde, AMillionNestedArraysAreRefusedByEveryClient) {
  for (int stato : {200, 500}) {
    SCOPED_TRACE(stato);
    ServerProva f;
    const auto corpo = profondo(1'000'000);
    auto rispondi = [&corpo, stato](const httplib::Request&, httplib::Response& r) {
      r.status = stato;
      r.set_content(corpo, "application/json");
    };
    // Both methods match any path, so each client gets the deep body whatever endpoint it asks
    // for. The routes are set before the server starts.
    f.srv().Get(R"(.*)", rispondi);
    f.srv().Post(R"(.*)", rispondi);
    f.avvia();
    for (const auto& c : clienti()) {
      auto esito = prova(c.cliente, f.base());
      // At a failing status the body is only an excerpt or ignored: the status is the error.
      if (stato == 200) EXPECT_EQ(esito, c.atteso) << c.nome;
      else EXPECT_NE(esito.find("500"), std::string::npos) << c.nome << ": " << esito.substr(0, 80);
    }
  }
}

}  // namespace
