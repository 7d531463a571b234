#pragma once

#include "gui/ImageHandler.h"
#include "plugin/Paths.h"

namespace Paths
{
/** The one image source of the plug-in, built when the library is loaded. */
extern ImageHandler Images;
} // namespace Paths
