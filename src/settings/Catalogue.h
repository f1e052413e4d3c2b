#pragma once

#include <QString>

#include <vector>

namespace vora {

// One stored value and its first-run default.
struct CatalogueEntry {
    QString key;
    QString name;
    QString defaultText;
};

// Every value the first-run initialisation writes, in its exact write order (the marker first).
const std::vector<CatalogueEntry>& firstRunDefaults();

// Writes every default unless the first-run marker already holds its text, all in one commit.
// Returns true when the defaults were written; when one cannot be written nothing is, and
// VoraError carries "Error opening/creating key : <key>".
bool runFirstRunInitialisation();

} // namespace vora
