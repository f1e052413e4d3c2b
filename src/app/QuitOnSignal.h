#pragma once

namespace vora {

// SIGTERM, SIGINT and SIGHUP end the program through the event loop, as if the user had closed
// every window: open message boxes, dialogs and menus are closed first, so a signal that arrives
// while one is open still ends the program. Install it once, right after the application object.
void quitOnTerminationSignals();

} // namespace vora
