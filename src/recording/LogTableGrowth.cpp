/*
 * Computes the grid size a recorded sample needs, growing the rows in steps of
 * `kLogTableGrowRows`.
 */
#include "recording/LogTableGrowth.h"

#include <algorithm>
#include <climits>

namespace vora {

GridSize sizeForSample(GridSize current, int channel, int row) {
    GridSize next = current;
    // The test grows the columns whenever `channel + 1` is not below the current count, and then
    // makes the count at least `channel + 2`. For example, with channel 10 and 11 columns, the
    // columns become `max(kLogTableColumns, 12)`.
    if (channel + 1 >= current.columns)
        next.columns = std::max(kLogTableColumns, channel + 2);
    if (row >= current.rows)
        next.rows = row < INT_MAX - kLogTableGrowRows ? row + kLogTableGrowRows : INT_MAX;
    return next;
}

} // namespace vora
