#pragma once
// The package's error with a domain, a code and the error that caused it, so that
// download and recovery code can classify failures by domain, code and chain.
#include <exception>
#include <string>

#include "Fondamenta/Errore.hpp"

namespace sonetrakit {

class DomainError : public fondamenta::Errore {
 public:
  DomainError(std::string domain, int code, std::string description, std::exception_ptr underlying = nullptr)
      : fondamenta::Errore(std::move(description)),
        domain_(std::move(domain)),
        code_(code),
        underlying_(std::move(underlying)) {}

  const std::string& domain() const { return domain_; }
  int code() const { return code_; }
  const std::exception_ptr& underlying() const { return underlying_; }

 private:
  std::string domain_;
  int code_;
  std::exception_ptr underlying_;
};

// Domains of the platform's error objects that the download code recognises.
inline constexpr const char* kHTTPDomain = "HTTP";
inline constexpr const char* kCocoaDomain = "NSCocoaErrorDomain";
inline constexpr const char* kPOSIXDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kURLDomain = "NSURLErrorDomain";

}  // namespace sonetrakit
