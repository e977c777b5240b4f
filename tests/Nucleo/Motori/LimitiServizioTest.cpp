// The speech service's limits against the dictation they serve: a streamed session
// holds the longest recording the dictation allows, with little to spare, since
// its audio sits in the service's memory.
#include <gtest/gtest.h>

#include "Nucleo/Orchestratore/Orchestratore.hpp"
#include "Servizi/Voce/ServerVoce.hpp"

TEST(LimitiServizio, UnaSessioneContieneLaDettaturaPiuLungaEPocoAltro) {
  using namespace std::chrono;
  const auto dettatura = duration_cast<seconds>(nucleo::Orchestratore::Regolazioni{}.durataMassima);
  const auto sessione = seconds(servizi::voce::LimitiServer{}.secondiSessione);
  // The recording cap, plus what comes before the key press and after the release.
  EXPECT_GE(sessione, dettatura + seconds(30));
  EXPECT_LE(sessione, dettatura + dettatura / 4);
  // A whole session fits in the bodies the service takes, chunk by chunk or at once.
  const std::size_t byte = servizi::voce::LimitiServer{}.secondiSessione * 16000 * 2;
  EXPECT_GE(servizi::voce::LimitiServer{}.corpo, byte);
}
