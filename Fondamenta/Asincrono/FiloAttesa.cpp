/*
 * Runs one job on a new detached thread that owns both the job and its name, and logs a
 * std::exception that escapes the job.
 */
#include "Fondamenta/Asincrono/FiloAttesa.hpp"

#include <exception>
#include <thread>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Registro.hpp"

namespace fondamenta {

void avviaFiloAttesa(std::string nome, std::function<void()> lavoro) {
  std::thread([nome = std::move(nome), lavoro = std::move(lavoro)] {
    impostaNomeFilo(nome);
    try {
      lavoro();
    } catch (const std::exception& e) {
      Registro("asincrono").fault("filo {}: terminato con eccezione: {}", nome, privato(e.what()));
    }
  }).detach();
}

}  // namespace fondamenta
