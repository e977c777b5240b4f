#pragma once
// The speech service keeps off the network by construction: once its listening
// socket is in hand, the kernel refuses it any new socket. The runtime we
// redistribute embeds an uploader of usage events that, even with its events
// switched off, looks a collector up and connects on a timer of its own.
namespace servizi::voce {

// From now on socket() (and io_uring, which can make sockets) fail with EACCES in
// every thread of this process; accepted connections on a socket it already has
// still work. Irreversible. False when the kernel refused the filter.
bool chiudiRete();

}  // namespace servizi::voce
