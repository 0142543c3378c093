#pragma once

// Which machine this is, as a list's journal tells it: a folder that a sync tool keeps alike on
// several machines holds each machine's journal under a name of its own.

#include <string>
#include <string_view>

namespace hopolo::files {

// The id of this machine as the system keeps it (/etc/machine-id, else
// /var/lib/dbus/machine-id); empty when there is none.
const std::string& MachineId();

// What this program calls this machine in the files it leaves where other machines may see them
// (a synced folder): 16 hexadecimal digits drawn from the machine id by a keyed hash of this
// program's own, so that the id itself, which the system means to stay private, is never
// written and cannot be read back from them. Empty when the machine has no id.
std::string MachineKey();

// True for 16 lowercase hexadecimal digits: what MachineKey gives any machine with an id.
bool IsMachineKey(std::string_view text);

// Makes this process take id for the machine's (empty: a machine without one), as a test needs
// to play another machine or a fresh system root. Gives the former id. Not for use while other
// threads work with journals.
std::string SetMachineId(std::string id);

} // namespace hopolo::files
