// The trash item, its JSON form and the trash's rules over dates.
#include <gtest/gtest.h>

#include "Cervello/Cestino/ElementoCestino.hpp"
#include "Cervello/Formattazione/Snippet.hpp"
#include "Cervello/Glossario/VoceAppresaJson.hpp"
#include "Cervello/Prompt/TrasformazioneJson.hpp"

using namespace std::chrono;
using cervello::ElementoCestino;
using fondamenta::Uuid;
namespace Cestino = cervello::Cestino;
using Tipo = ElementoCestino::Tipo;

namespace {

// Builds a fixed, readable id: 24 prefix characters plus n padded to 12 digits make 36, which fits
// the buffer with its terminator. For n = 1 the last group is 000000000001. Larger n sorts later,
// which the display order test uses.
Uuid uuidCestino(int n) {
  char t[40];
  std::snprintf(t, sizeof t, "00000000-0000-4000-8000-%012d", n);
  return *Uuid::da(t);
}

// A whole second on purpose for the round trips: the JSON date has no fraction, so a finer time
// would not compare equal after reading.
const ElementoCestino::Data kT0 = sys_days{year{2026} / 3 / 14} + 9h + 30min;

}  // namespace

TEST(ElementoCestino, NomiDeiQuindiciTipi) {
  const char* attesi[] = {"riunione",       "riassunto",     "appunto",     "domanda",     "voceGlossario",
                          "correzione",     "snippet",       "nota",        "modelloRiassunto", "trasformazione",
                          "dettatura",      "glossarioTeam", "snippetTeam", "modelloTeam", "cartellaRiunioni"};
  // Fatal, because the loop below indexes tipi() up to 14 and must not run on a shorter list.
  ASSERT_EQ(ElementoCestino::tipi().size(), 15u);
  for (std::size_t i = 0; i < 15; ++i) {
    // The names are stored in the JSON, so both directions are pinned: type to name and name back
    // to the same type.
    EXPECT_EQ(ElementoCestino::nome(ElementoCestino::tipi()[i]), attesi[i]);
    EXPECT_EQ(ElementoCestino::tipoDa(attesi[i]), ElementoCestino::tipi()[i]);
  }
  // Lookup is exact: a capital, another ending, a trailing space or an empty name gives no type.
  for (auto no : {"", "Nota", "note", "nota "}) EXPECT_EQ(ElementoCestino::tipoDa(no), std::nullopt) << no;
}

TEST(ElementoCestino, ChiaviInOrdineEOpzionaliOmessi) {
  ElementoCestino minimo{uuidCestino(1), Tipo::nota, "a/b", kT0 + milliseconds(700), std::nullopt, std::nullopt};
  // Pins the stored form byte for byte: keys in alphabetical order, "/" written as "\/", absent
  // optionals left out instead of null, and the 700 milliseconds dropped.
  EXPECT_EQ(Cestino::codificaElenco({minimo}),
            R"([{"id":"00000000-0000-4000-8000-000000000001","tipo":"nota","titolo":"a\/b","toltoIl":"2026-03-14T09:30:00Z"}])");
  auto riletto = Cestino::decodificaElenco(Cestino::codificaElenco({minimo})).elementi;
  ASSERT_EQ(riletto.size(), 1u);
  EXPECT_EQ(riletto[0].riunione, std::nullopt);
  EXPECT_EQ(riletto[0].dati, std::nullopt);
  EXPECT_NE(riletto[0], minimo);  // the fraction of a second is gone
  // With the fraction removed, the same item survives writing and reading unchanged.
  minimo.toltoIl = kT0;
  EXPECT_EQ(Cestino::decodificaElenco(Cestino::codificaElenco({minimo})).elementi[0], minimo);

  // Now every optional is set. The payload is kept as raw bytes and written as base64, so its 7
  // bytes become 12 characters, padding included; the accented title stays plain UTF-8.
  ElementoCestino pieno{uuidCestino(2), Tipo::riassunto, "città", kT0, uuidCestino(3), std::string("{\"x\":1}")};
  const auto testo = Cestino::codificaElenco({pieno});
  EXPECT_EQ(testo,
            R"([{"dati":"eyJ4IjoxfQ==","id":"00000000-0000-4000-8000-000000000002","riunione":"00000000-0000-4000-8000-000000000003","tipo":"riassunto","titolo":"città","toltoIl":"2026-03-14T09:30:00Z"}])");
  EXPECT_EQ(Cestino::decodificaElenco(testo).elementi[0], pieno);
}

TEST(ElementoCestino, UnElementoIlleggibileRestaComEraAccantoAgliAltri) {
  // Must already be in the exact form the encoder writes, with sorted keys and no spaces, since
  // the result is compared as text.
  const std::string buono = R"({"id":"00000000-0000-4000-8000-000000000001","tipo":"nota","titolo":"t","toltoIl":"2026-03-14T09:30:00Z"})";
  // Each entry breaks one thing. A malformed optional, such as the meeting id or the base64, makes
  // the whole item unreadable; it is not treated as absent.
  const struct {
    const char* nome;
    std::string altro;
  } casi[] = {
      {"tipo sconosciuto", R"({"id":"00000000-0000-4000-8000-000000000002","tipo":"cartella","titolo":"t","toltoIl":"2026-03-14T09:30:00Z"})"},
      {"senza titolo", R"({"id":"00000000-0000-4000-8000-000000000002","tipo":"nota","toltoIl":"2026-03-14T09:30:00Z"})"},
      {"data rotta", R"({"id":"00000000-0000-4000-8000-000000000002","tipo":"nota","titolo":"t","toltoIl":"ieri"})"},
      {"uuid rotto", R"({"id":"42","tipo":"nota","titolo":"t","toltoIl":"2026-03-14T09:30:00Z"})"},
      {"riunione rotta", R"({"id":"00000000-0000-4000-8000-000000000002","riunione":"R-1","tipo":"riunione","titolo":"t","toltoIl":"2026-03-14T09:30:00Z"})"},
      {"base64 rotto", R"({"dati":"!!","id":"00000000-0000-4000-8000-000000000002","tipo":"nota","titolo":"t","toltoIl":"2026-03-14T09:30:00Z"})"},
      {"titolo numero", R"({"id":"00000000-0000-4000-8000-000000000002","tipo":"nota","titolo":5,"toltoIl":"2026-03-14T09:30:00Z"})"},
      {"non un oggetto", "[1,2]"},
  };
  for (const auto& c : casi) {
    // The bad item goes first, so a reader that gave up at the first error would lose the good one
    // and fail here.
    const auto letto = Cestino::decodificaElenco("[" + c.altro + "," + buono + "]");
    ASSERT_EQ(letto.elementi.size(), 1u) << c.nome;
    EXPECT_EQ(letto.elementi[0].id, uuidCestino(1)) << c.nome;
    ASSERT_EQ(letto.illeggibili.size(), 1u) << c.nome;
    // Written back after the others, as it was.
    EXPECT_EQ(Cestino::codificaElenco(letto.elementi, letto.illeggibili), "[" + buono + "," + c.altro + "]") << c.nome;
  }
  // Per-item tolerance ends at the list itself: a non-array, cut-off text or empty text throws, so
  // a damaged list is not mistaken for an empty trash.
  for (const auto* rotto : {"{}", "[{", ""}) EXPECT_THROW(Cestino::decodificaElenco(rotto), fondamenta::ErroreJson) << rotto;
  // Null optionals read as absent.
  EXPECT_EQ(Cestino::decodificaElenco(R"([{"dati":null,"id":"00000000-0000-4000-8000-000000000001","riunione":null,"tipo":"nota","titolo":"t","toltoIl":"2026-03-14T09:30:00Z"}])").elementi[0].dati,
            std::nullopt);
}

TEST(ElementoCestino, GiorniRimastiEScadenza) {
  const ElementoCestino e{uuidCestino(1), Tipo::nota, "", kT0, std::nullopt, std::nullopt};
  // The expected days equal 30 minus the whole days elapsed, held at 1 or more. After 86'401
  // seconds one full day has passed, giving 29; after 40 days the count is still 1, so expiry must
  // be read from scaduto and not from a zero.
  const struct {
    seconds dopo;
    int giorni;
    bool scaduto;
  } casi[] = {
      {0s, 30, false},
      {1s, 30, false},
      {86'400s, 29, false},
      {86'401s, 29, false},
      {29 * 86'400s, 1, false},
      {29 * 86'400s + 1s, 1, false},
      {2'591'999s, 1, false},
      {2'592'000s, 1, true},
      {40 * 86'400s, 1, true},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(e.giorniRimasti(kT0 + c.dopo), c.giorni) << c.dopo.count();
    // The limit is inclusive: 2'591'999 seconds is not yet expired, 2'592'000 (30 times 86'400)
    // is.
    EXPECT_EQ(e.scaduto(kT0 + c.dopo), c.scaduto) << c.dopo.count();
    // The list filter must agree with the item's own test at every instant in the table.
    EXPECT_EQ(Cestino::scaduti({e}, kT0 + c.dopo).size(), c.scaduto ? 1u : 0u);
  }
  EXPECT_EQ(e.scadenza(), kT0 + 2'592'000s);
}

TEST(ElementoCestino, OrdineDiVisualizzazione) {
  // Newest first, and on equal times the larger id first: "c" leads by one second, "b" (3) beats
  // "a" (1), and "d" comes last despite the largest id.
  std::vector<ElementoCestino> v{{uuidCestino(1), Tipo::nota, "a", kT0, {}, {}},
                                 {uuidCestino(3), Tipo::nota, "b", kT0, {}, {}},
                                 {uuidCestino(2), Tipo::nota, "c", kT0 + 1s, {}, {}},
                                 {uuidCestino(4), Tipo::nota, "d", kT0 - 1s, {}, {}}};
  std::vector<std::string> titoli;
  for (const auto& e : Cestino::ordinati(v)) titoli.push_back(e.titolo);
  EXPECT_EQ(titoli, (std::vector<std::string>{"c", "b", "a", "d"}));
  EXPECT_EQ(v[0].titolo, "a");  // the input is not reordered
}

TEST(ElementoCestino, ValoreDecodificatoSoloPerIlSuoTipo) {
  const cervello::Trasformazione t{"x", "Mia", "d", "usa a/b", 3};
  // The factory encodes the value into the item's data, and valore decodes it again for the
  // matching type.
  const auto e = ElementoCestino::da(Tipo::trasformazione, "Mia", kT0, std::nullopt, t);
  EXPECT_EQ(e.titolo, "Mia");
  EXPECT_EQ(e.valore<cervello::Trasformazione>(), t);
  // Asking for another type gives nothing, even though data is present.
  EXPECT_EQ(e.valore<cervello::VoceSnippet>(), std::nullopt);
  // Each call makes a new id, so two items from the same value are never equal.
  EXPECT_NE(ElementoCestino::da(Tipo::trasformazione, "Mia", kT0, std::nullopt, t).id, e.id);  // fresh ids
  ElementoCestino senza = e;
  // The right type without data also reads as absent and does not throw.
  senza.dati.reset();
  EXPECT_EQ(senza.valore<cervello::Trasformazione>(), std::nullopt);
  // A learned correction makes the same trip, with its dates and two empty optionals intact.
  cervello::GlossarioAppreso::Voce c{"Jon", "John", std::nullopt, 2, kT0, kT0, kT0, std::nullopt};
  EXPECT_EQ(ElementoCestino::da(Tipo::correzione, "Jon → John", kT0, {}, c).valore<cervello::GlossarioAppreso::Voce>(),
            c);
}
