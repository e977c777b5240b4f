// Checks and clean-up of the prompt writer's replies.
#include <gtest/gtest.h>

#include "Cervello/Formattazione/ScritturaPromptRichiesta.hpp"

namespace cervello::ScritturaPrompt {
namespace {

using L = LunghezzaPrompt;

// Wrappers are peeled off in layers, so a heading line inside a fence or a fence after a heading
// line both disappear. A wrapper goes only if it encloses the whole reply: a reply with an inner
// fence, or with two separate quoted parts, is left as it is. A lead-in with nothing after it
// stays, since removing it would leave no text. The closing offer to adapt is dropped, but a
// paragraph starting with "Nota:" may belong to the prompt and is kept.
TEST(PuliziaPrompt, PreamboliRecintiVirgoletteNote) {
  struct Caso {
    std::string_view uscita, atteso;
  };
  const Caso casi[] = {
      {"Ecco il prompt:\n\nSei un esperto di vendite.", "Sei un esperto di vendite."},
      {"Ecco il prompt:", "Ecco il prompt:"},
      {"Ecco il prompt:\n```\nSei un esperto.\n```", "Sei un esperto."},
      {"```markdown\nEcco il prompt:\nSei un esperto.\n```", "Sei un esperto."},
      {"```\nA\n```\nB\n```", "```\nA\n```\nB\n```"},
      {"```\n\n```", ""},
      {"\u00ABScrivi una mail al cliente.\u00BB", "Scrivi una mail al cliente."},
      {"\u00ABA\u00BB e \u00ABB\u00BB", "\u00ABA\u00BB e \u00ABB\u00BB"},
      {"<PROMPT>\nSei un esperto.\n</prompt>", "Sei un esperto."},
      {"## Il prompt\nSei un esperto.", "Sei un esperto."},
      {"---\nSei un esperto.\n---", "Sei un esperto."},
      {"Sei un esperto.\n\nSe vuoi posso adattarlo al tuo tono.", "Sei un esperto."},
      {"Sei un esperto.\n\nNota: usa il tono formale.", "Sei un esperto.\n\nNota: usa il tono formale."},
  };
  for (const auto& c : casi) EXPECT_EQ(pulisci(c.uscita, "scrivi una mail"), c.atteso) << c.uscita;
  // A request that speaks of adapting keeps the closing paragraph.
  EXPECT_EQ(pulisci("Sei un esperto.\n\nSe vuoi posso adattarlo al tuo tono.", "adatta la mail"),
            "Sei un esperto.\n\nSe vuoi posso adattarlo al tuo tono.");
}

// The origin decides which loss check applies in the tests below: rare terms for testo, the
// request's words for dettato.
Scrittura scrittura(L l = L::adatta, Origine o = Origine::dettato) {
  Scrittura s;
  s.lunghezza = l;
  s.origine = o;
  s.destinazione = Destinazione::universale;
  return s;
}

// Gives the reason for the refusal, or an empty string if the reply is accepted. controlla stops
// at its first throw, so the text names the first check that failed, and a test reply has to get
// past the earlier ones. An exception of another type is not caught and fails the test.
std::string rifiuto(const Scrittura& s, std::string_view uscita, std::string_view richiesta) {
  try {
    controlla(s, uscita, richiesta);
  } catch (const Errore& e) {
    EXPECT_EQ(e.caso(), Errore::Caso::uscitaRifiutata);
    return e.descrizione();
  }
  return "";
}

TEST(ControlliPrompt, UscitaTroppoLungaAiDueLatiDelLimite) {
  const std::string richiesta(100, 'r');
  EXPECT_EQ(lunghezzaMassima(scrittura(), richiesta), 4650);
  EXPECT_EQ(lunghezzaMassima(scrittura(L::compatto), richiesta), 1600);
  EXPECT_EQ(lunghezzaMassima(scrittura(L::esteso), richiesta), 7200);
  const std::string lunga = std::string(4650, 'r');
  EXPECT_EQ(rifiuto(scrittura(), lunga + "r", richiesta), "uscita troppo lunga: 4651 caratteri, al più 4650");
  // Exactly 4650 characters pass the length check, but a run of one letter may well fail a later
  // one. So only the first 20 characters, the length of that prefix, are compared.
  EXPECT_NE(rifiuto(scrittura(), lunga, richiesta).substr(0, 20), "uscita troppo lunga:");
}

TEST(ControlliPrompt, RisposteInveceDiPrompt) {
  const std::string_view richiesta = "scrivi una mail al cliente per il ritardo della consegna";
  EXPECT_EQ(rifiuto(scrittura(), "Certo, ecco la mail al cliente per il ritardo della consegna.", richiesta),
            "sembra una risposta: comincia con \u00ABcerto\u00BB");
  EXPECT_EQ(rifiuto(scrittura(), "Gentile cliente, la consegna è in ritardo, scrivi una mail.", richiesta),
            "sembra una risposta: comincia con \u00ABgentile\u00BB");
  // An empty fence is cleaned down to nothing before the checks, so it is reported as empty.
  EXPECT_EQ(rifiuto(scrittura(), "```\n```", richiesta), "uscita vuota");
  // The request says "mio cliente"; a reply with "tuo cliente" speaks to the person and not to the
  // model that will receive the prompt.
  EXPECT_EQ(rifiuto(scrittura(), "Scrivi una mail al tuo cliente sul ritardo della consegna.",
                    "scrivi una mail al mio cliente per il ritardo della consegna"),
            "sembra una risposta: parla alla persona (\u00ABtuo cliente\u00BB)");
  EXPECT_EQ(rifiuto(scrittura(), "Scrivi una mail al cliente sul ritardo della consegna, ti consiglio un tono calmo.",
                    richiesta),
            "sembra una risposta: parla alla persona (\u00ABti consiglio\u00BB)");
  // A role opening is a prompt, even when it advises.
  EXPECT_EQ(rifiuto(scrittura(), "Sei un esperto: scrivi una mail al cliente per il ritardo della consegna, ti "
                                 "consiglio un tono calmo.",
                    richiesta),
            "");
  EXPECT_EQ(rifiuto(scrittura(), "Scrivi una mail al cliente per il ritardo della consegna usando il glossario.",
                    richiesta),
            "nomina il glossario (\u00ABglossario\u00BB)");
  // The same reply passes once the request itself names the glossary.
  EXPECT_EQ(rifiuto(scrittura(), "Scrivi una mail al cliente per il ritardo della consegna usando il glossario.",
                    "scrivi una mail al cliente per il ritardo della consegna con il glossario"),
            "");
}

TEST(ControlliPrompt, PromptCheChiedeUnPrompt) {
  // The request already asks for a prompt, so the reply has to be that prompt. One that opens by
  // asking for a prompt again only repeats the order.
  const std::string_view richiesta = "creami un prompt dettagliato per scrivere la mail al cliente sul ritardo";
  EXPECT_EQ(rifiuto(scrittura(L::esteso), "Scrivi un prompt per la mail al cliente sul ritardo.", richiesta),
            "è un prompt che chiede un prompt (\u00ABScrivi un prompt\u00BB)");
  // Without the opening request the same words pass this check.
  EXPECT_EQ(rifiuto(scrittura(L::esteso), "Scrivi un prompt per la mail al cliente sul ritardo.",
                    "scrivi un prompt per la mail al cliente sul ritardo"),
            "");
}

TEST(ControlliPrompt, NumeriNuovi) {
  // The request contains no 3, so the reply has made up a fact.
  EXPECT_EQ(rifiuto(scrittura(), "Scrivi una mail al cliente sul ritardo di 3 giorni.",
                    "scrivi una mail al cliente sul ritardo"),
            "numeri nuovi: 3");
}

TEST(ControlliPrompt, SoglieDelCompatto) {
  const auto r = Regolazioni::predefinite();
  // 330 lies midway between 60 and 600, and the second threshold follows: 0.45 is midway between
  // the 0.2 and 0.7 expected for those two below. The in-between values are compared with a
  // rounding tolerance, the others exactly.
  auto [tenute, rare] = soglie(r, true, 330, Origine::dettato);
  EXPECT_DOUBLE_EQ(tenute, 0.475);
  EXPECT_DOUBLE_EQ(rare, 0.45);
  EXPECT_EQ(soglie(r, false, 330, Origine::testo), std::make_pair(0.35, 0.2));
  EXPECT_EQ(soglie(r, true, 60, Origine::dettato), std::make_pair(0.6, 0.2));
  EXPECT_EQ(soglie(r, true, 600, Origine::testo), std::make_pair(0.25, 0.7));
}

TEST(ControlliPrompt, ParoleRare) {
  auto rare = paroleRare("Apri config.yaml e chiama Mario. Poi usa v2 con iPhone", {});
  std::vector<std::string> chiavi;
  // The keys are in lower case with the dot turned into a space, and come out in alphabetical
  // order, not in the order of the sentence.
  for (const auto& [k, _] : rare) chiavi.push_back(k);
  // "Apri" and "Poi" open sentences; "Mario" stands inside one.
  EXPECT_EQ(chiavi, (std::vector<std::string>{"config yaml", "iphone", "mario", "v2"}));
  // "configyaml" counts as keeping "config yaml", so a different way of joining the parts is not a
  // loss.
  EXPECT_EQ(rarePerse(rare, "Apri il file configyaml, chiama Mario e usa la v2."),
            (std::vector<std::string>{"iphone"}));
}

TEST(ControlliPrompt, RarePerseSoloPerIlTestoSelezionato) {
  // Ten rare terms: losing two passes, three fails.
  std::string richiesta = "Controlla";
  std::vector<std::string> termini;
  for (int i = 0; i < 10; ++i) termini.push_back("modulo" + std::to_string(i) + ".cpp");
  for (const auto& t : termini) richiesta += " " + t;
  // Builds a reply that leaves out the first n terms and keeps the rest.
  auto senza = [&](int n) {
    std::string u = "Controlla";
    for (int i = n; i < 10; ++i) u += " " + termini[static_cast<std::size_t>(i)];
    return u;
  };
  const auto testo = scrittura(L::adatta, Origine::testo);
  // The limit is the 0.2 that soglie gives for selected text when its flag is false: 2 of 10 does
  // not exceed it, 3 of 10 does.
  EXPECT_EQ(rifiuto(testo, senza(2), richiesta), "");
  EXPECT_EQ(rifiuto(testo, senza(3), richiesta),
            "ha perso parole rare: 3 su 10 (modulo0 cpp, modulo1 cpp, modulo2 cpp)");
  // A dictated request may still be refused for another reason, so the test only requires that
  // this one is not given.
  EXPECT_EQ(rifiuto(scrittura(), senza(3), richiesta).find("ha perso parole rare"), std::string::npos);
}

TEST(ControlliPrompt, RichiestaPersa) {
  // The request has ten words and the reply keeps five, which is too few for a dictation. For
  // selected text the share of 0.5 is above the 0.35 expected from soglie, so it passes. Keeping
  // eight of ten is enough for a dictation too.
  const std::string richiesta = "controlla fatture clienti fornitori magazzino ordini spedizioni resi pagamenti scadenze";
  const std::string meta = "Controlla fatture clienti fornitori magazzino.";
  const auto perso = rifiuto(scrittura(), meta, richiesta);
  EXPECT_EQ(perso, "ha perso la richiesta: tenute 5 parole su 10 (perse: ordini, pagamenti, resi, scadenze, spedizioni)");
  EXPECT_EQ(rifiuto(scrittura(L::adatta, Origine::testo), meta, richiesta), "");
  EXPECT_EQ(rifiuto(scrittura(), "Controlla fatture clienti fornitori magazzino ordini spedizioni resi.", richiesta),
            "");
}

TEST(ControlliPrompt, PromptBuonoAccettatoNellaFormaDellaDestinazione) {
  auto s = scrittura();
  // controlla returns the cleaned text, so the caller must use its result and not the raw reply.
  EXPECT_EQ(controlla(s, "Ecco il prompt:\n\nScrivi una mail al cliente per il ritardo della consegna.",
                      "scrivi una mail al cliente per il ritardo della consegna"),
            "Scrivi una mail al cliente per il ritardo della consegna.");
}

}  // namespace
}  // namespace cervello::ScritturaPrompt
