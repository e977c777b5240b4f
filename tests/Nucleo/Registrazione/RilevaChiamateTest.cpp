// Call detection: confirmation and absence delays counted in steps of 3 s, the
// candidate choice, and the names of call applications.
#include <gtest/gtest.h>

#include "Nucleo/Registrazione/RilevaChiamate.hpp"

using nucleo::ProcessoCheSuona;
using nucleo::RilevaChiamate;
using Evento = RilevaChiamate::Evento;

namespace {

// Passed as our own process id, which aggiorna leaves out of the candidates.
constexpr std::int32_t kMio = 100;
// A fixed date, so no result depends on when the tests run.
const RilevaChiamate::Data kT0 = std::chrono::system_clock::time_point{} + std::chrono::hours(500000);

// Step n is 3n seconds after the start. Steps count from 0, so the fifth is passo(4), at 12 s.
RilevaChiamate::Data passo(int n) { return kT0 + std::chrono::seconds(3 * n); }

// One process other than ours that is capturing, which is what makes it a candidate.
const std::vector<ProcessoCheSuona> kChiamata{{200, std::string("us.zoom.xos"), true}};
const std::vector<ProcessoCheSuona> kNiente{};

}  // namespace

TEST(RilevaChiamate, BeginsOnTheFifthStepAfterTwelveSecondsNotOnTheFourth) {
  RilevaChiamate r;
  // Steps 0 to 3 reach 9 s, short of the 12 s of confirmation.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.aggiorna(kChiamata, kMio, passo(i)), std::nullopt) << i;
  EXPECT_FALSE(r.inChiamata);
  EXPECT_EQ(r.aggiorna(kChiamata, kMio, passo(4)), Evento::iniziata("us.zoom.xos"));
  EXPECT_TRUE(r.inChiamata);
  EXPECT_EQ(r.app, "us.zoom.xos");
  EXPECT_EQ(r.aggiorna(kChiamata, kMio, passo(5)), std::nullopt);  // reported once
}

TEST(RilevaChiamate, EndsOnTheFourthStepWithoutItAndAReturnCancelsTheEnding) {
  RilevaChiamate r;
  // No confirmation, so the call begins on the first step and the test is about its ending alone.
  r.conferma = 0;
  ASSERT_EQ(r.aggiorna(kChiamata, kMio, passo(0)), Evento::iniziata("us.zoom.xos"));
  // Absent at 1, 2, back at 3: no end; absent again from 4, ends at 7 (9 s), not at 6 (6 s).
  EXPECT_EQ(r.aggiorna(kNiente, kMio, passo(1)), std::nullopt);
  EXPECT_EQ(r.aggiorna(kNiente, kMio, passo(2)), std::nullopt);
  EXPECT_EQ(r.aggiorna(kChiamata, kMio, passo(3)), std::nullopt);
  // The return clears the start of the absence; otherwise the one at step 4 would count from step
  // 1 and end the call too early.
  EXPECT_FALSE(r.assenteDa);
  EXPECT_EQ(r.aggiorna(kNiente, kMio, passo(4)), std::nullopt);
  EXPECT_EQ(r.aggiorna(kNiente, kMio, passo(5)), std::nullopt);
  EXPECT_EQ(r.aggiorna(kNiente, kMio, passo(6)), std::nullopt);
  EXPECT_EQ(r.aggiorna(kNiente, kMio, passo(7)), Evento::finita());
  EXPECT_FALSE(r.inChiamata);
  EXPECT_FALSE(r.app);
  EXPECT_FALSE(r.assenteDa);
}

TEST(RilevaChiamate, AnInterruptedSightingStartsAgainFromZero) {
  RilevaChiamate r;
  r.aggiorna(kChiamata, kMio, passo(0));
  r.aggiorna(kChiamata, kMio, passo(1));
  r.aggiorna(kChiamata, kMio, passo(2));
  EXPECT_EQ(r.aggiorna(kNiente, kMio, passo(3)), std::nullopt);
  EXPECT_FALSE(r.vistaDa);
  // Counting restarts at step 4, so 12 s are reached at step 8. Had the first sighting been kept,
  // the call would have begun at step 4.
  for (int i = 4; i < 8; ++i) EXPECT_EQ(r.aggiorna(kChiamata, kMio, passo(i)), std::nullopt) << i;
  EXPECT_EQ(r.aggiorna(kChiamata, kMio, passo(8)), Evento::iniziata("us.zoom.xos"));
}

TEST(RilevaChiamate, OurOwnProcessAndPlayersThatDoNotCaptureAreNeverCandidates) {
  RilevaChiamate r;
  r.conferma = 0;
  // Our process captures but is ours; the player makes sound but does not capture. Each fails one
  // condition.
  std::vector<ProcessoCheSuona> soloNoi{{kMio, std::string("it.morvale.velanto"), true},
                                        {300, std::string("org.videolan.vlc"), false}};
  EXPECT_EQ(r.aggiorna(soloNoi, kMio, passo(0)), std::nullopt);
  EXPECT_FALSE(r.vistaDa);
  // The first capturing other process in list order is the candidate.
  soloNoi.push_back({400, std::nullopt, true});
  soloNoi.push_back({500, std::string("com.hnc.Discord"), true});
  // Process 400 has no application id but comes before Discord, so it is chosen: the call begins
  // without a name, and app stays empty.
  EXPECT_EQ(r.aggiorna(soloNoi, kMio, passo(1)), Evento::iniziata(std::nullopt));
  EXPECT_FALSE(r.app);
}

TEST(RilevaChiamate, ZeroDelaysReportAtOnce) {
  RilevaChiamate r;
  r.conferma = 0;
  // With no delay, a single step without the process ends the call.
  r.fine = 0;
  EXPECT_EQ(r.aggiorna(kChiamata, kMio, passo(0)), Evento::iniziata("us.zoom.xos"));
  EXPECT_EQ(r.aggiorna(kNiente, kMio, passo(1)), Evento::finita());
}

TEST(RilevaChiamate, NamesCallApplicationsByPrefix) {
  struct Caso {
    std::optional<std::string> id;
    std::optional<std::string> nome;
  };
  // Case does not matter, and any ending after the prefix is accepted, as with "teamsxyz".
  // "us.zoo" is shorter than the prefix and does not match, and a missing id gives no name.
  const Caso casi[] = {
      {"US.ZOOM.XOS", "Zoom"},
      {"com.microsoft.teams2", "Microsoft Teams"},
      {"com.microsoft.teamsxyz", "Microsoft Teams"},
      {"com.apple.FaceTime", "FaceTime"},
      {"com.tinyspeck.slackmacgap", "Slack"},
      {"Cisco-Systems.Spark", "Webex"},
      {"com.hnc.Discord", "Discord"},
      {"net.whatsapp.WhatsApp", "WhatsApp"},
      {"org.mozilla.firefox", std::nullopt},
      {"us.zoo", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (auto& c : casi) EXPECT_EQ(RilevaChiamate::nomeAppChiamata(c.id), c.nome) << c.id.value_or("(none)");
}
