/*
 * Runs an Orchestratore on a virtual clock, with substitutes that a test programs beforehand and
 * reads afterwards. A test prepares the substitutes and reg, calls crea(), then plays the
 * dictation key with premi() or detta() and moves time with amb.avanza(). Settings, providers and
 * callbacks belong to the orchestrator, so they can be set only once crea() has made it. What was
 * pasted, stored or shown is then read from inseritore, storico and pillola, and the phase from
 * fase().
 */
#pragma once
// The orchestrator on the virtual-time loop with a substitute for every collaborator.
#include <gtest/gtest.h>

#include <memory>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Orchestratore/Orchestratore.hpp"
#include "sostituti/Nucleo/CatenaProva.hpp"
#include "sostituti/Nucleo/ContestoProva.hpp"
#include "sostituti/Nucleo/InseritoreProva.hpp"
#include "sostituti/Nucleo/MotoreProva.hpp"
#include "sostituti/Nucleo/PillolaProva.hpp"
#include "sostituti/Nucleo/ProponiProva.hpp"
#include "sostituti/Nucleo/RegistratoreProva.hpp"
#include "sostituti/Nucleo/ScriviPromptProva.hpp"
#include "sostituti/Nucleo/StoricoProva.hpp"
#include "sostituti/Nucleo/TastoProva.hpp"

namespace nucleo::prova {

using namespace std::chrono_literals;
using fondamenta::Durata;
using E = EventoTasto;
using SP = StatoPillola;

struct Banco : ::testing::Test {
  // Must stay the first member: su takes the address of its main executor, and members are
  // destroyed in reverse order, so the loop outlives the rest.
  fondamenta::prova::Ambiente amb;
  // The test body plays the application's main thread, as the orchestrator expects.
  fondamenta::SuEsecutore su{&amb.principale()};
  std::shared_ptr<TastoProva> tasto = std::make_shared<TastoProva>();
  std::shared_ptr<RegistratoreProva> registratore = std::make_shared<RegistratoreProva>();
  std::shared_ptr<MotoreProva> motore = std::make_shared<MotoreProva>();
  std::shared_ptr<CatenaProva> catena = std::make_shared<CatenaProva>();
  std::shared_ptr<ContestoProva> contesto = std::make_shared<ContestoProva>();
  std::shared_ptr<InseritoreProva> inseritore = std::make_shared<InseritoreProva>();
  std::shared_ptr<PillolaProva> pillola = std::make_shared<PillolaProva>();
  std::shared_ptr<StoricoProva> storico = std::make_shared<StoricoProva>();
  std::shared_ptr<ScriviPromptProva> scrittore = std::make_shared<ScriviPromptProva>();
  bool conScrittore = true;  // false: the application has no prompt writer (no AI key)
  Orchestratore::Regolazioni reg;
  // Null until crea() runs; fase(), detta() and collegaScrittore() rely on it.
  std::shared_ptr<Orchestratore> orc;

  // The cursor stands before a space, so the adaptation to the cursor adds nothing
  // around the pasted text.
  Banco() {
    contesto->foto.dettatura.bundleID = "org.gnome.TextEditor";
    contesto->foto.dettatura.testoDopo = " ";
  }

  // Spoken commands as these tests say them, whatever the text module's wording.
  static passaggi::Riconoscitori riconoscitoriDiProva() {
    using L = cervello::LunghezzaPrompt;
    passaggi::Riconoscitori r;
    // The comparison is strict, so a text that is nothing but the command stays text. "Ciao,
    // invia." has 12 characters and the command 8, which leaves "Ciao" and true.
    r.invio = [](const std::string& t) {
      const std::string fine = ", invia.";
      if (t.size() > fine.size() && t.ends_with(fine)) return std::make_pair(t.substr(0, t.size() - fine.size()), true);
      return std::make_pair(t, false);
    };
    // "esteso" alone is a command only while a proposal is open; otherwise it is ordinary dictated
    // text.
    r.perSelezione = [](const std::string& t, cervello::LinguaDettatura, bool proposta) -> std::optional<L> {
      if (t == "trasformalo in un prompt") return L::adatta;
      if (proposta && t == "esteso") return L::esteso;
      return std::nullopt;
    };
    r.lunghezza = [](const std::string& t, cervello::LinguaDettatura) -> std::optional<L> {
      if (t.starts_with("creami un prompt dettagliato")) return L::esteso;
      return std::nullopt;
    };
    return r;
  }

  // Installs the test recognisers before avvia(), then lets the start-up work settle. A test that
  // wants other recognisers replaces them after this call.
  std::shared_ptr<Orchestratore>& crea() {
    orc = std::make_shared<Orchestratore>(tasto, registratore, motore, catena, contesto, inseritore, pillola, storico,
                                          Orchestratore::Glossario{}, reg);
    orc->riconoscitori = riconoscitoriDiProva();
    orc->avvia();
    amb.eseguiFinoAQuiete();
    return orc;
  }
  void collegaScrittore() {
    orc->fornitori.scrittorePrompt = [this]() -> std::shared_ptr<ScriviPrompt> {
      return conScrittore ? scrittore : nullptr;
    };
  }
  // Runs whatever the key event made ready without moving the clock, so delays measured from the
  // release stay exact.
  void premi(E e) {
    tasto->premi(e);
    amb.eseguiFinoAQuiete();
  }
  // A held dictation: press, hold, release.
  void detta(Durata tenuta = 1s) {
    premi(E::giu());
    amb.avanza(tenuta);
    premi(E::su());
  }
  std::vector<std::string> incollati() const {
    std::vector<std::string> t;
    for (const auto& c : inseritore->incollati) t.push_back(c.testo);
    return t;
  }
  // Compares the whole phase with its contents: an error must match in its text, a recording in
  // its hands-free flag.
  bool fase(const Orchestratore::Fase& f) const { return orc->fase() == f; }
  static Orchestratore::Fase pronta() { return {Orchestratore::Fase::Pronta{}}; }
  static Orchestratore::Fase elabora() { return {Orchestratore::Fase::Elabora{}}; }
  static Orchestratore::Fase errore(std::string t) { return {Orchestratore::Fase::Errore{std::move(t)}}; }
  static Orchestratore::Fase registra(bool maniLibere) { return {Orchestratore::Fase::Registra{maniLibere}}; }
};

}  // namespace nucleo::prova
