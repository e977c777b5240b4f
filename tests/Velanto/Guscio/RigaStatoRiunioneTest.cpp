// The tray's status line while a meeting records: it says so, with the meeting's
// time, and that the dictation key still works; the other states keep their words.
#include <gtest/gtest.h>

#include "Velanto/App/MenuVista.hpp"
#include "Velanto/Guscio/BancoGuscio.hpp"

namespace {

using velanto::StatoDettatura;
using Caso = StatoDettatura::Caso;

TEST(RigaStatoRiunione, AMeetingRecordingIsSaidWithTheKeyThatStillDictates) {
  const struct {
    StatoDettatura stato;
    std::optional<bool> inPausa;
    std::string tempo;
    const char* atteso;
  } casi[] = {
      {StatoDettatura::di(Caso::pronta), std::nullopt, "", "Pronta: tieni premuto Ctrl destro da solo"},
      {StatoDettatura::di(Caso::pronta), false, "01:15",
       "Riunione in registrazione (01:15): per dettare tieni premuto Ctrl destro da solo"},
      {StatoDettatura::di(Caso::pronta), true, "01:15",
       "Riunione in pausa (01:15): per dettare tieni premuto Ctrl destro da solo"},
      {StatoDettatura::di(Caso::pronta), false, "",
       "Riunione in registrazione: per dettare tieni premuto Ctrl destro da solo"},
      // A dictation during the meeting, or a suspended app, says what it says without one.
      {StatoDettatura::registra(false), false, "01:15", "Ti ascolto…"},
      {StatoDettatura::di(Caso::elabora), false, "01:15", "Scrivo…"},
      {StatoDettatura::di(Caso::sospesa), false, "01:15", "Sospesa"},
  };
  for (const auto& c : casi) {
    auto m = banco_guscio::modelloPronto();
    m.riunioni = true;
    m.stato = c.stato;
    m.riunioneInPausa = c.inPausa;
    m.tempoRiunione = c.tempo;
    EXPECT_EQ(velanto::rigaStato(m), c.atteso);
  }
}

}  // namespace
