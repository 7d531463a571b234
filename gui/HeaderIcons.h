#pragma once

/** The header's and footer's icons: SVG texts drawn in black, so that the icon buttons can
    recolour them. Sizes are the frames the buttons are built with. */
namespace HeaderIcons
{
inline constexpr const char* settings = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40"><path fill="#000" fill-rule="evenodd" d="M17 2h6l1 5 4 2 4-3 4 4-3 4 2 4 5 1v6l-5 1-2 4 3 4-4 4-4-3-4 2-1 5h-6l-1-5-4-2-4 3-4-4 3-4-2-4-5-1v-6l5-1 2-4-3-4 4-4 4 3 4-2zM20 13a7 7 0 1 0 0.01 0z"/></svg>)";
inline constexpr const char* browse = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40"><path fill="#000" d="M4 7h32v5H4zM4 17h32v5H4zM4 27h32v5H4z"/></svg>)";
inline constexpr const char* save = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40"><path fill="#000" fill-rule="evenodd" d="M4 4h26l6 6v26H4zM10 8v9h18V8zM12 24v8h16v-8z"/></svg>)";
inline constexpr const char* upFilled = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40"><path fill="#000" d="M20 8l14 22H6z"/></svg>)";
inline constexpr const char* downFilled = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40"><path fill="#000" d="M20 32L6 10h28z"/></svg>)";
inline constexpr const char* heartFilled = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40"><path fill="#000" d="M20 35L5 20C0 14 4 5 11 5c4 0 7 3 9 6 2-3 5-6 9-6 7 0 11 9 6 15z"/></svg>)";
inline constexpr const char* heartOutline = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40"><path fill="#000" fill-rule="evenodd" d="M20 35L5 20C0 14 4 5 11 5c4 0 7 3 9 6 2-3 5-6 9-6 7 0 11 9 6 15zM20 30l12-12c3-4 1-10-4-10-3 0-6 3-8 7-2-4-5-7-8-7-5 0-7 6-4 10z"/></svg>)";
inline constexpr const char* expand = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40"><path fill="#000" d="M4 4h14v5H9v9H4zM36 36H22v-5h9v-9h5z"/></svg>)";
inline constexpr const char* retract = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40"><path fill="#000" d="M18 18H4v-5h9V4h5zM22 22h14v5h-9v9h-5z"/></svg>)";
inline constexpr const char* undo = R"(<svg xmlns="http://www.w3.org/2000/svg" width="37" height="38" viewBox="0 0 37 38"><path fill="#000" d="M2 14L14 4v6c12 0 21 6 21 18-4-6-10-9-21-9v6z"/></svg>)";
inline constexpr const char* redo = R"(<svg xmlns="http://www.w3.org/2000/svg" width="37" height="38" viewBox="0 0 37 38"><path fill="#000" d="M35 14L23 4v6C11 10 2 16 2 28c4-6 10-9 21-9v6z"/></svg>)";
inline constexpr const char* tuneOn = R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="50" viewBox="0 0 48 50"><path fill="#000" d="M18 4h3v20h6V4h3v22c0 3-2 5-4 5v15h-4V31c-2 0-4-2-4-5zM9 12h3v16H9zM3 16h3v8H3zM36 12h3v16h-3zM42 16h3v8h-3z"/></svg>)";
inline constexpr const char* tuneOffWide = R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="50" viewBox="0 0 48 50"><path fill="#000" d="M18 4h3v20h6V4h3v22c0 3-2 5-4 5v15h-4V31c-2 0-4-2-4-5z"/></svg>)";
inline constexpr const char* tempo = R"(<svg xmlns="http://www.w3.org/2000/svg" width="35" height="50" viewBox="0 0 35 50"><path fill="#000" fill-rule="evenodd" d="M13 3h9l9 44H4zM15 8l-6 34h17l-3-14-8 9-2-2 9-10-2-17zM16 3h3v3h-3z"/></svg>)";
} // namespace HeaderIcons
