#pragma once
// A meeting's diagram page (HTML) rendered off screen and saved as PDF or PNG:
// a web view no one sees, the page's own scripts off, nothing of it kept on
// disk, its full height measured and laid out without scrolling. Links the page
// holds are never followed.
//
// Main thread only (the Qt loop is the main executor); several exports at once
// each get their own page.
#include <cstdint>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Errore.hpp"

class QWebEnginePage;
class QWebEngineProfile;
class QObject;

namespace piattaforma::PaginaSchema {

inline constexpr double larghezza = 1040;
inline constexpr double altezzaPredefinita = 200;

// The snapshot cannot become PNG data; the caller shows its own message.
class Errore : public fondamenta::Errore {
 public:
  Errore() : fondamenta::Errore("pagina") {}
};

// A page that failed to load.
class ErroreCaricamento : public fondamenta::Errore {
 public:
  using fondamenta::Errore::Errore;
};

fondamenta::Compito<std::vector<std::uint8_t>> pdf(std::string html);
fondamenta::Compito<std::vector<std::uint8_t>> png(std::string html);

// The web settings of the saved page, for the view that shows it on screen: a
// profile that keeps nothing on disk, and a page on it with scripts off that
// follows no link.
QWebEngineProfile* profiloNonPersistente(QObject* genitore);
QWebEnginePage* nuovaPagina(QWebEngineProfile* profilo, QObject* genitore);

}  // namespace piattaforma::PaginaSchema
