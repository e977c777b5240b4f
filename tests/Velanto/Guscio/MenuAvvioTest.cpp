// The tray menu's lines for permissions, what's new and updates.
#include <gtest/gtest.h>

#include "Velanto/App/MenuVista.hpp"

namespace {

using velanto::trovaVoce;

// One model is changed step by step and the list rebuilt with vociMenu after each change. The
// callbacks count into locals, so the totals at the end show which lines ran which action.
TEST(MenuAvvio, PermessiNovitaEAggiornamenti) {
  velanto::AzioniMenu a;
  int controlli = 0, novita = 0, permessi = 0;
  a.controllaAggiornamenti = [&] { ++controlli; };
  a.apriNovita = [&] { ++novita; };
  a.concediPermessi = [&] { ++permessi; };
  velanto::ModelloMenu m;
  m.stato = velanto::StatoDettatura::di(velanto::StatoDettatura::Caso::pronta);
  m.permessoMicrofono = velanto::PermessoMicrofono::concesso;
  m.accessibilita = true;
  m.versioneApp = "0.1.0";
  m.titoloControllaAggiornamenti = "Controlla gli aggiornamenti (spento in questa copia di prova)";
  auto v = velanto::vociMenu(m, a);
  EXPECT_EQ(trovaVoce(v, "concediPermessi"), nullptr);
  EXPECT_EQ(trovaVoce(v, "aggiornamenti"), nullptr);
  EXPECT_EQ(trovaVoce(v, "aggiornaAdesso"), nullptr);
  // ASSERT stops the test here, because the next line dereferences the result and a null would
  // crash the run.
  ASSERT_NE(trovaVoce(v, "novita"), nullptr);
  EXPECT_EQ(trovaVoce(v, "novita")->titolo, "Le novità di Velanto 0.1.0…");
  EXPECT_EQ(trovaVoce(v, "controllaAggiornamenti")->titolo,
            "Controlla gli aggiornamenti (spento in questa copia di prova)");
  EXPECT_EQ(trovaVoce(v, "tour"), nullptr);  // no hub to tour yet
  // The test has set neither the action nor the flag yet; both are given before the next list is
  // built.
  EXPECT_EQ(trovaVoce(v, "installaInCasa"), nullptr);
  int installazioni = 0;
  a.installaInCasa = [&] { ++installazioni; };
  m.installabileInCasa = true;
  v = velanto::vociMenu(m, a);
  ASSERT_NE(trovaVoce(v, "installaInCasa"), nullptr);
  EXPECT_EQ(trovaVoce(v, "installaInCasa")->titolo, "Installa Velanto nella tua cartella (~/.local)");
  trovaVoce(v, "installaInCasa")->azione();
  EXPECT_EQ(installazioni, 1);

  m.permessoMicrofono = velanto::PermessoMicrofono::negato;
  // The first string becomes the "aggiornamenti" title word for word, while the bare version below
  // is put into the "aggiornaAdesso" title.
  m.rigaAggiornamenti = "Aggiornamento 2.0.0 pronto: si installa quando non detti";
  m.aggiornamentoPronto = "2.0.0";
  v = velanto::vociMenu(m, a);
  ASSERT_NE(trovaVoce(v, "concediPermessi"), nullptr);
  EXPECT_EQ(trovaVoce(v, "aggiornamenti")->titolo, "Aggiornamento 2.0.0 pronto: si installa quando non detti");
  ASSERT_NE(trovaVoce(v, "aggiornaAdesso"), nullptr);
  EXPECT_EQ(trovaVoce(v, "aggiornaAdesso")->titolo, "Aggiorna adesso a Velanto 2.0.0");
  trovaVoce(v, "aggiornaAdesso")->azione();
  trovaVoce(v, "controllaAggiornamenti")->azione();
  trovaVoce(v, "novita")->azione();
  trovaVoce(v, "concediPermessi")->azione();
  // Two, because "aggiornaAdesso" and "controllaAggiornamenti" both run the same
  // controllaAggiornamenti callback, once each.
  EXPECT_EQ(controlli, 2);
  EXPECT_EQ(novita, 1);
  EXPECT_EQ(permessi, 1);
  m.permessoMicrofono = velanto::PermessoMicrofono::concesso;
  // With the microphone granted again, missing accessibility alone must bring the permissions line
  // back; above, the denied microphone did so alone.
  m.accessibilita = false;
  EXPECT_NE(trovaVoce(velanto::vociMenu(m, a), "concediPermessi"), nullptr);
}

}  // namespace
