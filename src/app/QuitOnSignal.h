#pragma once

class QWidget;

namespace vora {

// SIGTERM, SIGINT and SIGHUP close the given window through the event loop, so the program
// ends as if the user had closed it.
void closeOnTerminationSignals(QWidget* window);

} // namespace vora
