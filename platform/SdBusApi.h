#pragma once
// The sd-bus functions of the sleep inhibitor, taken from libsystemd.so.0 the
// first time one is needed. Any thread.
#include <systemd/sd-bus.h>

struct SSdBusApi {
  decltype(&sd_bus_open_system) open_system;
  decltype(&sd_bus_flush_close_unref) flush_close_unref;
  decltype(&sd_bus_set_method_call_timeout) set_method_call_timeout;
  decltype(&sd_bus_call_method) call_method;  // variadic, as in the library
  decltype(&sd_bus_message_read) message_read;  // variadic
  decltype(&sd_bus_message_unref) message_unref;
  decltype(&sd_bus_error_free) error_free;
};

// The loaded table; nullptr when libsystemd.so.0 or one of its functions is
// missing (logged once at 600).
const SSdBusApi* SdBusApi();
