// The meeting page's ask tab on the harness's desktop, with a language model
// that cannot be reached and then can: where a failed question is told, and
// what becomes of the question.
#include "Cervello/LLM/ClienteLLM.hpp"
#include "Fondamenta/Errore.hpp"
#include "Harness.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Velanto/RiunionePagina/BancoPagina.hpp"

using namespace banco_pagina;

namespace {

// The page on the desktop; its controller and the page's services go with it.
struct ChiediDesktop : ::testing::Test {
  std::unique_ptr<Banco> b;
  Riunione r = riunioneDiProva();
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    b = std::make_unique<Banco>("xcb");
  }
};

// A language model out of reach, then back.
struct ModelloLontano : cervello::ClienteLLM {
  bool raggiungibile = false;
  std::string motore() const override { return "prova"; }
  fondamenta::Compito<std::string> completa(cervello::RichiestaLLM) override {
    if (!raggiungibile) throw piattaforma::ErroreRete(piattaforma::ErroreRete::Tipo::nonRaggiungibile, 6);
    co_return "Lo manda Marco [0:04].";
  }
};

// A question that gets no answer says so in the ask tab, just over the field,
// which keeps the question for another try; the controller's own error (the
// meetings list shows it) stays clear. The next try that succeeds clears both.
TEST_F(ChiediDesktop, AFailedQuestionIsToldInItsTabAndStaysInTheField) {
  auto modello = std::make_shared<ModelloLontano>();
  b->cliente = modello;
  velanto::ServiziPaginaRiunione::attuali().conAI = [] { return true; };
  b->crea(r);
  ASSERT_TRUE(b->mostra(r.id));
  b->clic("pagina.scheda.chiedi");
  const QString domanda = "Chi manda il preventivo?";
  b->scrivi("chiedi.campo", domanda);
  b->clic("chiedi.invia");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b->trova("chiedi.errore")); }, 10000)) << "no failure shown";
  const auto atteso = "Domanda non riuscita: " +
                      fondamenta::descrizioneDi(std::make_exception_ptr(
                          piattaforma::ErroreRete(piattaforma::ErroreRete::Tipo::nonRaggiungibile, 6)));
  EXPECT_EQ(b->testo("chiedi.errore").toStdString(), atteso);
  EXPECT_EQ(b->testo("chiedi.campo"), domanda) << "the question is kept";
  EXPECT_EQ(b->riunioni->errore(), std::nullopt) << "not in the meetings list";
  auto* errore = b->trova("chiedi.errore");
  auto* campo = b->trova("chiedi.campo");
  const auto sopra = campo->mapToScene(QPointF(0, 0)).y() - errore->mapToScene(QPointF(0, errore->height())).y();
  EXPECT_GE(sopra, 0);
  EXPECT_LT(sopra, 30) << "just over the field";
  b->foto("chiedi-non-riuscita");

  modello->raggiungibile = true;
  b->clic("chiedi.invia");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b->trova("chiedi.domanda.0")); }, 10000));
  EXPECT_EQ(b->testo("chiedi.domanda.0"), domanda);
  EXPECT_FALSE(Banco::mostrato(b->trova("chiedi.errore")));
  EXPECT_EQ(b->testo("chiedi.campo"), "");
  b->foto("chiedi-riuscita");
}

}  // namespace
