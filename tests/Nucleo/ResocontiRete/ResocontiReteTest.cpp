// The report exchanges with a language model through the built provider clients,
// against loopback stand-ins of each provider: the notes, the card schema and a
// question go out as built, and what comes back (well-formed, fenced, truncated,
// of the wrong shape, refused, rate-limited) becomes a report, a schema, cited
// times or the client's error, never a crash.
#include <gtest/gtest.h>

#include <functional>

#include "Cervello/Riunioni/DomandeRiunione.hpp"
#include "Cervello/Riunioni/Riassunto.hpp"
#include "Cervello/Riunioni/SchemaRiunione.hpp"
#include "Fondamenta/Json.hpp"
#include "Nucleo/LLM/ClientiLLM.hpp"
#include "tests/Cervello/Resoconti/Comune.hpp"
#include "tests/Nucleo/LLMRete/ReteProva.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using namespace fondamenta;
using nucleo::Chiavi::Servizio;
using prova_rete::ServerProva;
using namespace resoconti_prova;

namespace {

// Distinctive enough that finding it in the log at the end can't be a coincidence.
const std::string kChiave = "chiave-RESOCONTI-1234567890";

// One row of the provider table. `risposta` wraps a text and a stop reason in the provider's own
// reply format; the last three fields are the stop reasons for a truncated and a refused reply,
// and the outcome expected from the refusal.
struct Fornitore {
  Servizio servizio;
  std::string percorso, impostazione;
  std::function<std::string(const std::string&, const std::string&)> risposta;
  std::string fineTroncata, fineRifiuto, esitoRifiuto;
};

// The providers differ on refusals: the Anthropic client reports an error, while for the other two
// the text that came with the filter's stop reason is still returned. Gemini's path contains the
// model name, so that row must follow the model its client asks for.
std::vector<Fornitore> fornitori() {
  return {
      {Servizio::anthropic, "/v1/messages", "indirizzoAnthropic", prova_rete::rispostaAnthropic, "max_tokens",
       "refusal", "bloccata: rifiuto del modello"},
      {Servizio::openai, "/v1/chat/completions", "indirizzoOpenAI", prova_rete::rispostaChat, "length",
       "content_filter", "testo:Filtrato."},
      {Servizio::gemini, "/v1beta/models/gemini-3.5-flash-lite:generateContent", "indirizzoGemini",
       prova_rete::rispostaGemini, "MAX_TOKENS", "SAFETY", "testo:Filtrato."},
  };
}

// The numbers reappear in the checks: 252 s is 4:12, 600 s is 10 minutes, and the two rows have 11
// and 8 words, 19 together.
cervello::Riunione riunioneDiProva() {
  auto r = inglese({segmento(cervello::Canale::io, 0, "The new price list costs 1500 euros, a 12 percent discount."),
                    segmento(cervello::Canale::altri, 252, "Fine, we send it to Marco by Friday.")});
  r.titolo = "Price list";
  r.durata = 600;
  return r;
}

const std::string kNote = "```markdown\n# Review: new price list\n## Decisions\n- [x] Send it to Marco\n```";
const std::string kSchema =
    "Here it is:\n```json\n{\"titolo\":\"Price list\",\"numeri\":[{\"valore\":\"12%\",\"didascalia\":\"Discount\"}],"
    "\"schede\":[{\"titolo\":\"Prices\",\"icona\":\"soldi\",\"colore\":\"azzurro\",\"larghezza\":2,\"testo\":\"It costs "
    "1500 euros.\",\"ora\":\"04:12\"}]}\n```";
// Valid JSON, but `schede` is an object and not a list.
const std::string kSchemaStorto = "{\"titolo\":\"Price list\",\"schede\":{\"titolo\":\"Prices\"}}";
const std::string kRispostaDomanda = "Marco gets it by Friday [4:12]; the discount is 12% [0:00].";

struct ResocontiRete : prova_rete::ConRete {
  // Writing the local base address under the provider's own setting key is what sends the client
  // to the loopback server.
  std::shared_ptr<cervello::ClienteLLM> cliente(const Fornitore& p, const std::string& base) {
    DifettiMemoria d;
    d.imposta(Chiave<std::string>{p.impostazione, ""}, base);
    return nucleo::ClientiLLM::per(p.servizio, kChiave, {"claude-haiku-4-5", "gpt-5-mini"}, &d);
  }
  // Runs one request to its end and flattens the outcome into a string: a reply gets the prefix
  // `testo:`, a failure becomes its message. Callers remove the six characters of the prefix with
  // `substr(6)`.
  std::string completa(std::shared_ptr<cervello::ClienteLLM> c, cervello::RichiestaLLM q) {
    return esito(avvia(principale(), [c, q]() -> Compito<std::string> {
      auto l = c->completa(q);
      co_return co_await std::move(l);
    }));
  }
};

TEST_F(ResocontiRete, ReportExchangesWithEachProvider) {
  const auto r = riunioneDiProva();
  const auto note = cervello::Riassunto::richiesta(r, cervello::ModelloRiassunto::predefinito("riunione", r.lingua),
                                                   std::nullopt);
  const auto schema = cervello::SchemaRiunione::richiesta(r, std::nullopt);
  const auto domanda = cervello::DomandeRiunione::richiesta(r, "Who gets the list?", "en", true);
  for (const auto& p : fornitori()) {
    SCOPED_TRACE(p.percorso);
    // A new server for each provider starts with no recorded requests, which the indexes into
    // `ric` rely on.
    ServerProva f;
    auto& s = f.srv();
    auto risposta = p.risposta;
    // The cases share the provider's path and are told apart by a prefix, which each client gets
    // as part of its base address. The handlers copy `testo` and `fine` because they run after
    // this loop has ended.
    for (auto [sotto, testo, fine] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"/note", kNote, ""},
             {"/schema", kSchema, ""},
             {"/storto", kSchemaStorto, ""},
             {"/domanda", kRispostaDomanda, ""},
             {"/troncata", "# Review: new pri", p.fineTroncata},
             {"/rifiuto", "Filtrato.", p.fineRifiuto}})
      s.Post(sotto + p.percorso, [=, testo = testo, fine = fine](const httplib::Request&, httplib::Response& rs) {
        // An empty `fine` stands for a normal end, which each provider spells in its own way.
        rs.set_content(fine.empty() ? risposta(testo, p.servizio == Servizio::gemini  ? "STOP"
                                                      : p.servizio == Servizio::openai ? "stop"
                                                                                        : "end_turn")
                                    : risposta(testo, fine),
                       "application/json");
      });
    // The body is plain text and not the provider's JSON. The client must still put it in its
    // message, together with the 30 seconds from the header.
    s.Post("/limite" + p.percorso, [](const httplib::Request&, httplib::Response& rs) {
      rs.status = 429;
      rs.set_header("retry-after", "30");
      rs.set_content("slow down", "text/plain");
    });
    f.avvia();

    // Well-formed, fenced notes: the title and the body.
    auto esito = completa(cliente(p, f.base() + "/note"), note);
    // Stops here on a failure, since cutting six characters off an error message would only
    // confuse the checks that follow.
    ASSERT_TRUE(esito.starts_with("testo:")) << esito;
    const auto diviso = cervello::Riassunto::separaTitolo(esito.substr(6));
    EXPECT_EQ(diviso.titolo, "Review: new price list");
    EXPECT_EQ(diviso.corpo, "## Decisions\n- [x] Send it to Marco");

    // A schema in a fence with words around it, and one of the wrong shape.
    esito = completa(cliente(p, f.base() + "/schema"), schema);
    const auto letto = cervello::SchemaRiunione::daRisposta(esito.substr(6), r, kInizioRiunione, 0);
    ASSERT_TRUE(letto) << esito;
    EXPECT_EQ(letto->schede.size(), 1u);
    // The card's `04:12` becomes 4 * 60 + 12 = 252, the start of the second row.
    EXPECT_EQ(letto->schede[0].da, 252);
    // The reply asked for a width of 2; the only card comes back with 3.
    EXPECT_EQ(letto->schede[0].larghezza, 3);
    EXPECT_EQ(letto->tolti, 0);
    esito = completa(cliente(p, f.base() + "/storto"), schema);
    EXPECT_FALSE(cervello::SchemaRiunione::daRisposta(esito.substr(6), r, kInizioRiunione, 0));

    // The answer to a question with its cited times.
    esito = completa(cliente(p, f.base() + "/domanda"), domanda);
    // Citations keep the order of the answer and are not sorted by time, so 252 comes before 0.
    EXPECT_EQ(cervello::DomandeRiunione::citazioni(esito.substr(6)),
              (std::vector<cervello::DomandeRiunione::CitazioneTempo>{{"[4:12]", 252}, {"[0:00]", 0}}));

    // Truncated, refused, rate-limited: the client's own errors, or text that is no schema.
    EXPECT_EQ(completa(cliente(p, f.base() + "/troncata"), note), "uscita troncata al tetto di token");
    esito = completa(cliente(p, f.base() + "/rifiuto"), schema);
    EXPECT_EQ(esito, p.esitoRifiuto);
    // The outcome is passed whole, prefix included. Whether it is an error message or the filtered
    // text, it holds no JSON object to read.
    EXPECT_FALSE(cervello::SchemaRiunione::daRisposta(esito, r, kInizioRiunione, 0));
    EXPECT_EQ(completa(cliente(p, f.base() + "/limite"), domanda), "limite: HTTP 429, riprova fra 30 s: slow down");

    // The prompts reach the provider whole.
    const auto ric = f.ricevute();
    ASSERT_GE(ric.size(), 4u);
    EXPECT_NE(ric[0].corpo.find("Length: about 200 words in all (the meeting lasts 10 minutes and the transcript has "
                                "19 words), no fewer than 170."),
              std::string::npos);
    EXPECT_NE(ric[0].corpo.find("[4:12] Others: Fine, we send it to Marco by Friday."), std::string::npos);
    // The prompt travels as a string inside a JSON body, so its quotes arrive with a backslash,
    // and the C++ literal has to escape both.
    EXPECT_NE(ric[1].corpo.find("\\\"ora\\\":\\\"04:12\\\""), std::string::npos);
    EXPECT_NE(ric[3].corpo.find("Question: Who gets the list?"), std::string::npos);
    // Only this provider's body is checked for its token limit: the notes carry the limit of their
    // own request, the question a fixed 1500.
    if (p.servizio == Servizio::anthropic) {
      EXPECT_EQ(Json::analizza(ric[0].corpo)["max_tokens"], note.tokenMassimi);
      EXPECT_EQ(Json::analizza(ric[3].corpo)["max_tokens"], 1500);
    }
  }
  // Checked after the loop, so it covers what all the exchanges logged, the failed ones included.
  EXPECT_FALSE(registro->contiene(kChiave));
}

}  // namespace
