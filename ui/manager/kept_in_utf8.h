#pragma once

// What the user is told, once a run, of a list that holds characters Windows-1252 lacks: that
// the program keeps it in UTF-8, naming the characters and a few of the entries holding them.

#include "store/list_in_form.h"

#include <QString>

namespace hopolo {

QString KeptInUtf8Text(const BeyondCodePage& beyond);

} // namespace hopolo
