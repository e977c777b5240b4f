// The long-job clients over real HTTP to loopback fakes: each provider's
// endpoint and body, truncation, refusals, limits and failures, content-filter
// stops returned as text, and two jobs at once through one client.
#include <gtest/gtest.h>

#include <functional>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/LLM/ClientiLLM.hpp"
#include "Nucleo/LLM/Rete.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "tests/Nucleo/LLMRete/PeerProva.hpp"
#include "tests/Nucleo/LLMRete/ReteProva.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using namespace fondamenta;
using cervello::ErroreFormattatore;
using nucleo::Chiavi::Servizio;
using prova_rete::CicloReale;
using prova_rete::kBuona;
using prova_rete::kDettato;
using prova_rete::ServerProva;

namespace {

const std::string kChiave = "chiave-LUNGA-SEGRETA-987654321";
const cervello::RichiestaLLM kLavoro{"Riassumi la riunione.", "Trascrizione: …", 2000, false, false};

struct Fornitore {
  Servizio servizio;
  std::string percorso, modello, intestazione, valore;
  std::function<std::string(const std::string&, const std::string&)> risposta;
  std::string fineNormale, fineTroncata, fineFiltro, esitoFiltro;
  std::string impostazione;  // the setting that holds the server's address
};

std::vector<Fornitore> fornitori() {
  return {
      {Servizio::gemini, "/v1beta/models/gemini-3.5-flash-lite:generateContent", "gemini-3.5-flash-lite",
       "x-goog-api-key", kChiave, prova_rete::rispostaGemini, "STOP", "MAX_TOKENS", "SAFETY", "testo:Filtrato.",
       "indirizzoGemini"},
      {Servizio::groq, "/openai/v1/chat/completions", "openai/gpt-oss-20b", "Authorization", "Bearer " + kChiave,
       prova_rete::rispostaChat, "stop", "length", "content_filter", "testo:Filtrato.", "indirizzoGroq"},
      {Servizio::openai, "/v1/chat/completions", "gpt-5-mini", "Authorization", "Bearer " + kChiave,
       prova_rete::rispostaChat, "stop", "length", "content_filter", "testo:Filtrato.", "indirizzoOpenAI"},
      {Servizio::anthropic, "/v1/messages", "claude-haiku-4-5", "x-api-key", kChiave, prova_rete::rispostaAnthropic,
       "end_turn", "max_tokens", "refusal", "bloccata: rifiuto del modello", "indirizzoAnthropic"},
  };
}

struct ClientiRete : prova_rete::ConRete {
  std::shared_ptr<cervello::ClienteLLM> cliente(const Fornitore& p, const std::string& base) {
    DifettiMemoria d;
    d.imposta(Chiave<std::string>{p.impostazione, ""}, base);
    return nucleo::ClientiLLM::per(p.servizio, kChiave, {"claude-haiku-4-5", "gpt-5-mini"}, &d);
  }
  std::string completa(std::shared_ptr<cervello::ClienteLLM> c) {
    return esito(avvia(principale(), [c]() -> Compito<std::string> {
      auto l = c->completa(kLavoro);
      co_return co_await std::move(l);
    }));
  }
};

TEST_F(ClientiRete, EachProviderGetsItsJobAndItsAnswersAreRead) {
  for (const auto& p : fornitori()) {
    SCOPED_TRACE(p.modello);
    ServerProva f;
    auto& s = f.srv();
    auto json = [](httplib::Response& r, const std::string& corpo) { r.set_content(corpo, "application/json"); };
    auto risposta = p.risposta;
    for (auto [sotto, testo, fine] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"/buona", "Resoconto:\r\n- punto uno ", p.fineNormale},
             {"/troncata", "Resoconto a metà", p.fineTroncata},
             {"/filtro", "Filtrato.", p.fineFiltro},
             {"/vuota", " \n ", p.fineNormale}})
      s.Post(sotto + p.percorso,
             [=, testo = testo, fine = fine](const httplib::Request&, httplib::Response& r) { json(r, risposta(testo, fine)); });
    s.Post("/limite" + p.percorso, [](const httplib::Request&, httplib::Response& r) {
      r.status = 429;
      r.set_header("retry-after", "30");
      r.set_content("slow down", "text/plain");
    });
    s.Post("/html500" + p.percorso, [](const httplib::Request&, httplib::Response& r) {
      r.status = 500;
      r.set_content("<html><body>Oops</body></html>", "text/html");
    });
    s.Post("/rotta" + p.percorso, [](const httplib::Request&, httplib::Response& r) {
      r.set_content("{\"candidates\":[{\"content\":{\"pa", "application/json");
    });
    f.avvia();
    for (auto [sotto, atteso] : std::vector<std::pair<std::string, std::string>>{
             {"/buona", "testo:Resoconto:\n- punto uno "},
             {"/troncata", "uscita troncata al tetto di token"},
             {"/filtro", p.esitoFiltro},
             {"/vuota", "risposta vuota"},
             {"/limite", "limite: HTTP 429, riprova fra 30 s: slow down"},
             {"/html500", "HTTP 500: <html><body>Oops</body></html>"},
             {"/rotta", "json"},
         }) {
      auto c = cliente(p, f.base() + sotto);
      EXPECT_EQ(c->motore(), p.modello);
      EXPECT_EQ(completa(c), atteso) << sotto;
    }
    auto ric = f.ricevute();
    ASSERT_FALSE(ric.empty());
    EXPECT_EQ(ric[0].percorso, "/buona" + p.percorso);
    EXPECT_EQ(ric[0].intestazioni.find(p.intestazione)->second, p.valore);
    auto corpo = Json::analizza(ric[0].corpo);
    EXPECT_NE(ric[0].corpo.find("Riassumi la riunione."), std::string::npos);
    if (p.servizio != Servizio::gemini) {
      EXPECT_EQ(corpo["model"], p.modello);
    }
  }
  EXPECT_FALSE(registro->contiene(kChiave));
}

TEST_F(ClientiRete, TwoJobsThroughOneClientCompleteIndependently) {
  // The peer answers only once it holds both requests.
  prova_rete::PeerInsieme f(2, [](const std::string& corpo) {
    auto j = Json::analizza(corpo);
    return prova_rete::rispostaChat("eco: " + j["messages"][1]["content"].get<std::string>(), "stop");
  });
  auto c = cliente(fornitori()[2], f.base());
  auto uno = avvia(principale(), [c]() -> Compito<std::string> {
    auto l = c->completa({"s", "uno", 10, false, false});
    co_return co_await std::move(l);
  });
  auto due = avvia(principale(), [c]() -> Compito<std::string> {
    auto l = c->completa({"s", "due", 10, false, false});
    co_return co_await std::move(l);
  });
  EXPECT_EQ(esito(uno), "testo:eco: uno");
  EXPECT_EQ(esito(due), "testo:eco: due");
  EXPECT_EQ(f.ricevute(), 2);
}

}  // namespace
