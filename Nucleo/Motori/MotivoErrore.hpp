#pragma once
// What the log may say of a failure. The kinds below never hold user text (error
// kinds, HTTP statuses, exit codes, our own file names), so their description is
// logged in the clear; any other error may carry dictated text, field contents
// or keys and stays private.
#include <exception>
#include <optional>
#include <string>

namespace nucleo {

// The description of `errore` when its kind is known to hold no user text;
// otherwise none.
std::optional<std::string> motivoPubblico(std::exception_ptr errore);
// The same, or the private marker.
std::string motivoPerRegistro(std::exception_ptr errore);

}  // namespace nucleo
