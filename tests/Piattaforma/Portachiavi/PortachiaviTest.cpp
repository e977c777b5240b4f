#include <gtest/gtest.h>

#include <cstdlib>

#include "Piattaforma/Portachiavi/Portachiavi.hpp"
#include "Piattaforma/Portachiavi/PortachiaviMemoria.hpp"

using namespace piattaforma;

namespace {

TEST(PortachiaviSegreti, WithoutASessionBusTheServiceIsUnavailable) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velanto-bus", 1);
  unsetenv("DISPLAY");
  auto p = creaPortachiaviSegreti();
  for (auto prova : std::vector<std::function<void()>>{
           [&] { p->salva("velanto-anthropic", "velanto", "k"); },
           [&] { p->leggi("velanto-anthropic", "velanto", false); },
           [&] { p->esiste("velanto-anthropic", "velanto"); },
       }) {
    try {
      prova();
      ADD_FAILURE() << "doveva fallire";
    } catch (const ErroreSegreto& e) {
      EXPECT_EQ(e.codice(), ErroreSegreto::kNonDisponibile);
      EXPECT_EQ(e.messaggio(), "servizio dei segreti non disponibile");
    }
  }
}

TEST(PortachiaviMemoria, LockedItemsExistButReadOnlyWhenInteractive) {
  PortachiaviMemoria p;
  p.salva("velanto-groq", "velanto", "g");
  p.salva("velanto-groq", "velanto", "g2");
  EXPECT_EQ(p.quanti(), 1u);
  p.blocca("velanto-groq", "velanto");
  EXPECT_TRUE(p.esiste("velanto-groq", "velanto"));
  EXPECT_EQ(p.leggi("velanto-groq", "velanto", false), std::nullopt);
  EXPECT_EQ(p.leggi("velanto-groq", "velanto", true), "g2");
  EXPECT_TRUE(p.cancella("velanto-groq", "velanto"));
  EXPECT_FALSE(p.cancella("velanto-groq", "velanto"));
  p.guasta(ErroreSegreto(ErroreSegreto::kInterno, "rotto"));
  EXPECT_THROW(p.esiste("velanto-groq", "velanto"), ErroreSegreto);
}

}  // namespace
