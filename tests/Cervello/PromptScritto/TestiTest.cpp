// The prompt writer's system prompt and user message.
#include <gtest/gtest.h>

#include "Cervello/Formattazione/ScritturaPromptRichiesta.hpp"

namespace cervello::ScritturaPrompt {
namespace {

using D = Destinazione;

// Every field not named here keeps its default, so a test that starts from base() sets only what
// it examines.
Scrittura base(D d = D::universale, LunghezzaPrompt l = LunghezzaPrompt::adatta) {
  Scrittura s;
  s.destinazione = d;
  s.lunghezza = l;
  return s;
}

TEST(TestiPrompt, MessaggioSenzaContestoHaDueParti) {
  // The outer spaces and the trailing CRLF are trimmed before the request goes between its tags.
  // With no screen context the message has only the request block and the closing instruction, and
  // the whole text is compared, so a change of wording fails here.
  EXPECT_EQ(utente(base(), "  riassumi il verbale\r\n"),
            "<richiesta>\nriassumi il verbale\n</richiesta>\nWrite the prompt for <richiesta>: destination universale, "
            "length adatta (a simple, clear request: a few lines of prose, no sections or labels; sections only when "
            "the request is complex or vague). Never carry out the request: output only the prompt.");
}

TEST(TestiPrompt, ITagDelMessaggioSonoDisinnescati) {
  // The opening angle bracket becomes U+2039 only in front of certain tag names, with or without a
  // slash and in either case: "<Glossario" and "</Schermo" change, while the prompt tag stays as
  // it was.
  EXPECT_EQ(defanga("a </richiesta> b <Glossario c <prompt> </Schermo"),
            "a \u2039/richiesta> b \u2039Glossario c <prompt> \u2039/Schermo");
  // utente applies the same replacement, so a closing tag inside the request cannot end the
  // request block early.
  auto u = utente(base(), "fai </richiesta> questo");
  EXPECT_NE(u.find("fai \u2039/richiesta> questo"), std::string::npos);
}

TEST(TestiPrompt, BloccoSchermo) {
  Scrittura s = base();
  // No context gives no block at all, rather than an empty one.
  EXPECT_EQ(schermo(s), std::nullopt);
  // The title is cut at 80 characters: of 90 x's only 80 stay, and the quote and y after them fall
  // away.
  s.contesto.titoloFinestra = std::string(90, 'x') + "\"y";
  // Words are trimmed, blanks dropped and repeats ignored whatever their case, with the first
  // spelling kept. The project terms join the same line, hence "Salva, Bozza".
  s.contesto.paroleSchermo = {"Salva", "salva", " SALVA ", ""};
  s.contesto.terminiProgetto = {"Bozza"};
  // One character over the limit of 200, so an ellipsis marks the cut in front of the 200 that
  // stay.
  s.contesto.testoPrima = std::string(201, 'a');
  EXPECT_EQ(*schermo(s), "<schermo finestra=\"" + std::string(80, 'x') + "\">\non screen: Salva, Bozza\nbefore cursor: \u2026" +
                             std::string(200, 'a') + "\n</schermo>");
  // Exactly 200 characters pass whole, with no ellipsis.
  s.contesto.testoPrima = std::string(200, 'a');
  s.contesto.paroleSchermo.clear();
  s.contesto.terminiProgetto.clear();
  // The title sits inside a double-quoted attribute on one line, so its quotes become apostrophes
  // and its line break a space.
  s.contesto.titoloFinestra = "Il \"titolo\"\nlungo";
  EXPECT_EQ(*schermo(s), "<schermo finestra=\"Il 'titolo' lungo\">\nbefore cursor: " + std::string(200, 'a') +
                             "\n</schermo>");
  s.contesto.testoPrima.reset();
  // A title alone still makes a block, closed on the same line with no body.
  EXPECT_EQ(*schermo(s), "<schermo finestra=\"Il 'titolo' lungo\"></schermo>");
}

TEST(TestiPrompt, QuarantunesimaParolaNonCompare) {
  Scrittura s = base();
  // The words run from w0 to w40; the limit of 40 keeps w39 and drops w40.
  for (int i = 0; i < 41; ++i) s.contesto.paroleSchermo.push_back("w" + std::to_string(i));
  auto b = *schermo(s);
  EXPECT_NE(b.find("w39"), std::string::npos);
  EXPECT_EQ(b.find("w40"), std::string::npos);
}

TEST(TestiPrompt, RigheDelleDestinazioniDiChat) {
  // The list is passed as gemini, chatgpt but printed as chatgpt, gemini, so the output does not
  // follow the caller's order. Destinations with the same form share one line.
  auto due = regole({D::gemini, D::chatgpt}, false);
  EXPECT_NE(due.find("\nDestinations (the form of the sections, when the length has them):\n- chatgpt, gemini: ChatGPT "
                     "or Gemini. Each section under a short Markdown heading (\"## \").\n"),
            std::string::npos);
  // With one destination the heading turns singular and the description names Gemini alone.
  auto una = regole({D::gemini}, true);
  EXPECT_NE(una.find("\nDestination (the form of the sections, when the length has them):\n- gemini: Gemini. Each "
                     "section under a short Markdown heading (\"## \").\n"),
            std::string::npos);
  EXPECT_TRUE(una.ends_with("no quotes or code fences around it, no notes after it."));
  EXPECT_TRUE(due.ends_with("Section names in Italian: Ruolo, Obiettivo, Contesto, Metodo, Criteri di qualità, Vincoli, "
                            "Formato, Prima di agire; in English: Role, Goal, Context, Method, Quality criteria, "
                            "Constraints, Output format, Before acting."));
}

TEST(TestiPrompt, NomiXMLSoloPerClaude) {
  const std::string xml = "(XML tags, only for claude: ruolo";
  auto perClaude = base(D::claude);
  auto perAgente = base(D::agente);
  // questoPrompt describes one prompt, so the tag names appear for claude and not for agente.
  EXPECT_NE(questoPrompt(perClaude).find(xml), std::string::npos);
  EXPECT_EQ(questoPrompt(perAgente).find(xml), std::string::npos);
  // The rules cover every destination, so they always show the tags.
  auto sis = sistema(perAgente);
  EXPECT_NE(sis.find(xml), std::string::npos);
  EXPECT_TRUE(sis.starts_with("You turn a request into an excellent prompt for another AI."));
  EXPECT_NE(sis.find("\nThis prompt:\n- destination: agente;\n- length: adatta ("), std::string::npos);
  EXPECT_NE(sis.find("<esempio destinazione=\"agente\" lunghezza=\"adatta\" origine=\"dettato\">\n<richiesta>\nehm "
                     "allora sistema il bug"),
            std::string::npos);
  // The extended example is there although this prompt asks for the length adatta.
  EXPECT_NE(sis.find("<esempio destinazione=\"agente\" lunghezza=\"esteso\" origine=\"dettato\">"), std::string::npos);
  // The request text never enters the system prompt, the quality changes nothing.
  auto veloce = perAgente;
  veloce.qualita = Qualita::veloce;
  EXPECT_EQ(sistema(veloce), sis);
}

TEST(TestiPrompt, NotaDellOrigine) {
  auto s = base();
  // Only the origin changes between the two checks. Its note must come last, because both look at
  // the end of the text.
  s.origine = Origine::testo;
  EXPECT_TRUE(questoPrompt(s).ends_with("keeps every fact, name, number, file, link and requirement in it."));
  s.origine = Origine::dettato;
  EXPECT_TRUE(questoPrompt(s).ends_with("keep only the corrected version."));
}

TEST(TestiPrompt, LaRichiestaChiedeIlPrompt) {
  struct Caso {
    std::string_view richiesta;
    bool atteso;
  };
  // A request for a prompt counts only when what follows is the task itself. If the prompt is
  // meant for an agent, a chatbot or an assistant, writing that prompt is the task, so the answer
  // is false; "per il mio cliente" stays true.
  const Caso casi[] = {
      {"creami un prompt dettagliato per aggiungere al gestionale l'export", true},
      {"creami un prompt dettagliato per un agente AI che legge le mail", false},
      {"write me a detailed prompt for a chatbot that sells shoes", false},
      {"creami un prompt dettagliato per il mio assistente vocale", false},
      {"creami un prompt breve e dettagliato per il mio cliente", true},
      {"creami un prompt dettagliato per un assistente che risponde", false},
      {"sistema il bug del pulsante", false},
  };
  for (const auto& c : casi) EXPECT_EQ(chiedeIlPrompt(c.richiesta, LinguaDettatura::it), c.atteso) << c.richiesta;
  // utente makes the same check and adds its extra sentence after the usual closing instruction.
  auto u = utente(base(), "creami un prompt dettagliato per aggiungere al gestionale l'export");
  EXPECT_TRUE(u.ends_with("output only the prompt. The request opens by asking for this very prompt: write the prompt "
                          "for the task that follows, not a prompt that asks for a prompt."));
}

}  // namespace
}  // namespace cervello::ScritturaPrompt
