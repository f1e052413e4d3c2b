#pragma once

#include "recording/LogTableModel.h"

namespace vora {

// Rows added at once when recording reaches the end of the log table.
inline constexpr int kLogTableGrowRows = 5000;

struct GridSize {
    int columns = 0;
    int rows = 0;
    friend bool operator==(const GridSize&, const GridSize&) = default;
};

// The size the log table needs so that channel's sample fits in row (its date, time and value
// cells): unchanged when it already fits; otherwise the rows reach kLogTableGrowRows past row
// and the columns are back to all eleven. Nothing recorded is ever dropped for want of room.
GridSize sizeForSample(GridSize current, int channel, int row);

} // namespace vora
