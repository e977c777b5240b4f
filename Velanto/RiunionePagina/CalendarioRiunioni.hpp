#pragma once
// The calendar a new meeting takes its title and participants from: the event
// under way (or about to begin) when the recording starts, read from the
// desktop's calendar store. Linux asks nobody for calendar access: access is
// there while the store answers.
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Piattaforma/Calendario/Calendario.hpp"

namespace velanto {

class CalendarioRiunioni {
 public:
  using Evento = nucleo::RiunioniApp::EventoCalendario;
  using Data = std::chrono::system_clock::time_point;

  explicit CalendarioRiunioni(std::shared_ptr<piattaforma::Calendario> negozio) : negozio_(std::move(negozio)) {}

  // Whether the events can be read; false on any failure.
  fondamenta::Compito<bool> chiediAccesso();
  // The event going on at `ora`, or about to begin; none without one or without access.
  fondamenta::Compito<std::optional<Evento>> eventoInCorso(Data ora);

  // The events asked for around `ora`, and the one a new meeting is named after.
  static std::pair<Data, Data> arco(Data ora);
  static std::optional<Evento> scegli(const std::vector<piattaforma::EventoCalendario>& eventi, Data ora);

 private:
  std::shared_ptr<piattaforma::Calendario> negozio_;
};

}  // namespace velanto
