#include "multiplayer/daemon_slot.h"

namespace orvel::multiplayer {

DaemonSlot& TERRACOTTA = *new DaemonSlot;

}  // namespace orvel::multiplayer
