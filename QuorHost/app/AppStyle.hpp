#pragma once

namespace quorhost {

// The controls' style the views are drawn with, whatever the desktop asks for (the main window gives it
// the views' palette): call after the application object exists and before the first view loads.
void applyAppStyle();

} // namespace quorhost
