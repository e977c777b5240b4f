#pragma once
// What the meeting transcriber asks of a speech engine: one cut span of one channel
// at a time, 16 kHz mono samples in, timed stretches out. The app's engine is the
// local speech service (`TrattiMLX`); tests give their own.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Motori/Tratto.hpp"

namespace nucleo {

class ServizioVoce;

class TrascriviTratti {
 public:
  virtual ~TrascriviTratti() = default;
  // The stretches of a span in a fixed language.
  virtual fondamenta::Compito<std::vector<SegmentoTrascritto>> trascrivi(std::vector<float> campioni,
                                                                         cervello::LinguaDettatura lingua,
                                                                         std::optional<std::string> prompt) = 0;
  // The whole request. Engines that only transcribe in a fixed language keep this
  // form: "it"/"en" as asked, anything else in the meeting's language.
  virtual fondamenta::Compito<RisultatoTratto> trascriviRichiesta(std::vector<float> campioni,
                                                                  RichiestaTratto richiesta);
};

// The local speech service's span endpoint. Copies share the service.
class TrattiMLX : public TrascriviTratti {
 public:
  explicit TrattiMLX(std::shared_ptr<ServizioVoce> servizio) : servizio_(std::move(servizio)) {}
  fondamenta::Compito<std::vector<SegmentoTrascritto>> trascrivi(std::vector<float> campioni,
                                                                 cervello::LinguaDettatura lingua,
                                                                 std::optional<std::string> prompt) override;
  // Throws what the connection throws (ErroreHelper, transport errors) and the
  // decoder's error for a reply without "segmenti"; no retry here.
  fondamenta::Compito<RisultatoTratto> trascriviRichiesta(std::vector<float> campioni,
                                                          RichiestaTratto richiesta) override;
  const std::shared_ptr<ServizioVoce>& servizio() const { return servizio_; }

 private:
  std::shared_ptr<ServizioVoce> servizio_;
};

}  // namespace nucleo
