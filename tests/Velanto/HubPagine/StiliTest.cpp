// The writing-styles page: the examples in each style, the choice stored per
// kind of application in the settings' "stili", the kind shown not kept.
#include "Velanto/BancoHub.hpp"

using namespace banco_hub;

namespace {

TEST(Stili, CardsAndTheStoredChoicePerKind) {
  Banco b{"offscreen"};
  auto* w = b.apri("hub");
  b.hub->impostaSezione("stili");
  b.disegna(w);
  EXPECT_EQ(testo(w, "stili.esempi"), "WhatsApp, Telegram, Signal…");
  EXPECT_EQ(testo(w, "stili.esempio.0"), "Ciao! Domani alle 11 ci vediamo con il team. Porta il portatile.");
  EXPECT_EQ(testo(w, "stili.esempio.1"), "Ciao! Domani alle 11 ci vediamo con il team. Porta il portatile");
  EXPECT_EQ(testo(w, "stili.esempio.2"), "ciao! domani alle 11 ci vediamo con il team. porta il portatile");
  auto segno = [&](int i) { return trova(w, QString("stili.segno.%1").arg(i))->property("name").toString(); };
  EXPECT_EQ(segno(0), "checkmark.circle.fill");  // nothing stored: formal
  EXPECT_EQ(segno(2), "circle");
  clic(b, w, "stili.stile.2");
  EXPECT_EQ(b.impostazioni->valore("stili"), (nlohmann::json{{"messaggi", "moltoInformale"}}));
  EXPECT_EQ(segno(2), "checkmark.circle.fill");
  EXPECT_EQ(segno(0), "circle");
  clic(b, w, "stili.gruppo.2");
  EXPECT_EQ(testo(w, "stili.esempi"), "Thunderbird, Evolution, Gmail nel browser…");
  EXPECT_EQ(segno(0), "checkmark.circle.fill");
  clic(b, w, "stili.stile.1");
  EXPECT_EQ(b.impostazioni->valore("stili"), (nlohmann::json{{"messaggi", "moltoInformale"}, {"email", "informale"}}));
  // Built again: messages first.
  b.hub->impostaSezione("home");
  b.hub->impostaSezione("stili");
  b.disegna(w);
  EXPECT_EQ(testo(w, "stili.esempi"), "WhatsApp, Telegram, Signal…");
  EXPECT_EQ(segno(2), "checkmark.circle.fill");
}

}  // namespace
