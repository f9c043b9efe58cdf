#pragma once
// The change events the scanning threads raise: 8 in the server and 7 in the
// manager for update ids; the criteria thread's folder signals.
namespace vxm {

// Signals change-event `index` to the program that acts on it.
void RaiseChangeEvent(int index);
// The update-id index of a program side: 8 in the server, 7 in the manager.
constexpr int UpdateIdsEvent(bool server) { return server ? 8 : 7; }

}  // namespace vxm
