// The offline transducer's decoding loop against the bare model calls it makes
// (the benchmarks are in PassoTdt.hpp, shared with the long-audio runner's).
#include "PassoTdt.hpp"
