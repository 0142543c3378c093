#pragma once

// The folder that keeps the safety copies of a list (SafetyCopiesFolder inside the list's
// folder). Everything the program puts there or removes from there goes through SafetyCopies,
// so that nothing is ever written through a link of that name, nor removed from the folder it
// leads to: that folder may hold anything of the user's, or be another user's.

#include "files/files.h"

namespace hopolo {

// Gives whether anything stands under the name of the safety copies' folder in list's folder.
// Throws Error, naming it and why, when that is not a folder of this user's itself: a symbolic
// link (to a folder or not), a file, or a folder of another user's.
bool CheckSafetyCopies(const files::Folder& list);

// The safety copies' folder of list's folder, ready to take copies: checked as CheckSafetyCopies
// does, and made (durably) when nothing stands there; made, when given, tells whether it was.
// Throws Error when it may not be used or cannot be made; nothing is made then.
files::Folder SafetyCopies(const files::Folder& list, bool* made = nullptr);

} // namespace hopolo
