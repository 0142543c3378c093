#pragma once

#include "bench/table.h"

namespace hopolo::bench {

// ReadNames, FindLink of the first and the last name, AppendEntry, RenameEntry, DeleteEntry,
// the two exports and the import of an exported pair.
void AddStoreRows(Table& table);

} // namespace hopolo::bench
