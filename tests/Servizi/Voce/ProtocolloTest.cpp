// The helper protocol as the service serves it, with a scripted model in place
// of Whisper: tokens, refusals, sessions and spans.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "Servizi/Voce/ServerVoce.hpp"
#include "Servizi/Voce/Tagli.hpp"
#include "sostituti/Servizi/Assedio.hpp"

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

using prova::voce::Assedio;
using prova::voce::Grezzo;
int stato(const std::string& risposta) { return prova::voce::statoGrezzo(risposta); }

class Protocollo : public ::testing::Test {
 protected:
  static LimitiServer limitiDiProva() {
    LimitiServer l;
    l.corpo = 2 << 20;
    l.secondiSessione = 30;
    l.sessioniAperte = 2;
    return l;
  }
  void SetUp() override { avvia(limitiDiProva()); }
  void avvia(LimitiServer l) {
    ferma();
    MotoreServito m;
    // The scripted model names the length of what it heard, in tenths of a second;
    // when asked, it scores it minus that many hundredths.
    m.trascrivi = [this](std::span<const float> c) {
      ++chiamate;
      for (auto v = piuLunga.load(); c.size() > v && !piuLunga.compare_exchange_weak(v, c.size());) {}
      const auto decimi = c.size() / 1600;
      return TestoModello{"durata " + std::to_string(decimi),
                          conPunteggio ? std::optional(-static_cast<double>(decimi) / 100.0) : std::nullopt};
    };
    m.lingue = {"en"};
    m.modello = "finto";
    // Sessions are timed by a clock the test moves.
    server = std::make_unique<ServerVoce>(m, token, l, [this] {
      return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(adesso.load()));
    });
    porta = server->lega(0);
    ASSERT_GT(porta, 0);
    filo = std::thread([this] { server->servi(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", porta);
    client->set_read_timeout(10, 0);
  }
  void ferma() {
    if (server) server->ferma();
    if (filo.joinable()) filo.join();
  }
  void TearDown() override { ferma(); }
  void avanza(std::chrono::nanoseconds d) { adesso += d.count(); }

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
  std::atomic<bool> conPunteggio{false};
  std::atomic<std::size_t> piuLunga{0};  // samples of the longest model call
  std::atomic<long long> adesso{0};      // nanoseconds of the sessions' clock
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
  // Wrong tokens of the right form too: same length and alphabet, one character off.
  std::string primo = token, ultimo = token;
  primo.front() = 'h';
  ultimo.back() = 'p';
  ASSERT_EQ(primo.size(), std::string(token).size());
  for (const httplib::Headers& h :
       {httplib::Headers{}, httplib::Headers{{"X-Velanto", "sbagliato"}},
        httplib::Headers{{"X-Velanto", std::string(token) + "x"}}, httplib::Headers{{"X-Velanto", primo}},
        httplib::Headers{{"X-Velanto", ultimo}}, httplib::Headers{{"X-Velanto", ""}}}) {
    auto r = client->Get("/salute", h);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(errore(r), "token mancante o errato");
  }
  for (const auto& sbagliato : {primo, ultimo}) {
    auto r = post("/trascrivi", pcm(voce(1)), {{"X-Lingua", "en"}, {"X-Velanto", sbagliato}}, "application/octet-stream",
                  false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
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
  // The body limit (2 MiB here): at it, served; one byte over, refused before the body is read.
  r = post("/trascrivi", std::string(2 << 20, '\0'), {{"X-Lingua", "en"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  {
    Grezzo g(porta);
    g.invia("POST /trascrivi HTTP/1.1\r\nX-Velanto: " + std::string(token) +
            "\r\nContent-Length: " + std::to_string((2 << 20) + 1) + "\r\n\r\n");
    auto risposta = g.finoAllaChiusura();
    ASSERT_TRUE(risposta) << "the connection stays open after a 413";
    EXPECT_EQ(stato(*risposta), 413);
    EXPECT_NE(risposta->find("richiesta troppo grande"), std::string::npos);
  }
  // The audio one session may hold (30 s here), in chunks under the body limit: all
  // of it, and not one sample more.
  for (int i = 0; i < 3; ++i) {
    r = post("/sessione/pezzo?id=" + id, pcm(pausa(10)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  r = post("/sessione/pezzo?id=" + id, std::string(2, '\0'));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(errore(r), "sessione troppo lunga");
  r = post("/sessione/fine?id=" + id, std::string(2, '\0'));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(errore(r), "sessione troppo lunga");
  auto piena = apri();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(post("/sessione/pezzo?id=" + piena, pcm(pausa(10)))->status, 200);
  r = post("/sessione/fine?id=" + piena, "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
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

// The decoder's score goes with the text when the model gives one: for a session,
// the mean of its spans' scores by their length.
TEST_F(Protocollo, IlPunteggioDelModelloAccompagnaIlTesto) {
  auto r = post("/trascrivi", pcm(voce(2)), {{"X-Lingua", "en"}});
  ASSERT_TRUE(r);
  EXPECT_FALSE(json::parse(r->body).contains("log_prob_media")) << r->body;

  conPunteggio = true;
  r = post("/trascrivi", pcm(voce(2)), {{"X-Lingua", "en"}});
  ASSERT_TRUE(r);
  auto j = json::parse(r->body);
  EXPECT_EQ(j["testo"], "durata 20");
  EXPECT_DOUBLE_EQ(j["log_prob_media"].get<double>(), -0.2);
  // Silence has no text and no score.
  r = post("/trascrivi", pcm(pausa(2)), {{"X-Lingua", "en"}});
  ASSERT_TRUE(r);
  EXPECT_FALSE(json::parse(r->body).contains("log_prob_media")) << r->body;

  auto id = apri("en", {{"pausa_s", 0.5}, {"minimo_tratto_s", 2.0}, {"massimo_tratto_s", 25.0}});
  r = post("/sessione/pezzo?id=" + id, pcm(voce(3) + pausa(0.6)));
  ASSERT_TRUE(r);
  r = post("/sessione/fine?id=" + id, pcm(voce(1.5)));
  ASSERT_TRUE(r);
  j = json::parse(r->body);
  EXPECT_EQ(j["testo"], "durata 35 durata 15");
  // The first span (3.5 s, cut in the pause) at -0.35, the rest (the pause's last
  // 0.1 s and 1.5 s) at -0.15: weighted by length, not the plain mean -0.25.
  EXPECT_NEAR(j["log_prob_media"].get<double>(), (-0.35 * 3.5 - 0.15 * 1.6) / 5.1, 2e-3);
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

TEST_F(Protocollo, NessunaChiamataDelModelloOltreIlPezzoMassimo) {
  auto l = limitiDiProva();
  l.secondiSessione = 120;
  avvia(l);
  // Voice without a pause, in a session asking for spans longer than one model call takes.
  auto id = apri("en", {{"pausa_s", 1.0}, {"minimo_tratto_s", 15.0}, {"massimo_tratto_s", 60.0}});
  for (int i = 0; i < 5; ++i) ASSERT_EQ(post("/sessione/pezzo?id=" + id, pcm(voce(10)))->status, 200);
  auto r = post("/sessione/fine?id=" + id, "");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_LE(piuLunga.load(), massimoPezzo);
  EXPECT_GT(piuLunga.load(), massimoPezzo / 2);
  // A careless tiny maximum still gives spans of a second at least, not hundreds of calls.
  chiamate = 0;
  id = apri("en", {{"pausa_s", 1.0}, {"minimo_tratto_s", 0.0}, {"massimo_tratto_s", 0.001}});
  ASSERT_EQ(post("/sessione/pezzo?id=" + id, pcm(voce(5)))->status, 200);
  ASSERT_EQ(post("/sessione/fine?id=" + id, "")->status, 200);
  EXPECT_GE(chiamate.load(), 3);
  EXPECT_LE(chiamate.load(), 10);  // spans of half a second at the least
}

TEST_F(Protocollo, LeSessioniDimenticateScadonoDopoDieciMinutiNonPrima) {
  using namespace std::chrono;
  auto a = apri(), b = apri();
  avanza(minutes(4));
  ASSERT_EQ(post("/sessione/pezzo?id=" + b, pcm(pausa(1)))->status, 200);  // b is used again at 4 min
  avanza(minutes(6));
  // 10 min since a was last used: not yet over, so no room for a third session.
  auto r = post("/sessione/inizia", json{{"lingua", "en"}}.dump(), {}, "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  avanza(nanoseconds(1));
  auto c = apri();  // a was forgotten: its place is free
  EXPECT_FALSE(c.empty());
  EXPECT_EQ(post("/sessione/pezzo?id=" + a, pcm(pausa(1)))->status, 404);
  EXPECT_EQ(post("/sessione/pezzo?id=" + b, pcm(pausa(1)))->status, 200);
  // b, used at 14 min now, lives until 24 min.
  avanza(minutes(10));
  r = post("/sessione/inizia", json{{"lingua", "en"}}.dump(), {}, "application/json");
  EXPECT_EQ(r->status, 429);
  avanza(nanoseconds(1));
  EXPECT_FALSE(apri().empty());
  EXPECT_EQ(post("/sessione/fine?id=" + b, "")->status, 404);
}

TEST_F(Protocollo, CorpiACodificaOSenzaLunghezzaSonoRifiutatiEChiusi) {
  const std::string t = "X-Velanto: " + std::string(token) + "\r\n";
  const std::vector<std::pair<std::string, int>> casi{
      {"POST /trascrivi HTTP/1.1\r\n" + t + "Transfer-Encoding: chunked\r\n\r\n10\r\n", 501},
      {"POST /trascrivi HTTP/1.1\r\n" + t + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd", 415},
      {"POST /trascrivi HTTP/1.1\r\n" + t + "Content-Length: 12x\r\n\r\n", 400},
      {"POST /trascrivi HTTP/1.1\r\n" + t + "Content-Length: 4\r\nContent-Length: 6\r\n\r\nabcd", 400},
      {"GET /salute\r\n" + t + "\r\n", 400},
      {"GET /salute HTTP/1.1\r\nX-Velanto " + std::string(token) + "\r\n\r\n", 400},
  };
  for (const auto& [richiesta, atteso] : casi) {
    Grezzo g(porta);
    g.invia(richiesta);
    auto r = g.finoAllaChiusura();
    ASSERT_TRUE(r) << richiesta;
    EXPECT_EQ(stato(*r), atteso) << richiesta;
  }
  EXPECT_EQ(chiamate, 0);
}

TEST_F(Protocollo, UnaTestataFinoAlLimiteEServitaUnByteInPiuNo) {
  // Pinned here, not read from the door: a head of a few KiB is all the app ever sends.
  const std::size_t limite = 8 * 1024;
  auto testata = [&](std::size_t lunghezza) {
    std::string a = "GET /salute HTTP/1.1\r\nX-Velanto: " + std::string(token) + "\r\nX-Riempimento: ";
    const std::string z = "\r\n\r\n";
    return a + std::string(lunghezza - a.size() - z.size(), 'r') + z;
  };
  {
    Grezzo g(porta);
    ASSERT_EQ(testata(limite).size(), limite);
    g.invia(testata(limite));
    auto r = g.finoAllaChiusura();
    ASSERT_TRUE(r);
    EXPECT_EQ(stato(*r), 200);
  }
  {
    Grezzo g(porta);
    g.invia(testata(limite + 1));
    auto r = g.finoAllaChiusura();
    ASSERT_TRUE(r);
    EXPECT_EQ(stato(*r), 431);
  }
}

TEST_F(Protocollo, SenzaTokenLaConnessioneFinisceConLaSuaTestata) {
  // A peer that would keep the connection for more requests is closed after its head.
  Grezzo g(porta);
  g.invia("GET /salute HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
  auto r = g.finoAllaChiusura(std::chrono::milliseconds(500));
  ASSERT_TRUE(r) << "the connection without the token stays open";
  EXPECT_EQ(stato(*r), 401);
}

// Other processes on the machine: one writes a request line without end, eight
// write a byte at a time, two hundred connect and say nothing. The app's health
// requests are still answered within its limit (2 s), and the endless line is cut.
TEST_F(Protocollo, ClientiInfinitiLentiEMutiNonTengonoFuoriLApp) {
  Assedio assedio(porta, 8, 200);
  httplib::Client app("127.0.0.1", porta);
  app.set_connection_timeout(2, 0);
  app.set_read_timeout(2, 0);
  app.set_write_timeout(2, 0);
  for (int i = 0; i < 10; ++i) {
    auto r = app.Get("/salute", {{"X-Velanto", token}});
    EXPECT_TRUE(r) << "health request " << i << " unanswered within 2 s: " << httplib::to_string(r.error());
    if (!r) break;
    EXPECT_EQ(r->status, 200);
  }
  // The endless line is cut after the cap (plus what the kernel buffers); the silent
  // ones are gone by their deadline.
  EXPECT_TRUE(assedio.infinitoTagliato(std::chrono::seconds(10))) << assedio.inviatiDallInfinito();
  EXPECT_TRUE(assedio.mutoChiuso(std::chrono::seconds(5)));
}

TEST(PortaTestata, LetturaDellaTestata) {
  auto t = leggiTestata("POST /sessione/pezzo?id=ab%20c HTTP/1.1\r\nX-Velanto:  tok \r\nHost: x\r\n\r\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->metodo, "POST");
  EXPECT_EQ(t->destinazione, "/sessione/pezzo?id=ab%20c");
  EXPECT_EQ(t->campo("x-velanto"), "tok");
  EXPECT_EQ(t->campo("host"), "x");
  EXPECT_EQ(t->campo("content-length"), std::nullopt);
  for (const char* male : {"GET /salute HTTP/1.1\r\n", "GET salute HTTP/1.1\r\n\r\n", "GET /salute HTTP/2\r\n\r\n",
                           "GET /sa lute HTTP/1.1\r\n\r\n", "GET /salute HTTP/1.1\r\nSenzaDuePunti\r\n\r\n",
                           "GET /salute HTTP/1.1\r\nA: b\x01c\r\n\r\n", "G(T /salute HTTP/1.1\r\n\r\n"})
    EXPECT_FALSE(leggiTestata(male)) << male;
  EXPECT_TRUE(tokenUguali("abc", "abc"));
  EXPECT_FALSE(tokenUguali("abd", "abc"));
  EXPECT_FALSE(tokenUguali("", ""));
}

TEST_F(Protocollo, PercorsoSconosciuto) {
  auto r = client->Get("/altro", {{"X-Velanto", token}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(errore(r), "percorso sconosciuto");
}

// The socket the app hands down: a local listening one is served as a port is;
// anything else is refused before the model loads.
TEST(PortaAdottata, UnSocketLocaleInAscoltoSiServeAltriSocketNo) {
  std::string modello = (std::filesystem::temp_directory_path() / "velanto-adotta-XXXXXX").string();
  const std::filesystem::path cartella = ::mkdtemp(modello.data());
  const std::string presa = (cartella / "presa").string();
  auto locale = [&](bool ascolta) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    presa.copy(a.sun_path, sizeof a.sun_path - 1);
    ::unlink(presa.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (ascolta) EXPECT_EQ(::listen(fd, 8), 0);
    return fd;
  };
  auto rete = [](int tipo, std::uint32_t indirizzo) {
    const int fd = ::socket(AF_INET, tipo, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(indirizzo);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (tipo == SOCK_STREAM) EXPECT_EQ(::listen(fd, 8), 0);
    return fd;
  };
  struct Caso {
    const char* nome;
    std::function<int()> apri;
    bool adottato;
  };
  const Caso casi[] = {
      {"local, listening", [&] { return locale(true); }, true},
      {"local, not listening", [&] { return locale(false); }, false},
      {"datagrams on the loopback", [&] { return rete(SOCK_DGRAM, INADDR_LOOPBACK); }, false},
      {"every interface", [&] { return rete(SOCK_STREAM, INADDR_ANY); }, false},
  };
  for (const auto& c : casi) {
    MotoreServito m;
    m.trascrivi = [](std::span<const float>) { return std::string(); };
    m.lingue = {"en"};
    m.modello = "finto";
    ServerVoce server(m, token);
    const int fd = c.apri();
    const int porta = server.adotta(fd);
    if (!c.adottato) {
      EXPECT_EQ(porta, -1) << c.nome;
      ::close(fd);
      continue;
    }
    EXPECT_EQ(porta, 0) << c.nome;
    std::thread filo([&] { server.servi(); });
    Grezzo g(presa);
    ASSERT_TRUE(g.connesso()) << c.nome;
    g.invia("GET /salute HTTP/1.1\r\nX-Velanto: " + std::string(token) + "\r\nConnection: close\r\n\r\n");
    auto risposta = g.finoAllaChiusura();
    ASSERT_TRUE(risposta) << c.nome;
    EXPECT_EQ(stato(*risposta), 200) << *risposta;
    server.ferma();
    filo.join();
  }
  std::filesystem::remove_all(cartella);
}

}  // namespace
}  // namespace servizi::voce
