// Every QML module the application's pages import is installed, and so is every
// module those reach in turn: what their qmldir files import or depend on, what
// the QML files they list or keep in their folders import, and the modules in
// their subfolders, which their plugins load at run time (QtQuick.Dialogs loads
// its own dialogs from quickimpl, whose file dialog imports
// Qt.labs.folderlistmodel). Each one also imports in a real engine, its plugin
// loaded. A module the set-up does not install fails here, not at a user's click.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <deque>
#include <map>
#include <set>
#include <string>

#include "Velanto/ApplicazioneProva.hpp"

namespace {

QString leggi(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The modules a QML file imports (directory imports, in quotes, are the file's own).
QStringList importDi(const QString& file) {
  static const QRegularExpression commenti(QStringLiteral(R"(/\*.*?\*/|//[^\n]*)"),
                                           QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression riga(QStringLiteral(R"(^\s*import\s+([A-Za-z_][\w.]*))"),
                                       QRegularExpression::MultilineOption);
  QStringList r;
  const auto testo = leggi(file).remove(commenti);
  for (auto it = riga.globalMatch(testo); it.hasNext();) r << it.next().captured(1);
  return r;
}

struct Modulo {
  QString nome, da;  // who reached it: a page, or a module and its file
};

class Chiusura {
 public:
  explicit Chiusura(QQmlEngine& motore) : motore_(motore) {}

  void aggiungi(const QString& nome, const QString& da) {
    if (visti_.insert(nome).second) coda_.push_back({nome, da});
  }

  // Every module reached, resolved and imported; the failures, one a line.
  std::string percorri() {
    std::string mancanti;
    while (!coda_.empty()) {
      const auto m = coda_.front();
      coda_.pop_front();
      const auto cartella = trova(m.nome);
      if (cartella.isEmpty()) {
        mancanti += m.nome.toStdString() + " non è installato (lo importa " + m.da.toStdString() + ")\n";
        continue;
      }
      if (auto errore = importa(m.nome); !errore.isEmpty()) {
        mancanti += m.nome.toStdString() + " non si importa (" + errore.toStdString() + "; lo importa " +
                    m.da.toStdString() + ")\n";
        continue;
      }
      percorriModulo(m.nome, cartella);
    }
    return mancanti;
  }

  std::size_t quanti() const { return visti_.size(); }

 private:
  // The module's folder in the engine's import paths (a resource path for "qrc:").
  QString trova(const QString& nome) const {
    for (auto base : motore_.importPathList()) {
      if (base.startsWith(QStringLiteral("qrc:"))) base = base.mid(3);
      const auto cartella = base + QLatin1Char('/') + QString(nome).replace(QLatin1Char('.'), QLatin1Char('/'));
      if (QFileInfo::exists(cartella + QStringLiteral("/qmldir"))) return cartella;
    }
    return {};
  }

  QString importa(const QString& nome) {
    QQmlComponent c(&motore_);
    c.setData(("import QtQml\nimport " + nome + "\nQtObject {}\n").toUtf8(), QUrl());
    return c.isError() ? c.errorString().trimmed() : QString();
  }

  void percorriModulo(const QString& nome, const QString& cartella) {
    QStringList file;
    for (const auto& riga : leggi(cartella + QStringLiteral("/qmldir")).split(QLatin1Char('\n'))) {
      const auto parti = riga.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (parti.size() >= 2 && (parti[0] == QLatin1String("depends") || parti[0] == QLatin1String("import")))
        aggiungi(parti[1], nome + " (qmldir)");
      // Its plugin's compiled-in files (read once the engine has loaded it).
      if (parti.size() == 2 && parti[0] == QLatin1String("prefer") && parti[1].startsWith(QLatin1Char(':')))
        percorriCartella(nome, parti[1], file);
      if (!parti.isEmpty() && parti.back().endsWith(QLatin1String(".qml")))
        file << cartella + QLatin1Char('/') + parti.back();
    }
    percorriCartella(nome, cartella, file);
    for (const auto& f : file)
      for (const auto& i : importDi(f)) aggiungi(i, nome + " (" + QFileInfo(f).fileName() + ")");
  }

  // The QML files below a module's folder; a subfolder with a qmldir is a module
  // of its own, reached through this one.
  void percorriCartella(const QString& nome, const QString& cartella, QStringList& file) {
    const QDir d(cartella);
    for (const auto& f : d.entryInfoList({QStringLiteral("*.qml")}, QDir::Files)) file << f.filePath();
    for (const auto& sotto : d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      // Qt Creator's property sheets: the engine never loads them.
      if (sotto.fileName() == QLatin1String("designer")) continue;
      const auto qmldir = sotto.filePath() + QStringLiteral("/qmldir");
      if (QFileInfo::exists(qmldir)) {
        static const QRegularExpression modulo(QStringLiteral(R"(^\s*module\s+(\S+))"),
                                               QRegularExpression::MultilineOption);
        if (auto m = modulo.match(leggi(qmldir)); m.hasMatch()) aggiungi(m.captured(1), nome + " (sua cartella)");
      } else {
        percorriCartella(nome, sotto.filePath(), file);
      }
    }
  }

  QQmlEngine& motore_;
  std::set<QString> visti_;
  std::deque<Modulo> coda_;
};

TEST(ModuliQml, EveryModuleThePagesReachIsInstalled) {
  QtWebEngineQuick::initialize();  // before the application, as the app does
  prova_app::applicazione("offscreen");
  QQmlEngine motore;
  velanto::preparaMotore(motore);
  Chiusura chiusura(motore);
  const auto radice = QStringLiteral(VELANTO_SORGENTI "/Velanto");
  int pagine = 0;
  for (QDirIterator it(radice, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const auto f = it.next();
    ++pagine;
    for (const auto& i : importDi(f))
      if (i != QLatin1String("Velanto")) chiusura.aggiungi(i, QDir(radice).relativeFilePath(f));
  }
  ASSERT_GT(pagine, 50) << "the pages were not found under " << radice.toStdString();
  const auto mancanti = chiusura.percorri();
  EXPECT_EQ(mancanti, "") << "install the Debian packages of these modules (scripts/pacchetti.txt)";
  EXPECT_GT(chiusura.quanti(), 10u);
}

}  // namespace
