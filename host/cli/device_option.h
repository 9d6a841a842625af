#pragma once
#include <vector>

// --device VALUE (or --device=VALUE), wherever it stands, taken out of the arguments and made the process's
// default device. A device asked for by name is tried at once, so that a wrong one is an invalid request before
// any work starts.
// False with *status set (the reason said) when the value is not a device or no context can be made on it.
bool TakeDeviceOption(std::vector<char*>* args, int* status);
