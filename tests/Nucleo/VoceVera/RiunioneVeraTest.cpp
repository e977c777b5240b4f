// A two-voice English meeting end to end through the meetings controller: the
// two channels spoken by two espeak-ng voices, taken up at launch, transcribed
// by the real local speech service (fixture "voce"), and given its report by a
// loopback stand-in of the language-model provider.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/LLM/ClientiLLM.hpp"
#include "Nucleo/Motori/Confronto.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascriviTratti.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/Nucleo/LLMRete/ReteProva.hpp"
#include "tests/Nucleo/VoceVera/VoceInglese.hpp"

using cervello::Canale;
using cervello::Riunione;
using fondamenta::Compito;
namespace fs = std::filesystem;

namespace {

const std::string kRisposta = "The budget moves to the next quarter.";

// One voice on one channel: half a second of silence, the phrase, two seconds of silence.
void canale(const fs::path& cartella, const fs::path& file, const std::string& voce, const std::string& frase) {
  ASSERT_EQ(prova_voce_vera::esegui("/usr/bin/espeak-ng",
                                    {"-v", voce, "-s", "150", "-w", (cartella / "a.wav").string(), frase}),
            0);
  ASSERT_EQ(prova_voce_vera::esegui("/usr/bin/sox", {"-D", (cartella / "a.wav").string(), "-r", "16000", "-c", "1",
                                                    "-b", "16", "-e", "signed-integer", (cartella / "b.wav").string(),
                                                    "pad", "0.5", "2"}),
            0);
  auto campioni = nucleo::pcm16InCampioni(prova::voce::pcmDaWav(cartella / "b.wav"));
  auto dati = nucleo::campioniInPCM16(campioni);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(dati.data()), static_cast<std::streamsize>(dati.size()));
}

}  // namespace

TEST(RiunioneVera, ATwoVoiceMeetingIsTranscribedAndGetsItsReport) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
  prova_rete::CicloReale ciclo;
  prova_basi::CartellaProvvisoria cartella;

  // The provider stand-in answers every report request with a titled report.
  prova_rete::ServerProva fornitore;
  fornitore.srv().Post("/v1/messages", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(prova_rete::rispostaAnthropic("# Budget review\n\nThe budget moves; the report goes out Friday."),
                  "application/json");
  });
  fornitore.avvia();
  fondamenta::DifettiMemoria d;
  d.imposta(fondamenta::Chiave<std::string>{"indirizzoAnthropic", ""}, fornitore.base());
  auto cliente = nucleo::ClientiLLM::per(nucleo::Chiavi::Servizio::anthropic, "chiave-RIUNIONE-1234567890",
                                         {"claude-haiku-4-5", "gpt-5-mini"}, &d);

  auto percorsi =
      nucleo::ServizioVoce::Percorsi::crea(fs::path(VELANTO_VOCE_PROGRAMMA).parent_path(), VELANTO_VOCE_PROVA);
  ASSERT_TRUE(percorsi.has_value());
  auto servizio = nucleo::ServizioVoce::crea(*percorsi);
  ASSERT_TRUE(servizio->installato()) << VELANTO_VOCE_PROVA;

  // A meeting the recorder left behind: both channels on disk, not yet transcribed.
  auto archivio = nucleo::ArchivioRiunioni::apri(*cartella / "riunioni");
  auto r = Riunione::registrata(fondamenta::Uuid::casuale(), "Revisione", std::chrono::system_clock::now(),
                                cervello::LinguaDettatura::en, std::nullopt, {}, false,
                                Riunione::Condivisione::privata, false, false);
  r.stato = Riunione::Stato::trascrizione;
  auto fatto = fondamenta::avvia(fondamenta::principale(), [archivio, r]() { return archivio->crea(r); });
  ciclo.completa(fatto);
  canale(*cartella, archivio->filePCM(r.id, Canale::io), "en-us", prova_voce_vera::kFrase);
  canale(*cartella, archivio->filePCM(r.id, Canale::altri), "en-gb+f3", kRisposta);

  auto t = nucleo::TrascrittoreRiunione::crea(
      archivio, std::make_shared<nucleo::TrattiMLX>(servizio), nucleo::TrascrittoreRiunione::parametriDalVivo(),
      nucleo::TrascrittoreRiunione::parametriImportate(), {}, {}, nullptr, {}, nullptr,
      [] { return std::optional<std::set<std::string>>(std::set<std::string>{"en"}); });
  nucleo::RiunioniApp::Servizi s;
  s.archivio = archivio;
  s.clienteAI = [cliente] { return cliente; };
  s.regolazioni = [] {
    nucleo::RiunioniApp::Regolazioni x;
    x.lingua = cervello::LinguaDettatura::en;
    x.schemaAutomatico = false;
    return x;
  };
  auto app = nucleo::RiunioniApp::crea(std::move(s));

  auto lavoro = fondamenta::avvia(fondamenta::principale(), [servizio, app, t, archivio, id = r.id]() -> Compito<
                                                                                                      std::optional<Riunione>> {
    auto avvio = servizio->avvia();
    co_await std::move(avvio);
    // Launch: the controller takes the half-done meeting up by itself.
    app->preparaTrascrittore(nucleo::RiunioniApp::trascriveCon(t));
    std::optional<Riunione> finita;
    for (int giro = 0; giro < 600; ++giro) {
      auto letta = archivio->riunione(id);
      finita = co_await std::move(letta);
      if (finita && finita->stato == Riunione::Stato::pronta) break;
      co_await fondamenta::dormi(std::chrono::milliseconds(500));
    }
    auto spegni = servizio->spegni();
    co_await std::move(spegni);
    co_return finita;
  });
  ASSERT_TRUE(ciclo.attendi(lavoro, std::chrono::seconds(320)));
  const auto finita = ciclo.completa(lavoro);
  ASSERT_TRUE(finita);
  ASSERT_EQ(finita->stato, Riunione::Stato::pronta) << finita->nota.value_or("");

  std::string io, altri;
  for (const auto& seg : finita->segmenti) (seg.canale == Canale::io ? io : altri) += seg.testo + " ";
  std::cout << "  io:    " << io << "\n  altri: " << altri << "\n";
  EXPECT_LE(nucleo::Confronto::erroriParole(prova_voce_vera::kFrase, io).modifiche, 3) << io;
  EXPECT_LE(nucleo::Confronto::erroriParole(kRisposta, altri).modifiche, 3) << altri;

  ASSERT_TRUE(finita->rapporti);
  ASSERT_EQ(finita->rapporti->size(), 1u);
  EXPECT_EQ(finita->titolo, "Budget review");
  EXPECT_EQ(finita->riassunto, "The budget moves; the report goes out Friday.");
  // The provider was sent the transcript, with the key only in its own header.
  const auto ricevute = fornitore.ricevute();
  ASSERT_EQ(ricevute.size(), 1u);
  EXPECT_NE(ricevute[0].corpo.find("quarterly"), std::string::npos);
  EXPECT_EQ(ricevute[0].corpo.find("chiave-RIUNIONE"), std::string::npos);
}
