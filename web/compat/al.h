// The engine includes OpenAL's headers by their plain names (as Debian's pkg-config file has
// them); emscripten's OpenAL keeps them under AL/.
#pragma once
#include <AL/al.h>
