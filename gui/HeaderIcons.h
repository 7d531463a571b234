#pragma once

#include <BinaryData.h>

/** The header's and footer's icons: the SVG files the artwork generator draws in black and
    the build compiles in, so that the icon buttons can recolour them. Each text ends with a
    null character. */
namespace HeaderIcons
{
inline const char* const settings = BinaryData::settings_svg;
inline const char* const browse = BinaryData::browse_svg;
inline const char* const save = BinaryData::save_svg;
inline const char* const upFilled = BinaryData::upfilled_svg;
inline const char* const downFilled = BinaryData::downfilled_svg;
inline const char* const heartFilled = BinaryData::heartfilled_svg;
inline const char* const heartOutline = BinaryData::heartoutline_svg;
inline const char* const expand = BinaryData::expand_svg;
inline const char* const retract = BinaryData::retract_svg;
inline const char* const undo = BinaryData::undo_svg;
inline const char* const redo = BinaryData::redo_svg;
inline const char* const tuneOn = BinaryData::tuneon_svg;
inline const char* const tuneOffWide = BinaryData::tuneoffwide_svg;
inline const char* const tempo = BinaryData::tempo_svg;
} // namespace HeaderIcons
