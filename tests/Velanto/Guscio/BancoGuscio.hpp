#pragma once
// Shared by the shell's tests: the Qt application, the menu read back as lines,
// the commands recorded, and finders in the stand-in window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Velanto/App/ModelloMenu.hpp"
#include "Velanto/ModuloQml.hpp"

// fontconfig keeps its caches until FcFini, which Qt never calls: not our leaks.
// Defined here, so include this header from one file per test executable.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace banco_guscio {

struct FineApplicazione : ::testing::Environment {
  std::unique_ptr<QApplication>* app;
  explicit FineApplicazione(std::unique_ptr<QApplication>* a) : app(a) {}
  void TearDown() override { app->reset(); }
};

// One application per process, on the platform given unless the run sets one.
inline QApplication& applicazione(const char* piattaforma) {
  static std::unique_ptr<QApplication> app;
  if (!app) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", piattaforma);
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    static int argc = 1;
    static char nome[] = "test_guscio";
    static char* argv[] = {nome, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    ::testing::AddGlobalTestEnvironment(new FineApplicazione(&app));
    velanto::registraModuloQml();
  }
  return *app;
}

inline bool attendi(const std::function<bool()>& fatto, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!fatto()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The menu as a user reads it: "-" a separator, "(…)" a disabled line, "[x] "/"[ ] "
// a check mark, "> " a submenu with its lines indented, a shortcut after a tab.
inline void descrivi(const QMenu& menu, const std::string& rientro, std::vector<std::string>& righe) {
  for (auto* a : menu.actions()) {
    if (a->isSeparator()) {
      righe.push_back(rientro + "-");
      continue;
    }
    const std::string titolo = a->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
    if (auto* sotto = a->menu()) {
      righe.push_back(rientro + "> " + titolo);
      descrivi(*sotto, rientro + "  ", righe);
      continue;
    }
    std::string r = a->isCheckable() ? (a->isChecked() ? "[x] " : "[ ] ") : "";
    r += a->isEnabled() ? titolo : "(" + titolo + ")";
    if (!a->shortcut().isEmpty()) r += "\t" + a->shortcut().toString().toStdString();
    righe.push_back(rientro + r);
  }
}
inline std::vector<std::string> descrivi(const QMenu& menu) {
  std::vector<std::string> righe;
  descrivi(menu, "", righe);
  return righe;
}

// The action with that id, at any depth.
inline QAction* azione(const QMenu& menu, const QString& id) {
  for (auto* a : menu.actions()) {
    if (a->objectName() == id && !a->menu()) return a;
    if (auto* sotto = a->menu())
      if (auto* r = azione(*sotto, id)) return r;
  }
  return nullptr;
}

// Every command recorded as one line.
struct Registro {
  std::vector<std::string> chiamate;
  velanto::AzioniMenu azioni() {
    velanto::AzioniMenu a;
    a.copiaRecente = [this](std::size_t n, const std::string& t) { chiamate.push_back("copia " + std::to_string(n) + " [" + t + "]"); };
    a.scegliMicrofono = [this](const std::optional<velanto::MicrofonoMenu>& m) {
      chiamate.push_back(m ? "microfono " + m->id + " " + m->nome : "microfono automatico");
    };
    a.impostaSospesa = [this](bool s) { chiamate.push_back(s ? "sospesa sì" : "sospesa no"); };
    a.apriImpostazioni = [this] { chiamate.push_back("impostazioni"); };
    a.apriStorico = [this] { chiamate.push_back("storico"); };
    a.preparaVoce = [this] { chiamate.push_back("prepara voce"); };
    a.concediPermessi = [this] { chiamate.push_back("permessi"); };
    a.esci = [this] { chiamate.push_back("esci"); };
    return a;
  }
};

// A model with a bit of everything, ready for dictation.
inline velanto::ModelloMenu modelloPronto() {
  velanto::ModelloMenu m;
  m.stato = velanto::StatoDettatura::di(velanto::StatoDettatura::Caso::pronta);
  m.esisteOrchestratore = true;
  m.formattatori = {"Groq"};
  m.permessoMicrofono = velanto::PermessoMicrofono::concesso;
  m.accessibilita = true;
  m.microfoni = {{"alsa_input.interno", "Microfono interno"}, {"alsa_input.usb", "Cuffie USB"}};
  m.microfonoAutomatico = "Microfono interno";
  m.descrizioneTasto = "Ctrl destro da solo";
  return m;
}

}  // namespace banco_guscio
