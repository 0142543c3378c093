#pragma once

// The sync test runs both computers on one machine, yet the store tells its own journals from
// another computer's by the machine's id. The helper program playing a computer therefore reads
// that id from a file of its own.

#include <string>

namespace hopolo::test::sync {

// From now on, a read of the machine's id file (/etc/machine-id, /var/lib/dbus/machine-id) in
// this process reads idFile instead. Call before anything asks for the id: the store reads it once.
void PlayMachine(const std::string& idFile);

} // namespace hopolo::test::sync
