#pragma once
// The main executor of the application: jobs run on the Qt event loop's thread.
#include <QObject>
#include <mutex>

#include "Fondamenta/Asincrono/Esecutore.hpp"

namespace velanto {

class EsecutoreQt : public fondamenta::Esecutore {
 public:
  // Call on the thread that runs the QCoreApplication.
  EsecutoreQt();
  void accoda(std::function<void()> lavoro) override;
  bool corrente() const override;
  std::string_view etichetta() const override { return "velanto.principale"; }
  // From now on work is dropped: call before the QCoreApplication goes away.
  // Threads still finishing at exit may resume onto this executor, so the
  // application keeps it alive for the whole process.
  void chiudi();

 private:
  QObject* destinatario_;
  std::mutex m_;
  bool chiuso_ = false;
};

}  // namespace velanto
