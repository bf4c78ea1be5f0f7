// The sample card's user data: the parameter files a user of the sample map would have.
#pragma once

#include <string>

namespace paramkit {

// Writes the sample card's user files into CARD/NaviParamsFile and RARUDI.PXD into CARD; with
// olderLayouts the same data in the older layouts the system takes over. False when a file
// cannot be written.
bool WriteSampleParams(const std::string& card, bool olderLayouts);

} // namespace paramkit
