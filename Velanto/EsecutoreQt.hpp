#pragma once
// The main executor of the application: jobs run on the Qt event loop's thread.
#include <QObject>

#include "Fondamenta/Asincrono/Esecutore.hpp"

namespace velanto {

class EsecutoreQt : public fondamenta::Esecutore {
 public:
  // Call on the thread that runs the QCoreApplication.
  EsecutoreQt();
  void accoda(std::function<void()> lavoro) override;
  bool corrente() const override;
  std::string_view etichetta() const override { return "velanto.principale"; }

 private:
  QObject* destinatario_;
};

}  // namespace velanto
