#pragma once

#include "bench/table.h"

namespace hopolo::bench {

// ReadNames, FindLink of the first and the last name, AppendEntry, RenameEntry, DeleteEntry.
void AddStoreRows(Table& table);

} // namespace hopolo::bench
