// The composition root's choice of the speech engine, its preparation and the
// retry engines, by whether the speech service ships with the application and
// whether the system recogniser may stand in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/ApplePerLingua.hpp"
#include "Nucleo/Motori/ErroreHelper.hpp"
#include "Nucleo/Motori/MotoreConRiserva.hpp"
#include "Nucleo/Motori/MotoreFiltrato.hpp"
#include "Nucleo/Motori/MotoreMLX.hpp"
#include "Nucleo/Motori/MotoreNessuno.hpp"
#include "Piattaforma/Riconoscitore/ProvaParlato.hpp"
#include "Velanto/App/Componenti.hpp"
#include "tests/Nucleo/Motori/Banco.hpp"
#include "tests/Nucleo/Motori/HelperProva.hpp"

namespace velanto {
namespace {

using namespace std::chrono_literals;

template <class T>
bool e(const std::shared_ptr<nucleo::MotoreTrascrizione>& m) {
  return dynamic_cast<T*>(m.get()) != nullptr;
}
const std::shared_ptr<nucleo::MotoreTrascrizione>& dentro(const std::shared_ptr<nucleo::MotoreTrascrizione>& m) {
  auto* f = dynamic_cast<nucleo::MotoreFiltrato*>(m.get());
  EXPECT_NE(f, nullptr) << "every engine is wrapped in the silence filter";
  static const std::shared_ptr<nucleo::MotoreTrascrizione> nessuno;
  return f ? f->interno() : nessuno;
}

struct Scelta : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::filesystem::path cartella =
      std::filesystem::temp_directory_path() / ("velanto-componenti-" + std::to_string(::getpid()));
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> prima = fondamenta::installaDestinazioneRegistro(registro);

  ~Scelta() override {
    fondamenta::installaDestinazioneRegistro(prima);
    std::filesystem::remove_all(cartella);
  }
  std::shared_ptr<nucleo::ServizioVoce> servizio() {
    std::filesystem::create_directories(cartella);
    return nucleo::ServizioVoce::crea({cartella / "voce", cartella / "velanto-voce"});
  }
  std::vector<std::string> errori() const {
    std::vector<std::string> r;
    for (const auto& riga : registro->righe())
      if (riga.livello == fondamenta::Livello::errore) r.push_back(riga.messaggio);
    return r;
  }
};

TEST_F(Scelta, TheServiceWithTheRecogniserAsItsCappedFallback) {
  auto s = Componenti::scegliMotore(servizio(), true);
  auto* riserva = dynamic_cast<nucleo::MotoreConRiserva*>(dentro(s.trascrizione).get());
  ASSERT_NE(riserva, nullptr);
  EXPECT_TRUE(e<nucleo::MotoreMLX>(riserva->principale()));
  EXPECT_TRUE(e<nucleo::ApplePerLingua>(riserva->riserva()));
  EXPECT_EQ(riserva->tetto(), 1500ms);
  EXPECT_EQ(riserva->anticipoRiserva(), 300ms);
  EXPECT_EQ(riserva->avvisoRiserva(), nucleo::MotoreConRiserva::avvisoRiservaPredefinito);
  auto* prep = dynamic_cast<nucleo::PreparazioniVoce*>(s.preparazione.get());
  ASSERT_NE(prep, nullptr);
  ASSERT_EQ(prep->necessarie().size(), 1u);
  EXPECT_NE(dynamic_cast<nucleo::PreparazioneMLX*>(prep->necessarie()[0].get()), nullptr);
  EXPECT_TRUE(prep->facoltative().empty());
  // The retry engines are engines of their own: only the service is shared.
  ASSERT_TRUE(s.riprova.helper && s.riprova.apple);
  EXPECT_TRUE(e<nucleo::MotoreMLX>(dentro(s.riprova.helper)));
  EXPECT_TRUE(e<nucleo::ApplePerLingua>(dentro(s.riprova.apple)));
  EXPECT_NE(dentro(s.riprova.helper), riserva->principale());
  EXPECT_TRUE(errori().empty());
}

TEST_F(Scelta, EachEngineAloneWhenTheOtherIsMissing) {
  auto soloServizio = Componenti::scegliMotore(servizio(), false);
  EXPECT_TRUE(e<nucleo::MotoreMLX>(dentro(soloServizio.trascrizione)));
  EXPECT_TRUE(soloServizio.riprova.helper);
  EXPECT_FALSE(soloServizio.riprova.apple);
  EXPECT_TRUE(errori().empty());

  auto soloSistema = Componenti::scegliMotore(nullptr, true);
  EXPECT_TRUE(e<nucleo::ApplePerLingua>(dentro(soloSistema.trascrizione)));
  EXPECT_FALSE(soloSistema.riprova.helper);
  EXPECT_TRUE(soloSistema.riprova.apple);
  EXPECT_EQ(errori(), std::vector<std::string>{
                          "velanto-voce non è con l'applicazione: si trascrive solo con il riconoscitore di sistema"});
}

TEST_F(Scelta, WithoutAnyEngineThePreparationFailsWithTheNotInstalledText) {
  auto s = Componenti::scegliMotore(nullptr, false);
  EXPECT_TRUE(e<nucleo::MotoreNessuno>(dentro(s.trascrizione)));
  EXPECT_FALSE(s.riprova.helper);
  EXPECT_FALSE(s.riprova.apple);
  auto* prep = dynamic_cast<nucleo::PreparazioniVoce*>(s.preparazione.get());
  ASSERT_NE(prep, nullptr);
  EXPECT_TRUE(prep->necessarie().empty() && prep->facoltative().empty());
  auto m = fondamenta::avvia(amb.principale(), [t = s.trascrizione]() -> fondamenta::Compito<> {
    auto c = t->prepara();
    co_await std::move(c);
  });
  amb.attendiFine(m);
  ASSERT_TRUE(m.stato()->errore());
  try {
    std::rethrow_exception(m.stato()->errore());
  } catch (const std::exception& errore) {
    EXPECT_STREQ(errore.what(), nucleo::ErroreHelper::nonInstallato().what());
  }
  EXPECT_EQ(errori(), std::vector<std::string>{"velanto-voce non è con l'applicazione e il riconoscitore di sistema "
                                               "non c'è: niente trascrizione"});
}

TEST(Risorse, TheShippedServiceIsFoundBesideTheExecutableInTheBuildTree) {
  auto cartella = Componenti::cartellaRisorseVoce();
  EXPECT_TRUE(std::filesystem::is_regular_file(cartella / "velanto-voce")) << cartella;
  EXPECT_TRUE(std::filesystem::is_regular_file(cartella / "installa.sh")) << cartella;
}

// The chain the app composes over a scripted service.
struct CatenaDellApp : prova_voce::Banco {};

// A service that answers a short clip with "1.0.0.0.…" (the runaways ours stops
// it answers with no text), 450 characters scored far above the guess threshold:
// the engine the app composes writes one unit of it, as it does of a phrase said
// in a loop.
TEST_F(CatenaDellApp, ARunawayWithoutSpacesComesOutAsOneUnit) {
  std::string fuga = "1";
  for (int i = 0; i < 224; ++i) fuga += ".0";
  fuga += ".";
  mondo.gestore = [fuga](prova_voce::Ricevuta q) -> fondamenta::Compito<piattaforma::RispostaRete> {
    EXPECT_EQ(q.percorso.substr(0, q.percorso.find('?')), "/trascrivi");
    co_return piattaforma::RispostaRete{
        200, {}, nlohmann::json{{"testo", fuga}, {"secondi", 1.2}, {"log_prob_media", -0.03}}.dump()};
  };
  ASSERT_EQ(avvia(), "");
  for (const bool riserva : {true, false}) {
    SCOPED_TRACE(riserva ? "con la riserva" : "senza riserva");
    const auto motore = Componenti::scegliMotore(servizio, riserva).trascrizione;
    auto m = fondamenta::avvia(amb.principale(), [motore]() -> fondamenta::Compito<nucleo::Trascrizione> {
      auto c = motore->trascriviConPrompt(nucleo::prova::audio(2, {{0.3, 1.5}}), {}, std::nullopt);
      co_return co_await std::move(c);
    });
    const auto r = amb.completa(m);
    EXPECT_EQ(r.testo, "1.0.");
    EXPECT_NE(std::find(r.note.begin(), r.note.end(), "loop: «.0» ×224"), r.note.end())
        << ::testing::PrintToString(r.note);
  }
}

// Each cleaning of a transcript as it began: its line, and the executor that
// wrote it. Installed for its lifetime.
class DoveRipulisce : public fondamenta::DestinazioneRegistro {
 public:
  static std::shared_ptr<DoveRipulisce> installa() {
    auto d = std::shared_ptr<DoveRipulisce>(new DoveRipulisce);
    d->oltre_ = fondamenta::installaDestinazioneRegistro(d);
    return d;
  }
  void lascia() { fondamenta::installaDestinazioneRegistro(oltre_); }
  void scrivi(const fondamenta::RigaRegistro& r) override {
    if (r.messaggio.starts_with("trascrizione: ripulisco ")) {
      const auto* e = fondamenta::esecutoreCorrente();
      std::lock_guard l(m_);
      pulizie_.push_back(r.messaggio + " su " + std::string(e ? e->etichetta() : "nessuno"));
    }
    oltre_->scrivi(r);
  }
  std::vector<std::string> prendi() {
    std::lock_guard l(m_);
    return std::exchange(pulizie_, {});
  }

 private:
  DoveRipulisce() = default;
  std::shared_ptr<fondamenta::DestinazioneRegistro> oltre_;
  std::mutex m_;
  std::vector<std::string> pulizie_;
};

// A runaway as large as the app takes (4 MiB, one word of a repeated unit),
// written by the service for a dictation and for the history's retry: the
// engines the app composes clean it on the pool, never on the window's loop,
// whose thread would be held for as long as that takes.
TEST_F(CatenaDellApp, AFourMebibyteRunawayIsCleanedOnThePoolNeverOnTheWindowsLoop) {
  std::string fuga = "1";
  while (fuga.size() < (std::size_t{4} << 20) - 1) fuga += ".0";
  fuga += ".";
  // The whole clip's answer and the streamed dictation's last one.
  const auto risposta = nlohmann::json{{"testo", fuga}, {"secondi", 1.2}, {"log_prob_media", -0.03}}.dump();
  mondo.gestore = [risposta](prova_voce::Ricevuta q) -> fondamenta::Compito<piattaforma::RispostaRete> {
    const auto percorso = q.percorso.substr(0, q.percorso.find('?'));
    if (percorso == "/sessione/inizia") co_return piattaforma::RispostaRete{200, {}, R"({"sessione":"s-1"})"};
    if (percorso == "/sessione/pezzo" || percorso == "/sessione/annulla")
      co_return piattaforma::RispostaRete{200, {}, "{}"};
    co_return piattaforma::RispostaRete{200, {}, risposta};
  };
  ASSERT_EQ(avvia(), "");
  const auto dove = DoveRipulisce::installa();
  const auto scelta = Componenti::scegliMotore(servizio, true);
  const auto clip = nucleo::prova::audio(2, {{0.3, 1.5}});
  cervello::ContestoDettatura inglese;
  inglese.lingua = cervello::LinguaDettatura::en;
  struct Caso {
    const char* nome;
    std::function<fondamenta::Compito<nucleo::Trascrizione>()> trascrivi;
  };
  const std::vector<Caso> casi{
      {"dettatura",
       [m = scelta.trascrizione, clip, inglese]() -> fondamenta::Compito<nucleo::Trascrizione> {
         auto apertura = m->apriSessione({}, inglese);
         auto sessione = co_await std::move(apertura);
         sessione->aggiungi(clip);
         auto fine = sessione->concludi();
         co_return co_await std::move(fine);
       }},
      {"riprova",
       [m = scelta.riprova.helper, clip]() -> fondamenta::Compito<nucleo::Trascrizione> {
         auto c = m->trascriviConPrompt(clip, {}, std::nullopt);
         co_return co_await std::move(c);
       }},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    const auto r = amb.completa(fondamenta::avvia(amb.principale(), caso.trascrivi));
    EXPECT_EQ(r.testo, "1.0.") << ::testing::PrintToString(r.note);
    // The whole runaway, handed to the pool as it came.
    EXPECT_EQ(dove->prendi(), std::vector<std::string>{"trascrizione: ripulisco " + std::to_string(fuga.size()) +
                                                       " byte di testo su sfondo"});
  }
  dove->lascia();
}

// A prompt of Debian's asterisk-core-sounds-en (16 kHz G.722) as 16 kHz float samples.
std::vector<float> prompt(const std::string& nome) {
  const auto raw = std::filesystem::temp_directory_path() / ("velanto-prompt-" + std::to_string(::getpid()) + ".raw");
  const std::string g722 = "/usr/share/asterisk/sounds/en_US_f_Allison/" + nome + ".g722";
  EXPECT_TRUE(prova_parlato::esegui({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "g722", "-i", g722, "-ar",
                                     "16000", "-ac", "1", "-f", "s16le", raw.string()}))
      << g722;
  auto pcm = prova_parlato::leggiRaw16(raw);
  std::filesystem::remove(raw);
  return prova_parlato::aFloat(pcm);
}

// The service past its cap, the system recogniser writes the dictation as it heard
// it. Short real English ("thank you", "hello world", "password", a professional
// voice, clean) scores as low on its scale as speech in another language: it is
// written all the same, never dropped as a language it does not know.
TEST_F(CatenaDellApp, TheFallbackWritesShortRealEnglishAsItHeardIt) {
  mondo.gestore = [](prova_voce::Ricevuta) -> fondamenta::Compito<piattaforma::RispostaRete> {
    (void)co_await fondamenta::dormi(std::chrono::seconds(5));
    co_return piattaforma::RispostaRete{
        200, {}, nlohmann::json{{"testo", "late"}, {"secondi", 5}, {"log_prob_media", -0.2}}.dump()};
  };
  ASSERT_EQ(avvia(), "");
  const auto motore = Componenti::scegliMotore(servizio, true).trascrizione;
  cervello::ContestoDettatura inglese;
  inglese.lingua = cervello::LinguaDettatura::en;
  for (const std::string nome : {"auth-thankyou", "hello-world", "vm-password"}) {
    SCOPED_TRACE(nome);
    auto m = fondamenta::avvia(amb.principale(),
                               [motore, inglese, audio = prompt(nome)]() -> fondamenta::Compito<nucleo::Trascrizione> {
                                 auto apertura = motore->apriSessione({}, inglese);
                                 auto sessione = co_await std::move(apertura);
                                 sessione->aggiungi(audio);
                                 auto fine = sessione->concludi();
                                 co_return co_await std::move(fine);
                               });
    const auto r = amb.completa(m);
    const auto note = ::testing::PrintToString(r.note);
    EXPECT_NE(r.testo, "") << note;
    ASSERT_FALSE(r.note.empty());
    EXPECT_EQ(r.note.front().rfind("riserva apple-transcriber al posto di mlx-whisper: tempo scaduto", 0), 0u) << note;
    EXPECT_TRUE(std::none_of(r.note.begin(), r.note.end(), [](const std::string& n) {
      return n.rfind("lingua non riconosciuta", 0) == 0;
    })) << note;
  }
}

}  // namespace
}  // namespace velanto
