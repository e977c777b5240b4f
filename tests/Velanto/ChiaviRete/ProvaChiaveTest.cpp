// The live key test over real HTTP to a loopback fake provider: a valid key, a
// refused key, a network failure; the key never reaches an error or the log.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/LLM/FormattatoreAnthropic.hpp"
#include "Nucleo/LLM/FormattatoreGemini.hpp"
#include "Nucleo/LLM/FormattatoriChat.hpp"
#include "Velanto/Impostazioni/ChiaviFornitori.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using namespace fondamenta;
namespace CF = velanto::ChiaviFornitori;

namespace {

const std::string kChiave = "sk-ant-api03-PROVA-SEGRETISSIMA";

struct ProvaChiave : ::testing::Test {
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
    installaDestinazioneRegistro(registro);
  }
  void TearDown() override { installaDestinazioneRegistro(nullptr); }

  CF::EsitoProva prova(const std::string& base, CF::Servizio s = CF::Servizio::anthropic) {
    difetti.imposta(nucleo::FormattatoreAnthropic::indirizzo(), base);
    auto m = avvia(principale(), [this, s]() -> Compito<CF::EsitoProva> {
      auto c = CF::provaChiave(s, kChiave, &impostazioni);
      co_return co_await std::move(c);
    });
    return ciclo.completa(m);
  }

  std::shared_ptr<MemoriaRegistro> registro = std::make_shared<MemoriaRegistro>();
  prova_rete::CicloReale ciclo;
  DifettiMemoria difetti;
  velanto::Impostazioni impostazioni{difetti, "/nonesiste"};
};

TEST_F(ProvaChiave, AValidKeyGivesTheTimeTakenAndSendsTheTestSentence) {
  prova_rete::ServerProva f;
  f.srv().Post("/v1/messages", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(Json::scrivi({{"content", {{{"type", "text"}, {"text", "Questa è una prova di Velanto."}}}},
                                {"stop_reason", "end_turn"}}),
                  "application/json");
  });
  f.avvia();
  impostazioni.assegna("modelloAnthropic", "modello-di-prova");
  auto e = prova(f.base());
  ASSERT_TRUE(e.durata.has_value()) << e.errore;
  EXPECT_GT(*e.durata, Durata::zero());
  EXPECT_TRUE(e.errore.empty());
  auto r = f.ricevute();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].intestazioni.find("x-api-key")->second, kChiave);
  auto corpo = Json::analizza(r[0].corpo);
  EXPECT_EQ(corpo["model"], "modello-di-prova");
  EXPECT_NE(r[0].corpo.find("questa è una prova di velanto"), std::string::npos);
}

TEST_F(ProvaChiave, ARefusedKeyAndANetworkFailureGiveTheirErrorsWithoutTheKey) {
  prova_rete::ServerProva f;
  f.srv().Post("/v1/messages", [](const httplib::Request& q, httplib::Response& r) {
    r.status = 401;
    r.set_content("invalid x-api-key " + q.get_header_value("x-api-key"), "text/plain");
  });
  f.avvia();
  auto rifiutata = prova(f.base());
  EXPECT_FALSE(rifiutata.durata.has_value());
  EXPECT_NE(rifiutata.errore.find("401"), std::string::npos) << rifiutata.errore;

  // A port nobody listens on.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), n), 0);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n), 0);
  const auto porta = ntohs(a.sin_port);
  ::close(s);
  auto rete = prova("http://127.0.0.1:" + std::to_string(porta));
  EXPECT_FALSE(rete.durata.has_value());
  EXPECT_FALSE(rete.errore.empty());

  for (const auto& e : {rifiutata.errore, rete.errore}) EXPECT_EQ(e.find(kChiave), std::string::npos) << e;
  EXPECT_FALSE(registro->contiene(kChiave));
}

TEST_F(ProvaChiave, EveryProviderIsTestedAtItsOwnAddressWithItsOwnPath) {
  prova_rete::ServerProva f;
  f.srv().Post(".*", [](const httplib::Request&, httplib::Response& r) {
    r.status = 401;
    r.set_content("chiave non valida", "text/plain");
  });
  f.avvia();
  difetti.imposta(nucleo::FormattatoreGemini::indirizzo(), f.base());
  difetti.imposta(nucleo::FormattatoreGroq::indirizzo(), f.base());
  difetti.imposta(nucleo::FormattatoreOpenAI::indirizzo(), f.base());
  const std::pair<CF::Servizio, std::string> casi[] = {
      {CF::Servizio::gemini, ":generateContent"},
      {CF::Servizio::groq, "/openai/v1/chat/completions"},
      {CF::Servizio::openai, "/v1/chat/completions"},
  };
  for (const auto& [s, percorso] : casi) {
    auto e = prova("http://127.0.0.1:9", s);
    EXPECT_FALSE(e.durata.has_value());
    EXPECT_NE(e.errore.find("401"), std::string::npos) << e.errore;
    EXPECT_EQ(e.errore.find(kChiave), std::string::npos) << e.errore;
    auto r = f.ricevute();
    ASSERT_FALSE(r.empty());
    EXPECT_NE(r.back().percorso.find(percorso), std::string::npos) << r.back().percorso;
  }
  EXPECT_FALSE(registro->contiene(kChiave));
}

}  // namespace
