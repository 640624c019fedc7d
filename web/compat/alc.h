// See al.h beside this file.
#pragma once
#include <AL/alc.h>
