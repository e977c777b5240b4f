#pragma once
// The hub's glossary section: the user's own page (with the learnt words) and
// the team's terms behind a "Tuoi" / "Del team" switch.
#include <QObject>

#include "Velanto/Hub/VistaCondivisi.hpp"
#include "Velanto/Hub/VistaGlossarioPersonale.hpp"

namespace velanto {

class VistaGlossarioHub : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* personale READ personale CONSTANT)
  Q_PROPERTY(QObject* team READ team CONSTANT)

 public:
  VistaGlossarioHub(VistaGlossarioPersonale::Collaboratori p, VistaCondivisi::Collaboratori t,
                    QObject* genitore = nullptr)
      : QObject(genitore), personale_(std::move(p)), team_(VistaCondivisi::Tipo::termini, std::move(t)) {}

  QObject* personale() { return &personale_; }
  QObject* team() { return &team_; }
  VistaGlossarioPersonale& vistaPersonale() { return personale_; }
  VistaCondivisi& vistaTeam() { return team_; }

 private:
  VistaGlossarioPersonale personale_;
  VistaCondivisi team_;
};

}  // namespace velanto
