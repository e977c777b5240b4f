/*
 * Converts dictation timings to and from a JSON object through the two functions nlohmann finds by
 * argument-dependent lookup, so they must stay in the type's namespace and use identical keys.
 */
#include "Nucleo/Storico/TempiDettatura.hpp"

#include <nlohmann/json.hpp>

namespace nucleo {

void to_json(nlohmann::json& j, const TempiDettatura& t) {
  // A list made only of string-first pairs becomes an object, replacing whatever `j` held.
  j = {{"audio", t.audio},
       {"avvioAudio", t.avvioAudio},
       {"contesto", t.contesto},
       {"fermaAudio", t.fermaAudio},
       {"trascrizione", t.trascrizione},
       {"formattazione", t.formattazione},
       {"formattatore", t.formattatore},
       {"adatta", t.adatta},
       {"incolla", t.incolla},
       {"totale", t.totale}};
}

void from_json(const nlohmann::json& j, TempiDettatura& t) {
  // `at` throws on a missing key and `get_to` on a non-number, including the null that a NaN is
  // dumped as; fields read before the throw keep their new values.
  j.at("audio").get_to(t.audio);
  j.at("avvioAudio").get_to(t.avvioAudio);
  j.at("contesto").get_to(t.contesto);
  j.at("fermaAudio").get_to(t.fermaAudio);
  j.at("trascrizione").get_to(t.trascrizione);
  j.at("formattazione").get_to(t.formattazione);
  j.at("formattatore").get_to(t.formattatore);
  j.at("adatta").get_to(t.adatta);
  j.at("incolla").get_to(t.incolla);
  j.at("totale").get_to(t.totale);
}

}  // namespace nucleo
