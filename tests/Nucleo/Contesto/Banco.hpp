/*
 * Runs the real Contesto and AlberoAX over a substitute accessibility tree, on a loop whose time
 * is virtual. A test describes the application in front, the known processes and the focused node,
 * then passes a coroutine to esegui, which drives the loop until the result is there. The
 * substitute advances the same clock as the loop, so a slow call can use up a time budget without
 * real waiting.
 */
#pragma once
// The context capture over an in-memory accessibility tree on the virtual loop.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Contesto/AlberoAX.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "sostituti/Nucleo/AccessibilitaProva.hpp"

namespace nucleo::prova {

using namespace std::chrono_literals;
using fondamenta::Compito;
using fondamenta::Durata;

struct BancoContesto : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<AccessibilitaProva> ax = std::make_shared<AccessibilitaProva>();
  std::optional<AppAttiva> davanti;
  std::map<std::int32_t, AppAttiva> processi;
  std::shared_ptr<AlberoAX> albero = std::make_shared<AlberoAX>(ax, 4242);
  // Both functions read the fixture's fields when called, so a test may change davanti or processi
  // after construction. ax and albero must stay declared above, since they are passed in here.
  std::shared_ptr<Contesto> contesto =
      std::make_shared<Contesto>(ax,
                                 FonteApp{.primoPiano = [this] { return davanti; },
                                          .perPid = [this](std::int32_t pid) -> std::optional<AppAttiva> {
                                            auto i = processi.find(pid);
                                            if (i == processi.end()) return std::nullopt;
                                            return i->second;
                                          }},
                                 albero);

  BancoContesto() {
    ax->avanza = [this](Durata d) { amb.avanza(d); };
  }

  // The frontmost application "Note" (pid 100) with a focused field in a window.
  std::shared_ptr<NodoProva> campo(const std::string& testo, std::int64_t posizione, std::int64_t lunghezza) {
    davanti = AppAttiva{.bundleID = "org.prova.Note", .nome = "Note", .pid = 100, .percorso = std::nullopt};
    // This is a copy: a later change to davanti, such as another identity or pid 0, does not reach
    // the entry for process 100.
    processi[100] = *davanti;
    auto finestra = nodo();
    finestra->titolo = "Lettera a Marta — Note";
    finestra->ruolo = "AXWindow";
    auto c = nodo();
    c->pid = 100;
    c->ruolo = "AXTextArea";
    c->scrivibile = true;
    c->testo = testo;
    c->selezione = piattaforma::IntervalloTesto{posizione, lunghezza};
    c->finestra = finestra;
    ax->fuoco = c;
    return c;
  }

  // The type of the result has to be written at the call, because it cannot be deduced from a
  // lambda passed as std::function.
  template <class T>
  T esegui(std::function<Compito<T>()> f) {
    auto m = fondamenta::avvia(amb.principale(), [f]() -> Compito<T> {
      auto c = f();
      co_return co_await std::move(c);
    });
    return amb.completa(m);
  }
  FotoContesto foto(Durata tetto = Contesto::tettoPredefinito) {
    return esegui<FotoContesto>([this, tetto] { return contesto->fotografa(tetto); });
  }
};

}  // namespace nucleo::prova
