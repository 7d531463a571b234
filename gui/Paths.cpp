#include "gui/Paths.h"

namespace Paths
{
ImageHandler Images;
} // namespace Paths
