// The helper protocol as the service serves it, with a scripted model in place
// of Whisper: tokens, refusals, sessions and spans.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "Servizi/Voce/ServerVoce.hpp"
#include "Servizi/Voce/Tagli.hpp"

namespace servizi::voce {
namespace {

using json = nlohmann::json;
constexpr const char* token = "gettone-di-prova-0123456789abcdefghijklmnopq";

std::string pcm(const std::vector<float>& c) {
  std::string b;
  for (float x : c) {
    auto v = static_cast<std::int16_t>(std::lround(x * 32767.0f));
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
  }
  return b;
}

std::vector<float> voce(double secondi) {
  std::vector<float> a(static_cast<std::size_t>(secondi * campioniAlSecondo));
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.2f * static_cast<float>(std::sin(static_cast<double>(i) * 0.1));
  return a;
}

std::vector<float> pausa(double secondi) {
  return std::vector<float>(static_cast<std::size_t>(secondi * campioniAlSecondo));
}

std::vector<float> operator+(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Protocollo : public ::testing::Test {
 protected:
  void SetUp() override {
    MotoreServito m;
    // The scripted model names the length of what it heard, in tenths of a second.
    m.trascrivi = [this](std::span<const float> c) {
      ++chiamate;
      return "durata " + std::to_string(c.size() / 1600);
    };
    m.lingue = {"en"};
    m.modello = "finto";
    LimitiServer l;
    l.corpo = 2 << 20;
    l.secondiSessione = 30;
    l.sessioniAperte = 2;
    server = std::make_unique<ServerVoce>(m, token, l);
    porta = server->lega(0);
    ASSERT_GT(porta, 0);
    filo = std::thread([this] { server->servi(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", porta);
    client->set_read_timeout(10, 0);
  }
  void TearDown() override {
    server->ferma();
    if (filo.joinable()) filo.join();
  }

  httplib::Result post(const std::string& percorso, const std::string& corpo, httplib::Headers h = {},
                       const char* tipo = "application/octet-stream", bool conToken = true) {
    if (conToken) h.emplace("X-Velanto", token);
    return client->Post(percorso.c_str(), h, corpo, tipo);
  }
  std::string apri(const std::string& lingua = "en", json pezzi = json::object()) {
    json j{{"lingua", lingua}};
    if (!pezzi.empty()) j["pezzi"] = pezzi;
    auto r = post("/sessione/inizia", j.dump(), {}, "application/json");
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    return json::parse(r->body).value("sessione", "");
  }
  static std::string errore(const httplib::Result& r) { return json::parse(r->body).value("errore", ""); }

  std::atomic<int> chiamate{0};
  std::unique_ptr<ServerVoce> server;
  int porta = 0;
  std::thread filo;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(Protocollo, SaluteDiceModelloMotoreELingue) {
  auto r = client->Get("/salute", {{"X-Velanto", token}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  auto j = json::parse(r->body);
  EXPECT_EQ(j["pronto"], true);
  EXPECT_EQ(j["motore"], "mlx");
  EXPECT_EQ(j["modello"], "finto");
  EXPECT_EQ(j["lingue"], json::array({"en"}));
  EXPECT_GT(j["rss_mb"].get<double>(), 0.0);
}

TEST_F(Protocollo, SenzaIlTokenGiustoNullaEServito) {
  for (const httplib::Headers& h : {httplib::Headers{}, httplib::Headers{{"X-Velanto", "sbagliato"}},
                                    httplib::Headers{{"X-Velanto", std::string(token) + "x"}}}) {
    auto r = client->Get("/salute", h);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(errore(r), "token mancante o errato");
  }
  auto r = post("/trascrivi", pcm(voce(1)), {{"X-Lingua", "en"}}, "application/octet-stream", false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(chiamate, 0);
}

TEST_F(Protocollo, ClipInteraESilenzio) {
  auto r = post("/trascrivi", pcm(voce(2)), {{"X-Lingua", "en"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(json::parse(r->body)["testo"], "durata 20");
  // Silence: the empty text, without asking the model.
  r = post("/trascrivi", pcm(pausa(3)), {{"X-Lingua", "en"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body)["testo"], "");
  r = post("/trascrivi", "", {{"X-Lingua", "en"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body)["testo"], "");
  EXPECT_EQ(chiamate, 1);
}

TEST_F(Protocollo, LinguaNonServita) {
  auto r = post("/trascrivi", pcm(voce(1)), {{"X-Lingua", "it"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422);
  EXPECT_EQ(errore(r), "lingua non servita dal modello: it");
  r = post("/sessione/inizia", json{{"lingua", "it"}}.dump(), {}, "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422);
  r = post("/riunione/tratto", pcm(voce(1)), {{"X-Lingua", "it"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422);
  EXPECT_EQ(chiamate, 0);
}

TEST_F(Protocollo, ByteDispariECorpiTroppoGrandiSonoRifiutati) {
  auto r = post("/trascrivi", pcm(voce(1)) + "x", {{"X-Lingua", "en"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(errore(r), "audio non valido: PCM a 16 bit con un numero dispari di byte");
  auto id = apri();
  r = post("/sessione/pezzo?id=" + id, "abc");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  // Over the body limit (2 MiB here).
  r = post("/trascrivi", std::string((2 << 20) + 2, '\0'), {{"X-Lingua", "en"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(errore(r), "richiesta troppo grande");
  // Over the audio one session may hold (30 s here), in chunks under the body limit.
  for (int i = 0; i < 3; ++i) {
    r = post("/sessione/pezzo?id=" + id, pcm(pausa(10)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  r = post("/sessione/pezzo?id=" + id, pcm(pausa(1)));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(errore(r), "sessione troppo lunga");
  r = post("/sessione/inizia", "non è JSON", {}, "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(chiamate, 0);
}

TEST_F(Protocollo, SessioneComeLaClipIntera) {
  auto id = apri();
  auto audio = voce(3);
  for (std::size_t i = 0; i < audio.size(); i += 4000) {
    std::vector<float> pezzo(audio.begin() + static_cast<std::ptrdiff_t>(i),
                             audio.begin() + static_cast<std::ptrdiff_t>(std::min(audio.size(), i + 4000)));
    auto r = post("/sessione/pezzo?id=" + id, pcm(pezzo));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
  }
  auto r = post("/sessione/fine?id=" + id, "");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  auto j = json::parse(r->body);
  EXPECT_EQ(j["testo"], "durata 30");
  EXPECT_EQ(j["tratti"], 1);
  EXPECT_EQ(j["tratti_prima_del_rilascio"], 0);
  // The session is gone once finished.
  r = post("/sessione/fine?id=" + id, "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(errore(r), "sessione sconosciuta");
}

TEST_F(Protocollo, TrattiPrimaDelRilascio) {
  // Spans after 2 s at pauses of 0.5 s: the first span is transcribed while audio still comes.
  auto id = apri("en", {{"pausa_s", 0.5},
                        {"minimo_tratto_s", 2.0},
                        {"massimo_tratto_s", 25.0},
                        {"parole_precedenti", 40},
                        {"calore", true}});
  auto r = post("/sessione/pezzo?id=" + id, pcm(voce(3) + pausa(0.6)));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  r = post("/sessione/fine?id=" + id, pcm(voce(1.5)));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  auto j = json::parse(r->body);
  EXPECT_EQ(j["tratti"], 2);
  EXPECT_EQ(j["tratti_prima_del_rilascio"], 1);
  EXPECT_EQ(j["testo"], "durata 35 durata 15");
  EXPECT_TRUE(j["attesa_s"].is_number());
  EXPECT_TRUE(j["coda_s"].is_number());
}

TEST_F(Protocollo, AnnullaELimiteDiSessioni) {
  auto a = apri(), b = apri();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 32u);
  auto r = post("/sessione/inizia", json{{"lingua", "en"}}.dump(), {}, "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  r = post("/sessione/annulla?id=" + a, "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  r = post("/sessione/pezzo?id=" + a, pcm(voce(1)));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_FALSE(apri().empty());
}

TEST_F(Protocollo, TrattoDiRiunione) {
  auto r =
      post("/riunione/tratto", pcm(voce(2) + pausa(40) + voce(1)), {{"X-Lingua", "en"}, {"X-Priorita", "definitiva"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  auto j = json::parse(r->body);
  EXPECT_EQ(j["lingua"], "en");
  ASSERT_EQ(j["segmenti"].size(), 2u);
  EXPECT_EQ(j["segmenti"][0]["da"], 0.0);
  EXPECT_EQ(j["segmenti"][0]["testo"].get<std::string>().rfind("durata ", 0), 0u);
  EXPECT_EQ(j["segmenti"][1]["a"], 43.0);
}

TEST_F(Protocollo, PercorsoSconosciuto) {
  auto r = client->Get("/altro", {{"X-Velanto", token}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(errore(r), "percorso sconosciuto");
}

}  // namespace
}  // namespace servizi::voce
