// The real speech service, installed by its own script (fixture "voce"), started by
// the real lifecycle and reached through the engine: an English phrase spoken by
// espeak-ng comes back as text, the same through a streaming session fed the whole
// clip and through one whole-clip request. A short sentence said alone, with the
// quiet a held key leaves around it, keeps its closing stop: without it the text is
// pasted without one and the next dictation goes on in lower case. Italian said to
// the English model, through the silence filter the app puts around every engine,
// gives no text: neither the model's own note for it nor English it invents.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/Confronto.hpp"
#include "Nucleo/Motori/MotoreFiltrato.hpp"
#include "Nucleo/Motori/MotoreMLX.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"
#include "sostituti/Servizi/AiutiVoce.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/Nucleo/VoceVera/VoceInglese.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using fondamenta::Compito;
using nucleo::Trascrizione;

namespace {

using prova_voce_vera::kFrase;

struct Esiti {
  Trascrizione sessione, clip;
};

// Each clip through a streaming session and through one whole-clip request of
// the engine over the installed service (inside the app's silence filter when
// `filtrato`; the service launched with `altriArgomenti` too), which is then shut
// down.
std::vector<Esiti> trascriviDalServizio(const std::vector<std::vector<float>>& clip, std::string* nome = nullptr,
                                        bool filtrato = false, std::vector<std::string> altriArgomenti = {}) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
  prova_rete::CicloReale ciclo;
  auto percorsi = nucleo::ServizioVoce::Percorsi::crea(std::filesystem::path(VELANTO_VOCE_PROGRAMMA).parent_path(),
                                                       VELANTO_VOCE_PROVA);
  EXPECT_TRUE(percorsi.has_value());
  if (!percorsi) return {};
  nucleo::ServizioVoce::Dipendenze dipendenze;
  dipendenze.lanciatore = [altriArgomenti](piattaforma::LancioProcesso l) -> std::shared_ptr<piattaforma::Processo> {
    l.argomenti.insert(l.argomenti.end(), altriArgomenti.begin(), altriArgomenti.end());
    return piattaforma::ProcessoFiglio::lancia(std::move(l));
  };
  auto servizio = nucleo::ServizioVoce::crea(*percorsi, std::move(dipendenze));
  EXPECT_TRUE(servizio->installato()) << VELANTO_VOCE_PROVA;
  std::shared_ptr<nucleo::MotoreTrascrizione> motore = std::make_shared<nucleo::MotoreMLX>(servizio);
  if (filtrato) motore = std::make_shared<nucleo::MotoreFiltrato>(motore);
  cervello::ContestoDettatura inglese;
  inglese.lingua = cervello::LinguaDettatura::en;

  auto m = fondamenta::avvia(fondamenta::principale(), [motore, clip, inglese]() -> Compito<std::vector<Esiti>> {
    auto p = motore->prepara();
    co_await std::move(p);
    std::vector<Esiti> r;
    for (const auto& campioni : clip) {
      auto apertura = motore->apriSessione({}, inglese);
      auto sessione = co_await std::move(apertura);
      sessione->aggiungi(campioni);
      auto fine = sessione->concludi();
      auto flusso = co_await std::move(fine);
      auto intera = motore->trascriviConPrompt(campioni, {}, inglese);
      auto unica = co_await std::move(intera);
      r.push_back({std::move(flusso), std::move(unica)});
    }
    co_return r;
  });
  auto r = ciclo.completa(m);
  if (nome) *nome = motore->nome();

  auto spegni = fondamenta::avvia(fondamenta::principale(), [servizio]() -> Compito<> {
    auto s = servizio->spegni();
    co_await std::move(s);
  });
  ciclo.completa(spegni);
  EXPECT_EQ(servizio->pidCorrente(), std::nullopt);
  return r;
}

// `frase` spoken by espeak-ng in Italian, with the quiet a held key leaves around
// the words.
std::vector<float> italianoConQuiete(const std::filesystem::path& cartella, const std::string& frase) {
  auto parole = prova_voce_vera::voceInglese(cartella, frase, "it");
  EXPECT_GT(parole.size(), 16000u) << frase;
  std::vector<float> c(8000, 0.0f);
  c.insert(c.end(), parole.begin(), parole.end());
  c.insert(c.end(), 8000, 0.0f);
  return c;
}

}  // namespace

TEST(MotoreVero, EnglishSpeechThroughTheRealLifecycleAndService) {
  prova_basi::CartellaProvvisoria cartella;
  auto campioni = prova_voce_vera::voceInglese(*cartella);
  ASSERT_GT(campioni.size(), 16000u);

  std::string nome;
  auto t = trascriviDalServizio({campioni}, &nome);
  ASSERT_EQ(t.size(), 1u);
  std::cout << "  sessione: " << t[0].sessione.testo << " (" << t[0].sessione.secondiElaborazione
            << " s)\n  clip:     " << t[0].clip.testo << " (" << t[0].clip.secondiElaborazione << " s)\n";
  EXPECT_EQ(nome, "mlx-whisper");
  EXPECT_EQ(t[0].sessione.testo, t[0].clip.testo);
  auto errori = nucleo::Confronto::erroriParole(kFrase, t[0].clip.testo);
  EXPECT_LE(errori.modifiche, 2) << t[0].clip.testo;
}

TEST(MotoreVero, AShortSentenceSaidAloneKeepsItsClosingStop) {
  prova_basi::CartellaProvvisoria cartella;
  const auto parole = prova_voce_vera::voceInglese(*cartella, "Thank you.");
  ASSERT_GT(parole.size(), 8000u);
  ASSERT_LT(parole.size(), 24000u);  // about a second

  // Seconds of quiet before and after the words: as a held key leaves them, and
  // as the silence filter's trimming does (0.25 s before, 0.4 s after).
  const std::vector<std::pair<double, double>> quiete{{0.5, 0.5}, {0.3, 0.3}, {0.25, 0.4}};
  std::vector<std::vector<float>> clip;
  for (auto [prima, dopo] : quiete) {
    std::vector<float> c(static_cast<std::size_t>(prima * 16000), 0.0f);
    c.insert(c.end(), parole.begin(), parole.end());
    c.insert(c.end(), static_cast<std::size_t>(dopo * 16000), 0.0f);
    clip.push_back(std::move(c));
  }

  auto t = trascriviDalServizio(clip);
  ASSERT_EQ(t.size(), quiete.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].sessione.testo, "Thank you.") << quiete[i].first << " s prima, " << quiete[i].second << " s dopo";
    EXPECT_EQ(t[i].clip.testo, "Thank you.") << quiete[i].first << " s prima, " << quiete[i].second << " s dopo";
  }
}

TEST(MotoreVero, ItalianSpeechGivesNoText) {
  prova_basi::CartellaProvvisoria cartella;
  // Sentences the model answers with invented English ("Goodbye, see you
  // immediately." for the first), with its note "(speaking in foreign language)"
  // or with nothing.
  const std::vector<std::string> frasi{"Grazie mille.",
                                       "Buongiorno a tutti.",
                                       "Domani vado al mercato a comprare la frutta.",
                                       "Va bene, a dopo.",
                                       "Quanto costa?",
                                       "Scrivi a Marco che arrivo tra dieci minuti, c'è traffico in tangenziale."};
  std::vector<std::vector<float>> clip;
  for (const auto& f : frasi) clip.push_back(italianoConQuiete(*cartella, f));
  // Two threads, the default on two processors, where the model answers "Quanto
  // costa?" with the runaway of the test below.
  const std::vector<std::string> fili{"--fili", "2"};
  auto t = trascriviDalServizio(clip, nullptr, true, fili);
  ASSERT_EQ(t.size(), frasi.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].sessione.testo, "") << frasi[i] << ": " << ::testing::PrintToString(t[i].sessione.note);
    EXPECT_EQ(t[i].clip.testo, "") << frasi[i] << ": " << ::testing::PrintToString(t[i].clip.note);
  }
  // English is still written through the same filter.
  auto inglese = trascriviDalServizio({prova_voce_vera::voceInglese(*cartella)}, nullptr, true, fili);
  ASSERT_EQ(inglese.size(), 1u);
  EXPECT_LE(nucleo::Confronto::erroriParole(kFrase, inglese[0].clip.testo).modifiche, 2) << inglese[0].clip.testo;
  EXPECT_EQ(inglese[0].sessione.testo, inglese[0].clip.testo);
}

// At beam width 4 the model answers the Italian "Quanto costa?", streamed as a
// dictation is, with "1.0.0.0.…" scored far above the guess threshold. The service
// stops decoding once the text has become that run (decoded to the model's last
// token it was some 220 repetitions, and several times the time), and a run with
// nothing before it is no transcript: no text, and the service's note, so the app
// tells the user it heard no words (maybe another language) instead of writing
// "1.0.". The threads of a call are fixed; at the default width with two threads
// (the default on two processors) the model runs away on some processors and not
// on others (with AVX-512 it answers nothing at all): there, whatever it answers,
// no run is written, and a run it stopped is said so.
TEST(MotoreVero, ARunawayOfNothingElseGivesNoText) {
  prova_basi::CartellaProvvisoria cartella;
  const auto clip = italianoConQuiete(*cartella, "Quanto costa?");
  struct Caso {
    std::vector<std::string> argomenti;
    bool corsaCerta;
  };
  for (const auto& [argomenti, corsaCerta] :
       {Caso{{"--fasci", "4", "--fili", "6"}, true}, Caso{{"--fili", "2"}, false}}) {
    SCOPED_TRACE(::testing::PrintToString(argomenti));
    auto t = trascriviDalServizio({clip}, nullptr, true, argomenti);
    ASSERT_EQ(t.size(), 1u);
    const auto note = ::testing::PrintToString(t[0].sessione.note);
    EXPECT_EQ(t[0].sessione.testo, "") << note;
    const std::string fermata = "ripetizione fermata: \u00AB.0\u00BB \u00D7";
    const auto nota = std::find_if(t[0].sessione.note.begin(), t[0].sessione.note.end(),
                                   [&](const std::string& n) { return n.rfind(fermata, 0) == 0; });
    if (corsaCerta) ASSERT_NE(nota, t[0].sessione.note.end()) << note;
    if (nota != t[0].sessione.note.end()) EXPECT_LT(std::stoi(nota->substr(fermata.size())), 100) << note;
    // Nor the whole clip, trimmed by the filter.
    EXPECT_EQ(t[0].clip.testo, "") << ::testing::PrintToString(t[0].clip.note);
  }
}
