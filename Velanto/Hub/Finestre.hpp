#pragma once
// The application's windows by id ("hub", "scratchpad", "storico", "primo-avvio",
// "novita", …): the first `apri` creates the window from its QML file, later
// calls show, raise and activate the same one. Closing destroys the window (its
// view state starts afresh next time; the core models live on) and keeps its
// frame in the user defaults when its description asks. Main thread only.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QQmlEngine;
class QQuickWindow;

namespace fondamenta {
class Difetti;
}

namespace velanto {

class Finestre : public QObject {
  Q_OBJECT
 public:
  struct Descrizione {
    QUrl qml;                             // root: a Window
    QSize dimensione;                     // at the first opening
    QSize minima;                         // none: the QML's own
    bool ricordaCornice = false;          // frame kept under "finestra.<id>"
    std::function<QVariantMap()> proprieta;  // initial properties, asked at each creation
    // The window's own view model, made with it (property "vista") and gone with it.
    std::function<QObject*()> vista;
  };

  // `difetti` may be null (frames are then not kept).
  Finestre(QQmlEngine& motore, fondamenta::Difetti* difetti, QObject* genitore = nullptr);
  ~Finestre() override;

  void registra(const std::string& id, Descrizione d);
  bool registrata(const std::string& id) const { return descrizioni_.contains(id); }

  // Creates or brings forward; nullptr for an unknown id or a QML failure.
  // `attiva` false shows it without taking the focus (the start without a tray).
  QQuickWindow* apri(const std::string& id, bool attiva = true);
  // The open window, if any.
  QQuickWindow* finestra(const std::string& id) const;
  // Closes like the user would (the frame is kept); nothing when not open.
  void chiudi(const std::string& id);

  // The stored frame of a window, if any.
  std::optional<QRect> cornice(const std::string& id) const;

 signals:
  void aperta(const QString& id);
  void chiusa(const QString& id);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void chiusaDaUtente(const std::string& id, QQuickWindow* f);
  void salvaCornice(const std::string& id, QQuickWindow* f);

  QQmlEngine& motore_;
  fondamenta::Difetti* difetti_;
  std::map<std::string, Descrizione> descrizioni_;
  std::map<std::string, QPointer<QQuickWindow>> aperte_;
};

}  // namespace velanto
