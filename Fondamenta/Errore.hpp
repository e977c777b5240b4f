#pragma once
// Base of every error the system throws: carries the Italian text shown to the user.
#include <exception>
#include <string>

namespace fondamenta {

class Errore : public std::exception {
 public:
  explicit Errore(std::string descrizione) : descrizione_(std::move(descrizione)) {}
  // The short Italian sentence shown in the pill, a view or a menu line.
  virtual std::string descrizione() const { return descrizione_; }
  const char* what() const noexcept override { return descrizione_.c_str(); }

 protected:
  std::string descrizione_;
};

// The text of any caught error: an Errore's description, another exception's
// what(), or "errore sconosciuto".
inline std::string descrizioneDi(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Errore& x) {
    return x.descrizione();
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "errore sconosciuto";
  }
}

}  // namespace fondamenta
