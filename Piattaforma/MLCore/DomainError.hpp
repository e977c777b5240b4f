#pragma once
// The one error of the speech package's model layer: a domain, a code, a
// description and the error that caused it, so that download and recovery code
// can classify a failure by domain, code and underlying chain.
#include <exception>
#include <string>

#include "Fondamenta/Errore.hpp"

namespace piattaforma::mlcore {

inline constexpr const char* kDomain = "mlcore";

// Codes of the "mlcore" domain: Core ML's own where one fits, then ours.
enum ErrorCode : int {
  generic = 0,
  featureType = 1,
  io = 3,
  predictionCancelled = 11,
  fileNotFound = 260,
  // A model form this platform cannot run (a compiled Core ML bundle): the cache is fine.
  unsupportedPlatform = 1000,
  // The ONNX runtime library is missing or unusable: the cache is fine.
  runtimeUnavailable = 1001,
};

class DomainError : public fondamenta::Errore {
 public:
  DomainError(std::string domain, int code, std::string description, std::exception_ptr underlying = nullptr)
      : fondamenta::Errore(std::move(description)),
        domain_(std::move(domain)),
        code_(code),
        underlying_(std::move(underlying)) {}

  const std::string& domain() const { return domain_; }
  int code() const { return code_; }
  // The error that caused this one (null when none).
  const std::exception_ptr& underlying() const { return underlying_; }
  // True when the failure says nothing about the cached files: loaders keep the cache.
  bool preservesCache() const {
    return domain_ == kDomain && (code_ == unsupportedPlatform || code_ == runtimeUnavailable);
  }

 private:
  std::string domain_;
  int code_;
  std::exception_ptr underlying_;
};

// An error of the "mlcore" domain.
inline DomainError mlcoreError(int code, std::string description, std::exception_ptr underlying = nullptr) {
  return DomainError(kDomain, code, std::move(description), std::move(underlying));
}

}  // namespace piattaforma::mlcore
