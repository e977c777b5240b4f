#include "Velanto/EsecutoreQt.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace velanto {

EsecutoreQt::EsecutoreQt() : destinatario_(QCoreApplication::instance()) {}

void EsecutoreQt::accoda(std::function<void()> lavoro) {
  // Posted events keep FIFO order and are safe from any thread.
  QMetaObject::invokeMethod(
      destinatario_,
      [this, lavoro = std::move(lavoro)] {
        fondamenta::SuEsecutore su(this);
        lavoro();
      },
      Qt::QueuedConnection);
}

bool EsecutoreQt::corrente() const { return QThread::currentThread() == destinatario_->thread(); }

}  // namespace velanto
