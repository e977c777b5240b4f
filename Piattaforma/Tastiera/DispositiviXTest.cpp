#include "Piattaforma/Tastiera/DispositiviXTest.hpp"

#include <cstdlib>
#include <string>

#include <xcb/xinput.h>

namespace piattaforma {

std::set<std::uint16_t> dispositiviXTest(xcb_connection_t* c) {
  std::set<std::uint16_t> xtest;
  auto* r = xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr);
  if (!r) return xtest;
  for (auto it = xcb_input_xi_query_device_infos_iterator(r); it.rem; xcb_input_xi_device_info_next(&it)) {
    std::string nome(xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
    if (nome.find("XTEST") != std::string::npos) xtest.insert(it.data->deviceid);
  }
  std::free(r);
  return xtest;
}

}  // namespace piattaforma
