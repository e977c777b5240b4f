// Mode keys: parsing, allowed keys, making a pair valid, and the texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Nucleo/Tasto/Tasto.hpp"
#include "Nucleo/Tasto/TastoModo.hpp"
#include "Fondamenta/Errore.hpp"

namespace nucleo {
namespace {

using T = TastoModo;
using cervello::ModoDettatura;

TEST(TastoModo, DaGrezzo) {
  EXPECT_EQ(T::da("p"), T::lettera('P'));
  EXPECT_EQ(T::da("P"), T::lettera('P'));
  EXPECT_EQ(T::da("shift"), T::maiuscole());
  EXPECT_EQ(T::da("ctrl"), T::controllo());
  EXPECT_EQ(T::da("alt"), T::opzione());
  for (const char* no : {"PP", "1", "é", "Shift", "", "CTRL"}) EXPECT_FALSE(T::da(no)) << no;
  EXPECT_EQ(std::hash<T>()(*T::da("p")), std::hash<T>()(*T::da("P")));
}

TEST(TastoModo, Ammessi) {
  auto testo = [](SceltaTasto s) {
    std::string r;
    for (auto& t : T::ammessi(s)) r += t.grezzo() + " ";
    return r;
  };
  EXPECT_EQ(testo(SceltaTasto::fn), "ctrl shift alt B G I J K L O P R S T U V W X Y Z ");
  EXPECT_EQ(testo(SceltaTasto::comandoDestro), testo(SceltaTasto::fn));
  EXPECT_EQ(testo(SceltaTasto::controlloOpzione), "shift B G I J L O P S T U V W X Y Z ");
}

struct CasoValidi {
  SceltaTasto scelta;
  T prompt, punteggiatura;
  T attesoPrompt, attesoPunteggiatura;
};

class Validi : public ::testing::TestWithParam<CasoValidi> {};

TEST_P(Validi, DannoLaCoppiaAttesa) {
  const auto& c = GetParam();
  auto r = TastiModo::validi(c.scelta, c.prompt, c.punteggiatura);
  EXPECT_EQ(r.prompt, c.attesoPrompt);
  EXPECT_EQ(r.punteggiatura, c.attesoPunteggiatura);
  EXPECT_EQ(TastiModo::sonoValidi(c.scelta, c.prompt, c.punteggiatura),
            c.prompt == c.attesoPrompt && c.punteggiatura == c.attesoPunteggiatura);
}

INSTANTIATE_TEST_SUITE_P(
    Tabella, Validi,
    ::testing::Values(
        CasoValidi{SceltaTasto::fn, T::lettera('P'), T::maiuscole(), T::lettera('P'), T::maiuscole()},
        CasoValidi{SceltaTasto::controlloOpzione, T::controllo(), T::maiuscole(), T::lettera('P'), T::maiuscole()},
        CasoValidi{SceltaTasto::controlloOpzione, T::maiuscole(), T::opzione(), T::maiuscole(), T::lettera('B')},
        CasoValidi{SceltaTasto::fn, T::lettera('P'), T::lettera('P'), T::lettera('P'), T::maiuscole()},
        CasoValidi{SceltaTasto::controlloOpzione, T::lettera('K'), T::lettera('R'), T::lettera('P'), T::maiuscole()},
        CasoValidi{SceltaTasto::fn, T::opzione(), T::lettera('E'), T::opzione(), T::maiuscole()},
        // The prompt key avoids a valid punctuation key: P is taken, so the next allowed.
        CasoValidi{SceltaTasto::fn, T::lettera('A'), T::lettera('P'), T::controllo(), T::lettera('P')}));

TEST(TastoModo, EtichetteNominanoIlTastoDelPC) {
  EXPECT_EQ(etichetta(SceltaTasto::fn), "Ctrl destro");
  EXPECT_EQ(etichetta(SceltaTasto::comandoDestro), "Alt Gr");
  EXPECT_EQ(etichetta(SceltaTasto::controlloOpzione), "Ctrl+Alt");
  EXPECT_EQ(T::lettera('P').combinazione(SceltaTasto::fn), "Ctrl destro+P");
  EXPECT_EQ(T::maiuscole().combinazione(SceltaTasto::controlloOpzione), "Ctrl+Alt+⇧");
  EXPECT_EQ(T::controllo().combinazione(SceltaTasto::comandoDestro), "Alt Gr+Ctrl");
  EXPECT_EQ(T::opzione().etichetta(), "Alt");
  EXPECT_EQ(T::maiuscole().etichetta(), "⇧ Maiuscole");
  EXPECT_EQ(TastiModo::predefiniti().etichette(SceltaTasto::comandoDestro),
            (TastiModo::Etichette{"Alt Gr", "Alt Gr+P", "Alt Gr+⇧"}));
}

TEST(TastoModo, Unisci) {
  EXPECT_EQ(T::unisci({}), "");
  EXPECT_EQ(T::unisci({"Esc"}), "Esc");
  EXPECT_EQ(T::unisci({"Esc", "X"}), "Esc e X");
  EXPECT_EQ(T::unisci({"Esc", "X", "Y"}), "Esc, X e Y");
}

TEST(TastiModo, TastoEModo) {
  TastiModo m{T::lettera('P'), T::maiuscole()};
  EXPECT_EQ(m.tasto(ModoDettatura::prompt), T::lettera('P'));
  EXPECT_EQ(m.tasto(ModoDettatura::punteggiatura), T::maiuscole());
  EXPECT_FALSE(m.tasto(ModoDettatura::normale));
  EXPECT_EQ(m.modo(T::maiuscole()), ModoDettatura::punteggiatura);
  EXPECT_EQ(m.modo(*T::da("p")), ModoDettatura::prompt);
  EXPECT_FALSE(m.modo(T::opzione()));
}

TEST(SaluteTasto, Avviso) {
  SaluteTasto s;
  EXPECT_EQ(s.avviso(), "Manca una sessione X11: Velanto non sente il tasto.");
  s.accessibilita = true;
  EXPECT_EQ(s.avviso(), "Il tasto non risponde: riapri Velanto.");
  s.tapVivo = true;
  EXPECT_FALSE(s.avviso());
  s.inputProtetto = 0;
  EXPECT_EQ(s.avviso(), "Immissione protetta accesa: Esc, Ctrl destro+Spazio e Ctrl destro+P non arrivano a Velanto.");
  s.scelta = SceltaTasto::comandoDestro;
  s.modi = {T::controllo(), T::maiuscole()};
  EXPECT_EQ(s.avviso(), "Immissione protetta accesa: Esc non arriva a Velanto.");
}

TEST(OpzioniTasto, JsonConLeChiaviDelFormato) {
  OpzioniTasto o;
  o.codiciLettere = {{"P", 35}};
  nlohmann::json j = o;
  EXPECT_EQ(j, nlohmann::json::parse(R"({"scelta":"fn","modi":{"prompt":"P","punteggiatura":"shift"},
    "codiciLettere":{"P":35},"bloccaSelettoreEmoji":true,"soglie":{"tocco":0.2,"doppioTocco":0.5}})"));
  EXPECT_EQ(j.get<OpzioniTasto>(), o);
  EXPECT_THROW(nlohmann::json::parse(R"("globo")").get<SceltaTasto>(), fondamenta::Errore);
}

}  // namespace
}  // namespace nucleo
