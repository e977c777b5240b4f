#pragma once
// The microphone picker of one of the application's windows, used through the X
// server as a user does: its separator, clicked or reached by the keys, is never
// chosen (the keys step over it to the row beyond), and the box shows what is
// stored. Shared by the first-launch window's test and the settings window's.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "FinestraAssestata.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

namespace prova_separatore {

// `casella`: the picker's box, its rows the automatic entry, the separator and
// at least one microphone; `gira` runs what the window and the app have to do.
inline void nessunSeparatoreScelto(QQuickWindow* w, QQuickItem* casella, velanto::Impostazioni& impostazioni,
                                   const std::function<void()>& gira) {
  const auto attendi = [&](const std::function<bool()>& f) {
    return QTest::qWaitFor(
        [&] {
          gira();
          return f();
        },
        prova_qt::kReteMs);
  };
  ASSERT_NE(casella, nullptr);
  ASSERT_TRUE(attendi([&] { return casella->property("count").toInt() >= 3; })) << "no microphone listed";
  const auto riga = [&](int i) {
    QString t;
    QMetaObject::invokeMethod(casella, "textAt", Q_RETURN_ARG(QString, t), Q_ARG(int, i));
    return t;
  };
  const QString automatico = riga(0), separatore = riga(1), primo = riga(2);
  ASSERT_TRUE(automatico.startsWith("Automatico")) << automatico.toStdString();
  ASSERT_EQ(separatore.toStdString(), "──────────");
  QVariant valore;
  QMetaObject::invokeMethod(casella, "valueAt", Q_RETURN_ARG(QVariant, valore), Q_ARG(int, 2));
  const std::string uidPrimo = valore.toString().toStdString();
  auto* lista = casella->property("popup").value<QObject*>();
  ASSERT_NE(lista, nullptr);
  ASSERT_TRUE(prova_comando::esegui({"xdotool", "windowfocus", "--sync", std::to_string(w->winId())}));
  ASSERT_TRUE(attendi([&] { return QGuiApplication::focusWindow() == w; })) << "the window did not take the keyboard";
  const auto xdotool = [&](std::vector<std::string> azioni) {
    azioni.insert(azioni.begin(), "xdotool");
    ASSERT_TRUE(prova_comando::esegui(azioni));
  };
  const auto clicSu = [&](QQuickItem* i) {
    ASSERT_NE(i, nullptr);
    const auto p = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    xdotool({"mousemove", "--window", std::to_string(w->winId()), std::to_string(p.x()), std::to_string(p.y()),
             "click", "1"});
  };
  const auto apri = [&] {
    clicSu(casella);
    ASSERT_TRUE(attendi([&] { return lista->property("opened").toBool(); })) << "the list did not open";
    ASSERT_TRUE(prova_qt::assesta(w));
  };
  const auto tasti = [&](std::vector<std::string> t) {
    t.insert(t.begin(), "key");
    xdotool(t);
  };
  const struct {
    const char* come;
    bool daMicrofono;  // starts with the microphone chosen
    std::function<void()> fai;
    bool microfono;  // the microphone chosen at the end, else the automatic entry
  } casi[] = {
      {"a click on the separator", false,
       [&] {
         apri();
         // The open list's second row.
         QQuickItem* r = nullptr;
         QMetaObject::invokeMethod(lista->property("contentItem").value<QObject*>(), "itemAtIndex",
                                   Q_RETURN_ARG(QQuickItem*, r), Q_ARG(int, 1));
         clicSu(r);
         ASSERT_TRUE(prova_qt::assesta(w));
         tasti({"Escape"});
       },
       false},
      {"Down and Return in the open list", false, [&] { apri(), tasti({"Down"}), tasti({"Return"}); }, true},
      {"Up and Return in the open list", true, [&] { apri(), tasti({"Up"}), tasti({"Return"}); }, false},
      {"Down on the closed box", false, [&] { apri(), tasti({"Escape"}), tasti({"Down"}); }, true},
      {"Up on the closed box", true, [&] { apri(), tasti({"Escape"}), tasti({"Up"}); }, false},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.come);
    impostazioni.assegna("uidMicrofono", c.daMicrofono ? nlohmann::json(uidPrimo) : nlohmann::json());
    impostazioni.assegna("nomeMicrofono", c.daMicrofono ? nlohmann::json(primo.toStdString()) : nlohmann::json());
    ASSERT_TRUE(attendi(
        [&] { return casella->property("currentText").toString() == (c.daMicrofono ? primo : automatico); }));
    ASSERT_NO_FATAL_FAILURE(c.fai());
    const QString atteso = c.microfono ? primo : automatico;
    EXPECT_TRUE(attendi(
        [&] { return !lista->property("visible").toBool() && casella->property("currentText").toString() == atteso; }))
        << "the box shows «" << casella->property("currentText").toString().toStdString() << "»";
    EXPECT_EQ(impostazioni.testo("uidMicrofono").has_value(), c.microfono);
    EXPECT_TRUE(w->isVisible()) << "the window closed";
  }
}

}  // namespace prova_separatore
