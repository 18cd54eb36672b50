// Setting the simulated machine up from a script's machine description, and playing a script's
// timed lines on the machine's clock.
#ifndef RINGWARD_SIM_SCRIPT_RUNNER_H
#define RINGWARD_SIM_SCRIPT_RUNNER_H

#include "platform/sim/front/script.h"

#include <string>

namespace sim {

// The default machine: one Agere voice modem on line 0, its registry key with the
// "Manufacturer" value, and the default wave-out devices (device 0 is the modem's, 8 kHz PCM).
void LoadDefaultMachine();

// Sets the machine up as described says: the default machine unless described replaces it, then
// the devices, registry values and wave-out devices described adds.
void LoadMachine(const MachineDescription &described);

// Plays the script's timed lines on the machine's clock, from now on; with a loop time they come
// again and again.
void ScheduleScript(const Script &script);

// The first timed line of script that hosts play none of, or null: a program that plays only
// the line refuses a script that would have it play the user.
const ScriptEvent *FirstEventNotFor(const Script &script, unsigned hosts);

} // namespace sim

#endif
