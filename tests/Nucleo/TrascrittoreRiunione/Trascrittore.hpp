/*
 * Supplies the fixture and the fakes with which the transcriber is driven. A test creates a
 * meeting, appends samples to a channel's raw file, runs one of the transcriber's tasks on the
 * virtual loop and reads the meeting back from the archive. The fake engine records what it is
 * asked and answers through functions that a test can replace, and the fake recogniser works the
 * same way. Delays are in virtual time, so they cost no real waiting. The glossary, the user's
 * voice print and the served languages are read through callbacks whenever the transcriber asks,
 * but the recogniser is handed over in crea, so a test that sets it must call crea again.
 */
#pragma once
// The meeting transcriber on the virtual loop over a real archive in a temporary
// folder, with a scripted speech engine and speaker recogniser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/ErroreHelper.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"
#include "tests/Nucleo/Riunioni/Comune.hpp"

namespace prova_trascrittore {

using cervello::Canale;
using cervello::Riunione;
using fondamenta::Compito;
using namespace std::chrono_literals;
using nucleo::RichiestaTratto;
using nucleo::RisultatoTratto;
using nucleo::SegmentoTrascritto;
using prova_riunioni::attendi;
using prova_riunioni::uuid;

// A speech engine that answers by script and keeps every request.
struct OrecchioFinto : nucleo::TrascriviTratti {
  // Keeps the number of samples and not the samples, which is enough to tell spans apart.
  struct Chiamata {
    std::size_t campioni = 0;
    RichiestaTratto richiesta;
  };
  std::vector<Chiamata> chiamate;
  // Different words each time, so no answer repeats an earlier one.
  std::function<RisultatoTratto(const Chiamata&)> risposta = [this](const Chiamata& c) {
    const auto n = std::to_string(chiamate.size());
    return RisultatoTratto{
        {{0.0, static_cast<double>(c.campioni) / 16000.0, "we discuss item " + n + " of the plan", {}, -0.2, {}}},
        "en",
        {}};
  };
  fondamenta::Durata durata{0};
  // Runs after the delay and just before the answer. If it throws, the request stays recorded and
  // the caller gets the exception.
  std::function<void(const Chiamata&)> prima;  // may throw
  int inCorso = 0, massimoInCorso = 0;  // calls not yet answered

  Compito<std::vector<SegmentoTrascritto>> trascrivi(std::vector<float>, cervello::LinguaDettatura,
                                                     std::optional<std::string>) override {
    // Leaves no trace in chiamate, so a request through this method would not be counted.
    co_return std::vector<SegmentoTrascritto>{};
  }
  Compito<RisultatoTratto> trascriviRichiesta(std::vector<float> campioni, RichiestaTratto richiesta) override {
    chiamate.push_back({campioni.size(), richiesta});
    // A copy, because another call may append to the vector while this one sleeps, and a reference
    // could then dangle.
    const auto c = chiamate.back();
    massimoInCorso = std::max(massimoInCorso, ++inCorso);
    // Lowers the count on every way out, including an exception or a task destroyed while it
    // sleeps.
    struct Fine {
      int& n;
      ~Fine() { --n; }
    } fine{inCorso};
    if (durata.count() > 0) {
      auto d = fondamenta::dormi(durata);
      co_await std::move(d);
    }
    if (prima) prima(c);
    co_return risposta(c);
  }
};

struct VociFinte : nucleo::RiconosciVoci {
  std::string nomeModello = "modello-prova";
  // Must be set before riconosci runs, since calling an empty function throws. perCampioni may
  // stay empty, and then no print is given.
  std::function<cervello::VociCanale(const std::filesystem::path&)> perFile;
  std::function<std::optional<std::vector<float>>(std::size_t)> perCampioni;
  int impronteChieste = 0;
  std::string modello() const override { return nomeModello; }
  Compito<cervello::VociCanale> riconosci(std::filesystem::path p) override { co_return perFile(p); }
  Compito<std::optional<std::vector<float>>> impronta(std::vector<float> c) override {
    ++impronteChieste;
    co_return perCampioni ? perCampioni(c.size()) : std::nullopt;
  }
  Compito<std::vector<std::optional<std::vector<float>>>> impronte(std::filesystem::path,
                                                                   std::vector<std::pair<double, double>> t) override {
    // One empty entry for each stretch asked, so the answer lines up with the request.
    co_return std::vector<std::optional<std::vector<float>>>(t.size());
  }
};

// Speech as a loud tone, silence as zeros.
inline void voce(std::vector<float>& v, double secondi, float ampiezza = 0.3f) {
  // A fraction of a sample is cut off; 1.5 s gives 24000 samples.
  const auto n = static_cast<std::size_t>(secondi * 16000);
  for (std::size_t i = 0; i < n; ++i) v.push_back(ampiezza * static_cast<float>(std::sin(i * 0.12)));
}
inline void silenzio(std::vector<float>& v, double secondi) {
  v.insert(v.end(), static_cast<std::size_t>(secondi * 16000), 0.0f);
}

struct Trascrittore : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  prova_basi::CartellaProvvisoria base;
  std::filesystem::path radice = *base / "riunioni";
  // Looked up at each compression, so a test can set it after the archive has been opened.
  std::function<void()> allaCompressione;
  // Compression is faked: it writes a few bytes to the target and reports 1.0, which lets tests
  // check that the audio file exists without encoding anything.
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(
      radice, [this](const std::vector<std::pair<std::filesystem::path, double>>&, const std::filesystem::path& a) {
        if (allaCompressione) allaCompressione();
        std::ofstream(a) << "m4a";
        return 1.0;
      });
  std::shared_ptr<OrecchioFinto> orecchio = std::make_shared<OrecchioFinto>();
  std::shared_ptr<VociFinte> voci;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::optional<std::set<std::string>> servite;
  std::optional<cervello::ImprontaVoce> mia;
  std::vector<cervello::VoceGlossario> glossario{{"Sonetrakit", {}, "prodotto", "personale", true, std::nullopt}};
  std::shared_ptr<nucleo::TrascrittoreRiunione> t;

  void SetUp() override {
    fondamenta::installaDestinazioneRegistro(registro);
    crea();
  }
  void TearDown() override {
    // Work still queued may use this fixture through the callbacks, so it is run to the end before
    // the members go.
    amb.eseguiFinoAQuiete();
    fondamenta::installaDestinazioneRegistro(nullptr);
  }
  void crea() {
    t = nucleo::TrascrittoreRiunione::crea(
        archivio, orecchio, nucleo::TrascrittoreRiunione::parametriDalVivo(),
        nucleo::TrascrittoreRiunione::parametriImportate(),
        [this] {
          return nucleo::TrascrittoreRiunione::Glossario{glossario, nullptr};
        },
        [](cervello::LinguaDettatura) { return std::optional<std::string>("Velanto"); }, voci, [this] { return mia; },
        nullptr, [this] { return servite; });
  }

  // n becomes the meeting's identifier, so it must differ between meetings of one test.
  Riunione nuova(int n, cervello::LinguaDettatura lingua = cervello::LinguaDettatura::en, bool rifinitura = false) {
    auto r = Riunione::registrata(uuid(n), "Riunione", std::chrono::sys_days{std::chrono::year{2026} / 2 / 1}, lingua,
                                  std::nullopt, {}, false, Riunione::Condivisione::privata, false, rifinitura);
    attendi(amb, archivio->crea(r));
    return r;
  }
  // Appends, so repeated calls act as a recording that grows. It also creates the raw file again
  // after a final run has removed it.
  void scriviCanale(const Riunione& r, Canale c, const std::vector<float>& campioni) {
    auto dati = nucleo::campioniInPCM16(campioni);
    std::ofstream f(archivio->filePCM(r.id, c), std::ios::binary | std::ios::app);
    f.write(reinterpret_cast<const char*>(dati.data()), static_cast<std::streamsize>(dati.size()));
  }
  // Requires that the meeting still exists: an empty answer is dereferenced.
  Riunione letta(const Riunione& r) { return *attendi(amb, archivio->riunione(r.id)); }
  void cambia(const Riunione& r, std::function<void(Riunione&)> f) { attendi(amb, archivio->aggiorna(r.id, f)); }

  // Two spoken stretches with pauses: [1, 3) s and [4.5, 6.5) s.
  static std::vector<float> dueFrasi() {
    std::vector<float> v;
    silenzio(v, 1);
    voce(v, 2);
    silenzio(v, 1.5);
    voce(v, 2);
    // This closing pause lets the cutter end the second stretch during a live pass. The whole is
    // 8.5 s, or 136000 samples.
    silenzio(v, 2);
    return v;
  }
};

}  // namespace prova_trascrittore
