/*
 * Fills a table of libsystemd functions on first use and hands out the same table afterwards; one
 * function that cannot be bound fails the whole binding.
 */
#include "platform/SdBusApi.h"

#include "kit/SharedLibrary.h"

namespace {

bool BindSdBus(CSharedLibrary& library, SSdBusApi& api) {
  return library.Bind(api.open_system, "sd_bus_open_system") &&
         library.Bind(api.flush_close_unref, "sd_bus_flush_close_unref") &&
         library.Bind(api.set_method_call_timeout, "sd_bus_set_method_call_timeout") &&
         library.Bind(api.call_method, "sd_bus_call_method") &&
         library.Bind(api.message_read, "sd_bus_message_read") &&
         library.Bind(api.message_unref, "sd_bus_message_unref") && library.Bind(api.error_free, "sd_bus_error_free");
}

}  // namespace

const SSdBusApi* SdBusApi() {
  // A static local is built once, even when several threads arrive first together.
  static const CLibraryTable<SSdBusApi> table("libsystemd.so.0", &BindSdBus);
  return table.Get();
}
