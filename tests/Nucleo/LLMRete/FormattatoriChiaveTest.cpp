// The formatters with the user's key over real HTTP to loopback fakes that
// answer, refuse, limit, fail, cut, garble and stall; the key never shows in an
// error or in the log.
#include <gtest/gtest.h>

#include <functional>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/LLM/Catena.hpp"
#include "Nucleo/LLM/FormattatoreGemini.hpp"
#include "Nucleo/LLM/Formattatori.hpp"
#include "Nucleo/LLM/FormattatoriChat.hpp"
#include "Nucleo/LLM/Rete.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "tests/Nucleo/LLMRete/PeerProva.hpp"
#include "tests/Nucleo/LLMRete/ReteProva.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::ErroreFormattatore;
using prova_rete::CicloReale;
using prova_rete::kBuona;
using prova_rete::kDettato;
using prova_rete::ServerProva;

namespace {

const std::string kChiaveFormattatoriChiave = "chiave-SEGRETISSIMA-0123456789";

// One provider as the tests see it.
struct FornitoreFormattatoriChiave {
  std::string nome, percorso, percorsoModello, intestazione, valoreChiave;
  std::function<std::string(const std::string&, const std::string&)> risposta;
  std::string fineNormale, fineTroncata;
  std::string rifiuto;  // a body the provider uses to refuse
  std::string esitoRifiuto;
  std::function<std::shared_ptr<cervello::Formattatore>(const std::string&)> crea;
};

// The formatter the application builds for a provider, with the server's
// address in the provider's setting.
std::function<std::shared_ptr<cervello::Formattatore>(const std::string&)> comeLApplicazione(nucleo::Chiavi::Servizio s,
                                                                                             std::string impostazione) {
  return [s, impostazione](const std::string& base) {
    DifettiMemoria d;
    d.imposta(Chiave<std::string>{impostazione, ""}, base);
    return nucleo::Formattatori::per(s, kChiaveFormattatoriChiave, {"claude-haiku-4-5", "gpt-5-mini"}, &d);
  };
}

std::vector<FornitoreFormattatoriChiave> fornitoriFormattatoriChiave() {
  return {
      {"Gemini", "/v1beta/models/gemini-3.5-flash-lite:generateContent", "/v1beta/models/gemini-3.5-flash-lite",
       "x-goog-api-key", kChiaveFormattatoriChiave, prova_rete::rispostaGemini, "STOP", "MAX_TOKENS",
       R"({"promptFeedback":{"blockReason":"PROHIBITED_CONTENT"}})", "bloccata: PROHIBITED_CONTENT",
       comeLApplicazione(nucleo::Chiavi::Servizio::gemini, "indirizzoGemini")},
      {"Groq", "/openai/v1/chat/completions", "/openai/v1/models/openai/gpt-oss-20b", "Authorization",
       "Bearer " + kChiaveFormattatoriChiave, prova_rete::rispostaChat, "stop", "length",
       prova_rete::rispostaChat("Testo filtrato.", "content_filter"), "testo:Testo filtrato.",
       comeLApplicazione(nucleo::Chiavi::Servizio::groq, "indirizzoGroq")},
      {"OpenAI", "/v1/chat/completions", "/v1/models/gpt-5-mini", "Authorization", "Bearer " + kChiaveFormattatoriChiave,
       prova_rete::rispostaChat, "stop", "length", prova_rete::rispostaChat("Testo filtrato.", "content_filter"),
       "bloccata: filtro dei contenuti", comeLApplicazione(nucleo::Chiavi::Servizio::openai, "indirizzoOpenAI")},
      {"Anthropic", "/v1/messages", "/v1/models/claude-haiku-4-5", "x-api-key", kChiaveFormattatoriChiave, prova_rete::rispostaAnthropic,
       "end_turn", "max_tokens", prova_rete::rispostaAnthropic("No.", "refusal"), "bloccata: rifiuto del modello",
       comeLApplicazione(nucleo::Chiavi::Servizio::anthropic, "indirizzoAnthropic")},
  };
}

struct FormattatoriRete : prova_rete::ConRete {
  std::string formatta(std::shared_ptr<cervello::Formattatore> f) {
    return esito(avvia(principale(), [f]() -> Compito<std::string> {
      auto c = f->formatta({kDettato, {}, {}});
      co_return co_await std::move(c);
    }));
  }
};

TEST_F(FormattatoriRete, EachProviderSendsItsRequestAndReadsItsAnswers) {
  for (const auto& p : fornitoriFormattatoriChiave()) {
    SCOPED_TRACE(p.nome);
    ServerProva f;
    auto& s = f.srv();
    auto risposta = p.risposta;
    auto rifiuto = p.rifiuto;
    auto fineTroncata = p.fineTroncata;
    auto fineNormale = p.fineNormale;
    auto intestazione = p.intestazione;
    auto json = [](httplib::Response& r, const std::string& corpo) { r.set_content(corpo, "application/json"); };
    s.Post("/buona" + p.percorso, [=](const httplib::Request&, httplib::Response& r) {
      json(r, risposta(" " + kBuona + "\r\nA presto. ", fineNormale));
    });
    s.Post("/troncata" + p.percorso,
           [=](const httplib::Request&, httplib::Response& r) { json(r, risposta("Allora domani", fineTroncata)); });
    s.Post("/rifiuto" + p.percorso, [=](const httplib::Request&, httplib::Response& r) { json(r, rifiuto); });
    s.Post("/limite" + p.percorso, [](const httplib::Request&, httplib::Response& r) {
      r.status = 429;
      r.set_header("retry-after", "12");
      r.set_content("{\"error\":{\"message\":\"Rate limit\"}}", "application/json");
    });
    s.Post("/limitesenza" + p.percorso, [](const httplib::Request&, httplib::Response& r) {
      r.status = 429;
      r.set_content("quota\nesaurita", "text/plain");
    });
    s.Post("/html500" + p.percorso, [](const httplib::Request&, httplib::Response& r) {
      r.status = 500;
      r.set_content("<html>\n<body>Internal Server Error</body>\n</html>", "text/html");
    });
    s.Post("/rotta" + p.percorso, [=](const httplib::Request&, httplib::Response& r) {
      json(r, risposta(kBuona, fineNormale).substr(0, 20));
    });
    s.Post("/tagliata" + p.percorso, [](const httplib::Request&, httplib::Response& r) {
      r.set_content_provider(500, "application/json", [](size_t, size_t, httplib::DataSink& d) {
        d.write("{\"choices\":[{\"message\":", 23);
        return false;
      });
    });
    s.Post("/eco" + p.percorso, [=](const httplib::Request& q, httplib::Response& r) {
      r.status = 401;
      r.set_content("chiave non valida: " + q.get_header_value(intestazione.c_str()), "text/plain");
    });
    f.avvia();
    struct Caso {
      std::string sotto, atteso;
    };
    for (const auto& c : std::vector<Caso>{
             {"/buona", "testo: " + kBuona + "\nA presto. "},
             {"/troncata", "uscita troncata al tetto di token"},
             {"/rifiuto", p.esitoRifiuto},
             {"/limite", "limite: HTTP 429, riprova fra 12 s: {\"error\":{\"message\":\"Rate limit\"}}"},
             {"/limitesenza", "limite: HTTP 429: quota esaurita"},
             {"/html500", "HTTP 500: <html> <body>Internal Server Error</body> </html>"},
             {"/rotta", "json"},
             {"/tagliata", "rete: Rete: risposta interrotta (18)"},
             {"/eco", "HTTP 401: chiave non valida: <chiave>"},
         }) {
      auto esito = formatta(p.crea(f.base() + c.sotto));
      EXPECT_EQ(esito, c.atteso) << c.sotto;
      EXPECT_EQ(esito.find(kChiaveFormattatoriChiave), std::string::npos);
    }
    auto ric = f.ricevute();
    ASSERT_FALSE(ric.empty());
    EXPECT_EQ(ric[0].metodo, "POST");
    EXPECT_EQ(ric[0].percorso, "/buona" + p.percorso);
    EXPECT_EQ(ric[0].intestazioni.find(p.intestazione)->second, p.valoreChiave);
    EXPECT_EQ(ric[0].intestazioni.find("Content-Type")->second, "application/json");
    EXPECT_NE(ric[0].corpo.find("davanti alla stazione centrale"), std::string::npos);
    EXPECT_EQ(ric[0].percorso.find(kChiaveFormattatoriChiave), std::string::npos);
  }
  EXPECT_FALSE(registro->contiene(kChiaveFormattatoriChiave));
}

TEST_F(FormattatoriRete, WarmUpsSendTheModelCheckAndIgnoreEveryOutcome) {
  for (const auto& p : fornitoriFormattatoriChiave()) {
    SCOPED_TRACE(p.nome);
    ServerProva f;
    f.srv().Get(p.percorsoModello, [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    f.avvia();
    for (const std::string& base :
         {f.base(), "http://127.0.0.1:" + std::to_string(prova_rete::portaChiusa()), std::string("non un url")}) {
      auto fm = std::dynamic_pointer_cast<nucleo::Riscaldabile>(p.crea(base));
      ASSERT_NE(fm, nullptr);
      auto m = avvia(principale(), [fm]() -> Compito<> {
        auto w = fm->riscalda();
        co_await std::move(w);
      });
      EXPECT_NO_THROW(ciclo.completa(m)) << base;
    }
    auto ric = f.ricevute();
    ASSERT_EQ(ric.size(), 1u);
    EXPECT_EQ(ric[0].metodo, "GET");
    EXPECT_EQ(ric[0].percorso, p.percorsoModello);
    EXPECT_EQ(ric[0].intestazioni.find(p.intestazione)->second, p.valoreChiave);
    EXPECT_TRUE(ric[0].corpo.empty());
  }
}

TEST_F(FormattatoriRete, AStalledGeminiGivesWayToTheFallbackWithinTheDeadline) {
  prova_rete::PortaMuta muto;
  ServerProva riserva;
  riserva.srv().Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(prova_rete::rispostaChat(kBuona), "application/json");
  });
  riserva.avvia();
  nucleo::Catena c(fornitoriFormattatoriChiave()[0].crea(muto.base()), fornitoriFormattatoriChiave()[2].crea(riserva.base()), {}, {}, 3s, 100ms);
  auto m = avvia(principale(), [c]() -> Compito<cervello::EsitoCatena> {
    auto e = c.esegui(kDettato, {});
    co_return co_await std::move(e);
  });
  auto e = ciclo.completa(m);
  EXPECT_EQ(e.motore, "gpt-5-mini");
  EXPECT_EQ(e.testo, kBuona);
  ASSERT_EQ(e.tentativi.size(), 2u);
  EXPECT_EQ(e.tentativi[0].motore, "gemini-3.5-flash-lite");
  EXPECT_FALSE(registro->contiene(kChiaveFormattatoriChiave));
}

}  // namespace
