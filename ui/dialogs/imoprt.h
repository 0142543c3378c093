#pragma once

// The window "Liste Importieren": replaces the whole list with one saved by this version or by
// one of the two before it, found in the list's folder or in the folder the export writes into.
// It stays open after an import.

#include "ui/dialogs/dialog_window.h"

#include <filesystem>
#include <optional>
#include <vector>

class QRadioButton;

namespace hopolo {

class ImoprtDialog : public DialogWindow {
    Q_OBJECT
public:
    explicit ImoprtDialog(Manager& manager);

private:
    void Work() override;
    // A list of version 1.00 or 2.01: one file of links, copied over both list files.
    void ImportOneFile(const char* file);
    // Tells the user the list was imported, and from which folder.
    void Imported(const std::filesystem::path& from);
    // Where the sources are looked for.
    std::vector<std::filesystem::path> Folders();
    // The folder to import file (with partner) from: newest, the one the checks found, unless
    // both folders hold it and the two differ; then the one the user chooses, asked naming
    // both with when each was written. Nothing when the user chooses neither.
    std::optional<std::filesystem::path> ChooseSource(const std::filesystem::path& newest, const char* file,
                                                      const char* partner = "");

    QRadioButton* option1_;
    QRadioButton* option2_;
    QRadioButton* option3_;
};

} // namespace hopolo
