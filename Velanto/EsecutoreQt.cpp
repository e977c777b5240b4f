#include "Velanto/EsecutoreQt.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace velanto {

EsecutoreQt::EsecutoreQt() : destinatario_(QCoreApplication::instance()) {}

void EsecutoreQt::accoda(std::function<void()> lavoro) {
  std::lock_guard l(m_);
  if (chiuso_) return;
  // Posted events keep FIFO order and are safe from any thread.
  QMetaObject::invokeMethod(
      destinatario_,
      [this, lavoro = std::move(lavoro)] {
        fondamenta::SuEsecutore su(this);
        lavoro();
      },
      Qt::QueuedConnection);
}

void EsecutoreQt::chiudi() {
  std::lock_guard l(m_);
  chiuso_ = true;
}

bool EsecutoreQt::corrente() const { return QThread::currentThread() == destinatario_->thread(); }

}  // namespace velanto
