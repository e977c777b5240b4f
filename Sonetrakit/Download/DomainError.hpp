#pragma once
// The package's one error with a domain, a code and the error that caused it (the
// model layer's), and the domains of the platform's error objects that the
// download code recognises.
#include "Piattaforma/MLCore/DomainError.hpp"

namespace sonetrakit {

using DomainError = piattaforma::mlcore::DomainError;

inline constexpr const char* kHTTPDomain = "HTTP";
inline constexpr const char* kCocoaDomain = "NSCocoaErrorDomain";
inline constexpr const char* kPOSIXDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kURLDomain = "NSURLErrorDomain";

}  // namespace sonetrakit
