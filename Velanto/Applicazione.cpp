#include "Velanto/Applicazione.hpp"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <clocale>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/ModuloQml.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registro("app");

// Blocks the quit signals in every thread started from here on, and reads them
// from a descriptor on the main loop instead of an async-signal handler.
int apriSegnali() {
  sigset_t insieme;
  sigemptyset(&insieme);
  sigaddset(&insieme, SIGINT);
  sigaddset(&insieme, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &insieme, nullptr);
  return signalfd(-1, &insieme, SFD_CLOEXEC | SFD_NONBLOCK);
}
}  // namespace

struct Applicazione::Impl {
  int fdSegnali;
  QApplication app;
  EsecutoreQt esecutore;
  std::unique_ptr<QSocketNotifier> notifica;

  Impl(int& argc, char** argv) : fdSegnali(apriSegnali()), app(argc, argv) {
    // Qt sets the process locale from the environment: numbers must stay "2.25".
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Velanto");
    QApplication::setOrganizationDomain("morvalesolutions.com");
    QApplication::setQuitOnLastWindowClosed(false);
    registraModuloQml();
    fondamenta::installaPrincipale(&esecutore);
    if (fdSegnali >= 0) {
      notifica = std::make_unique<QSocketNotifier>(fdSegnali, QSocketNotifier::Read);
      QObject::connect(notifica.get(), &QSocketNotifier::activated, [this] {
        signalfd_siginfo info{};
        if (::read(fdSegnali, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
          registro.notice("app: segnale {} ricevuto, chiusura", static_cast<int>(info.ssi_signo));
        QApplication::quit();
      });
    }
  }
  ~Impl() {
    fondamenta::installaPrincipale(nullptr);
    if (fdSegnali >= 0) ::close(fdSegnali);
  }
};

Applicazione::Applicazione(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {}
Applicazione::~Applicazione() = default;

int Applicazione::esegui() {
  fondamenta::avvia(fondamenta::principale(), []() -> fondamenta::Compito<> {
    registro.notice("app: avviata, versione {}", VELANTO_VERSIONE);
    co_return;
  }, "avvio");
  int codice = impl_->app.exec();
  registro.notice("app: chiusa");
  return codice;
}

}  // namespace velanto
