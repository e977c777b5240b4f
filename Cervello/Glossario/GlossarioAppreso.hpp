#pragma once
// The corrections the user made by hand right after a paste: each pair of the
// text written and the text put in its place, how often and when it was seen,
// whether it counts as learnt, and the pairs the user took away (never learnt
// again). One value, stored as "appreso.json"; pure operations, any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Glossario/Apprendimento.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello {

struct GlossarioAppreso {
  using Data = std::chrono::system_clock::time_point;

  struct Voce {
    std::string da;                      // as pasted
    std::string a;                       // what the user wrote instead
    std::optional<std::string> termine;  // the glossary term it points to; then the target
    std::int64_t volte = 1;              // sightings
    Data prima{};                        // first sighting
    Data ultima{};                       // latest sighting or edit
    std::optional<Data> imparata;        // when it became learnt; absent while watched
    std::optional<bool> soloMaiuscola;   // only for the capitalised form (never stored false)

    // Key of `da`, " → ", `a` as stored.
    std::string id() const;
    // The text the correction writes: `termine`, else `a`.
    const std::string& bersaglio() const;
    // Texts compare canonically.
    bool operator==(const Voce& o) const;
  };

  struct Tolta {
    std::string da;
    std::string a;
    Data data{};  // when it was taken away
    bool operator==(const Tolta& o) const;
  };

  std::vector<Voce> voci;    // in the order first recorded
  std::vector<Tolta> tolte;  // never learnt again

  bool operator==(const GlossarioAppreso&) const = default;

  // A watched entry not seen for 90 days goes; at most 500 watched entries stay.
  static constexpr std::chrono::seconds scadenzaInAttesa{7'776'000};
  static constexpr std::size_t massimoVoci = 500;
  // The `fonte` of glossary entries made from learnt pairs.
  static constexpr const char* fonte = VoceGlossario::appreso;

  // JSON: {"tolte": [...], "voci": [...]}, both required; dates ISO 8601 UTC,
  // whole seconds. Any other shape throws ErroreDecodifica for the whole document.
  static GlossarioAppreso decodifica(std::string_view dati);
  // Pretty printed, keys sorted, slashes as they are.
  static std::string codifica(const GlossarioAppreso& glossario);

  // The learnt entries, newest `imparata` first (stable).
  static std::vector<Voce> imparate(const std::vector<Voce>& voci);
  // The learnt pairs folded into a glossary: `da` joins the variants of the
  // entry whose term is the target, or a new entry of `fonte` "appreso" is added.
  // Existing entries are never replaced or reordered.
  static std::vector<VoceGlossario> aggiungiImparate(std::vector<VoceGlossario> glossario,
                                                     const std::vector<Voce>& imparate);

  // The pair (by keys) is among those taken away.
  static bool giaTolta(std::string_view da, std::string_view a, const std::vector<Tolta>& tolte);

  // Removes the entry with this id and blocks its pair; false when there is none.
  bool togli(std::string_view id, Data adesso);
  // Gives the entry new texts (trimmed); false when the id is unknown, a text is
  // empty, both texts have the same key, or nothing would change. The old pair
  // is blocked, the new one unblocked, and one source text keeps one target.
  bool modifica(std::string_view id, std::string_view da, std::string_view a, Data adesso);
  // Puts back an entry taken from the trash and unblocks its pair; true when
  // the entries or the blocked pairs changed.
  bool ripristina(const Voce& voce);

  // Applies one judged edit at date `adesso`: returns undo learnt pairs (and
  // block them), corrections are counted and become learnt at their second
  // sighting, or at once with a term or a proper name (one learnt target per
  // source text, the newest wins); watched pairs age out after 90 days and
  // beyond 500. Returns the entries that became learnt now, in order.
  std::vector<Voce> impara(const Apprendimento::Confronto& confronto, Data adesso);

  struct Registrazione {
    std::vector<Voce> nuove;          // became learnt now
    std::optional<std::string> dati;  // the new file bytes; none when nothing changed
  };
  // `impara` over the bytes of "appreso.json" (none: an empty glossary). Nothing
  // is decoded when the edit has no corrections and no returns. Throws the
  // decoding and encoding errors.
  static Registrazione registra(const Apprendimento::Confronto& confronto, const std::optional<std::string>& dati,
                                Data adesso);

  // The same over the file's bytes: new bytes, or none when nothing changed.
  static std::optional<std::string> togliNeiDati(std::string_view id, std::string_view dati, Data adesso);
  static std::optional<std::string> modificaNeiDati(std::string_view id, std::string_view da, std::string_view a,
                                                    std::string_view dati, Data adesso);
};

}  // namespace cervello
