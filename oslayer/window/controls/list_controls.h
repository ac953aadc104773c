// Registration of the list control classes: list box, combo box, list view
// and header. Called once by the standard controls' registration.
#pragma once

namespace oslayer::controls {
void RegisterListControls();
}  // namespace oslayer::controls
