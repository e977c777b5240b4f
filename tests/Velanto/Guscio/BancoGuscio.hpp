#pragma once
// Shared by the shell's tests: the Qt application, the menu read back as lines,
// the commands recorded, and a model ready for dictation.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>
#include <vector>

#include "Velanto/App/ModelloMenu.hpp"
#include "Velanto/ApplicazioneProva.hpp"

namespace banco_guscio {

using prova_app::applicazione;
using prova_app::attendi;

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
    a.copiaRecente = [this](std::size_t n, const std::string& t) {
      chiamate.push_back("copia " + std::to_string(n) + " [" + t + "]");
    };
    a.scegliMicrofono = [this](const std::optional<velanto::MicrofonoMenu>& m) {
      chiamate.push_back(m ? "microfono " + m->id + " " + m->nome : "microfono automatico");
    };
    a.impostaSospesa = [this](bool s) { chiamate.push_back(s ? "sospesa sì" : "sospesa no"); };
    a.apriImpostazioni = [this] { chiamate.push_back("impostazioni"); };
    a.apriStorico = [this] { chiamate.push_back("storico"); };
    a.preparaVoce = [this] { chiamate.push_back("prepara voce"); };
    a.concediPermessi = [this] { chiamate.push_back("permessi"); };
    a.alternaRiunione = [this] { chiamate.push_back("riunione"); };
    a.alternaPausaRiunione = [this] { chiamate.push_back("pausa riunione"); };
    a.scartaRiunione = [this] { chiamate.push_back("scarta riunione"); };
    a.importaAudio = [this] { chiamate.push_back("importa"); };
    a.alternaRiquadro = [this] { chiamate.push_back("riquadro"); };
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
